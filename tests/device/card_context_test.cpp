// The card context and the query library's form of the card library, against a scripted chip
// behind the recording SDK stand-in, so that every APDU the card library sends can be checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "card/app_result.h"
#include "card/channel_result.h"
#include "card/smart_card.h"
#include "crypto/alg_codes.h"
#include "device/card_context.h"
#include "device/ukey_device.h"
#include "device/ukey_result.h"
#include "fake_sdk_control.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The answer to reset: TS, T0 announcing TB1, TC1 and 12 historical bytes; the card serial is
// bytes 5 to 12, historical byte 11 is D5 (version 3.1).
Bytes Join(Bytes a, const Bytes& b) {
    for (unsigned char c : b) a.push_back(c);
    return a;
}
Bytes Atr(const Bytes& serial) {
    return Join(Join({0x3B, 0x6C, 0x00, 0x00, 0x80}, serial), {0x90, 0x00, 0xD5});
}
const Bytes kPlaceholder = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
const Bytes kPersonal = {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58};
const Bytes kProbe = {0xBF, 0xC8, 0x00, 0x00, 0x09};
const Bytes kChipSerialCommand = {0x49, 0xA6, 0x3A, 0xA6, 0x37};

// The scripted chip.
struct Chip {
    unsigned char kind = 0x40;
    unsigned char state = 0x01;  // first byte of the probe reply
    Bytes labelFile;             // file 3FFE: two length bytes, then the label
    std::vector<int> readLengths;
    Bytes atr = Atr(kPlaceholder);
    Bytes chipSerialReply = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x90, 0x00};
};
Chip chip;

void Answer(const unsigned char* apdu, int len, unsigned char* body, int* bodyLen) {
    const Bytes cmd(apdu, apdu + len);
    Bytes reply = {0x6D, 0x00};
    if (cmd.size() >= 1 && cmd[0] == 0x20) {
        reply = Join(chip.atr, {0x90, 0x00});
    } else if (cmd == kProbe) {
        reply = {chip.state, chip.kind, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x00};
    } else if (cmd == Bytes{0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0xFE}) {
        reply = {0x90, 0x00};
    } else if (cmd.size() == 5 && cmd[0] == 0x00 && cmd[1] == 0xB0) {
        const std::size_t offset = cmd[2] << 8 | cmd[3];
        chip.readLengths.push_back(cmd[4]);
        if (offset + cmd[4] <= chip.labelFile.size()) {
            reply = Join(Bytes(chip.labelFile.begin() + static_cast<long>(offset),
                               chip.labelFile.begin() + static_cast<long>(offset + cmd[4])),
                         {0x90, 0x00});
        } else {
            reply = {0x6B, 0x00};
        }
    } else if (cmd == kChipSerialCommand) {
        reply = chip.chipSerialReply;
    } else if (cmd.size() > 4 && (cmd[1] == 0x20 || cmd[1] == 0xD6)) {
        reply = {0x90, 0x00};  // VERIFY, UPDATE BINARY
    }
    std::copy(reply.begin(), reply.end(), body);
    *bodyLen = static_cast<int>(reply.size());
}

class CardContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdk.Ready());
        sdk.Reset();
        chip = Chip();
        sdk.SetResponder(&Answer);
        UKeyHandle wide = nullptr;
        ASSERT_EQ(0, UKeyOpenDevice(&wide));
        ASSERT_TRUE(UKeyHandleTo32(wide, &handle));
    }
    void TearDown() override {
        context.Detach(handle);
        UKeyCloseDevice(UKeyHandleFrom32(handle));
    }
    // APDUs sent since the last call.
    std::vector<Bytes> Sent() {
        std::vector<Bytes> all = sdk.RequestBodies();
        std::vector<Bytes> fresh(all.begin() + static_cast<long>(seen), all.end());
        seen = all.size();
        return fresh;
    }
    static int CountOf(const std::vector<Bytes>& sent, const Bytes& cmd) {
        return static_cast<int>(std::count(sent.begin(), sent.end(), cmd));
    }
    FakeSdkControl sdk{kUKeySdkDllName};
    CSmartCardContext context;
    int handle = 0;
    std::size_t seen = 0;
};

