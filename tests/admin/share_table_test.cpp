// The shared device table: slot layout, the enumeration cycle, states, the answer cache, bounds,
// and what a second process sees.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "admin/device_share_table.h"
#include "child_process.h"
#include "platform/shared_memory.h"
#include "test_names.h"

namespace {

using admintest::RunChild;
namespace r = sharetableresult;

class ShareTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(table.Open(), r::kOk); }
    DeviceShareSlot Slot(unsigned devNo) {
        DeviceShareSlot slot;
        EXPECT_EQ(table.GetSlot(devNo, &slot), r::kOk) << devNo;
        return slot;
    }
    // One enumeration that sees exactly these paths of type 400.
    void Enumerate(std::initializer_list<const char*> paths) {
        ASSERT_EQ(table.ClearUsedFlags(), r::kOk);
        for (const char* p : paths) ASSERT_EQ(table.Register(400, p), r::kOk);
        ASSERT_EQ(table.PurgeAbsent(), r::kOk);
    }
    std::string name = admintest::UniqueName("admintest-table-");
    CDeviceShareTable table{name.c_str(), 10};
};

TEST_F(ShareTableTest, BlockIsTheSlotsInTheirFixedLayout) {
    ASSERT_EQ(table.Register(410, "dev/a"), r::kOk);
    const std::uint8_t atr[3] = {0x3B, 0x02, 0x14};
    ASSERT_EQ(table.SetAtr(1, atr, 3, 0x01020304), r::kOk);
    ASSERT_EQ(table.SetState(1, 8), r::kOk);
    // The raw bytes as another process maps them.
    platform::SharedMemory raw;
    ASSERT_EQ(raw.Open(name.c_str(), 3280), platform::SharedMemoryResult::kOpened);
    const auto* b = static_cast<const std::uint8_t*>(raw.view());
    const std::uint8_t head[12] = {1, 0, 0, 0, 0x9A, 0x01, 0, 0, 'd', 'e', 'v', '/'};
    EXPECT_EQ(std::memcmp(b, head, sizeof head), 0);
    EXPECT_EQ(b[268], 8);
    EXPECT_EQ(std::memcmp(b + 272, atr, 3), 0);
    EXPECT_EQ(b[322], 3);
    EXPECT_EQ(b[323], 0);
    const std::uint8_t flag[4] = {4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(b + 324, flag, 4), 0);
    for (int i = 328; i < 3280; ++i) ASSERT_EQ(b[i], 0) << "slot 2 onwards untouched: " << i;
}

TEST_F(ShareTableTest, DevicesKeepTheirNumbersAcrossEnumerations) {
    Enumerate({"a", "b", "c"});
    int ids[10] = {};
    int count = -1;
    ASSERT_EQ(table.ListUsed(ids, &count), r::kOk);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[2], 3);
    const std::uint8_t atr[2] = {0x3B, 0x00};
    ASSERT_EQ(table.SetAtr(3, atr, 2, 0), r::kOk);
    ASSERT_EQ(table.SetState(3, 4), r::kOk);

    Enumerate({"c", "a"});  // b is gone; c keeps number 3, its state and its answer
    EXPECT_STREQ(Slot(3).deviceName, "c");
    EXPECT_EQ(Slot(3).state, 4);
    EXPECT_EQ(Slot(3).atrLen, 2);
    DeviceShareSlot slot;
    EXPECT_EQ(table.GetSlot(2, &slot), r::kNotInUse);
    Enumerate({"a", "c", "d"});  // the new device takes the lowest free slot
    EXPECT_STREQ(Slot(2).deviceName, "d");
    EXPECT_EQ(Slot(2).state, 0);
    EXPECT_EQ(Slot(2).atrLen, 0);
    ASSERT_EQ(table.ListUsed(nullptr, &count), r::kOk);
    EXPECT_EQ(count, 3);
}

TEST_F(ShareTableTest, SameNameWithAnotherTypeTakesASecondSlot) {
    ASSERT_EQ(table.Register(400, "x"), r::kOk);
    ASSERT_EQ(table.Register(410, "x"), r::kOk);
    ASSERT_EQ(table.Register(400, "x"), r::kOk);
    EXPECT_EQ(Slot(1).deviceType, 400);
    EXPECT_EQ(Slot(2).deviceType, 410);
    int count = 0;
    ASSERT_EQ(table.ListUsed(nullptr, &count), r::kOk);
    EXPECT_EQ(count, 2);
}

TEST_F(ShareTableTest, FullTableIgnoresANewDevice) {
    for (int i = 0; i < 10; ++i) ASSERT_EQ(table.Register(400, std::to_string(i).c_str()), r::kOk);
    EXPECT_EQ(table.Register(400, "eleventh"), r::kOk);
    int ids[10] = {};
    int count = 0;
    ASSERT_EQ(table.ListUsed(ids, &count), r::kOk);
    EXPECT_EQ(count, 10);
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(Slot(i + 1).deviceName, std::to_string(i).c_str());
}

TEST_F(ShareTableTest, PathThatDoesNotFitGetsNoNumber) {
    const std::string longest(259, 'p');
    const std::string tooLong(260, 'q');
    EXPECT_EQ(table.Register(400, tooLong.c_str()), r::kOk);
    EXPECT_EQ(table.Register(400, nullptr), r::kOk);
    EXPECT_EQ(table.Register(400, ""), r::kOk);
    EXPECT_EQ(table.Register(400, longest.c_str()), r::kOk);
    EXPECT_EQ(Slot(1).deviceName, longest);
    int count = 0;
    ASSERT_EQ(table.ListUsed(nullptr, &count), r::kOk);
    EXPECT_EQ(count, 1);
}

