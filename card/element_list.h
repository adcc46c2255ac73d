#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>

// Owned items looked up by a key: the open cards by device handle, the key containers of a card
// by number. Absent keys answer a fixed default item, never destroyed by the list.
namespace elementlist {

constexpr int kOk = 0;
constexpr int kNotFound = 10;  // Remove: nothing stored under the key
constexpr int kNullItem = 20;  // Add: a null item

// Keys order as unsigned integers; pointer keys by their value.
template <class K>
struct CKeyOrder {
    static auto AsUnsigned(K key) {
        if constexpr (std::is_pointer_v<K>) {
            return reinterpret_cast<std::uintptr_t>(key);
        } else {
            return static_cast<std::make_unsigned_t<K>>(key);
        }
    }
    bool operator()(K a, K b) const { return AsUnsigned(a) < AsUnsigned(b); }
};

// The key of an item: its device handle (card objects, readers) or its number (containers).
template <class T>
auto ItemKey(T* item) -> decltype(item->GetHandle()) {
    return item->GetHandle();
}
template <class T>
auto ItemKey(T* item) -> decltype(item->GetNumber()) {
    return item->GetNumber();
}

}  // namespace elementlist

template <class T, class K>
class IItemListStrategy {
public:
    virtual T* Get(K key) = 0;
    virtual int Exists(K key) = 0;
    virtual int GetCount() = 0;
    // The item at the cursor, which then advances; null at the end.
    virtual T* GetNext() = 0;
    // The first item in key order, the cursor then standing on the second; null when empty.
    virtual T* GetFirst() = 0;
    // Stores the item under its key. An item already stored there is replaced, not destroyed:
    // whoever added it stays responsible for it.
    virtual int Add(T* item) = 0;
    virtual int Remove(K key) = 0;
    virtual T* Find(K key) = 0;
    virtual int RemoveAll() = 0;
    virtual ~IItemListStrategy() = default;
};

template <class T, class K>
class CItemMapStrategy : public IItemListStrategy<T, K> {
public:
    explicit CItemMapStrategy(T* defaultItem) : cursor(items.end()), defaultItem(defaultItem) {}
    CItemMapStrategy(const CItemMapStrategy&) = delete;
    CItemMapStrategy& operator=(const CItemMapStrategy&) = delete;
    ~CItemMapStrategy() override { RemoveAll(); }

    T* Get(K key) override { return Find(key); }
    int Exists(K key) override { return items.count(key) != 0 ? 1 : 0; }
    int GetCount() override { return static_cast<int>(items.size()); }
    T* GetNext() override {
        if (cursor == items.end()) return nullptr;
        T* item = cursor->second;
        ++cursor;
        return item;
    }
    T* GetFirst() override {
        cursor = items.begin();
        return GetNext();
    }
    int Add(T* item) override {
        if (item == nullptr) return elementlist::kNullItem;
        items[static_cast<K>(elementlist::ItemKey(item))] = item;
        return elementlist::kOk;
    }
    int Remove(K key) override {
        auto it = items.find(key);
        if (it == items.end()) return elementlist::kNotFound;
        T* item = it->second;
        // A walk in progress goes on with the next item rather than a dangling position.
        if (cursor == it) ++cursor;
        items.erase(it);
        delete item;
        return elementlist::kOk;
    }
    T* Find(K key) override {
        auto it = items.find(key);
        return it == items.end() ? defaultItem : it->second;
    }
    int RemoveAll() override {
        for (auto& entry : items) delete entry.second;
        items.clear();
        cursor = items.end();
        return elementlist::kOk;
    }

private:
    using Map = std::map<K, T*, elementlist::CKeyOrder<K>>;
    Map items;
    typename Map::iterator cursor;
    T* defaultItem;
};

// The owner of a list strategy; every operation but Get forwards plainly.
template <class T, class K>
class CElementList {
public:
    explicit CElementList(T* defaultItem)
        : strategy(std::make_unique<CItemMapStrategy<T, K>>(defaultItem)) {}
    CElementList(const CElementList&) = delete;
    CElementList& operator=(const CElementList&) = delete;

    virtual T* Get(K key) { return strategy->Get(key); }
    virtual ~CElementList() = default;

    int Exists(K key) { return strategy->Exists(key); }
    int GetCount() { return strategy->GetCount(); }
    T* GetNext() { return strategy->GetNext(); }
    T* GetFirst() { return strategy->GetFirst(); }
    int Add(T* item) { return strategy->Add(item); }
    int Remove(K key) { return strategy->Remove(key); }
    T* Find(K key) { return strategy->Find(key); }
    int RemoveAll() { return strategy->RemoveAll(); }

private:
    std::unique_ptr<IItemListStrategy<T, K>> strategy;
};