TEST_F(CardContextTest, AttachSendsOnlyTheProbe) {
    ASSERT_EQ(0, context.Attach(handle));
    EXPECT_EQ(std::vector<Bytes>{kProbe}, Sent()) << "no reset, no answer to reset read";
}

TEST_F(CardContextTest, UnknownApplicationGivesNoCardObject) {
    chip.kind = 0x41;
    EXPECT_EQ(appresult::kNoMemory, context.Attach(handle));
    unsigned char serial[8];
    int len = 8;
    int retries = 0;
    EXPECT_EQ(appresult::kNoCard, context.GetCardSerial(handle, serial, &len));
    EXPECT_EQ(appresult::kNoCard, context.VerifyPin(handle, "abc", 3, 1, &retries));
    EXPECT_EQ(appresult::kNoCard, context.Detach(handle));
}

TEST_F(CardContextTest, AttachAgainReplacesAndDetachTwice) {
    ASSERT_EQ(0, context.Attach(handle));
    ASSERT_EQ(0, context.Attach(handle));  // the first card object goes (no leak)
    EXPECT_EQ(0, context.Detach(handle));
    EXPECT_EQ(appresult::kNoCard, context.Detach(handle));
    int result = 0;
    EXPECT_EQ(appresult::kNoCard, context.AllContainersNamed(handle, &result));
}

struct SerialCase {
    unsigned char kind;
    Bytes atrSerial;
    Bytes expected;
    bool asksChip;
};

class CardSerialTest : public CardContextTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(CardSerialTest, SerialComesFromAFreshResetAndThePlaceholderRule) {
    const SerialCase& c = GetParam();
    chip.kind = c.kind;
    chip.atr = Atr(c.atrSerial);
    ASSERT_EQ(0, context.Attach(handle));
    Sent();
    for (int round = 0; round < 2; ++round) {
        unsigned char serial[20] = {};
        int len = sizeof(serial);
        ASSERT_EQ(0, context.GetCardSerial(handle, serial, &len));
        EXPECT_EQ(c.expected, Bytes(serial, serial + len));
        const std::vector<Bytes> sent = Sent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ((Bytes{0x20, 0x00}), sent.front()) << "every serial read resets the card";
        EXPECT_EQ(c.asksChip ? 1 : 0, CountOf(sent, kChipSerialCommand));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, CardSerialTest,
    ::testing::Values(
        SerialCase{0x40, kPlaceholder, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, true},
        SerialCase{0x50, kPlaceholder, kPlaceholder, false},
        SerialCase{0x40, kPersonal, kPersonal, false},
        SerialCase{0x50, kPersonal, kPersonal, false}));

TEST_F(CardContextTest, SerialLengthQueryAndShortBuffer) {
    chip.atr = Atr(kPersonal);
    ASSERT_EQ(0, context.Attach(handle));
    int len = 0;
    EXPECT_EQ(0, context.GetCardSerial(handle, nullptr, &len));
    EXPECT_EQ(8, len);
    unsigned char serial[8] = {};
    len = 7;
    EXPECT_EQ(appresult::kBufferTooSmall, context.GetCardSerial(handle, serial, &len));
    EXPECT_EQ(8, len);
}

TEST_F(CardContextTest, ChipSerialReplyDecidesTheSerialLength) {
    ASSERT_EQ(0, context.Attach(handle));
    unsigned char serial[20] = {};
    int len = sizeof(serial);
    chip.chipSerialReply = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x90, 0x00};
    ASSERT_EQ(0, context.GetCardSerial(handle, serial, &len));
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), Bytes(serial, serial + len));
    for (const Bytes& reply : {Bytes{0x90, 0x00}, Bytes{0x6A, 0x82}}) {
        chip.chipSerialReply = reply;
        len = sizeof(serial);
        EXPECT_EQ(appresult::kChipSerialFailed, context.GetCardSerial(handle, serial, &len));
    }
}

