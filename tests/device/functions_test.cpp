// The reader registry, the device functions and the card transport, run beside a recording
// stand-in that carries the token SDK's file name, as the query library loads it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "card/card_transport.h"
#include "device/ukey_device.h"
#include "device/ukey_registry.h"
#include "device/ukey_result.h"
#include "fake_sdk_control.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Call = FakeSdkControl::Call;
const UKeyHandle kFakeHandle = reinterpret_cast<UKeyHandle>(0x1234);

class DeviceFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdk.Ready());
        sdk.Reset();
    }
    UKeyHandle OpenDevice() {
        UKeyHandle handle = nullptr;
        EXPECT_EQ(0, UKeyOpenDevice(&handle));
        return handle;
    }
    int Count(int entry) const {
        int n = 0;
        for (const Call& call : sdk.Calls()) n += call.entry == entry;
        return n;
    }
    FakeSdkControl sdk{kUKeySdkDllName};
};

TEST_F(DeviceFunctionsTest, OpenedDeviceAnswersUntilClosed) {
    int present = 0;
    EXPECT_EQ(0, UKeyDetectDevice(&present));
    EXPECT_EQ(1, present);
    const UKeyHandle handle = OpenDevice();
    EXPECT_EQ(kFakeHandle, handle);
    EXPECT_EQ(2, Count(FakeSdkControl::kCheckDevice)) << "open detects afresh";

    int type = 0;
    EXPECT_EQ(0, UKeyGetReaderType(handle, &type));
    EXPECT_EQ(2, type);
    int size = 0;
    EXPECT_EQ(0, UKeyGetSectorSize(handle, &size));
    EXPECT_EQ(512, size);
    std::uint8_t retries = 10;
    EXPECT_EQ(0, UKeyVerifyHideDiskPin(handle, "pin", 3, &retries));
    EXPECT_EQ(7, retries);
    const Bytes record(72, 0x5A);
    EXPECT_EQ(0, UKeyWriteRecord(handle, 4, record.data(), 72));
    Bytes back(72);
    unsigned len = 72;
    EXPECT_EQ(0, UKeyReadRecord(handle, 4, back.data(), &len));
    EXPECT_EQ(record, back);
    EXPECT_EQ(0, UKeySetWriteProtect(handle, 1));
    EXPECT_EQ((Call{FakeSdkControl::kSetWP, 1, 0}), sdk.Calls().back());

    EXPECT_EQ(0, UKeyCloseDevice(handle));
    EXPECT_EQ(1, Count(FakeSdkControl::kCloseDevice));
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, UKeyCloseDevice(handle));

    // A closed handle is unknown and nothing is written.
    const std::size_t calls = sdk.Calls().size();
    Bytes buf(512, 0xAB);
    type = 9;
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, UKeyReadSectors(handle, 0, 1, buf.data()));
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, UKeyGetReaderType(handle, &type));
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, UKeyReadRecord(handle, 4, buf.data(), &len));
    EXPECT_EQ(Bytes(512, 0xAB), buf);
    EXPECT_EQ(9, type);
    EXPECT_EQ(calls, sdk.Calls().size());
}

TEST_F(DeviceFunctionsTest, NoTokenMeansNoOpen) {
    sdk.SetResults(90001, 0);
    int present = 1;
    EXPECT_EQ(0, UKeyDetectDevice(&present));
    EXPECT_EQ(0, present);
    UKeyHandle handle = nullptr;
    EXPECT_EQ(UKEY_ERR_NO_DEVICE, UKeyOpenDevice(&handle));
    EXPECT_EQ(0, Count(FakeSdkControl::kOpenDevice));
}

TEST_F(DeviceFunctionsTest, RefusedOpenRegistersNothing) {
    sdk.SetResults(0, 55);
    UKeyHandle handle = nullptr;
    EXPECT_EQ(55, UKeyOpenDevice(&handle));
    EXPECT_EQ(kFakeHandle, handle) << "the handle the SDK wrote";
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, UKeyCloseDevice(handle));
}

TEST_F(DeviceFunctionsTest, CloseAnswersZeroWhenTheSdkCloseFails) {
    const UKeyHandle handle = OpenDevice();
    sdk.FailCall(static_cast<int>(sdk.Calls().size()), 66);
    EXPECT_EQ(0, UKeyCloseDevice(handle));
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, UKeyCloseDevice(handle));
}

TEST_F(DeviceFunctionsTest, SameHandleAgainReplacesTheReaderWithoutClosing) {
    // The displaced reader must be destroyed (the sanitizer build reports a leak otherwise).
    OpenDevice();
    const UKeyHandle handle = OpenDevice();
    EXPECT_EQ(0, Count(FakeSdkControl::kCloseDevice));
    EXPECT_EQ(0, UKeyCloseDevice(handle));
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, UKeyCloseDevice(handle));
}

TEST_F(DeviceFunctionsTest, DistinctHandlesHaveTheirOwnReaders) {
    sdk.SetHandle(0x10);
    const UKeyHandle first = OpenDevice();
    sdk.SetHandle(0x20);
    const UKeyHandle second = OpenDevice();
    EXPECT_NE(first, second);
    EXPECT_EQ(0, UKeyCloseDevice(first));
    int type = 0;
    EXPECT_EQ(0, UKeyGetReaderType(second, &type));
    EXPECT_EQ(0, UKeyCloseDevice(second));
}

