// The reader layer against a recording stand-in of the reader library: type names, bounds,
// result mapping, the short-command rule and the reader list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "admin/admin_entry.h"
#include "admin/admin_result.h"
#include "admin/card_reader.h"
#include "admin/device_manager.h"
#include "admin/reader_entry.h"
#include "admin/reader_result.h"
#include "card/card_transport.h"
#include "fake_reader.h"
#include "platform/dynlib.h"

namespace {

namespace r = readerresult;

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library, nullptr);
        auto stateFn = reinterpret_cast<FakeReaderStateFn>(
            platform::FindLibrarySymbol(library, "FakeReader_State"));
        ASSERT_NE(stateFn, nullptr);
        fake = stateFn();
        std::memset(fake, 0, sizeof *fake);
        fake->openHandle = 0x1234;
        fake->readerResetResult = 0x9000;
        fake->cardResetResult = 0x9000;
        fake->statusWord = 0x9000;
        SetAtr(20);
    }
    void TearDown() override { platform::FreeLibraryHandle(library); }
    void SetAtr(int length) {
        for (int i = 0; i < length; ++i) fake->atr[i] = static_cast<std::uint8_t>(0x3B + i);
        fake->atrLength = static_cast<std::uint8_t>(length);
    }
    int Open(int type = 400) {
        int handle = 0;
        EXPECT_EQ(ReaderOpen(type, "usb/1", &handle), r::kOk);
        return handle;
    }

    platform::LibraryHandle library = platform::LoadLibraryByName("CSPKVXReader.dll");
    FakeReaderState* fake = nullptr;
};

TEST_F(ReaderTest, OnlyTheSevenTypesReachTheLibraryWithTheirNames) {
    const struct {
        int type;
        const char* name;
    } kTypes[] = {{400, "KVX"},     {410, "NUXICCUKEY"}, {450, "OBZ100"}, {500, "KYV900"},
                  {550, "KYV900W"}, {800, "VPNTOKEN"},   {850, "SOFTICC"}};
    char buffer[64];
    for (const auto& t : kTypes) {
        unsigned length = sizeof buffer;
        unsigned count = 0;
        EXPECT_EQ(ReaderEnumDevices(t.type, buffer, &length, &count), r::kOk) << t.type;
        EXPECT_STREQ(fake->lastType, t.name);
    }
    int handle = 7;
    unsigned length = sizeof buffer;
    unsigned count = 0;
    EXPECT_EQ(ReaderOpen(100, "usb/1", &handle), r::kNotFound);
    EXPECT_EQ(ReaderEnumDevices(100, buffer, &length, &count), r::kNotFound);
    EXPECT_EQ(fake->opens, 0);
    EXPECT_EQ(handle, 7);
}

TEST_F(ReaderTest, EnumerationHandsOnTheLibrarysNames) {
    std::memcpy(fake->enumNames, "a\0bb\0", 5);
    fake->enumLength = 5;
    fake->enumCount = 2;
    char buffer[100] = {};
    unsigned length = sizeof buffer;
    unsigned count = 0;
    ASSERT_EQ(ReaderEnumDevices(410, buffer, &length, &count), r::kOk);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::memcmp(buffer, "a\0bb\0", 5), 0);
    fake->enumResult = 1;
    EXPECT_EQ(ReaderEnumDevices(410, buffer, &length, &count), r::kEnumFailed);
    EXPECT_EQ(ReaderEnumDevices(410, nullptr, &length, &count), r::kEnumFailed);
}

TEST_F(ReaderTest, OpenDoesNotResetTheCard) {
    int handle = 0;
    ASSERT_EQ(ReaderOpen(410, "usb/7", &handle), r::kOk);
    EXPECT_EQ(handle, 0x1234);
    EXPECT_STREQ(fake->lastType, "NUXICCUKEY");
    EXPECT_STREQ(fake->lastPath, "usb/7");
    EXPECT_EQ(fake->cardResets + fake->readerResets, 0);
    int type = 0;
    EXPECT_EQ(GetReaderType(handle, &type), r::kOk);
    EXPECT_EQ(type, 410);
    EXPECT_EQ(ReaderClose(handle), r::kOk);
    EXPECT_EQ(fake->lastHandle, 0x1234);
    EXPECT_EQ(GetReaderType(handle, &type), r::kNotFound);
    EXPECT_EQ(ReaderClose(handle), r::kNotFound);

    fake->openHandle = 0;
    EXPECT_EQ(ReaderOpen(400, "usb/7", &handle), r::kOpenFailed);
    EXPECT_EQ(ReaderOpen(400, nullptr, &handle), r::kBadArgument);
    EXPECT_EQ(ReaderOpen(400, "usb/7", nullptr), r::kBadArgument);
}

