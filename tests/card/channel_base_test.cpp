#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "card/channel_result.h"
#include "card/scripted_transport.h"
#include "card/smart_card.h"
#include "card_variant.h"

namespace {

using namespace channelresult;
using cardtest::Bytes;
using cardtest::CScriptedTransport;
using cardtest::HexBytes;

constexpr int kHandle = 0x2A;
constexpr int kNoReader = 2010;  // a host error code

class ChannelBase : public ::testing::Test {
protected:
    CScriptedTransport script{kHandle};
    CSmartCard card{kHandle};
};

Bytes Converted(CSmartCard& card, const std::string& text, int* result = nullptr) {
    char buf[300] = {};
    std::memcpy(buf, text.data(), text.size());
    unsigned len = static_cast<unsigned>(text.size());
    const int r = card.HexToBin(buf, &len);
    if (result != nullptr) *result = r;
    return Bytes(buf, buf + len);
}

TEST_F(ChannelBase, HexTextConvertsWithBlanksAnywhere) {
    EXPECT_EQ(Converted(card, "0084000008"), HexBytes("00 84 00 00 08"));
    EXPECT_EQ(Converted(card, "0 0 8 4 0 0 0 0 0 8"), HexBytes("00 84 00 00 08"));
    EXPECT_EQ(Converted(card, " 00a4 00\x20 00 02 3f fe "), HexBytes("00 A4 00 00 02 3F FE"));
    // An odd last digit does not count.
    EXPECT_EQ(Converted(card, "00A40"), HexBytes("00 A4"));
    int result = 0;
    EXPECT_TRUE(Converted(card, "   ", &result).empty());
    EXPECT_EQ(result, kOk);
}

TEST_F(ChannelBase, HexTextRefusesNullAndEmptyInput) {
    char text[4] = "";
    unsigned len = 3;
    EXPECT_EQ(card.HexToBin(text, &len), kBadArgument);
    EXPECT_EQ(card.HexToBin(nullptr, &len), kBadArgument);
    std::strcpy(text, "00");
    EXPECT_EQ(card.HexToBin(text, nullptr), kBadArgument);
    len = 0;
    EXPECT_EQ(card.HexToBin(text, &len), kBadArgument);
}

TEST_F(ChannelBase, DigitValuesAndBlankRemoval) {
    const struct {
        char digit;
        int value;
    } digits[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}};
    for (const auto& d : digits) {
        char c = d.digit;
        card.HexDigitValue(&c);
        EXPECT_EQ(c, d.value) << d.digit;
    }
    char text[] = " a b  c ";
    unsigned len = 8;
    card.RemoveSpaces(text, &len);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(std::string(text, 3), "abc");
}

TEST_F(ChannelBase, TransmitHandsOnTheTransportResultAndLength) {
    script.Expect("00 84 00 00 08", "01 02 03 04 05 06 07 08", 0x9000)
        .Expect("00 B0 00 00 10", "", 0x6A82)
        .ExpectError("00 B0 00 00 10", kNoReader);
    const unsigned char challenge[] = {0x00, 0x84, 0x00, 0x00, 0x08};
    const unsigned char read[] = {0x00, 0xB0, 0x00, 0x00, 0x10};
    unsigned char resp[200];
    unsigned char respLen = 200;
    EXPECT_EQ(card.Transmit(5, challenge, &respLen, resp), 0x9000);
    EXPECT_EQ(respLen, 8);
    EXPECT_EQ(Bytes(resp, resp + 8), HexBytes("0102030405060708"));
    respLen = 200;
    EXPECT_EQ(card.Transmit(5, read, &respLen, resp), 0x6A82);
    EXPECT_EQ(respLen, 0);
    respLen = 200;
    EXPECT_EQ(card.Transmit(5, read, &respLen, resp), kNoReader);
}