TEST_F(CardContextTest, PinsReachTheCardAsPinKeys) {
    ASSERT_EQ(0, context.Attach(handle));
    Sent();
    int retries = 0;
    ASSERT_EQ(0, context.VerifyPin(handle, "abc", 3, 1, &retries));
    // The first 8 bytes of SHA-1("abc") (the published test vector a9993e36 4706816a ...).
    const Bytes key = {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A};
    const std::vector<Bytes> sent = Sent();
    const bool carried = std::any_of(sent.begin(), sent.end(), [&](const Bytes& apdu) {
        return std::search(apdu.begin(), apdu.end(), key.begin(), key.end()) != apdu.end();
    });
    EXPECT_TRUE(carried) << "no APDU carried the PIN key";
    for (const Bytes& apdu : sent)
        EXPECT_EQ(apdu.end(), std::search(apdu.begin(), apdu.end(), "abc", "abc" + 3))
            << "the PIN text reached the card";
}

TEST_F(CardContextTest, RefusedPinTextSendsNothing) {
    ASSERT_EQ(0, context.Attach(handle));
    Sent();
    int retries = 0;
    // The hasher's own refusal, and a length it could not be given.
    EXPECT_EQ(algresult::kBadArgument, context.VerifyPin(handle, nullptr, 3, 1, &retries));
    EXPECT_EQ(algresult::kBadArgument,
              context.ChangePin(handle, "abc", 3, nullptr, 3, 1, &retries));
    EXPECT_EQ(appresult::kBadArgument, context.VerifyPin(handle, "abc", -1, 1, &retries));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CardContextTest, CardInfoResetsTheCardAndReadsTheLabelIn64BytePieces) {
    chip.kind = 0x50;
    chip.state = 0x04;
    const std::string label(90, 'L');
    chip.labelFile = {0x00, static_cast<unsigned char>(label.size() + 1)};
    chip.labelFile.insert(chip.labelFile.end(), label.begin(), label.end());
    chip.labelFile.push_back(0x00);
    chip.atr = Atr(kPersonal);
    ASSERT_EQ(0, context.Attach(handle));
    Sent();
    CardInfo info;
    std::memset(&info, 0, sizeof(info));
    ASSERT_EQ(0, context.GetCardInfo(handle, &info));
    EXPECT_EQ((Bytes{0x20, 0x00}), Sent().front()) << "the answer to reset is read afresh";
    EXPECT_EQ(0x0301, info.version);
    EXPECT_EQ(0x0100, info.version2);
    EXPECT_EQ(4, info.state);
    EXPECT_EQ(kPersonal, Bytes(info.serial, info.serial + info.serialLen));
    EXPECT_EQ(2, info.readerType);
    EXPECT_EQ(label, std::string(info.label));
    ASSERT_FALSE(chip.readLengths.empty());
    EXPECT_EQ(64, *std::max_element(chip.readLengths.begin(), chip.readLengths.end()))
        << "READ BINARY pieces of the query library are 64 bytes";
}

TEST_F(CardContextTest, FilesAreWrittenIn64BytePieces) {
    CKYVSmartCard channel(handle);
    Bytes data(100);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
    ASSERT_EQ(0, channel.WriteChunked(data.data(), 100));
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(Join({0x00, 0xD6, 0x00, 0x00, 0x40}, Bytes(data.begin(), data.begin() + 64)),
              sent[0]);
    EXPECT_EQ(Join({0x00, 0xD6, 0x00, 0x40, 0x24}, Bytes(data.begin() + 64, data.end())), sent[1]);
}

// The query library's channel lets handle 0 reach the transport, which knows no such device.
TEST_F(CardContextTest, ZeroHandleIsAnsweredByTheTransport) {
    CSmartCard channel(0);
    unsigned char apdu[] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char resp[16];
    unsigned char respLen = sizeof(resp);
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, channel.Transmit(sizeof(apdu), apdu, &respLen, resp));
    EXPECT_EQ(channelresult::kChallengeFailed, channel.GenRandom(resp, 8));
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
