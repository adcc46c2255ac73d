// The readers' record, sector and APDU logic against a recording fake SDK.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "device/ukey_reader.h"
#include "device/ukey_result.h"
#include "fake_sdk_control.h"

namespace {

using Call = FakeSdkControl::Call;
using Bytes = std::vector<unsigned char>;

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdk.Ready());
        sdk.Reset();
    }
    FakeSdkControl sdk{kUKeySdkDllName};
    CQORUKeyReader reader;
};

Bytes Pattern(std::size_t n) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<unsigned char>(i * 7 % 251 + 1);
    return data;
}

// ---- records ---------------------------------------------------------------------------------

struct RecordCase {
    unsigned length;
    // (first sector offset, count) of each SDK call, for writing and for reading alike.
    std::vector<std::pair<int, int>> pieces;
};

class RecordTest : public ReaderTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordTest, LaysRecordOverSectorsAndReadsItBack) {
    const RecordCase& c = GetParam();
    const int N = 40;
    const Bytes data = Pattern(c.length);
    ASSERT_EQ(0, reader.WriteRecord(N, data.data(), c.length));

    std::vector<Call> expected;
    for (auto& p : c.pieces)
        expected.push_back({FakeSdkControl::kWriteHideDisk, N + p.first, p.second});
    EXPECT_EQ(expected, sdk.Calls());

    // The on-token image: length little-endian, the data, zeros to the end of the last sector.
    const int sectors = c.pieces.back().first + c.pieces.back().second;
    Bytes image(static_cast<std::size_t>(sectors) * 512, 0);
    image[0] = static_cast<unsigned char>(c.length);
    image[1] = static_cast<unsigned char>(c.length >> 8);
    std::copy(data.begin(), data.end(), image.begin() + 4);
    for (int s = 0; s < sectors; ++s) {
        auto sector = sdk.Sector(N + s);
        EXPECT_TRUE(std::equal(sector.begin(), sector.end(), image.begin() + s * 512))
            << "sector " << s;
    }
    EXPECT_EQ(0xEE, sdk.Sector(N + sectors)[0]) << "written past the record";

    const std::size_t before = sdk.Calls().size();

    Bytes back(c.length + 16, 0xAB);
    unsigned len = static_cast<unsigned>(back.size());
    ASSERT_EQ(0, reader.ReadRecord(N, back.data(), &len));
    EXPECT_EQ(c.length, len);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_EQ(0xAB, back[c.length]) << "read past the record";
    const std::vector<Call> calls = sdk.Calls();
    const std::vector<Call> reads(calls.begin() + static_cast<long>(before), calls.end());
    expected.clear();
    for (auto& p : c.pieces)
        expected.push_back({FakeSdkControl::kReadHideDisk, N + p.first, p.second});
    EXPECT_EQ(expected, reads);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RecordTest,
                         ::testing::Values(RecordCase{0, {{0, 1}}}, RecordCase{72, {{0, 1}}},
                                           RecordCase{508, {{0, 1}}},
                                           RecordCase{509, {{0, 1}, {1, 1}}},
                                           RecordCase{1020, {{0, 1}, {1, 1}}},
                                           RecordCase{1021, {{0, 1}, {1, 1}, {2, 1}}},
                                           RecordCase{3000, {{0, 1}, {1, 4}, {5, 1}}}));

TEST_F(ReaderTest, RecordLengthQueryAndShortBuffer) {
    const Bytes data = Pattern(1021);
    ASSERT_EQ(0, reader.WriteRecord(7, data.data(), 1021));
    const std::size_t written = sdk.Calls().size();

    unsigned len = 0;
    EXPECT_EQ(0, reader.ReadRecord(7, nullptr, &len));
    EXPECT_EQ(1021u, len);
    EXPECT_EQ(written + 1, sdk.Calls().size()) << "a length query reads one sector";

    Bytes buf(1020, 0xAB);
    len = 1020;
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, reader.ReadRecord(7, buf.data(), &len));
    EXPECT_EQ(1021u, len);
    EXPECT_EQ(Bytes(1020, 0xAB), buf) << "nothing copied";
    EXPECT_EQ(written + 2, sdk.Calls().size());

    const std::size_t calls = sdk.Calls().size();
    EXPECT_EQ(UKEY_ERR_NULL_ARGUMENT, reader.ReadRecord(7, buf.data(), nullptr));
    EXPECT_EQ(calls, sdk.Calls().size());
}