TEST_F(ReaderTest, ResetCardBoundsTheAnswer) {
    const int handle = Open();
    std::uint8_t answer[60];
    std::memset(answer, 0xEE, sizeof answer);
    unsigned length = 8;
    EXPECT_EQ(ResetCard(handle, answer, &length), r::kBufferTooSmall);
    EXPECT_EQ(fake->cardResets, 1) << "the card was reset all the same";
    EXPECT_EQ(fake->lastAtrCapacity, 255);
    EXPECT_EQ(answer[0], 0xEE) << "the caller's buffer is untouched";
    length = sizeof answer;
    ASSERT_EQ(ResetCard(handle, answer, &length), r::kOk);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(std::memcmp(answer, fake->atr, 20), 0);

    const struct {
        int libraryResult;
        int atrLength;
        int expected;
    } kCases[] = {{0x6200, 20, r::kCardMute},
                  {0x6F00, 20, r::kResetFailed},
                  {0x9000, 51, r::kResetFailed},  // more than an answer record holds
                  {0x9000, 50, r::kOk}};
    for (const auto& c : kCases) {
        fake->cardResetResult = c.libraryResult;
        SetAtr(c.atrLength);
        length = sizeof answer;
        EXPECT_EQ(ResetCard(handle, answer, &length), c.expected) << std::hex << c.libraryResult;
    }
    length = 0;
    EXPECT_EQ(ResetCard(handle, answer, &length), r::kBadArgument);
    EXPECT_EQ(ResetCard(handle, nullptr, &length), r::kBadArgument);
    EXPECT_EQ(ResetCard(handle + 1, answer, &length), r::kBadArgument);
    length = sizeof answer;
    EXPECT_EQ(ResetCard(handle + 1, answer, &length), r::kNotFound);
    EXPECT_EQ(ReaderClose(handle), r::kOk);
}

TEST_F(ReaderTest, ResetCardToRecordFillsTheRecord) {
    const int handle = Open();
    AtrRecord record;
    std::memset(&record, 0xAA, sizeof record);
    ASSERT_EQ(ResetCardToRecord(handle, &record), r::kOk);
    EXPECT_EQ(fake->lastAtrCapacity, 100);
    EXPECT_EQ(record.atrLen, 20);
    EXPECT_EQ(std::memcmp(record.atr, fake->atr, 20), 0);
    EXPECT_EQ(record.atrFlag, 0);
    EXPECT_EQ(ResetCardToRecord(handle, nullptr), r::kBadArgument);
    fake->cardResetResult = 0x6200;
    EXPECT_EQ(ResetCardToRecord(handle, &record), r::kCardMute);
    EXPECT_EQ(ReaderClose(handle), r::kOk);
    EXPECT_EQ(ResetCardToRecord(handle, &record), r::kNotFound);
}

TEST_F(ReaderTest, ShortCommandsAreFilledToAHeader) {
    const int handle = Open();
    const std::uint8_t command[4] = {0x80, 0xCA, 0x01, 0x02};
    std::uint8_t response[255];
    unsigned length = sizeof response;
    fake->statusWord = 0x6A82;
    EXPECT_EQ(TransmitToCard(handle, command, 4, response, &length), 0x6A82);
    const std::uint8_t sent[5] = {0x80, 0xCA, 0x01, 0x02, 0x00};
    ASSERT_EQ(fake->lastCommandLength, 5);
    EXPECT_EQ(std::memcmp(fake->lastCommand, sent, 5), 0);
    EXPECT_EQ(fake->lastResponseCapacity, 255);
    EXPECT_EQ(TransmitToCard(handle + 1, command, 4, response, &length), r::kNotFound)
        << "the reader type is asked first";
    EXPECT_EQ(fake->transmits, 1);
    EXPECT_EQ(TransmitToCard(handle, command, 0, response, &length), r::kBadArgument);
    EXPECT_EQ(TransmitToCard(handle, command, -3, response, &length), r::kBadArgument);
    EXPECT_EQ(TransmitToCard(handle, nullptr, 4, response, &length), r::kBadArgument);
    EXPECT_EQ(fake->transmits, 1);
    EXPECT_EQ(ReaderClose(handle), r::kOk);
}