TEST_F(ChannelBase, TransmitRefusesBadArgumentsWithoutIo) {
    const unsigned char apdu[] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char resp[16];
    unsigned char respLen = 16;
    EXPECT_EQ(card.Transmit(0, apdu, &respLen, resp), kBadArgument);
    EXPECT_EQ(card.Transmit(5, nullptr, &respLen, resp), kBadArgument);
    EXPECT_EQ(card.Transmit(5, apdu, nullptr, resp), kBadArgument);
    EXPECT_EQ(card.Transmit(5, apdu, &respLen, nullptr), kBadArgument);
    respLen = 0;
    EXPECT_EQ(card.Transmit(5, apdu, &respLen, resp), kBadArgument);
}

TEST_F(ChannelBase, SendHexApduSucceedsWithTheStatusWord) {
    script.Expect("00 B0 00 00 04", "DE AD BE EF", 0x9000)
        .Expect("00 A4 00 00 02 3F 00", "", 0x6A82)
        .ExpectError("00 A4 00 00 02 3F 00", kNoReader);
    unsigned char resp[8] = {};
    unsigned respLen = sizeof(resp);
    EXPECT_EQ(card.SendHexApdu("00B0000004", resp, &respLen, nullptr, 0), 0x9000);
    EXPECT_EQ(respLen, 4u);
    EXPECT_EQ(Bytes(resp, resp + 4), HexBytes("DEADBEEF"));
    const unsigned char fid[] = {0x3F, 0x00};
    respLen = sizeof(resp);
    EXPECT_EQ(card.SendHexApdu("00A4000002", resp, &respLen, fid, 2), 0x6A82);
    EXPECT_EQ(card.SendHexApduNoResp("00A4000002", fid, 2), kNoReader);
}

TEST_F(ChannelBase, SendHexApduRefusesAReplyAboveTheCallersBuffer) {
    script.Expect("00 B0 00 00 04", "DE AD BE EF", 0x9000);
    unsigned char resp[4] = {0x55, 0x55, 0x55, 0x55};
    unsigned respLen = 3;
    EXPECT_EQ(card.SendHexApdu("00B0000004", resp, &respLen, nullptr, 0), kReplyTooLong);
    EXPECT_EQ(respLen, 3u);
    EXPECT_EQ(Bytes(resp, resp + 4), HexBytes("55555555"));
}

TEST_F(ChannelBase, SendHexApduBoundsTheCommandBeforeAnyIo) {
    unsigned char resp[8];
    unsigned respLen = sizeof(resp);
    EXPECT_EQ(card.SendHexApdu(nullptr, resp, &respLen, nullptr, 0), kBadArgument);
    EXPECT_EQ(card.SendHexApdu("00", nullptr, &respLen, nullptr, 0), kBadArgument);
    respLen = 0;
    EXPECT_EQ(card.SendHexApdu("00", resp, &respLen, nullptr, 0), kBadArgument);
    respLen = sizeof(resp);
    // An empty or unconvertible text converts to no bytes, which Transmit refuses.
    EXPECT_EQ(card.SendHexApdu("", resp, &respLen, nullptr, 0), kBadArgument);
    EXPECT_EQ(card.SendHexApdu("0", resp, &respLen, nullptr, 0), kBadArgument);
    // Data behind a header of no bytes would go out as the header.
    const unsigned char fid[] = {0x3F, 0x00, 0x00, 0x00, 0x02};
    for (const char* text : {"", "   ", "0"}) {
        EXPECT_EQ(card.SendHexApdu(text, resp, &respLen, fid, sizeof(fid)), kBadArgument) << text;
        EXPECT_EQ(card.SendHexApduNoResp(text, fid, sizeof(fid)), kBadArgument) << text;
    }

    const std::string text255(255, '0');
    EXPECT_EQ(card.SendHexApdu(text255.c_str(), resp, &respLen, nullptr, 0), kBadArgument);
    const unsigned char data[251] = {};
    EXPECT_EQ(card.SendHexApdu("00D6000000", resp, &respLen, data, 251), kBadArgument);
    EXPECT_EQ(script.Sent().size(), 0u);

    // The limits themselves still go out: a 254-character text and a 255-byte command.
    const std::string text254(254, '0');
    script.Expect(Bytes(127, 0), {}, 0x9000)
        .Expect("00 D6 00 00 00" + std::string(500, '0'), "", 0x9000);
    EXPECT_EQ(card.SendHexApdu(text254.c_str(), resp, &respLen, nullptr, 0), 0x9000);
    respLen = sizeof(resp);
    EXPECT_EQ(card.SendHexApdu("00D6000000", resp, &respLen, data, 250), 0x9000);
}