TEST_F(ReaderTest, RecordLengthNearFourGigabytesIsRefusedNotWrapped) {
    unsigned char header[512] = {0xFE, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(0, reader.WriteSectors(3, 1, header));
    Bytes buf(600);
    unsigned len = 600;
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, reader.ReadRecord(3, buf.data(), &len));
    EXPECT_EQ(0xFFFFFFFEu, len);
}

TEST_F(ReaderTest, RecordSectorsMustStayWithinTheSdkSectorNumbers) {
    const Bytes data = Pattern(509);
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, reader.WriteRecord(-1, data.data(), 8));
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, reader.WriteRecord(INT_MAX, data.data(), 509));
    EXPECT_TRUE(sdk.Calls().empty()) << "a refused record touches no sector";
    ASSERT_EQ(0, reader.WriteRecord(INT_MAX, data.data(), 508));

    unsigned char header[512] = {0xFD, 0x01};  // 509 bytes: one sector past INT_MAX
    ASSERT_EQ(0, reader.WriteSectors(INT_MAX, 1, header));
    const std::size_t calls = sdk.Calls().size();
    Bytes buf(600, 0xAB);
    unsigned len = 600;
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, reader.ReadRecord(INT_MAX, buf.data(), &len));
    EXPECT_EQ(calls + 1, sdk.Calls().size()) << "only the header sector is read";
    EXPECT_EQ(Bytes(600, 0xAB), buf);
}

TEST_F(ReaderTest, FailingStepEndsRecordOperationWithItsCode) {
    const Bytes data = Pattern(1021);
    // Writing: the third call (the last sector) fails; the first two sectors keep their data.
    sdk.FailCall(2, 77);
    EXPECT_EQ(77, reader.WriteRecord(20, data.data(), 1021));
    EXPECT_EQ(0xFD, sdk.Sector(20)[0]);
    EXPECT_EQ(data[508], sdk.Sector(21)[0]);
    EXPECT_EQ(0xEE, sdk.Sector(22)[0]);

    sdk.Reset();
    ASSERT_EQ(0, reader.WriteRecord(20, data.data(), 1021));
    sdk.FailCall(4, 78);  // the middle read
    Bytes back(1021, 0);
    unsigned len = 1021;
    EXPECT_EQ(78, reader.ReadRecord(20, back.data(), &len));
    EXPECT_EQ(1021u, len);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 508, back.begin()));
}

TEST_F(ReaderTest, PassThroughOperations) {
    unsigned char buf[1024] = {};
    EXPECT_EQ(0, reader.WriteSectors(1000, 2, buf));
    EXPECT_EQ(0, reader.ReadSectors(1004, 2, buf));
    std::uint8_t retries = 10;
    EXPECT_EQ(0, reader.VerifyHideDiskPin("abc", 3, &retries));
    EXPECT_EQ(7, retries);
    EXPECT_EQ(0, reader.SetWriteProtect(1));
    EXPECT_EQ((std::vector<Call>{{FakeSdkControl::kWriteHideDisk, 1000, 2},
                                 {FakeSdkControl::kReadHideDisk, 1004, 2},
                                 {FakeSdkControl::kVerifyHideDiskPin, 3, 10},
                                 {FakeSdkControl::kSetWP, 1, 0}}),
              sdk.Calls());
    int size = 0;
    EXPECT_EQ(0, reader.GetSectorSize(&size));
    EXPECT_EQ(512, size);
    EXPECT_EQ(2, reader.GetReaderType());
}

TEST_F(ReaderTest, OpenKeepsTheHandleAlsoWhenRefusedAndCheckReportsPresence) {
    sdk.SetResults(9, 55);
    UKeyHandle handle = nullptr;
    EXPECT_EQ(55, reader.Open(&handle));
    EXPECT_EQ(reinterpret_cast<UKeyHandle>(0x1234), handle);
    EXPECT_EQ(handle, reader.GetHandle());
    int present = 5;
    EXPECT_EQ(9, reader.CheckDevice(&present));
    EXPECT_EQ(0, present);
    sdk.SetResults(0, 0);
    EXPECT_EQ(0, reader.CheckDevice(&present));
    EXPECT_EQ(1, present);
}

// ---- APDUs -----------------------------------------------------------------------------------

struct Exchange {
    int rc;
    Bytes data;
    unsigned short sw;
};