TEST_F(ShareTableTest, StatesReplaceOrAddFlags) {
    ASSERT_EQ(table.Register(400, "a"), r::kOk);
    EXPECT_EQ(table.SetState(1, 3), r::kBadState);
    EXPECT_EQ(table.SetState(1, 64), r::kBadState);
    ASSERT_EQ(table.SetState(1, 16), r::kOk);
    ASSERT_EQ(table.SetState(1, 32), r::kOk);
    EXPECT_EQ(Slot(1).state, 48);
    ASSERT_EQ(table.SetState(1, 4), r::kOk);
    EXPECT_EQ(Slot(1).state, 4);
    ASSERT_EQ(table.SetState(1, 16), r::kOk);
    EXPECT_EQ(Slot(1).state, 16) << "adding drops bits 0 to 3";
    EXPECT_EQ(table.SetState(0, 4), r::kBadDeviceNumber);
    EXPECT_EQ(table.SetState(2, 3), r::kNotInUse) << "slot checked before the value";
}

TEST_F(ShareTableTest, AnswerCacheIsBounded) {
    ASSERT_EQ(table.Register(400, "a"), r::kOk);
    std::uint8_t atr[300];
    for (int i = 0; i < 300; ++i) atr[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(table.SetAtr(1, atr, 51, 0), r::kBadArgument);
    EXPECT_EQ(table.SetAtr(1, atr, 256 + 10, 0), r::kBadArgument) << "the whole length counts";
    EXPECT_EQ(table.SetAtr(0, nullptr, 1, 0), r::kBadArgument) << "answer checked first";
    EXPECT_EQ(table.SetAtr(0, atr, 1, 0), r::kBadDeviceNumber);
    EXPECT_EQ(table.SetAtr(11, atr, 1, 0), r::kBadDeviceNumber);
    EXPECT_EQ(table.SetAtr(2, atr, 1, 0), r::kNotInUse);
    ASSERT_EQ(table.SetAtr(1, atr, 50, 7), r::kOk);
    const DeviceShareSlot slot = Slot(1);
    EXPECT_EQ(slot.atrLen, 50);
    EXPECT_EQ(slot.atrFlag, 7);
    EXPECT_EQ(std::memcmp(slot.atr, atr, 50), 0);
}

TEST_F(ShareTableTest, SlotCopyIsBoundedWhateverTheBlockHolds) {
    ASSERT_EQ(table.Register(400, "a"), r::kOk);
    // Another process with access to the block leaves a slot without terminator or sane length.
    platform::SharedMemory raw;
    ASSERT_EQ(raw.Open(name.c_str(), 3280), platform::SharedMemoryResult::kOpened);
    auto* b = static_cast<std::uint8_t*>(raw.view());
    std::memset(b + 8, 'z', 260);
    b[322] = 200;
    const DeviceShareSlot slot = Slot(1);
    EXPECT_EQ(std::strlen(slot.deviceName), 259u);
    EXPECT_EQ(slot.atrLen, 0) << "an impossible length means nothing cached";
    EXPECT_EQ(table.Register(400, std::string(259, 'z').c_str()), r::kOk);
    int count = 0;
    ASSERT_EQ(table.ListUsed(nullptr, &count), r::kOk);
    EXPECT_EQ(count, 2) << "an unterminated name matches no path";
}

TEST_F(ShareTableTest, GetSlotChecksInOrder) {
    DeviceShareSlot slot;
    EXPECT_EQ(table.GetSlot(1, nullptr), r::kBadArgument);
    EXPECT_EQ(table.GetSlot(0, &slot), r::kBadDeviceNumber);
    EXPECT_EQ(table.GetSlot(11, &slot), r::kBadDeviceNumber);
    EXPECT_EQ(table.GetSlot(1, &slot), r::kNotInUse);
    EXPECT_EQ(table.ListUsed(nullptr, nullptr), r::kBadArgument);
}

TEST(ShareTableOpenTest, UnopenedTableTouchesNoMemory) {
    CDeviceShareTable table(admintest::UniqueName("admintest-closed-").c_str(), 10);
    DeviceShareSlot slot;
    int count = 0;
    EXPECT_EQ(table.ClearUsedFlags(), r::kCannotOpen);
    EXPECT_EQ(table.Register(400, "a"), r::kCannotOpen);
    EXPECT_EQ(table.PurgeAbsent(), r::kCannotOpen);
    EXPECT_EQ(table.GetSlot(1, &slot), r::kCannotOpen);
    EXPECT_EQ(table.SetState(1, 4), r::kCannotOpen);
    EXPECT_EQ(table.ListUsed(nullptr, &count), r::kCannotOpen);
    CDeviceShareTable noSlots(admintest::UniqueName("admintest-noslots-").c_str(), 0);
    EXPECT_EQ(noSlots.Open(), r::kCannotOpen);
    CDeviceShareTable noName("", 10);
    EXPECT_EQ(noName.Open(), r::kCannotOpen);
}

TEST_F(ShareTableTest, SecondProcessSeesTheSameSlots) {
    ASSERT_EQ(table.Register(400, "first"), r::kOk);
    ASSERT_EQ(table.Register(410, "second"), r::kOk);
    EXPECT_EQ(RunChild("admin_ipc_child", {"table-slot", name, "2", "410", "second"}), 0);
    EXPECT_EQ(RunChild("admin_ipc_child", {"table-slot", name, "1", "400", "first"}), 0);
    ASSERT_EQ(RunChild("admin_ipc_child", {"table-register", name, "400", "third"}), 0);
    EXPECT_STREQ(Slot(3).deviceName, "third");
    EXPECT_STREQ(Slot(1).deviceName, "first") << "opening did not zero the block";
}

}  // namespace