TEST_F(ReaderTest, LongerCommandsAndResponsesPassWithinBounds) {
    const int handle = Open();
    std::uint8_t command[261];
    for (int i = 0; i < 261; ++i) command[i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 200; ++i) fake->response[i] = static_cast<std::uint8_t>(255 - i);
    fake->responseLength = 200;
    std::uint8_t response[255] = {};
    unsigned length = 200;
    ASSERT_EQ(TransmitToCard(handle, command, 261, response, &length), 0x9000);
    EXPECT_EQ(fake->lastCommandLength, 261);
    EXPECT_EQ(std::memcmp(fake->lastCommand, command, 261), 0);
    EXPECT_EQ(length, 200u);
    EXPECT_EQ(std::memcmp(response, fake->response, 200), 0);
    length = 199;
    std::memset(response, 0xEE, sizeof response);
    EXPECT_EQ(TransmitToCard(handle, command, 5, response, &length), r::kBufferTooSmall);
    EXPECT_EQ(response[0], 0xEE);
    EXPECT_EQ(TransmitToCard(handle, command, 262, response, &length), r::kBadArgument);
    length = 0;
    EXPECT_EQ(TransmitToCard(handle, command, 5, response, &length), r::kBadArgument);
    EXPECT_EQ(TransmitToCard(handle, command, 5, response, nullptr), r::kBadArgument);
    EXPECT_EQ(ReaderClose(handle), r::kOk);
}

TEST_F(ReaderTest, FailedCloseKeepsTheReaderListed) {
    const int handle = Open(450);
    fake->closeResult = 5;
    EXPECT_EQ(ReaderClose(handle), r::kCloseFailed);
    int type = 0;
    EXPECT_EQ(GetReaderType(handle, &type), r::kOk);
    EXPECT_EQ(type, 450);
    fake->closeResult = 0;
    EXPECT_EQ(ReaderClose(handle), r::kOk);
    EXPECT_EQ(fake->closes, 2);
    EXPECT_EQ(GetReaderType(handle, &type), r::kNotFound);
    EXPECT_EQ(GetReaderType(handle, nullptr), r::kBadArgument);
}

TEST_F(ReaderTest, ReaderOpenedLastIsFoundFirst) {
    fake->openHandle = 5;
    const int first = Open(400);
    const int second = Open(800);
    ASSERT_EQ(first, second);
    int type = 0;
    ASSERT_EQ(GetReaderType(5, &type), r::kOk);
    EXPECT_EQ(type, 800);
    EXPECT_EQ(ReaderClose(5), r::kOk);
    ASSERT_EQ(GetReaderType(5, &type), r::kOk);
    EXPECT_EQ(type, 400);
    EXPECT_EQ(ReaderClose(5), r::kOk);
    EXPECT_EQ(GetReaderType(5, &type), r::kNotFound);
}

TEST_F(ReaderTest, OpenByNameResetsReaderAndCard) {
    CDllCardReader reader(400);
    ASSERT_EQ(reader.CheckBound(), r::kOk);
    EXPECT_EQ(reader.OpenByName(std::string(100, 'n').c_str()), r::kBadArgument);
    EXPECT_EQ(reader.OpenByName(nullptr), r::kBadArgument);
    EXPECT_EQ(fake->opens, 0);
    ASSERT_EQ(reader.OpenByName(std::string(99, 'n').c_str()), r::kOk);
    EXPECT_EQ(std::string(fake->lastPath), std::string(99, 'n'));
    EXPECT_EQ(fake->readerResets, 1);
    EXPECT_EQ(fake->cardResets, 1);
    EXPECT_EQ(fake->lastAtrCapacity, 100);
    fake->readerResetResult = 0x6F00;
    EXPECT_EQ(reader.OpenByName("r"), r::kResetFailed);
    EXPECT_EQ(fake->closes, 1) << "a failed reset closes the reader";
    fake->readerResetResult = 0x9000;
    fake->cardResetResult = 0x6200;
    EXPECT_EQ(reader.OpenByName("r"), r::kCardMute);
    EXPECT_EQ(fake->closes, 2);
}

