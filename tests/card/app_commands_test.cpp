// Byte-exact command sequences of the card application layer through the scripted transport.
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "app_test_support.h"
#include "card/app_result.h"
#include "card/card_factory.h"
#include "card/card_models.h"
#include "card/csp_card.h"
#include "card/scripted_transport.h"
#include "card_variant.h"
#include "crypto/alg_codes.h"

using apptest::Bytes;
using cardtest::CScriptedTransport;
using cardtest::HexBytes;
using cardtest::HexText;

namespace {

const char* kAtr = "3B 0D 11 22 33 12 34 56 78 9A BC DE F0 D5 44";
const std::uint8_t kSerial[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
const char* kChallenge = "01 02 03 04 05 06 07 08";

// A model-100 application that shows whether its card keys are wiped.
class CInspectedApp : public CXOJ110APP {
public:
    using CXOJ110APP::CXOJ110APP;
    bool KeysWiped() const {
        static const unsigned char zero[20] = {};
        return std::memcmp(MainTransferKey, zero, 20) == 0 &&
               std::memcmp(MainMFKey, zero, 20) == 0 && std::memcmp(MainTSKey, zero, 20) == 0 &&
               !keyMaterial.loaded;
    }
};

class AppCommands : public ::testing::Test {
protected:
    void SetUp() override { apptest::UseSettingsFile(apptest::DataFile("card-keys.conf")); }

    // An application of the model, made as the deliverable makes it.
    template <class Model>
    std::unique_ptr<Model> MakeApp() {
        const Bytes atr = HexBytes(kAtr);
        if constexpr (card_variant::kCardReadsAtrAfresh)
            return std::make_unique<Model>(1);
        else
            return std::make_unique<Model>(1, atr.data(), static_cast<int>(atr.size()));
    }

    std::unique_ptr<IAbstractCSPSmartCard> MakeCard(const char* atrText = kAtr) {
        script.Expect("BF C8 00 00 09", "01 40", 0x9000);
        const Bytes atr = HexBytes(atrText);
        return std::unique_ptr<IAbstractCSPSmartCard>(
            card_variant::kCardReadsAtrAfresh ? CSmartCardFactory::Instance().CreateCard(1)
                                              : CSmartCardFactory::Instance().CreateCard(
                                                    1, atr.data(), static_cast<int>(atr.size())));
    }

    // The card reset that precedes every use of the card serial where it is read afresh.
    void ExpectSerialReset() {
        if (card_variant::kCardReadsAtrAfresh) script.ExpectReset(kAtr);
    }
    void ExpectExternalAuth(const std::uint8_t* key, int keyId) {
        script.Expect("0084000008", kChallenge, 0x9000);
        script.Expect(apptest::ExternalAuthCommand(key, keyId, HexBytes(kChallenge)), {}, 0x9000);
    }
    void ExpectSecure(const char* header, const Bytes& data, const std::uint8_t* key, int sw) {
        script.Expect("0084000008", kChallenge, 0x9000);
        script.Expect(apptest::SecureCommand(HexBytes(header), data, key, HexBytes(kChallenge)), {},
                      sw);
    }
    // UPDATE BINARY of data from offset 0 in the deliverable's chunks.
    void ExpectWrite(const Bytes& data) {
        for (std::size_t at = 0; at < data.size(); at += card_variant::kFileChunk) {
            const std::size_t n = std::min<std::size_t>(card_variant::kFileChunk, data.size() - at);
            const Bytes header = {0x00, 0xD6, static_cast<std::uint8_t>(at >> 8),
                                  static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(n)};
            script.Expect(apptest::Concat(header, Bytes(data.begin() + at, data.begin() + at + n)),
                          {}, 0x9000);
        }
    }

    CScriptedTransport script;
    const apptest::CardKeys keys = apptest::KeysFor(kSerial);
};

Bytes Compressed(const Bytes& data) {
    uLongf len = compressBound(data.size());
    Bytes out(len);
    compress(out.data(), &len, data.data(), data.size());
    out.resize(len);
    return out;
}

Bytes LengthPrefixed(const Bytes& data) {
    return apptest::Concat(
        {static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())},
        data);
}

TEST_F(AppCommands, FactoryPicksTheApplicationByTheProbeReply) {
    struct Case {
        const char* reply;
        int sw;
        bool card;
    } cases[] = {{"01 40 00", 0x9000, true},  {"04 50 00", 0x9000, true},
                 {"01 41 00", 0x9000, false}, {"01 40", 0x6D00, false},
                 {"", 0x9000, false},         {"01", 0x9000, false}};
    for (const Case& c : cases) {
        CScriptedTransport probe;
        probe.Expect("BF C8 00 00 09", c.reply, c.sw);
        const Bytes atr = HexBytes(kAtr);
        std::unique_ptr<IAbstractCSPSmartCard> card(
            card_variant::kCardReadsAtrAfresh ? CSmartCardFactory::Instance().CreateCard(1)
                                              : CSmartCardFactory::Instance().CreateCard(
                                                    1, atr.data(), static_cast<int>(atr.size())));
        EXPECT_EQ(card != nullptr, c.card) << c.reply;
        if (card) {
            EXPECT_EQ(card->GetHandle(), 1);
        }
    }
    CScriptedTransport failing;
    failing.ExpectError("BF C8 00 00 09", 2010);
    EXPECT_EQ(CSmartCardFactory::Instance().CreateCard(1), nullptr);
}

TEST_F(AppCommands, ModelsReadTheCardSerialTheirOwnWay) {
    const char* placeholderAtr = "3B 0D 11 22 33 00 01 02 03 04 05 06 07 D5 44";
    CXOJ110APP model100(1);
    CXOJ130APP model200(1);
    unsigned char serial[20];
    unsigned int len = sizeof serial;
    script.ExpectReset(placeholderAtr)
        .Expect("49 A6 3A A6 37", "A1 A2 A3 A4 A5 A6 A7 A8 A9", 0x9000);
    ASSERT_EQ(model100.GetCardSerial(serial, &len), 0);
    EXPECT_EQ(HexText(serial, len), "A1 A2 A3 A4 A5 A6 A7 A8 A9");
    // An empty answer is no serial.
    script.ExpectReset(placeholderAtr).Expect("49 A6 3A A6 37", "", 0x9000);
    EXPECT_EQ(model100.GetCardSerial(serial, &len), appresult::kChipSerialFailed);
    script.ExpectReset(placeholderAtr).Expect("49 A6 3A A6 37", "", 0x6D00);
    EXPECT_EQ(model100.GetCardSerial(serial, &len), appresult::kChipSerialFailed);
    // Model 200 keeps the placeholder.
    len = sizeof serial;
    script.ExpectReset(placeholderAtr);
    ASSERT_EQ(model200.GetCardSerial(serial, &len), 0);
    EXPECT_EQ(HexText(serial, len), "00 01 02 03 04 05 06 07");
    // Length only, and a buffer one byte short.
    script.ExpectReset(kAtr);
    len = 0;
    EXPECT_EQ(model200.GetCardSerial(nullptr, &len), 0);
    EXPECT_EQ(len, 8u);
    script.ExpectReset(kAtr);
    len = 7;
    EXPECT_EQ(model200.GetCardSerial(serial, &len), appresult::kBufferTooSmall);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(model100.GetModel(), 100);
    EXPECT_EQ(model200.GetModel(), 200);
}

// A personalisation step called on its own keeps no half-derived keys when the card serial
// cannot be read.
TEST_F(AppCommands, FailedKeyDerivationKeepsNothing) {
    if (!card_variant::kCardReadsAtrAfresh) GTEST_SKIP() << "the serial is the stored one here";
    auto app = MakeApp<CInspectedApp>();
    script.Expect("80 32 00 00 00", "", 0x9000).ExpectReset("", 3010);
    EXPECT_EQ(app->CreateFileSystem(), 3010);
    EXPECT_TRUE(app->KeysWiped());
}

TEST_F(AppCommands, CardStateByModel) {
    struct Case {
        bool model200;
        const char* reply;
        int sw;
        int result;
        int state;
    } cases[] = {
        {false, "F1 00 00 00 00 00 00 FF", 0x9000, 0, 4},
        {false, "F1 00 00 00 00 00 00 00", 0x9000, 0, 1},
        {false, "F1", 0x9000, 0, 1},  // byte 7 never sent reads as zero
        {false, "F9", 0x9000, 0, 1},
        {false, "FD", 0x9000, 0, 0},
        {false, "00", 0x9000, appresult::kStateUnreadable, -1},
        {false, "F9", 0x6A82, appresult::kStateUnreadable, -1},
        {true, "02", 0x9000, 0, 2},
        {true, "08", 0x9000, 0, 8},
        {true, "03", 0x9000, appresult::kStateUnreadable, -1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CXOJ110APP> app =
            c.model200 ? std::make_unique<CXOJ130APP>(1) : std::make_unique<CXOJ110APP>(1);
        script.Expect("BF C8 00 00 09", c.reply, c.sw);
        unsigned char state = 0xEE;
        EXPECT_EQ(app->GetCardState(&state), c.result) << c.reply;
        if (c.state >= 0) {
            EXPECT_EQ(state, c.state) << c.reply;
        }
    }
}

TEST_F(AppCommands, StateTwoRefusedByFormatPreparationAndEnsureState) {
    CXOJ130APP app(1);
    script.Expect("BF C8 00 00 09", "02", 0x9000);
    EXPECT_EQ(app.PrepareForFormat(), appresult::kStateUnsupported);
    ExpectSerialReset();
    script.Expect("BF C8 00 00 09", "02", 0x9000);
    EXPECT_EQ(app.EnsureState(), appresult::kTransferKeyFailed);
}

TEST_F(AppCommands, LabelsThatDoNotFitAreRefusedBeforeAnyCommand) {
    auto app = MakeApp<CXOJ110APP>();
    EXPECT_EQ(app->SetLabel(nullptr), appresult::kBadArgument);
    EXPECT_EQ(app->SetLabel(""), appresult::kBadArgument);
    // The label file holds the length, at most 125 characters and the NUL.
    EXPECT_EQ(app->SetLabel(std::string(126, 'L').c_str()), appresult::kBadArgument);
    EXPECT_EQ(app->SetLabel(std::string(129, 'L').c_str()), appresult::kBadArgument);
    EXPECT_TRUE(script.Sent().empty());
}

TEST_F(AppCommands, EraseRefusalEndsSetLabelWithTheStatusWord) {
    // Through the card object: a failed label leaves the container records alone.
    auto card = MakeCard();
    ASSERT_NE(card, nullptr);
    ExpectSerialReset();
    script.Expect("BF C8 00 00 09", "F9", 0x9000).Expect("80 32 00 00 00", "", 0x6982);
    EXPECT_EQ(card->SetLabel("label"), 0x6982);
}

TEST_F(AppCommands, CardInfoOfAnUnpersonalisedCard) {
    auto card = MakeCard();
    ASSERT_NE(card, nullptr);
    ExpectSerialReset();
    script.ExpectReaderType(2).Expect("BF C8 00 00 09", "F9", 0x9000);
    CardInfo info{};
    std::strcpy(info.label, "untouched");
    info.labelLen = 5;
    ASSERT_EQ(card->GetCardInfo(&info), 0);
    EXPECT_EQ(info.version, 0x0301);  // historical byte 11 is D5
    EXPECT_EQ(info.version2, 0x0100);
    EXPECT_EQ(info.state, 1);
    EXPECT_EQ(info.serialLen, 8);
    EXPECT_EQ(Bytes(info.serial, info.serial + 8), Bytes(kSerial, kSerial + 8));
    EXPECT_EQ(info.readerType, 2);
    EXPECT_STREQ(info.label, "untouched");
    EXPECT_EQ(info.labelLen, 5);
    EXPECT_EQ(card->GetCardInfo(nullptr), appresult::kBadArgument);
}

TEST_F(AppCommands, CardInfoVersionOfAnAnswerWithFewHistoricalBytes) {
    // Eleven historical bytes and a trailing check byte: historical byte 11 is absent.
    const char* shortAtr = "3B 0B 11 22 33 12 34 56 78 9A BC DE F0 FF";
    auto card = MakeCard(shortAtr);
    ASSERT_NE(card, nullptr);
    if (card_variant::kCardReadsAtrAfresh) script.ExpectReset(shortAtr);
    script.ExpectReaderType(2).Expect("BF C8 00 00 09", "FD", 0x9000);
    CardInfo info;
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_EQ(card->GetCardInfo(&info), 0);
    EXPECT_EQ(info.version, 0);
    EXPECT_EQ(info.state, 0);
    EXPECT_EQ(Bytes(info.serial, info.serial + 8), Bytes(kSerial, kSerial + 8));
}

TEST_F(AppCommands, MissingCardKeyMaterialSendsNothing) {
    auto app = MakeApp<CXOJ110APP>();
    const unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int retries = 0;
    for (const char* file : {"no-such-file.conf", "app-bad-keys.conf"}) {
        apptest::UseSettingsFile(apptest::DataFile(file));
        EXPECT_EQ(app->SetLabel("label"), appresult::kNoCardKeyMaterial) << file;
        EXPECT_EQ(app->Format(key, 8, 3, key, 8, 3), appresult::kNoCardKeyMaterial);
        EXPECT_EQ(app->ChangePin(1, key, 8, key, 8, &retries), appresult::kNoCardKeyMaterial);
        EXPECT_EQ(app->UnblockPin(1, key, 8, key, 8, &retries), appresult::kNoCardKeyMaterial);
        EXPECT_EQ(app->EnsureState(), appresult::kNoCardKeyMaterial);
    }
    EXPECT_TRUE(script.Sent().empty());
}

// The whole personalisation script of a blank model-100 card: erase, MF key, file system,
// label, then the emptied container records.
TEST_F(AppCommands, SetLabelBuildsTheFileSystem) {
    auto card = MakeCard();
    ASSERT_NE(card, nullptr);

    ExpectSerialReset();
    script.Expect("BF C8 00 00 09", "F9", 0x9000).Expect("80 32 00 00 00", "", 0x9000);
    script.ExpectReset(kAtr);
    ExpectExternalAuth(keys.transfer, 0);
    script.Expect("80 E0 02 00 15 1D 3F FF 00 44 10 01 E0 E0 00 00 00 00 00 00 00 00 00 00 00 00",
                  "", 0x9000);
    ExpectSecure("84 D4 80 00 1C",
                 apptest::ChecksummedRecord(HexBytes("08 01 00 00 AB 00 00 08"), keys.mf),
                 keys.transfer, 0x9000);
    script.Expect("80 30 01 01 08 3F FF 01 00 00 00 00 00", "", 0x9000);
    ExpectExternalAuth(keys.mf, 1);
    const std::string tail = " 00 000000 000000000000 000000000000";
    script.Expect("80 E0 02 00 15 13 3F FD 00 44 10 21 E0 E0 000000000000 000000000000", "",
                  0x9000);
    script.Expect("80 E0 02 00 15 01 3F FE 00 80" + tail, "", 0x9000);
    for (const char* c : {"11", "22"}) {
        const std::string base = c;
        const std::string pub2 = c == std::string("11") ? "01" : "05";
        const std::string priv2 = c == std::string("11") ? "02" : "06";
        const std::string pub1 = c == std::string("11") ? "03" : "07";
        const std::string priv1 = c == std::string("11") ? "04" : "08";
        script.Expect("80 E0 02 00 15 01" + base + "1F 0100" + tail, "", 0x9000);
        script.Expect("80 E0 02 00 15 25" + base + pub2 + "008A" + tail, "", 0x9000);
        script.Expect(
            "80 E0 02 00 15 2B" + base + priv2 + "014F 42 0000E0 000022000000 000000000000", "",
            0x9000);
        script.Expect("80 E0 02 00 15 25" + base + pub1 + "008A" + tail, "", 0x9000);
        script.Expect(
            "80 E0 02 00 15 2B" + base + priv1 + "014F 42 0000E0 000022000000 000000000000", "",
            0x9000);
        script.Expect("80 E0 02 00 15 01" + base + "1E 0600" + tail, "", 0x9000);
        script.Expect("80 E0 02 00 15 01" + base + "1D 0600" + tail, "", 0x9000);
    }
    script.Expect("80 E0 02 00 15 01 E0 01 55 02" + tail, "", 0x9000);
    script.Expect("00 A4 00 00 02 E0 01", "", 0x9000);
    ExpectWrite(Bytes(258, 0));
    script.Expect("00 A4 00 00 02 3F FE", "", 0x9000);
    ExpectWrite(HexBytes("00 06 4C 61 62 65 6C 00"));  // "Label" and its NUL
    const Bytes emptyRecord = LengthPrefixed(Compressed(Bytes(224, 0)));
    for (const char* fid : {"11 1F", "22 1F"}) {
        script.Expect(std::string("00 A4 00 00 02 ") + fid, "", 0x9000);
        ExpectWrite(emptyRecord);
    }
    EXPECT_EQ(card->SetLabel("Label"), 0);
}

TEST_F(AppCommands, FormatWritesTheKeyRecordsWithTheirRetryLimits) {
    auto app = MakeApp<CXOJ110APP>();
    const Bytes admin = HexBytes("A0 A1 A2 A3 A4 A5 A6 A7");
    const Bytes user = HexBytes("B0 B1 B2 B3 B4 B5 B6 B7");
    ExpectSerialReset();
    script.ExpectReset(kAtr);
    ExpectExternalAuth(keys.transfer, 0);
    ExpectExternalAuth(keys.mf, 1);
    ExpectSecure("84 D4 85 00 1C",
                 apptest::ChecksummedRecord(HexBytes("01 02 00 00 62 00 00 08"), user.data()),
                 keys.mf, 0x9000);
    ExpectSecure("84 D4 85 00 1C",
                 apptest::ChecksummedRecord(HexBytes("02 02 00 00 E3 00 00 08"), keys.transport),
                 keys.mf, 0x9000);
    ExpectSecure("84 D4 85 00 1C",
                 apptest::ChecksummedRecord(HexBytes("03 03 00 00 61 00 00 08"), admin.data()),
                 keys.mf, 0x9000);
    ExpectSecure("84 D4 80 00 1C",
                 apptest::ChecksummedRecord(HexBytes("09 01 00 00 00 00 00 08"), keys.ts), keys.mf,
                 0x9000);
    script.Expect("80 30 00 00 00", "", 0x9000);
    script.ExpectReset(kAtr);
    EXPECT_EQ(app->Format(admin.data(), 8, 3, user.data(), 8, 3), 0);
}

TEST_F(AppCommands, FormatStopsWhenTheCardRefusesAuthentication) {
    auto app = MakeApp<CInspectedApp>();
    const Bytes key(8, 0x11);
    ExpectSerialReset();
    script.ExpectReset(kAtr);
    ExpectExternalAuth(keys.transfer, 0);
    script.Expect("0084000008", kChallenge, 0x9000);
    script.Expect(apptest::ExternalAuthCommand(keys.mf, 1, HexBytes(kChallenge)), {}, 0x6300);
    EXPECT_EQ(app->Format(key.data(), 8, 3, key.data(), 8, 3), appresult::kFormatAuthFailed);
    EXPECT_TRUE(app->KeysWiped());
    // Key records carry exactly 8 key bytes.
    EXPECT_EQ(app->Format(key.data(), 7, 3, key.data(), 8, 3), appresult::kBadArgument);
    EXPECT_EQ(app->WriteKeys(key.data(), 8, 3, key.data(), 9, 3, key.data(), 8),
              appresult::kBadArgument);
}

TEST_F(AppCommands, ModelTwoHundredLoadsItsTransferKeyInPlain) {
    auto app = MakeApp<CXOJ130APP>();
    script.Expect("BF C8 00 00 09", "01", 0x9000);
    ExpectSerialReset();
    const Bytes plain =
        apptest::ChecksummedRecord(HexBytes("00 11 00 00 00 00 00 08"), keys.transfer);
    script.Expect(apptest::Concat(HexBytes("80 B6 80 00 10"), plain), {}, 0x9000);
    ExpectExternalAuth(keys.transfer, 0);
    EXPECT_EQ(app->PrepareForFormat(), 0);
    script.Expect("BF C8 00 00 09", "01", 0x9000);
    ExpectSerialReset();
    script.Expect(apptest::Concat(HexBytes("80 B6 80 00 10"), plain), {}, 0x6A80);
    EXPECT_EQ(app->PrepareForFormat(), appresult::kTransferKeyFailed);
}

TEST_F(AppCommands, ChangePinMapsTheCardsAnswer) {
    auto app = MakeApp<CInspectedApp>();
    const Bytes oldKey(8, 0x01), newKey(8, 0x02);
    struct Case {
        int sw;
        int result;
        int retries;
    } cases[] = {{0x9000, 0, 255},
                 {0x63C2, appresult::kChangePinFailed, 2},
                 {0x6983, appresult::kPinBlocked, 255},
                 {0x6A80, appresult::kChangePinFailed, 255}};
    for (const Case& c : cases) {
        ExpectSerialReset();
        ExpectSecure("84 5E 02 01 10", apptest::Concat(oldKey, newKey), keys.ts, c.sw);
        int retries = 0;
        EXPECT_EQ(app->ChangePin(1, oldKey.data(), 8, newKey.data(), 8, &retries), c.result);
        EXPECT_EQ(retries, c.retries);
        EXPECT_TRUE(app->KeysWiped());
    }
    int retries = 0;
    EXPECT_EQ(app->ChangePin(1, oldKey.data(), 200, newKey.data(), 39, &retries),
              appresult::kBadArgument);
    // Lengths whose sum would wrap past the largest int.
    EXPECT_EQ(app->ChangePin(1, oldKey.data(), INT_MAX, newKey.data(), INT_MAX, &retries),
              appresult::kBadArgument);
}

TEST_F(AppCommands, UnblockPin) {
    auto app = MakeApp<CXOJ110APP>();
    const Bytes admin(8, 0x0A), fresh(8, 0x0B);
    int retries = 0;
    // A wrong administrator key ends it at the VERIFY.
    ExpectSerialReset();
    script.Expect(apptest::Concat(HexBytes("00 20 00 03 08"), admin), {}, 0x63C1);
    EXPECT_EQ(app->UnblockPin(1, admin.data(), 8, fresh.data(), 8, &retries), 51070);
    EXPECT_EQ(retries, 1);
    struct Case {
        int sw;
        int result;
        int retries;
    } cases[] = {{0x9000, 0, 255},
                 {0x63C4, appresult::kUnblockFailed, 4},
                 {0x6985, appresult::kUnblockRefused, 255}};
    for (const Case& c : cases) {
        ExpectSerialReset();
        script.Expect(apptest::Concat(HexBytes("00 20 00 03 08"), admin), {}, 0x9000);
        const Bytes transportKey(keys.transport, keys.transport + 8);
        script.Expect(
            apptest::Concat(HexBytes("80 2C 00 01 10"), apptest::Concat(transportKey, fresh)), {},
            c.sw);
        EXPECT_EQ(app->UnblockPin(1, admin.data(), 8, fresh.data(), 8, &retries), c.result);
        EXPECT_EQ(retries, c.retries);
    }
    EXPECT_EQ(app->UnblockPin(1, admin.data(), 8, fresh.data(), 243, &retries),
              appresult::kBadArgument);
}

TEST_F(AppCommands, LengthPrefixedFiles) {
    auto app = MakeApp<CXOJ110APP>();
    script.Expect("00 A4 00 00 02 12 34", "", 0x9000);
    script.Expect("00 D6 00 00 07 00 05 01 02 03 04 05", "", 0x9000);
    const Bytes data = HexBytes("01 02 03 04 05");
    EXPECT_EQ(app->WriteFile(0x1234, data.data(), 5), 0);

    unsigned char out[400];
    int len = 2;
    script.Expect("00 A4 00 00 02 12 34", "", 0x9000).Expect("00 B0 00 00 02", "00 00", 0x9000);
    script.Expect("00 B0 00 00 02", "00 00", 0x9000);
    EXPECT_EQ(app->ReadFile(0x1234, out, &len), 0);
    EXPECT_EQ(len, 0);

    len = 6;
    script.Expect("00 A4 00 00 02 12 34", "", 0x9000).Expect("00 B0 00 00 02", "00 05", 0x9000);
    EXPECT_EQ(app->ReadFile(0x1234, out, &len), appresult::kBufferTooSmall);
    EXPECT_EQ(len, 6);

    // The card ends the file before the length it announced.
    const unsigned n = card_variant::kFileChunk + 10;
    len = sizeof out;
    script.Expect("00 A4 00 00 02 12 34", "", 0x9000)
        .Expect("00 B0 00 00 02", HexText(Bytes{0x00, static_cast<std::uint8_t>(n)}), 0x9000);
    Bytes first = {0x00, 0xB0, 0x00, 0x00, card_variant::kFileChunk};
    script.Expect(first, {}, 0x6C20);
    script.Expect(HexBytes("00 B0 00 00 20"), Bytes(32, 0x33), 0x9000);
    EXPECT_EQ(app->ReadFile(0x1234, out, &len), 51050);
}

TEST_F(AppCommands, OnCardRsaCommands) {
    auto app = MakeApp<CXOJ110APP>();
    // Export: the card sends the modulus then the exponent, least significant byte first.
    Bytes modulus(128);
    for (int i = 0; i < 128; ++i) modulus[i] = static_cast<std::uint8_t>(0x80 + i);
    const Bytes reply = apptest::Concat(apptest::Reversed(modulus), HexBytes("01 00 01 00"));
    script.Expect("80 D8 65 00 84", HexText(reply), 0x9000);
    PublicKeyBlob blob{};
    blob.keyType = 77;
    ASSERT_EQ(app->ExportPublicKey(0x2205, &blob), 0);
    EXPECT_EQ(blob.exponent, 65537u);
    EXPECT_EQ(blob.bits, 1024);
    EXPECT_EQ(blob.keyType, 77);
    EXPECT_EQ(Bytes(blob.modulus, blob.modulus + 128), modulus);
    script.Expect("80 D8 65 00 84", HexText(Bytes(reply.begin() + 1, reply.end())), 0x9000);
    EXPECT_EQ(app->ExportPublicKey(0x2205, &blob), appresult::kExportFailed);

    script.Expect("80 D0 07 08 00", "", 0x9000).Expect("80 02 00 00 00", "", 0x9000);
    EXPECT_EQ(app->GenerateKeyPair(0x2207, 0x2208), 0);
    script.Expect("80 D0 07 08 00", "", 0x6A84);
    EXPECT_EQ(app->GenerateKeyPair(0x2207, 0x2208), appresult::kGenerateFailed);
    script.Expect("80 D0 07 08 00", "", 0x9000).Expect("80 02 00 00 00", "", 0x6985);
    EXPECT_EQ(app->GenerateKeyPair(0x2207, 0x2208), appresult::kGenerateEndFailed);

    // Sign: the encoded block goes out reversed, the signature comes back reversed.
    Bytes digest(20);
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes block = apptest::Sha1SignatureBlock(digest);
    const Bytes signature(128, 0x5A);
    Bytes cardSig = signature;
    cardSig[0] = 0x01;
    script.Expect(apptest::Concat(HexBytes("80 F8 84 00 80"), apptest::Reversed(block)),
                  apptest::Reversed(cardSig), 0x9000);
    unsigned char out[256];
    int outLen = sizeof out;
    ASSERT_EQ(app->Sign(1, 0x1104, digest.data(), 20, out, &outLen), 0);
    EXPECT_EQ(Bytes(out, out + outLen), cardSig);
    outLen = sizeof out;
    EXPECT_EQ(app->Sign(9, 0x1104, digest.data(), 20, out, &outLen), 50710);

    // Verify: the card's public operation must give back the whole block.
    script.Expect(apptest::Concat(HexBytes("80 F6 83 00 80"), apptest::Reversed(cardSig)),
                  apptest::Reversed(block), 0x9000);
    EXPECT_EQ(app->VerifySignature(1, 0x1103, digest.data(), 20, cardSig.data(), 128), 0);
    Bytes wrong = block;
    wrong[127] ^= 1;
    script.Expect(apptest::Concat(HexBytes("80 F6 83 00 80"), apptest::Reversed(cardSig)),
                  apptest::Reversed(wrong), 0x9000);
    EXPECT_EQ(app->VerifySignature(1, 0x1103, digest.data(), 20, cardSig.data(), 128),
              appresult::kSignatureMismatch);
    script.Expect(apptest::Concat(HexBytes("80 F6 83 00 80"), apptest::Reversed(cardSig)),
                  apptest::Reversed(Bytes(block.begin(), block.begin() + 40)), 0x9000);
    EXPECT_EQ(app->VerifySignature(1, 0x1103, digest.data(), 20, cardSig.data(), 128),
              appresult::kSignatureMismatch);
    script.Expect(apptest::Concat(HexBytes("80 F6 83 00 80"), apptest::Reversed(cardSig)), {},
                  0x6A88);
    EXPECT_EQ(app->VerifySignature(1, 0x1103, digest.data(), 20, cardSig.data(), 128),
              appresult::kRsaExchangeFailed);
}

// The card's answer to the private-key operation is an encryption block to unwrap.
TEST_F(AppCommands, PrivateKeyDecryptUnwrapsTheCardsBlock) {
    if (!card_variant::kCardFullOperationSet) GTEST_SKIP() << "the query library has no decryption";
    auto app = MakeApp<CXOJ110APP>();
    const Bytes cipher(128, 0x33);
    const Bytes command = apptest::Concat(HexBytes("80 F8 84 00 80"), apptest::Reversed(cipher));
    // 00 02, non-zero padding, 00, then the 7 plain bytes.
    Bytes block(128, 0x11);
    block[0] = 0x00;
    block[1] = 0x02;
    block[120] = 0x00;
    const Bytes plain(block.begin() + 121, block.end());
    unsigned char out[128];
    int outLen = sizeof out;

    script.Expect(command, apptest::Reversed(block), 0x9000);
    ASSERT_EQ(app->PrivateKeyDecrypt(0x1104, cipher.data(), 128, out, &outLen), 0);
    EXPECT_EQ(Bytes(out, out + outLen), plain);

    Bytes signBlock = block;
    signBlock[1] = 0x01;
    script.Expect(command, apptest::Reversed(signBlock), 0x9000);
    outLen = sizeof out;
    EXPECT_EQ(app->PrivateKeyDecrypt(0x1104, cipher.data(), 128, out, &outLen),
              algresult::kBadBlock);
    script.Expect(command, {}, 0x6982);
    EXPECT_EQ(app->PrivateKeyDecrypt(0x1104, cipher.data(), 128, out, &outLen),
              appresult::kRsaExchangeFailed);
}

TEST_F(AppCommands, KeyImport) {
    auto app = MakeApp<CXOJ110APP>();
    PublicKeyBlob pub{};
    for (int i = 0; i < 128; ++i) pub.modulus[i] = static_cast<std::uint8_t>(i);
    pub.exponent = 65537;
    const Bytes modulus(pub.modulus, pub.modulus + 128);
    script.Expect(apptest::Concat(HexBytes("80 D2 43 02 80"), apptest::Reversed(modulus)), {},
                  0x9000);
    script.Expect("80 D2 43 01 04 01 00 01 00", "", 0x9000);
    EXPECT_EQ(app->ImportPublicKey(0x1103, &pub), 0);
    script.Expect(apptest::Concat(HexBytes("80 D2 43 02 80"), apptest::Reversed(modulus)), {},
                  0x6982);
    EXPECT_EQ(app->ImportPublicKey(0x1103, &pub), 0x6982);

    PrivateKeyBlob priv{};
    for (int part = 0; part < 5; ++part) std::memset(priv.components[part], 0x10 + part, 64);
    priv.components[0][0] = 0xEE;
    const char* p2[] = {"10", "20", "40", "80", "F0"};
    for (int part = 0; part < 5; ++part) {
        const Bytes component(priv.components[part], priv.components[part] + 64);
        script.Expect(apptest::Concat(HexBytes(std::string("80 D2 C4 ") + p2[part] + " 40"),
                                      apptest::Reversed(component)),
                      {}, 0x9000);
    }
    EXPECT_EQ(app->ImportPrivateKey(0x1104, &priv), 0);
    const Bytes first(priv.components[0], priv.components[0] + 64);
    script.Expect(apptest::Concat(HexBytes("80 D2 C4 10 40"), apptest::Reversed(first)), {},
                  0x6A84);
    EXPECT_EQ(app->ImportPrivateKey(0x1104, &priv), 0x6A84);
}

TEST_F(AppCommands, DualBlockCommands) {
    auto app = MakeApp<CXOJ110APP>();
    const Bytes block1(16, 0x11), block2(16, 0x22);
    const Bytes data =
        apptest::Concat(apptest::Concat(Bytes{0x10}, block2), apptest::Concat(Bytes{0x10}, block1));
    unsigned char reply[34];
    script.Expect(apptest::Concat(HexBytes("80 FA 01 04 22"), data), Bytes(34, 0x77), 0x9000);
    EXPECT_EQ(app->DualBlockCommand1(block1.data(), reply, block2.data()), 0);
    EXPECT_EQ(reply[33], 0x77);
    script.Expect(apptest::Concat(HexBytes("80 FA 00 04 22"), data), {}, 0x6A80);
    EXPECT_EQ(app->DualBlockCommand0(block1.data(), reply, block2.data()),
              appresult::kDualBlock0Failed);
}

TEST_F(AppCommands, FileTable) {
    CXOJ110APP app(1);
    ASSERT_EQ(app.GetContainerCount(), 2u);
    const KeyConFileInfo* second = app.GetKeyConFileInfo(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->containerFid, 0x221F);
    EXPECT_EQ(second->certFid.at(1), 0x221D);
    EXPECT_EQ(second->certFid.at(2), 0x221E);
    EXPECT_EQ(second->pubKeyId.at(1), 0x2207);
    EXPECT_EQ(second->pubKeyId.at(2), 0x2205);
    EXPECT_EQ(second->privKeyId.at(1), 0x2208);
    EXPECT_EQ(second->privKeyId.at(2), 0x2206);
    EXPECT_EQ(app.GetKeyConFileInfo(0)->privKeyId.at(1), 0x1104);
    EXPECT_EQ(app.GetKeyConFileInfo(2), nullptr);
}

TEST(NullCard, AnswersNoCardToEverything) {
    std::unique_ptr<IAbstractCSPSmartCard> card(CSmartCardFactory::Instance().CreateNullCard());
    int value = 5;
    EXPECT_EQ(card->AllContainersNamed(&value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(card->GetHandle(), 0);
    unsigned char buf[16];
    int len = sizeof buf;
    unsigned int ulen = sizeof buf;
    char text[16];
    const int results[] = {card->ReadCertificate(1, 2, buf, &len),
                           card->WriteCertificate(1, 2, buf, 1),
                           card->ClearKeyFlag(1, 2),
                           card->ImportPrivateKey(1, 2, nullptr),
                           card->ImportPublicKey(1, 2, nullptr),
                           card->VerifySignature(1, 1, 2, buf, 1, buf, 1),
                           card->Sign(1, 1, 2, buf, 1, buf, &len),
                           card->PrivateKeyDecrypt(1, 2, buf, 1, buf, &len),
                           card->PublicKeyEncrypt(1, 2, buf, 1, buf, &len),
                           card->ExportPublicKey(1, 2, nullptr),
                           card->GenerateKeyPair(1, 2),
                           card->ClearContainer(1),
                           card->GetContainerInfo(1, nullptr),
                           card->ContainerNoOperation(&value),
                           card->OpenContainer("a", &value),
                           card->EnumContainers(text, &len),
                           card->Format(buf, 8, 3, buf, 8, 3),
                           card->GenRandom(buf, 8),
                           card->UnblockPin(1, buf, 8, buf, 8, &value),
                           card->ChangePin(1, buf, 8, buf, 8, &value),
                           card->VerifyPin(1, buf, 8, &value),
                           card->SetLabel("a"),
                           card->EnsureState(),
                           card->GetATR(buf, &ulen),
                           card->DualBlockCommand1(buf, buf, buf),
                           card->DualBlockCommand0(buf, buf, buf),
                           card->GetCardInfo(nullptr),
                           card->ContainerExists("a", &value),
                           card->GetCertSerial(1, 2, text, &len),
                           card->GetCardSerial(buf, &len)};
    for (int r : results) EXPECT_EQ(r, appresult::kNoCard);
}

}  // namespace
