// The device functions and the card transport against the simulated token, through the stand-in
// SDK library loaded by its file name as the query library loads it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "card/card_transport.h"
#include "device/ukey_device.h"
#include "device/ukey_result.h"
#include "sim/sdk_api.h"
#include "sim_fixture.h"

namespace {

const char kHiddenPin[] = "w5tbq9xn0rdk3hvm7pjf2ysg8ucz4lae";
const SimTokenTest::Bytes kSerial = {0x49, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

class SimDeviceTest : public SimTokenTest {
protected:
    void SetUp() override {
        SimTokenTest::SetUp();
        CreateToken(sim::Chip::kModel100, kSerial, false);
    }
    void TearDown() override {
        if (open) UKeyCloseDevice(handle);
        SimTokenTest::TearDown();
    }
    void Open() {
        ASSERT_EQ(0, UKeyOpenDevice(&handle));
        open = true;
    }
    void Unlock() {
        std::uint8_t retries = 10;
        ASSERT_EQ(0, UKeyVerifyHideDiskPin(handle, kHiddenPin, 32, &retries));
    }
    // One exchange with capacity 256; rc, data and status word.
    int Transmit(const Bytes& apdu, Bytes* data, unsigned short* sw) {
        data->assign(256, 0);
        unsigned len = 256;
        const int rc = UKeyTransmitApdu(handle, apdu.data(), static_cast<int>(apdu.size()),
                                        data->data(), &len, sw);
        data->resize(rc == 0 ? len : 0);
        return rc;
    }
    UKeyHandle handle = nullptr;
    bool open = false;
};

TEST_F(SimDeviceTest, PresenceFollowsThePlug) {
    int present = 0;
    EXPECT_EQ(0, UKeyDetectDevice(&present));
    EXPECT_EQ(1, present);
    ChangeToken([](sim::Token& token) { token.info().connected = false; });
    present = 1;
    EXPECT_EQ(0, UKeyDetectDevice(&present));
    EXPECT_EQ(0, present);
    UKeyHandle h = nullptr;
    EXPECT_EQ(UKEY_ERR_NO_DEVICE, UKeyOpenDevice(&h));
}

TEST_F(SimDeviceTest, OpenAndClose) {
    Open();
    std::int32_t narrow = 0;
    EXPECT_TRUE(UKeyHandleTo32(handle, &narrow));
    int type = 0;
    EXPECT_EQ(0, UKeyGetReaderType(handle, &type));
    EXPECT_EQ(2, type);
    EXPECT_EQ(0, UKeyCloseDevice(handle));
    open = false;
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, UKeyCloseDevice(handle));
    Bytes sector(512);
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, UKeyReadSectors(handle, 4, 1, sector.data()));
}

TEST_F(SimDeviceTest, HiddenAreaPin) {
    Open();
    Bytes sector(512);
    EXPECT_EQ(sim::sdkresult::kLocked, UKeyReadSectors(handle, 4, 1, sector.data()))
        << "the SDK's own code passes through";
    std::uint8_t retries = 10;
    EXPECT_EQ(sim::sdkresult::kPinRefused, UKeyVerifyHideDiskPin(handle, "wrong", 5, &retries));
    EXPECT_EQ(9, retries);
    EXPECT_EQ(0, UKeyVerifyHideDiskPin(handle, kHiddenPin, 32, &retries));
    EXPECT_EQ(0, UKeyReadSectors(handle, 4, 1, sector.data()));
}

TEST_F(SimDeviceTest, RecordsLieOnTheTokenAsLengthPrefixedSectors) {
    Open();
    Unlock();
    int sector = 200;
    for (unsigned length : {0u, 72u, 508u, 509u, 1020u, 1021u}) {
        Bytes data(length);
        for (unsigned i = 0; i < length; ++i) data[i] = static_cast<unsigned char>(i % 253 + 1);
        ASSERT_EQ(0, UKeyWriteRecord(handle, sector, data.data(), length)) << length;
        // What the token holds, read by the store itself: length, data, zeros to the sector end.
        const unsigned sectors = (length + 4 + 511) / 512;
        Bytes expected(sectors * 512, 0);
        expected[0] = static_cast<unsigned char>(length);
        expected[1] = static_cast<unsigned char>(length >> 8);
        std::copy(data.begin(), data.end(), expected.begin() + 4);
        EXPECT_EQ(expected, StoredSectors(static_cast<std::uint32_t>(sector), sectors)) << length;
        EXPECT_EQ(Bytes(512, 0), StoredSectors(static_cast<std::uint32_t>(sector) + sectors, 1))
            << "written past the record of " << length;

        Bytes back(length + 1, 0xAB);
        unsigned len = length + 1;
        ASSERT_EQ(0, UKeyReadRecord(handle, sector, back.data(), &len)) << length;
        EXPECT_EQ(length, len);
        back.resize(length);
        EXPECT_EQ(data, back);
        sector += 10;
    }
}