TEST_F(ReaderTest, StatusAndReaderLock) {
    CDllCardReader reader(850);
    int status = 0;
    EXPECT_EQ(reader.GetStatus(0, &status), r::kBadArgument);
    EXPECT_EQ(reader.GetStatus(9, nullptr), r::kBadArgument);
    ASSERT_EQ(reader.GetStatus(9, &status), r::kOk);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(fake->lastHandle, 9);
    EXPECT_EQ(reader.UnlockReaderMutex(), r::kLockFailed);
    EXPECT_EQ(reader.LockReaderMutex(1, ""), r::kBadArgument);
    EXPECT_EQ(reader.LockReaderMutex(1, std::string(490, 'x').c_str()), r::kBadArgument)
        << "the mutex name would not fit";
    ASSERT_EQ(reader.LockReaderMutex(3, "slot"), r::kOk);
    EXPECT_EQ(reader.UnlockReaderMutex(), r::kOk);
    EXPECT_EQ(reader.UnlockReaderMutex(), r::kLockFailed);
}

TEST_F(ReaderTest, UnknownTypeBindsNoLibrary) {
    CDllCardReader reader(100);
    EXPECT_EQ(reader.CheckBound(), r::kNoLibrary);
    EXPECT_EQ(reader.OpenByPath("usb/1"), r::kUnbound);
    EXPECT_EQ(reader.Close(), r::kUnbound);
    EXPECT_EQ(reader.ResetReader(), r::kUnbound);
    std::uint8_t area[10];
    std::uint8_t length = sizeof area;
    EXPECT_EQ(reader.ResetCard(area, &length), r::kUnbound);
    int statusWord = 0;
    EXPECT_EQ(reader.TransmitEx(area, 5, &statusWord, area, &length), r::kUnbound);
    EXPECT_EQ(reader.TransmitEx(nullptr, 5, &statusWord, area, &length), r::kBadArgument);
    EXPECT_EQ(fake->opens + fake->closes + fake->readerResets + fake->cardResets, 0);
}

}  // namespace