TEST_F(ChannelBase, ReverseBytes) {
    const unsigned char src[] = {1, 2, 3, 4};
    unsigned char dst[4];
    unsigned dstLen = 4;
    EXPECT_EQ(card.ReverseBytes(src, 4, dst, &dstLen), kOk);
    EXPECT_EQ(Bytes(dst, dst + 4), (Bytes{4, 3, 2, 1}));
    dstLen = 3;
    EXPECT_EQ(card.ReverseBytes(src, 4, dst, &dstLen), kBadArgument);
    dstLen = 4;
    EXPECT_EQ(card.ReverseBytes(src, 0, dst, &dstLen), kBadArgument);
    EXPECT_EQ(card.ReverseBytes(nullptr, 4, dst, &dstLen), kBadArgument);
    EXPECT_EQ(card.ReverseBytes(src, 4, nullptr, &dstLen), kBadArgument);
    EXPECT_EQ(card.ReverseBytes(src, 4, dst, nullptr), kBadArgument);
}

TEST_F(ChannelBase, ReversedSendReversesDataAndReply) {
    script.Expect("80 CA 00 00 03 33 22 11", "0A 0B 0C", 0x9000)
        .Expect("80 CA 00 00 00", "", 0x9000)
        .Expect("80 CA 00 00 00", "0A 0B 0C", 0x9000)
        .Expect("80 CA 00 00 00", "", 0x6982);
    const unsigned char data[] = {0x11, 0x22, 0x33};
    unsigned char resp[8] = {};
    unsigned respLen = sizeof(resp);
    EXPECT_EQ(card.SendHexApduReversed("80CA000003", resp, &respLen, data, 3), kOk);
    EXPECT_EQ(Bytes(resp, resp + respLen), HexBytes("0C 0B 0A"));
    // 90 00 without data is a failure of the reversal.
    respLen = sizeof(resp);
    EXPECT_EQ(card.SendHexApduReversed("80CA000000", resp, &respLen, nullptr, 0), kBadArgument);
    respLen = 2;
    EXPECT_EQ(card.SendHexApduReversed("80CA000000", resp, &respLen, nullptr, 0), kReplyTooLong);
    respLen = sizeof(resp);
    EXPECT_EQ(card.SendHexApduReversed("80CA000000", resp, &respLen, nullptr, 0), 0x6982);
}

TEST_F(ChannelBase, ReversedSendRefusesDataAboveItsBufferWithoutIo) {
    const unsigned char data[251] = {};
    unsigned char resp[8];
    unsigned respLen = sizeof(resp);
    EXPECT_EQ(card.SendHexApduReversed("80CA0000FB", resp, &respLen, data, 251), kBadArgument);
    EXPECT_EQ(card.SendHexApduReversed(nullptr, resp, &respLen, data, 1), kBadArgument);
    respLen = 0;
    EXPECT_EQ(card.SendHexApduReversed("80CA000001", resp, &respLen, data, 1), kBadArgument);
}

TEST_F(ChannelBase, GetChallengeMapsItsFailures) {
    const struct {
        const char* reply;
        int statusWord;
        bool transportError;
        int expected;
    } cases[] = {
        {"11 22 33 44 55 66 77 88", 0x9000, false, kOk},
        {"", 0x6200, false, kChallengeWarning},
        {"", 0x6A86, false, kChallengeFailed},
        {"", 0x6D00, false, kChallengeFailed},
        {"", kNoReader, true, kChallengeFailed},
        {"11 22 33 44 55 66 77 88 99", 0x9000, false, kChallengeFailed},  // above 8 bytes
    };
    for (const auto& c : cases) {
        if (c.transportError) {
            script.ExpectError("00 84 00 00 08", c.statusWord);
        } else {
            script.Expect("00 84 00 00 08", c.reply, c.statusWord);
        }
        unsigned char challenge[8] = {};
        EXPECT_EQ(card.GetChallenge8(challenge), c.expected) << c.reply << " " << c.statusWord;
        if (c.expected == kOk) {
            EXPECT_EQ(Bytes(challenge, challenge + 8), HexBytes(c.reply));
        }
    }
    EXPECT_EQ(card.GetChallenge8(nullptr), kBadArgument);
    EXPECT_EQ(card.GetChallenge16(nullptr), kBadArgument);
}

