#include "card/atr_struct.h"

#include <gtest/gtest.h>

#include <cstring>

#include "card/app_result.h"
#include "card/scripted_transport.h"

namespace {

using cardtest::Bytes;
using cardtest::HexBytes;

constexpr int kBadArgument = appresult::kBadArgument;

Bytes Interface(const ATRStruct& a) {
    return Bytes(a.interfaceBytes, a.interfaceBytes + a.interfaceLen);
}

Bytes History(ATRStruct& a) {
    unsigned char out[20];
    int len = sizeof(out);
    EXPECT_EQ(a.GetHistoryBytes(out, &len), 0);
    return Bytes(out, out + len);
}

Bytes Serial(ATRStruct& a) {
    unsigned char out[8];
    int len = sizeof(out);
    EXPECT_EQ(a.GetSerial(out, &len), 0);
    EXPECT_EQ(len, 8);
    return Bytes(out, out + 8);
}

struct AtrCase {
    const char* atr;
    const char* interface;
    const char* history;
    int protocol;
};

TEST(AtrStruct, SplitsTheCharacterGroupsOfTheBytesPresent) {
    const AtrCase cases[] = {
        {"3B 02 14 50", "", "14 50", 1},
        // TA1; TD1 names T=1 and announces TD2; TD2 names T=1 and announces TA3, TB3.
        {"3B 95 11 81 31 FE 45 41 42 43 44 45", "11 81 31 FE 45", "41 42 43 44 45", 2},
        // The protocol is that of the last TD byte.
        {"3B 80 81 00", "81 00", "", 1},
        {"3B 80 01", "01", "", 2},
        {"3B 00", "", "", 1},
        // Malformed: T0 announces TA1..TD1 and 15 historical bytes; only two bytes follow.
        {"3B FF 11 22", "11 22", "", 1},
        // TD1 announces TD2, which is missing; the historical bytes are cut short.
        {"3B 84 81", "81", "", 2},
        {"3B 83 01 41 42", "01", "41 42", 2},
        // TS alone.
        {"3B", "", "", 1},
        // Neither TS nor a check byte TCK is looked at: inverse convention, then T=1 with a
        // trailing TCK that is wrong for these bytes.
        {"3F 02 14 50", "", "14 50", 1},
        {"3B 81 01 41 00", "01", "41", 2},
    };
    for (const AtrCase& c : cases) {
        ATRStruct a;
        const Bytes atr = HexBytes(c.atr);
        ASSERT_EQ(a.Parse(atr.data(), static_cast<unsigned>(atr.size())), 0) << c.atr;
        EXPECT_EQ(a.TS, atr[0]) << c.atr;
        EXPECT_EQ(a.T0, atr.size() > 1 ? atr[1] : 0) << c.atr;
        EXPECT_EQ(Interface(a), HexBytes(c.interface)) << c.atr;
        EXPECT_EQ(History(a), HexBytes(c.history)) << c.atr;
        EXPECT_EQ(a.GetProtocol(), c.protocol) << c.atr;
        EXPECT_EQ(a.rawAtrLen, static_cast<int>(atr.size()));
        EXPECT_EQ(Bytes(a.rawAtr, a.rawAtr + a.rawAtrLen), atr);
    }
}

TEST(AtrStruct, StopsAnEndlessInterfaceChainAtTwentyBytes) {
    // Every TD byte announces all four of the next group: 48 bytes of chain.
    Bytes atr = {0x3B, 0xF5};
    while (atr.size() < 50) atr.push_back(0xF1);
    ATRStruct a;
    ASSERT_EQ(a.Parse(atr.data(), static_cast<unsigned>(atr.size())), 0);
    EXPECT_EQ(a.interfaceLen, 20);
    EXPECT_EQ(a.historyLen, 5);
}

TEST(AtrStruct, RefusesNullEmptyAndOverlongAnswersLeavingTheFieldsAlone) {
    ATRStruct a;
    const Bytes atr = HexBytes("3B 02 14 50");
    ASSERT_EQ(a.Parse(atr.data(), 4), 0);
    const Bytes overlong(51, 0x3B);
    EXPECT_EQ(a.Parse(nullptr, 4), kBadArgument);
    EXPECT_EQ(a.Parse(atr.data(), 0), kBadArgument);
    EXPECT_EQ(a.Parse(overlong.data(), 51), kBadArgument);
    EXPECT_EQ(a.rawAtrLen, 4);
    EXPECT_EQ(a.T0, 0x02);
    EXPECT_EQ(History(a), HexBytes("14 50"));
    const Bytes longest(50, 0x00);
    EXPECT_EQ(a.Parse(longest.data(), 50), 0);
}

TEST(AtrStruct, SerialFollowsTheModel) {
    const Bytes atr = HexBytes(
        "3B 6D 00 00 80 01 02 03 04 05 06 07 08 41 42 43 44 45 46 47");  // 20 bytes, K = 13
    ATRStruct a;
    EXPECT_EQ(a.GetModel(), 100);
    ASSERT_EQ(a.Parse(atr.data(), 20), 0);
    EXPECT_EQ(Serial(a), HexBytes("01 02 03 04 05 06 07 08"));
    a.SetModel(200);
    EXPECT_EQ(Serial(a), HexBytes("01 02 03 04 05 06 07 08"));
    a.SetModel(300);
    EXPECT_EQ(a.GetModel(), 300);
    EXPECT_EQ(Serial(a), HexBytes("80 01 02 03 04 05 06 07"));
}

TEST(AtrStruct, SerialOfAShortAnswerEndsInZeros) {
    const Bytes atr = HexBytes("3B 08 41 42 43 44 45 46 47 48");
    ATRStruct a;
    ASSERT_EQ(a.Parse(atr.data(), 10), 0);
    EXPECT_EQ(Serial(a), HexBytes("44 45 46 47 48 00 00 00"));
}

TEST(AtrStruct, AccessorsRefuseSmallAndMissingBuffers) {
    const Bytes atr = HexBytes("3B 05 41 42 43 44 45");
    ATRStruct a;
    ASSERT_EQ(a.Parse(atr.data(), 7), 0);
    unsigned char out[8];
    int len = 7;
    EXPECT_EQ(a.GetSerial(out, &len), kBadArgument);
    EXPECT_EQ(len, 7);
    EXPECT_EQ(a.GetSerial(nullptr, &len), kBadArgument);
    EXPECT_EQ(a.GetSerial(out, nullptr), kBadArgument);
    len = 4;
    EXPECT_EQ(a.GetHistoryBytes(out, &len), kBadArgument);
    len = 0;
    EXPECT_EQ(a.GetHistoryBytes(out, &len), kBadArgument);
    len = 5;
    EXPECT_EQ(a.GetHistoryBytes(out, &len), 0);
    EXPECT_EQ(Bytes(out, out + len), HexBytes("41 42 43 44 45"));
    EXPECT_EQ(a.GetHistoryBytes(nullptr, &len), kBadArgument);
}

}  // namespace
