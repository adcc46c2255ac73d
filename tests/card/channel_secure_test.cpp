#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "card/channel_result.h"
#include "card/scripted_transport.h"
#include "card/smart_card.h"

namespace {

using namespace channelresult;
using cardtest::Bytes;
using cardtest::CScriptedTransport;
using cardtest::HexBytes;

constexpr int kHandle = 0x2A;
constexpr int kNoReader = 2010;

// Computed apart from this code: DES of the challenge under the static key.
const std::string kStaticKey = "01 23 45 67 89 AB CD EF";
const std::string kChallenge = "11 22 33 44 55 66 77 88";
const std::string kSessionKey = "B4 CC 3F D9 D8 D9 52 14";
// The master-file key record 08 01 00 00 AB 00 0F 08 with the key 00 11 .. 77, in secure form
// under that session key.
const std::string kMfKeyCommand =
    "84 D4 80 00 1C E4 AB 00 0D 8F B5 5A 7A 7D D0 7F 8F 60 F3 F9 1E 92 70 76 98 04 F0 86 07 69 "
    "4A C8 F6";

class ChannelSecure : public ::testing::Test {
protected:
    CScriptedTransport script{kHandle};
    CRVQ110SmartCard card{kHandle};
    const Bytes staticKey = HexBytes(kStaticKey);
};

TEST_F(ChannelSecure, SessionKeyIsTheChallengeUnderTheStaticKey) {
    script.Expect("00 84 00 00 08", kChallenge, 0x9000).Expect("00 84 00 00 08", "", 0x6200);
    unsigned char session[8];
    EXPECT_EQ(card.GetSessionKey(session, staticKey.data()), kOk);
    EXPECT_EQ(Bytes(session, session + 8), HexBytes(kSessionKey));
    EXPECT_EQ(card.GetSessionKey(session, staticKey.data()), kChallengeWarning);
    EXPECT_EQ(card.GetSessionKey(nullptr, staticKey.data()), kBadArgument);
    EXPECT_EQ(card.GetSessionKey(session, nullptr), kBadArgument);
}

TEST_F(ChannelSecure, ExternalAuthenticateAnswersTheChallenge) {
    script.Expect("00 84 00 00 08", kChallenge, 0x9000)
        .Expect("00 82 01 00 08 " + kSessionKey, "", 0x9000)
        .Expect("00 84 00 00 08", kChallenge, 0x9000)
        .Expect("00 82 0A 00 08 " + kSessionKey, "", 0x6300)
        .Expect("00 84 00 00 08", "", 0x6A86);
    EXPECT_EQ(card.ExternalAuthenticate(staticKey.data(), 1), kOk);
    EXPECT_EQ(card.ExternalAuthenticate(staticKey.data(), 0x0A), kExternalAuthFailed);
    EXPECT_EQ(card.ExternalAuthenticate(staticKey.data(), 1), kChallengeFailed);
    EXPECT_EQ(card.ExternalAuthenticate(nullptr, 1), kBadArgument);
    EXPECT_EQ(card.ExternalAuthenticate(staticKey.data(), 0x100), kBadArgument);
}

TEST_F(ChannelSecure, VendorCommand) {
    script.Expect("00 05 80 50 03 00 B0 00", "", 0x9000)
        .Expect("00 05 80 50 03 00 B0 00", "", 0x6D00);
    EXPECT_EQ(card.VendorCommand05(), kOk);
    EXPECT_EQ(card.VendorCommand05(), kVendorCommandFailed);
}

TEST_F(ChannelSecure, KeyRecordGoesOutInSecureFormWithItsChecksum) {
    script.Expect("00 84 00 00 08", kChallenge, 0x9000).Expect(kMfKeyCommand, "", 0x9000);
    const Bytes record = HexBytes("08 01 00 00 AB 00 00 08");
    const Bytes key = HexBytes("00 11 22 33 44 55 66 77");
    EXPECT_EQ(card.SendSecureWithChecksum("84D4800010", staticKey.data(), record.data(), key.data(),
                                          8, 8),
              0x9000);
}

TEST_F(ChannelSecure, SecureSendReturnsTheStatusWordAndIgnoresReplyData) {
    const Bytes data = HexBytes("08 01 00 00 AB 00 0F 08 00 11 22 33 44 55 66 77");
    script.Expect("00 84 00 00 08", kChallenge, 0x9000)
        .Expect(kMfKeyCommand, "DE AD", 0x6988)
        .Expect("00 84 00 00 08", kChallenge, 0x9000)
        .ExpectError(kMfKeyCommand, kNoReader)
        .Expect("00 84 00 00 08", "", 0x6200);
    EXPECT_EQ(card.SendSecureApdu("84 D4 80 00 10", staticKey.data(), data.data(), 16), 0x6988);
    EXPECT_EQ(card.SendSecureApdu("84 D4 80 00 10", staticKey.data(), data.data(), 16), kNoReader);
    EXPECT_EQ(card.SendSecureApdu("84 D4 80 00 10", staticKey.data(), data.data(), 16),
              kChallengeWarning);
}

TEST_F(ChannelSecure, SecureLayoutByDataLength) {
    // Header-only: P3 + 4 and the MAC. 7 bytes: (n, data) is 8 bytes, padded to 16. 16 bytes:
    // 17 padded to 24. 238 bytes, the most that fits: 239 padded to 240, 249 bytes in all.
    const struct {
        const char* header;
        unsigned dataLen;
        int p3;
        unsigned commandLen;
    } cases[] = {{"84 E4 00 00 00", 0, 0x04, 9},
                 {"84 E4 00 00 03", 0, 0x07, 9},
                 {"84 D6 00 00 07", 7, 0x14, 25},
                 {"84 D4 80 00 10", 16, 0x1C, 33},
                 {"84 D6 00 00 EE", 238, 0xF4, 249}};
    for (const auto& c : cases) {
        const Bytes header = HexBytes(c.header);
        std::string pattern = cardtest::HexText(Bytes(header.begin(), header.begin() + 4));
        char p3[4];
        std::snprintf(p3, sizeof(p3), " %02X", c.p3);
        pattern += p3;
        for (unsigned i = 5; i < c.commandLen; ++i) pattern += " ??";
        script.Expect("00 84 00 00 08", kChallenge, 0x9000).Expect(pattern, "", 0x9000);
        const Bytes data(c.dataLen, 0x5A);
        EXPECT_EQ(card.SendSecureApdu(c.header, staticKey.data(), c.dataLen ? data.data() : nullptr,
                                      c.dataLen),
                  0x9000)
            << c.header;
    }
}

TEST_F(ChannelSecure, SecureSendRefusesWhatCannotBeSentBeforeAnyIo) {
    const Bytes data(239, 0x5A);
    EXPECT_EQ(card.SendSecureApdu("84D60000EF", staticKey.data(), data.data(), 239), kBadArgument);
    EXPECT_EQ(card.SendSecureApdu("84D6", staticKey.data(), nullptr, 0), kBadArgument);
    EXPECT_EQ(card.SendSecureApdu("", staticKey.data(), nullptr, 0), kBadArgument);
    // Without header bytes the data would be wrapped as if they were the header.
    EXPECT_EQ(card.SendSecureApdu("  ", staticKey.data(), data.data(), 16), kBadArgument);
    EXPECT_EQ(card.SendSecureApdu(nullptr, staticKey.data(), nullptr, 0), kBadArgument);
    EXPECT_EQ(card.SendSecureApdu("84D6000000", nullptr, nullptr, 0), kBadArgument);
}

TEST_F(ChannelSecure, WrapRefusesCommandsThatWouldOverflow) {
    unsigned char apdu[CSmartCard::kCommandSize] = {0x84, 0xD6, 0x00, 0x00, 0xEF};
    unsigned len = 5 + 239;
    EXPECT_EQ(card.WrapSecureApdu(apdu, &len, staticKey.data()), kBadArgument);
    len = 4;
    EXPECT_EQ(card.WrapSecureApdu(apdu, &len, staticKey.data()), kBadArgument);
    len = 0;
    EXPECT_EQ(card.WrapSecureApdu(apdu, &len, staticKey.data()), kBadArgument);
    len = 5;
    EXPECT_EQ(card.WrapSecureApdu(apdu, &len, nullptr), kBadArgument);
    EXPECT_EQ(card.WrapSecureApdu(nullptr, &len, staticKey.data()), kBadArgument);
}

TEST_F(ChannelSecure, CipherAndMacRefuseBadArguments) {
    const unsigned char data[4] = {};
    unsigned char out[16];
    unsigned outLen = sizeof(out);
    EXPECT_EQ(card.EncryptData(data, 0, out, &outLen, staticKey.data()), kBadArgument);
    EXPECT_EQ(card.EncryptData(nullptr, 4, out, &outLen, staticKey.data()), kBadArgument);
    EXPECT_EQ(card.EncryptData(data, 4, out, &outLen, nullptr), kBadArgument);
    outLen = 0;
    EXPECT_EQ(card.EncryptData(data, 4, out, &outLen, staticKey.data()), kBadArgument);
    EXPECT_EQ(card.ComputeMac(data, 0, out, staticKey.data()), kBadArgument);
    EXPECT_EQ(card.ComputeMac(nullptr, 4, out, staticKey.data()), kBadArgument);
    EXPECT_EQ(card.ComputeMac(data, 4, nullptr, staticKey.data()), kBadArgument);
}

TEST_F(ChannelSecure, ChecksumIsSeededWithA5AndUsesTheOldSeventhByte) {
    EXPECT_EQ(card.Checksum(nullptr, 0), 0xA5);
    const Bytes bytes = HexBytes("08 01 00 00 AB 00 00 08");
    EXPECT_EQ(card.Checksum(bytes.data(), 8), 0x0F);

    const Bytes zeros(8, 0);
    script.Expect("80 D4 00 00 10 08 01 00 00 AB 00 0F 08 00 00 00 00 00 00 00 00", "", 0x9000);
    EXPECT_EQ(card.SendWithChecksum("80D4000010", bytes.data(), zeros.data(), 8, 8), 0x9000);

    // The byte it replaces takes part: 0x0F ^ 0x33 = 0x3C.
    const Bytes withOld = HexBytes("08 01 00 00 AB 00 33 08");
    script.Expect("80 D4 00 00 10 08 01 00 00 AB 00 3C 08 00 00 00 00 00 00 00 00", "", 0x6A80);
    EXPECT_EQ(card.SendWithChecksum("80D4000010", withOld.data(), zeros.data(), 8, 8), 0x6A80);
}

TEST_F(ChannelSecure, ChecksumSendsRefuseDataOutsideTheirBuffer) {
    const Bytes part(32, 0x11);
    EXPECT_EQ(card.SendWithChecksum("80D4000021", part.data(), part.data(), 32, 1), kBadArgument);
    EXPECT_EQ(card.SendWithChecksum("80D4000021", part.data(), part.data(), 1, 32), kBadArgument);
    EXPECT_EQ(card.SendSecureWithChecksum("84D4000021", staticKey.data(), part.data(), part.data(),
                                          20, 13),
              kBadArgument);
    // Too short to carry the checksum byte.
    EXPECT_EQ(card.SendWithChecksum("80D4000006", part.data(), nullptr, 6, 0), kBadArgument);
    EXPECT_EQ(card.SendWithChecksum("80D4000010", nullptr, part.data(), 8, 8), kBadArgument);

    script.Expect("80 D4 00 00 20 " + cardtest::HexText(Bytes(6, 0x11)) + " A5 " +
                      cardtest::HexText(Bytes(25, 0x11)),
                  "", 0x9000);
    EXPECT_EQ(card.SendWithChecksum("80D4000020", part.data(), part.data(), 16, 16), 0x9000);
}

}  // namespace