TEST_F(DeviceFunctionsTest, HandleWiderThan32BitsIsRefusedAndClosed) {
    if (sizeof(void*) == 4) GTEST_SKIP() << "every handle fits 32 bits here";
    std::uint64_t wide = 0x12345678;
    wide <<= 8;
    sdk.SetHandle(static_cast<std::intptr_t>(wide));
    UKeyHandle handle = nullptr;
    EXPECT_EQ(UKEY_ERR_DEVICE_TYPE, UKeyOpenDevice(&handle));
    EXPECT_EQ(1, Count(FakeSdkControl::kCloseDevice));
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, UKeyCloseDevice(handle));
}

TEST_F(DeviceFunctionsTest, DestroyingTheRegistryDoesNotCloseDevices) {
    {
        CUKeyReaderRegistry registry;
        UKeyHandle handle = nullptr;
        ASSERT_EQ(0, registry.Open(&handle));
    }
    EXPECT_EQ(0, Count(FakeSdkControl::kCloseDevice));
}

// ---- card transport --------------------------------------------------------------------------

class CardTransportTest : public DeviceFunctionsTest {
protected:
    void SetUp() override {
        DeviceFunctionsTest::SetUp();
        UKeyHandle wide = OpenDevice();
        ASSERT_TRUE(UKeyHandleTo32(wide, &handle));
        sdk.Reset();
    }
    void TearDown() override { UKeyCloseDevice(UKeyHandleFrom32(handle)); }
    static Bytes WithStatus(Bytes data, unsigned char sw1, unsigned char sw2) {
        data.push_back(sw1);
        data.push_back(sw2);
        return data;
    }
    std::int32_t handle = 0;
    const Bytes atr = {0x3B, 0x6B, 0x00, 0x00, 0x00, 0x49, 0xA6,
                       0x3A, 0xA6, 0x37, 0x10, 0x20, 0x30};
};

TEST_F(CardTransportTest, ResetCardSendsTheResetRequestAndReturnsTheAnswerToReset) {
    sdk.QueueResponse(WithStatus(atr, 0x90, 0x00));
    unsigned char buf[50] = {};
    unsigned len = sizeof(buf);
    EXPECT_EQ(0, ResetCard(handle, buf, &len));
    EXPECT_EQ(13u, len);
    EXPECT_EQ(atr, Bytes(buf, buf + len));
    EXPECT_EQ((std::vector<Bytes>{{0x20, 0x00}}), sdk.RequestBodies());
}

TEST_F(CardTransportTest, ResetRefusedByTheCardKeepsTheLength) {
    sdk.QueueResponse({0x6F, 0x00});
    unsigned char buf[50] = {};
    unsigned len = sizeof(buf);
    EXPECT_EQ(UKEY_ERR_RESET_STATUS, ResetCard(handle, buf, &len));
    EXPECT_EQ(50u, len);
}

TEST_F(CardTransportTest, ResetCardToRecordFillsLengthAndFlagOnly) {
    sdk.QueueResponse(WithStatus(atr, 0x90, 0x00));
    AtrRecord record;
    std::memset(&record, 0xCC, sizeof(record));
    EXPECT_EQ(0, ResetCardToRecord(handle, &record));
    EXPECT_EQ(atr, Bytes(record.atr, record.atr + 13));
    EXPECT_EQ(13, record.atrLen);
    EXPECT_EQ(0xCC, record.reserved);
    EXPECT_EQ(0, record.atrFlag);

    sdk.QueueResponse(WithStatus(Bytes(51, 0x3B), 0x90, 0x00));
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, ResetCardToRecord(handle, &record));
    sdk.QueueResponse({0x6F, 0x00});
    EXPECT_EQ(UKEY_ERR_RESET_STATUS, ResetCardToRecord(handle, &record));
}

TEST_F(CardTransportTest, TransmitToCardReturnsTheStatusWord) {
    const Bytes select = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};
    sdk.QueueResponse({0x6A, 0x82});
    unsigned char resp[256];
    unsigned len = sizeof(resp);
    EXPECT_EQ(0x6A82, TransmitToCard(handle, select.data(), 7, resp, &len));
    EXPECT_EQ(0u, len);
    sdk.QueueResponse(WithStatus({1, 2, 3}, 0x90, 0x00));
    len = sizeof(resp);
    EXPECT_EQ(0x9000, TransmitToCard(handle, select.data(), 7, resp, &len));
    EXPECT_EQ((Bytes{1, 2, 3}), Bytes(resp, resp + len));
    EXPECT_EQ(select, sdk.RequestBodies().at(0));

    // Too long a reply: the device layer's code, and the length the caller gave stays.
    sdk.QueueResponse(WithStatus(Bytes(10, 7), 0x90, 0x00));
    len = 4;
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, TransmitToCard(handle, select.data(), 7, resp, &len));
    EXPECT_EQ(4u, len);
}

TEST_F(CardTransportTest, UnknownHandleReachesNoDevice) {
    const unsigned char cmd[] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char resp[16];
    unsigned len = sizeof(resp);
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, TransmitToCard(handle + 1, cmd, 5, resp, &len));
    EXPECT_EQ(16u, len);
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, ResetCard(0, resp, &len));
    int type = 5;
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, GetReaderType(handle + 1, &type));
    EXPECT_EQ(5, type);
    EXPECT_EQ(0, GetReaderType(handle, &type));
    EXPECT_EQ(2, type);
    EXPECT_TRUE(sdk.Calls().empty());
}

}  // namespace
