#include "card/scripted_transport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using cardtest::Bytes;
using cardtest::CScriptedTransport;
using cardtest::HexBytes;

constexpr int kHandle = 7;

struct Reply {
    int result = 0;
    unsigned char data[64] = {};
    unsigned len = sizeof(data);
};

Reply Send(const std::string& hex, int handle = kHandle, unsigned capacity = 64) {
    const Bytes command = HexBytes(hex);
    Reply reply;
    reply.len = capacity;
    reply.result = TransmitToCard(handle, command.data(), static_cast<int>(command.size()),
                                  reply.data, &reply.len);
    return reply;
}

TEST(ScriptedTransport, AnswersTheScriptedExchangesInOrder) {
    CScriptedTransport script(kHandle);
    script.Expect("00 84 00 00 08", "11 22 33 44 55 66 77 88", 0x9000)
        .Expect("00A4000002 3FFE", "", 0x6A82);
    const Reply first = Send("0084000008");
    EXPECT_EQ(first.result, 0x9000);
    ASSERT_EQ(first.len, 8u);
    EXPECT_EQ(Bytes(first.data, first.data + 8), HexBytes("1122334455667788"));
    const Reply second = Send("00 A4 00 00 02 3F FE");
    EXPECT_EQ(second.result, 0x6A82);
    EXPECT_EQ(second.len, 0u);
    EXPECT_EQ(script.Pending(), 0u);
    ASSERT_EQ(script.Sent().size(), 2u);
    EXPECT_EQ(script.Sent()[1], HexBytes("00A40000023FFE"));
}

TEST(ScriptedTransport, FailsTheTestOnADifferentCommand) {
    CScriptedTransport script(kHandle);
    script.Expect("00 84 00 00 08", "", 0x9000);
    int result = 0;
    EXPECT_NONFATAL_FAILURE(result = Send("00 84 00 00 10").result, "differs from the script");
    EXPECT_EQ(result, cardtest::kUnexpectedCall);
}

TEST(ScriptedTransport, FailsTheTestOnAnotherHandleOrKind) {
    CScriptedTransport script(kHandle);
    script.Expect("00 84 00 00 08", "", 0x9000).ExpectReset("3B 02 14 50");
    EXPECT_NONFATAL_FAILURE(Send("0084000008", kHandle + 1), "device handle 8");
    EXPECT_NONFATAL_FAILURE(Send("0084000008"), "expected ResetCard, got TransmitToCard");
}

TEST(ScriptedTransport, FailsTheTestOnCallsBeyondTheScriptAndOnLeftovers) {
    CScriptedTransport script(kHandle);
    EXPECT_NONFATAL_FAILURE(Send("0084000008"), "unscripted TransmitToCard");
    script.Expect("00 84 00 00 08", "", 0x9000);
    EXPECT_NONFATAL_FAILURE(script.VerifyAndClear(), "never happened: 00 84 00 00 08");
    EXPECT_EQ(script.Pending(), 0u);
}

TEST(ScriptedTransport, WildcardsMatchAnyByte) {
    CScriptedTransport script(kHandle);
    script.Expect("84 D4 ?? 00 ??", "", 0x9000);
    EXPECT_EQ(Send("84 D4 81 00 1C").result, 0x9000);
}

TEST(ScriptedTransport, InjectsErrorsAndRefusesRepliesAboveTheCapacity) {
    CScriptedTransport script(kHandle);
    script.ExpectError("00 84 00 00 08", 2010).Expect("00 84 00 00 08", "01 02 03", 0x9000);
    const Reply failed = Send("0084000008");
    EXPECT_EQ(failed.result, 2010);
    EXPECT_EQ(failed.len, 64u);
    const Reply tooLong = Send("0084000008", kHandle, 2);
    EXPECT_EQ(tooLong.result, cardtest::kReplyTooLong);
    EXPECT_EQ(tooLong.len, 2u);
}

TEST(ScriptedTransport, ScriptsResetsAndReaderTypes) {
    CScriptedTransport script(kHandle);
    script.ExpectReset("3B 02 14 50")
        .ExpectReset("", 3010)
        .ExpectResetToRecord("3B 02 14 50")
        .ExpectReaderType(2)
        .ExpectReaderType(0, 2010);

    unsigned char atr[50];
    unsigned atrLen = sizeof(atr);
    EXPECT_EQ(ResetCard(kHandle, atr, &atrLen), 0);
    EXPECT_EQ(Bytes(atr, atr + atrLen), HexBytes("3B021450"));
    EXPECT_EQ(ResetCard(kHandle, atr, &atrLen), 3010);

    AtrRecord record;
    std::memset(&record, 0xEE, sizeof(record));
    EXPECT_EQ(ResetCardToRecord(kHandle, &record), 0);
    EXPECT_EQ(record.atrLen, 4);
    EXPECT_EQ(Bytes(record.atr, record.atr + 4), HexBytes("3B021450"));
    EXPECT_EQ(record.reserved, 0xEE);
    EXPECT_EQ(record.atrFlag, 0);

    int type = -1;
    EXPECT_EQ(GetReaderType(kHandle, &type), 0);
    EXPECT_EQ(type, 2);
    type = -1;
    EXPECT_EQ(GetReaderType(kHandle, &type), 2010);
    EXPECT_EQ(type, -1);
}

TEST(ScriptedTransport, FailsTheTestWithoutAnActiveScript) {
    EXPECT_NONFATAL_FAILURE(Send("0084000008"), "without a scripted transport");
}

}  // namespace
