#include "card/element_list.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Items record their own destruction, so the tests see what the list destroys.
class IItem {
public:
    explicit IItem(std::set<const IItem*>* destroyed) : destroyed(destroyed) {}
    virtual ~IItem() { destroyed->insert(this); }

private:
    std::set<const IItem*>* destroyed;
};

class CCardItem : public IItem {
public:
    CCardItem(int handle, std::set<const IItem*>* destroyed) : IItem(destroyed), handle(handle) {}
    int GetHandle() { return handle; }

private:
    int handle;
};

class CContainerItem : public IItem {
public:
    CContainerItem(unsigned number, std::set<const IItem*>* destroyed)
        : IItem(destroyed), number(number) {}
    unsigned GetNumber() { return number; }

private:
    unsigned number;
};

class ElementList : public ::testing::Test {
protected:
    std::set<const IItem*> destroyed;
    CCardItem defaultItem{0, &destroyed};
};

std::vector<int> Walk(CElementList<CCardItem, int>& list) {
    std::vector<int> keys;
    for (CCardItem* item = list.GetFirst(); item != nullptr; item = list.GetNext()) {
        keys.push_back(item->GetHandle());
    }
    return keys;
}

TEST_F(ElementList, AbsentKeysGiveTheDefaultItem) {
    CElementList<CCardItem, int> list(&defaultItem);
    EXPECT_EQ(list.Get(5), &defaultItem);
    EXPECT_EQ(list.Find(5), &defaultItem);
    EXPECT_EQ(list.Exists(5), 0);
    auto* item = new CCardItem(5, &destroyed);
    EXPECT_EQ(list.Add(item), elementlist::kOk);
    EXPECT_EQ(list.Get(5), item);
    EXPECT_EQ(list.Find(5), item);
    EXPECT_EQ(list.Exists(5), 1);
    EXPECT_EQ(list.Get(6), &defaultItem);
}

TEST_F(ElementList, RemoveDestroysOnlyWhatItRemoves) {
    CElementList<CCardItem, int> list(&defaultItem);
    auto* item = new CCardItem(5, &destroyed);
    list.Add(item);
    EXPECT_EQ(list.Remove(6), elementlist::kNotFound);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(list.Add(nullptr), elementlist::kNullItem);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Remove(5), elementlist::kOk);
    EXPECT_EQ(destroyed.count(item), 1u);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Get(5), &defaultItem);
}

TEST_F(ElementList, AddUnderAnOccupiedKeyReplacesWithoutDestroying) {
    CElementList<CCardItem, int> list(&defaultItem);
    CCardItem first(5, &destroyed);  // still owned by the test after it is replaced
    auto* second = new CCardItem(5, &destroyed);
    list.Add(&first);
    list.Add(second);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Get(5), second);
    EXPECT_TRUE(destroyed.empty());
}

TEST_F(ElementList, WalksInKeyOrder) {
    CElementList<CCardItem, int> list(&defaultItem);
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.GetNext(), nullptr);
    for (int key : {7, 2, 5}) list.Add(new CCardItem(key, &destroyed));
    EXPECT_EQ(Walk(list), (std::vector<int>{2, 5, 7}));
    EXPECT_EQ(list.GetNext(), nullptr);
    // A new walk starts over.
    EXPECT_EQ(Walk(list), (std::vector<int>{2, 5, 7}));
}

TEST_F(ElementList, KeysOrderAsUnsignedNumbers) {
    CElementList<CCardItem, int> list(&defaultItem);
    for (int key : {-1, 3, 0x7FFFFFFF}) list.Add(new CCardItem(key, &destroyed));
    EXPECT_EQ(Walk(list), (std::vector<int>{3, 0x7FFFFFFF, -1}));
}

TEST_F(ElementList, RemovingTheItemUnderTheCursorKeepsTheWalkGoing) {
    CElementList<CCardItem, int> list(&defaultItem);
    for (int key : {1, 2, 3}) list.Add(new CCardItem(key, &destroyed));
    EXPECT_EQ(list.GetFirst()->GetHandle(), 1);  // the cursor now stands on 2
    EXPECT_EQ(list.Remove(2), elementlist::kOk);
    EXPECT_EQ(list.GetNext()->GetHandle(), 3);
    EXPECT_EQ(list.GetNext(), nullptr);
    list.GetFirst();
    EXPECT_EQ(list.RemoveAll(), elementlist::kOk);
    EXPECT_EQ(list.GetNext(), nullptr);
}

TEST_F(ElementList, RemoveAllAndDestructionDestroyEveryItemButTheDefault) {
    std::vector<CCardItem*> items;
    {
        CElementList<CCardItem, int> list(&defaultItem);
        EXPECT_EQ(list.RemoveAll(), elementlist::kOk);
        for (int key : {1, 2}) {
            items.push_back(new CCardItem(key, &destroyed));
            list.Add(items.back());
        }
        EXPECT_EQ(list.RemoveAll(), elementlist::kOk);
        EXPECT_EQ(destroyed, (std::set<const IItem*>{items[0], items[1]}));
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(list.Get(1), &defaultItem);
        items.push_back(new CCardItem(3, &destroyed));
        list.Add(items.back());
    }
    EXPECT_EQ(destroyed.count(items[2]), 1u);
    EXPECT_EQ(destroyed.count(&defaultItem), 0u);
}

TEST_F(ElementList, ContainersAreKeyedByTheirNumber) {
    CContainerItem none(0, &destroyed);
    CElementList<CContainerItem, unsigned> list(&none);
    auto* second = new CContainerItem(2, &destroyed);
    list.Add(new CContainerItem(1, &destroyed));
    list.Add(second);
    EXPECT_EQ(list.Get(2), second);
    EXPECT_EQ(list.Get(3), &none);
    EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(ElementList, TheStrategyOwnsItsItemsOnItsOwn) {
    auto* item = new CCardItem(4, &destroyed);
    {
        CItemMapStrategy<CCardItem, int> strategy(nullptr);
        IItemListStrategy<CCardItem, int>& face = strategy;
        EXPECT_EQ(face.Get(4), nullptr);  // a null default item is answered as it is
        EXPECT_EQ(face.Add(item), elementlist::kOk);
        EXPECT_EQ(face.Find(4), item);
    }
    EXPECT_EQ(destroyed.count(item), 1u);
}

}  // namespace