TEST_F(ChannelBase, GetChallengeAcceptsAShorterReply) {
    script.Expect("00 84 00 00 08", "01 02 03 04", 0x9000)
        .Expect("00 84 00 00 10", "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF", 0x9000);
    unsigned char challenge[16];
    std::memset(challenge, 0xEE, sizeof(challenge));
    EXPECT_EQ(card.GetChallenge8(challenge), kOk);
    EXPECT_EQ(Bytes(challenge, challenge + 8), HexBytes("01020304 EEEEEEEE"));
    EXPECT_EQ(card.GetChallenge16(challenge), kOk);
    EXPECT_EQ(Bytes(challenge, challenge + 16), HexBytes("00112233445566778899AABBCCDDEEFF"));
}

TEST_F(ChannelBase, GenRandomAsksSixteenBytesAtATime) {
    const std::string block1 = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";
    const std::string block2 = "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF";
    script.Expect("00 84 00 00 10", block1, 0x9000).Expect("00 84 00 00 10", block2, 0x9000);
    unsigned char buf[20];
    EXPECT_EQ(card.GenRandom(buf, 20), kOk);
    EXPECT_EQ(Bytes(buf, buf + 20), HexBytes(block1 + "F0 F1 F2 F3"));

    script.Expect("00 84 00 00 10", block2, 0x9000);
    EXPECT_EQ(card.GenRandom(buf, 16), kOk);
    EXPECT_EQ(Bytes(buf, buf + 16), HexBytes(block2));

    EXPECT_EQ(card.GenRandom(buf, 0), kBadArgument);
    EXPECT_EQ(card.GenRandom(nullptr, 16), kBadArgument);
}

TEST_F(ChannelBase, GenRandomNeverHandsOutUnwrittenBytes) {
    const std::string short15 = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E";
    script.Expect("00 84 00 00 10", short15, 0x9000);
    unsigned char buf[32];
    EXPECT_EQ(card.GenRandom(buf, 32), kChallengeFailed);
    script.Expect("00 84 00 00 10", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", 0x9000)
        .Expect("00 84 00 00 10", short15, 0x9000);
    EXPECT_EQ(card.GenRandom(buf, 20), kChallengeFailed);
    script.Expect("00 84 00 00 10", "", 0x6200);
    EXPECT_EQ(card.GenRandom(buf, 20), kChallengeWarning);
}

TEST_F(ChannelBase, GetAtrResetsTheCard) {
    script.ExpectReset("3B 02 14 50").ExpectReset("", 3010);
    unsigned char atr[50];
    unsigned len = sizeof(atr);
    EXPECT_EQ(card.GetATR(atr, &len), kOk);
    EXPECT_EQ(Bytes(atr, atr + len), HexBytes("3B 02 14 50"));
    EXPECT_EQ(card.GetATR(atr, &len), 3010);
}

TEST(ChannelHandleZero, IsRefusedOrHandedToTheTransportAsTheDeliverableWants) {
    CScriptedTransport script(0);
    CSmartCard card(0);
    const unsigned char apdu[] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char resp[16];
    unsigned char respLen = sizeof(resp);
    if (card_variant::kRefuseZeroHandle) {
        EXPECT_EQ(card.Transmit(5, apdu, &respLen, resp), kBadArgument);
        EXPECT_EQ(card.GenRandom(resp, 16), kBadArgument);
    } else {
        script.ExpectError("00 84 00 00 08", kNoReader).ExpectError("00 84 00 00 10", kNoReader);
        EXPECT_EQ(card.Transmit(5, apdu, &respLen, resp), kNoReader);
        EXPECT_EQ(card.GenRandom(resp, 16), kChallengeFailed);
    }
}

}  // namespace