TEST_F(SimDeviceTest, SectorsAndWriteProtection) {
    Open();
    Unlock();
    Bytes two(1024);
    for (std::size_t i = 0; i < two.size(); ++i) two[i] = static_cast<unsigned char>(i * 3);
    ASSERT_EQ(0, UKeyWriteSectors(handle, 1000, 2, two.data()));
    EXPECT_EQ(two, StoredSectors(1000, 2));
    Bytes back(1024);
    ASSERT_EQ(0, UKeyReadSectors(handle, 1000, 2, back.data()));
    EXPECT_EQ(two, back);
    int size = 0;
    EXPECT_EQ(0, UKeyGetSectorSize(handle, &size));
    EXPECT_EQ(512, size);

    EXPECT_EQ(0, UKeySetWriteProtect(handle, 1));
    EXPECT_EQ(1, StoredInfo().writeProtect);
    EXPECT_EQ(0, UKeySetWriteProtect(handle, 0));
    EXPECT_EQ(0, StoredInfo().writeProtect);
}

TEST_F(SimDeviceTest, ResetRequestReturnsTheChipsAnswerToReset) {
    Open();
    sim::Chip reference;
    ASSERT_TRUE(sim::Chip::CreateBlank(sim::Chip::kModel100, kSerial.data(), false, &reference));
    Bytes atr = reference.Reset();  // answer to reset, then 90 00
    atr.resize(atr.size() - 2);
    Bytes data;
    unsigned short sw = 0;
    for (const Bytes& request : {Bytes{0x20, 0x00}, Bytes{0x20, 0x00, 0x11, 0x22, 0x33}}) {
        ASSERT_EQ(0, Transmit(request, &data, &sw));
        EXPECT_EQ(0x9000, sw);
        EXPECT_EQ(atr, data);
    }
    unsigned char buf[50];
    unsigned len = sizeof(buf);
    std::int32_t narrow = 0;
    ASSERT_TRUE(UKeyHandleTo32(handle, &narrow));
    EXPECT_EQ(0, ResetCard(narrow, buf, &len));
    EXPECT_EQ(atr, Bytes(buf, buf + len));

    ChangeChip([](sim::Chip& chip) { chip.SetResetFault(0x6F00); });
    len = sizeof(buf);
    EXPECT_EQ(UKEY_ERR_RESET_STATUS, ResetCard(narrow, buf, &len));
    EXPECT_EQ(50u, len);
}

TEST_F(SimDeviceTest, SplitRepliesAreFetchedWithGetResponseUpToTheBound) {
    Open();
    const Bytes challenge = {0x00, 0x84, 0x00, 0x00, 0x08};
    Bytes data;
    unsigned short sw = 0;
    for (std::uint32_t depth : {1u, 3u, 8u}) {
        ChangeToken([&](sim::Token& token) { token.info().splitDepth = depth; });
        ASSERT_EQ(0, Transmit(challenge, &data, &sw)) << depth;
        EXPECT_EQ(0x9000, sw) << depth;
        EXPECT_EQ(8u, data.size()) << depth;
    }
    // Nine bare 61xx in a row: the eighth GET RESPONSE still gets one, which is handed back.
    ChangeToken([&](sim::Token& token) { token.info().splitDepth = 9; });
    ASSERT_EQ(0, Transmit(challenge, &data, &sw));
    EXPECT_EQ(0x61, sw >> 8);
    EXPECT_TRUE(data.empty());
}

TEST_F(SimDeviceTest, CardStatusWordsAndOversizedFrames) {
    Open();
    Bytes data;
    unsigned short sw = 0;
    ASSERT_EQ(0, Transmit({0x00, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x7F}, &data, &sw));
    EXPECT_EQ(0x6A82, sw);
    EXPECT_TRUE(data.empty());
    const Bytes tooLong(1022, 0x00);
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, Transmit(tooLong, &data, &sw));

    std::int32_t narrow = 0;
    ASSERT_TRUE(UKeyHandleTo32(handle, &narrow));
    const unsigned char select[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x7F};
    unsigned char resp[16];
    unsigned len = sizeof(resp);
    EXPECT_EQ(0x6A82, TransmitToCard(narrow, select, sizeof(select), resp, &len));
    EXPECT_EQ(0u, len);
    len = sizeof(resp);
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, TransmitToCard(narrow + 1, select, 7, resp, &len));
    EXPECT_EQ(16u, len);
}

}  // namespace
