// A program that finds no reader library beside it; run a second time natively with a temp
// folder that does not exist, so that the shared device table cannot be opened.
#include <gtest/gtest.h>

#include "admin/admin_entry.h"
#include "admin/admin_result.h"
#include "admin/device_manager.h"
#include "admin/device_share_table.h"
#include "admin/reader_entry.h"
#include "admin/reader_result.h"

namespace {

TEST(NoReaderLibraryTest, ReaderFunctionsAnswerWithoutALibrary) {
    char buffer[100];
    unsigned length = sizeof buffer;
    unsigned count = 0;
    EXPECT_EQ(ReaderEnumDevices(400, buffer, &length, &count), readerresult::kEnumFailed);
    int handle = 0;
    EXPECT_EQ(ReaderOpen(400, "simtoken/x", &handle), readerresult::kUnbound);
    EXPECT_EQ(ReaderOpen(100, "simtoken/x", &handle), readerresult::kNotFound);
}

// The enumeration fails with the reader layer's code and leaves every slot unused, names kept.
TEST(NoReaderLibraryTest, EnumerationFailsAndLeavesSlotsUnused) {
    CDeviceShareTable table(adminnames::kDeviceTable, adminnames::kDeviceSlots);
    ASSERT_EQ(table.Open(), 0);
    ASSERT_EQ(table.Register(400, "usb/left-over"), 0);
    int ids[10] = {};
    int count = 5;
    EXPECT_EQ(AdminEnumDevice(ids, &count), readerresult::kEnumFailed);
    EXPECT_EQ(count, 5);
    DeviceShareSlot slot;
    EXPECT_EQ(table.GetSlot(1, &slot), sharetableresult::kNotInUse);
    int used = -1;
    ASSERT_EQ(table.ListUsed(nullptr, &used), 0);
    EXPECT_EQ(used, 0);
    char text[50];
    unsigned textLength = sizeof text;
    EXPECT_EQ(AdminGetDevUID(1, text, &textLength), sharetableresult::kNotInUse);
    table.PurgeAbsent();
}

TEST(NoTableTest, EveryOperationAnswers52490) {
    int ids[10] = {};
    int count = 0;
    EXPECT_EQ(AdminEnumDevice(ids, &count), adminresult::kNoTable);
    char text[50];
    unsigned length = sizeof text;
    EXPECT_EQ(AdminGetDevUID(1, text, &length), adminresult::kNoTable);
    EXPECT_EQ(AdminGetDevUID(11, text, &length), adminresult::kBadDeviceNumber);
    EXPECT_EQ(AdminFormatCard(1, "l", "123456", 6, 1, "123456", 6, 1), adminresult::kNoTable);
    int retries = 255;
    EXPECT_EQ(AdminUnlockPin(1, "123456", 6, "123456", 6, &retries), adminresult::kNoTable);
}

}  // namespace