class ApduTest : public ReaderTest {
protected:
    Exchange Transmit(const Bytes& apdu, unsigned capacity = 256) {
        Exchange e{0, Bytes(capacity + 8, 0xAB), 0x1111};
        unsigned len = capacity;
        e.rc = reader.TransmitApdu(apdu.data(), static_cast<int>(apdu.size()), e.data.data(), &len,
                                   &e.sw);
        e.data.resize(e.rc == 0 ? len : 0);
        lastLen = len;
        return e;
    }
    Bytes RequestBody(std::size_t i) {
        auto frame = sdk.Requests().at(i);
        EXPECT_EQ(0, frame[0]);
        const std::size_t n = frame[1] | frame[2] << 8;
        EXPECT_TRUE(std::all_of(frame.begin() + 3 + n, frame.end(), [](unsigned char b) {
            return b == 0;
        })) << "request frame not zero after the APDU";
        return Bytes(frame.begin() + 3, frame.begin() + 3 + n);
    }
    unsigned lastLen = 0;
};

TEST_F(ApduTest, CommandTravelsInAZeroedFrameAndStatusOnlyReplyHasNoData) {
    const Bytes select = {0x00, 0xA4, 0x04, 0x00, 0x02, 0x3F, 0x00};
    Exchange e = Transmit(select);
    EXPECT_EQ(0, e.rc);
    EXPECT_EQ(Bytes{}, e.data);
    EXPECT_EQ(0x9000, e.sw);
    EXPECT_EQ(select, RequestBody(0));
    EXPECT_EQ((std::vector<Call>{{FakeSdkControl::kSendAPDUCmd, 0, 1024},
                                 {FakeSdkControl::kGetAPDUCmdResp, 0, 1024}}),
              sdk.Calls());
}

TEST_F(ApduTest, ResetRequestTravelsAsTwoBytesAndReturnsTheAnswerToReset) {
    const Bytes atr = {0x3B, 0x6B, 0x00, 0x00, 0x00, 0x01, 0x02,
                       0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    Bytes reply = atr;
    reply.push_back(0x90);
    reply.push_back(0x00);
    sdk.QueueResponse(reply);
    sdk.QueueResponse({0x90, 0x00});
    Exchange e = Transmit({0x20, 0x00, 0x11, 0x22, 0x33});
    EXPECT_EQ(0, e.rc);
    EXPECT_EQ(atr, e.data);
    EXPECT_EQ(0x9000, e.sw);
    EXPECT_EQ((Bytes{0x20, 0x00}), RequestBody(0));
    // A one-byte reset request still goes out as 20 00 and reads nothing beyond the caller's byte.
    EXPECT_EQ(0, Transmit({0x20}).rc);
    EXPECT_EQ((Bytes{0x20, 0x00}), RequestBody(1));
}

TEST_F(ApduTest, BareMoreDataStatusFetchesTheResponse) {
    sdk.QueueResponse({0x61, 0x10});
    Bytes reply = Pattern(16);
    reply.push_back(0x90);
    reply.push_back(0x00);
    sdk.QueueResponse(reply);
    Exchange e = Transmit({0x00, 0x84, 0x00, 0x00, 0x10});
    EXPECT_EQ(0, e.rc);
    EXPECT_EQ(Pattern(16), e.data);
    EXPECT_EQ(0x9000, e.sw);
    EXPECT_EQ((Bytes{0x00, 0xC0, 0x00, 0x00, 0x10}), RequestBody(1));
    EXPECT_EQ(2u, sdk.Requests().size());
}

TEST_F(ApduTest, GetResponseChainIsBoundedAndReturnsTheLastStatus) {
    for (unsigned char i = 1; i <= 10; ++i) sdk.QueueResponse({0x61, i});
    Exchange e = Transmit({0x00, 0xB0, 0x00, 0x00, 0x00});
    EXPECT_EQ(0, e.rc);
    EXPECT_EQ(Bytes{}, e.data);
    EXPECT_EQ(0x6109, e.sw);
    EXPECT_EQ(9u, sdk.Requests().size()) << "the command and eight GET RESPONSE";
    EXPECT_EQ((Bytes{0x00, 0xC0, 0x00, 0x00, 0x08}), RequestBody(8));
}

TEST_F(ApduTest, DataWithMoreDataStatusIsReturnedUnchanged) {
    sdk.QueueResponse({0xAA, 0xBB, 0x61, 0x05});
    Exchange e = Transmit({0x00, 0xB0, 0x00, 0x00, 0x02});
    EXPECT_EQ(0, e.rc);
    EXPECT_EQ((Bytes{0xAA, 0xBB}), e.data);
    EXPECT_EQ(0x6105, e.sw);
    EXPECT_EQ(1u, sdk.Requests().size());
}

TEST_F(ApduTest, ReplyLongerThanTheCapacityGivesTheNeededLength) {
    Bytes reply = Pattern(300);
    reply.push_back(0x90);
    reply.push_back(0x00);
    sdk.QueueResponse(reply);
    Exchange e = Transmit({0x00, 0xB0, 0x00, 0x00, 0x00}, 256);
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, e.rc);
    EXPECT_EQ(300u, lastLen);
    EXPECT_EQ(0x1111, e.sw) << "status word not written";
}