namespace {

// The device manager over the recording stand-in.
class DeviceManagerOnFakeTest : public ReaderTest {
protected:
    void Enumerate(const char* names, std::uint32_t length, std::uint32_t count) {
        std::memcpy(fake->enumNames, names, length);
        fake->enumLength = length;
        fake->enumCount = count;
    }
};

TEST_F(DeviceManagerOnFakeTest, NamesAreTakenOnlyAsFarAsTheBufferHoldsThem) {
    // A name, then bytes without a NUL to the end of the buffer; count and length claim more.
    std::memset(fake->enumNames, 'x', sizeof fake->enumNames);
    std::memcpy(fake->enumNames, "usb/1", 6);
    fake->enumLength = 5000;
    fake->enumCount = 9;
    int ids[10] = {};
    int count = 0;
    ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
    EXPECT_EQ(count, 2) << "usb/1 as type 400 and as type 410";
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(fake->enums, 2);
    // Empty names take no slot.
    Enumerate("\0\0usb/3\0", 8, 3);
    ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
    EXPECT_EQ(count, 2);
    Enumerate("", 0, 0);
    ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
    EXPECT_EQ(count, 0);
    // A length reported without the last NUL loses no name: the zeroed buffer ends it.
    Enumerate("usb/1\0usb/2", 11, 2);
    ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
    EXPECT_EQ(count, 4) << "both names as type 400 and as type 410";
    Enumerate("", 0, 0);
    ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
}

TEST_F(DeviceManagerOnFakeTest, DeviceNumberOutsideTheTableReachesNoReader) {
    char text[50];
    for (int devNo : {0, 11, -1}) {
        unsigned length = sizeof text;
        EXPECT_EQ(AdminGetDevUID(devNo, text, &length), adminresult::kBadDeviceNumber) << devNo;
        int retries = 255;
        EXPECT_EQ(AdminUnlockPin(devNo, "123456", 6, "654321", 6, &retries),
                  adminresult::kBadDeviceNumber)
            << devNo;
        EXPECT_EQ(retries, 255);
    }
    EXPECT_EQ(fake->opens + fake->enums + fake->cardResets + fake->transmits, 0);
}

TEST_F(DeviceManagerOnFakeTest, PlaceholderSerialIsAskedFromTheChip) {
    Enumerate("usb/5\0", 6, 1);
    int ids[10] = {};
    int count = 0;
    ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
    // 00 01 02 03 04 05 06 07 at bytes 5 to 12 of the answer to reset.
    for (int i = 0; i < 8; ++i) fake->atr[5 + i] = static_cast<std::uint8_t>(i);
    // The fake gives every command one answer; its second byte also names the first chip model
    // for the probe.
    const std::uint8_t chipSerial[9] = {0x12, 0x40, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01};
    std::memcpy(fake->response, chipSerial, sizeof chipSerial);
    const struct {
        std::uint8_t answerLength;
        int expected;
        const char* text;
    } kCases[] = {
        {8, 0, "124056789ABCDEF0"},
        {9, adminresult::kChipSerialFailed, ""},  // not an 8-byte serial
    };
    for (const auto& c : kCases) {
        fake->responseLength = c.answerLength;
        char text[50] = {};
        unsigned length = sizeof text;
        EXPECT_EQ(AdminGetDevUID(1, text, &length), c.expected) << int{c.answerLength};
        const std::uint8_t sent[5] = {0x49, 0xA6, 0x3A, 0xA6, 0x37};
        ASSERT_EQ(fake->lastCommandLength, 5);
        EXPECT_EQ(std::memcmp(fake->lastCommand, sent, 5), 0);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(fake->opens, fake->closes) << "every reader closed again";
    Enumerate("", 0, 0);
    ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
}

TEST_F(DeviceManagerOnFakeTest, FailedReaderCloseIsNotPassedOnAndLeavesNoStaleCard) {
    Enumerate("usb/4\0", 6, 1);
    int ids[10] = {};
    int count = 0;
    ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
    ASSERT_EQ(count, 2);
    // A chip of the first model: the probe's second byte names its application.
    fake->response[1] = 0x40;
    fake->responseLength = 9;
    fake->closeResult = 5;
    EXPECT_EQ(CDeviceManager::Instance().ReadAtr(1, nullptr, nullptr), 0)
        << "the failed close is not the operation's result";
    EXPECT_EQ(fake->closes, 1);
    int type = 0;
    EXPECT_EQ(GetReaderType(0x1234, &type), r::kOk) << "the reader stays open and listed";
    // The next open gets the same handle back; the card left behind must not block it.
    fake->closeResult = 0;
    EXPECT_EQ(CDeviceManager::Instance().ReadAtr(1, nullptr, nullptr), 0);
    EXPECT_EQ(fake->opens, 2);
    // A refusal of the card is still the result when the close fails as well.
    fake->closeResult = 5;
    fake->cardResetResult = 0x6F00;
    EXPECT_EQ(CDeviceManager::Instance().ReadAtr(1, nullptr, nullptr), r::kResetFailed);
    fake->closeResult = 0;
    // Close what the failed closes left open (two readers under the same handle).
    EXPECT_EQ(ReaderClose(0x1234), r::kOk);
    EXPECT_EQ(ReaderClose(0x1234), r::kOk);
    EXPECT_EQ(GetReaderType(0x1234, &type), r::kNotFound);
    Enumerate("", 0, 0);
    ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
}

TEST_F(DeviceManagerOnFakeTest, UnknownChipGivesNoCardObjectAndTheDeviceIsClosed) {
    Enumerate("usb/9\0", 6, 1);
    int ids[10] = {};
    int count = 0;
    ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
    ASSERT_EQ(count, 2);
    fake->statusWord = 0x6D00;  // the probe is not understood
    char text[50];
    unsigned length = sizeof text;
    EXPECT_EQ(AdminGetDevUID(1, text, &length), adminresult::kNoCardObject);
    EXPECT_EQ(fake->opens, 1);
    EXPECT_EQ(fake->closes, 1);
    EXPECT_STREQ(fake->lastPath, "usb/9");
    int type = 0;
    EXPECT_EQ(GetReaderType(0x1234, &type), r::kNotFound) << "nothing left open";
    Enumerate("", 0, 0);
    ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
}

}  // namespace