TEST_F(ApduTest, RequestLengthMustFitTheFrame) {
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, Transmit(Bytes(1022, 0x00)).rc);
    unsigned char apdu = 0x00, resp[8];
    unsigned len = sizeof(resp);
    unsigned short sw = 0;
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, reader.TransmitApdu(&apdu, 0, resp, &len, &sw));
    EXPECT_TRUE(sdk.Calls().empty());
    Bytes longest = Pattern(1021);
    longest[0] = 0x80;
    EXPECT_EQ(0, Transmit(longest).rc);
    EXPECT_EQ(longest, RequestBody(0));
}

TEST_F(ApduTest, ResponseLengthFieldMustLeaveAStatusWordInsideTheFrame) {
    for (int field : {0, 1, 1022, 0xFFFF}) {
        sdk.QueueResponse({0x90, 0x00}, field);
        const Exchange e = Transmit({0x00, 0xB0, 0x00, 0x00, 0x00}, 64);
        EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, e.rc) << field;
        EXPECT_EQ(64u, lastLen) << "length left as the caller gave it: " << field;
        EXPECT_EQ(0x1111, e.sw) << "status word not written: " << field;
    }
    // The same bound holds for the frame that a GET RESPONSE brings back.
    sdk.QueueResponse({0x61, 0x20});
    sdk.QueueResponse({0x90, 0x00}, 1022);
    EXPECT_EQ(UKEY_ERR_BUFFER_SIZE, Transmit({0x00, 0xB0, 0x00, 0x00, 0x00}).rc);
    Bytes reply = Pattern(1021);
    reply[1019] = 0x90;
    reply[1020] = 0x00;
    sdk.QueueResponse(reply);
    Exchange e = Transmit({0x00, 0xB0, 0x00, 0x00, 0x00}, 1019);
    EXPECT_EQ(0, e.rc);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 1019), e.data);
    EXPECT_EQ(0x9000, e.sw);
}

TEST_F(ApduTest, SdkFailureEndsTheExchange) {
    sdk.FailCall(0, 33);
    EXPECT_EQ(33, Transmit({0x00, 0x84, 0x00, 0x00, 0x08}).rc);
    EXPECT_EQ(1u, sdk.Calls().size());
    sdk.Reset();
    sdk.FailCall(1, 44);
    EXPECT_EQ(44, Transmit({0x00, 0x84, 0x00, 0x00, 0x08}).rc);
    unsigned len = 4;
    unsigned short sw = 0;
    unsigned char apdu[] = {0x00, 0x84, 0x00, 0x00, 0x04}, resp[4];
    EXPECT_EQ(UKEY_ERR_NULL_ARGUMENT, reader.TransmitApdu(nullptr, 5, resp, &len, &sw));
    EXPECT_EQ(UKEY_ERR_NULL_ARGUMENT, reader.TransmitApdu(apdu, 5, resp, nullptr, &sw));
    EXPECT_EQ(UKEY_ERR_NULL_ARGUMENT, reader.TransmitApdu(apdu, 5, resp, &len, nullptr));
}

// ---- the reader without SDK ------------------------------------------------------------------

TEST(ReaderWithoutSdk, AnswersNoSdkAndStartsZeroed) {
    CYDXUKeyReader reader;
    UKeyHandle handle = nullptr;
    unsigned char buf[512] = {};
    unsigned len = 512;
    unsigned short sw = 0;
    std::uint8_t retries = 0;
    int present = 3;
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.Open(&handle));
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.Close());
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.CheckDevice(&present));
    EXPECT_EQ(3, present);
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.VerifyHideDiskPin("x", 1, &retries));
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.ReadRecord(4, buf, &len));
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.WriteRecord(4, buf, 8));
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.ReadSectors(4, 1, buf));
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.WriteSectors(4, 1, buf));
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.TransmitApdu(buf, 5, buf, &len, &sw));
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.SetWriteProtect(1));
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.GetFlashInfo(1, 2, 3));
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.WipeHideDisk(1, 2));
    EXPECT_EQ(1, reader.GetReaderType());
    EXPECT_EQ(nullptr, reader.GetHandle());
    int size = -1;
    EXPECT_EQ(0, reader.GetSectorSize(&size));
    EXPECT_EQ(0, size);
}

}  // namespace
