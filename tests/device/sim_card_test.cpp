// The card context on simulated model-100 and model-200 chips, through the card transport and the
// stand-in SDK: card serials, PIN keys and certificate serials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "card/app_result.h"
#include "card/card_factory.h"
#include "card/channel_result.h"
#include "card/csp_card.h"
#include "device/card_context.h"
#include "device/ukey_device.h"
#include "platform/environment.h"
#include "sim/chip_keys.h"
#include "sim_fixture.h"

namespace {

using Bytes = SimTokenTest::Bytes;
const Bytes kSerial = {0x49, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
const Bytes kPlaceholder = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
const std::string kData = DEVICE_TEST_DATA_DIR;
// PIN keys of the published SHA-1 vectors: "abc" and the empty text.
const Bytes kKeyAbc = {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A};
const Bytes kKeyEmpty = {0xDA, 0x39, 0xA3, 0xEE, 0x5E, 0x6B, 0x4B, 0x0D};

Bytes DerOfPem(const std::string& path) {
    std::ifstream in(path);
    std::string line, text;
    while (std::getline(in, line))
        if (line.rfind("-----", 0) != 0) text += line;
    Bytes der;
    unsigned bits = 0, value = 0;
    for (char c : text) {
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(alphabet, c);
        if (!at || c == '\0') continue;
        value = value << 6 | static_cast<unsigned>(at - alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            der.push_back(static_cast<unsigned char>(value >> bits));
        }
    }
    return der;
}

struct Model {
    int model;
    const char* name;
};

class SimCardTest : public SimTokenTest, public ::testing::WithParamInterface<Model> {
protected:
    void SetUp() override {
        SimTokenTest::SetUp();
        // The card key material of the card library, named for the whole program by the test.
        ASSERT_TRUE(platform::GetEnvironmentText("TOKEN_SETTINGS", &settings));
    }
    void TearDown() override {
        context.reset();
        if (open) UKeyCloseDevice(UKeyHandleFrom32(handle));
        SimTokenTest::TearDown();
    }
    void Connect(bool placeholder) {
        CreateToken(GetParam().model, kSerial, placeholder);
        sim::CardKeyMaterial material;
        ASSERT_TRUE(sim::LoadCardKeyMaterial(settings, &material));
        ChangeChip([&](sim::Chip& chip) {
            if (GetParam().model == sim::Chip::kModel100) chip.ProvisionTransferKey(material);
        });
        UKeyHandle wide = nullptr;
        ASSERT_EQ(0, UKeyOpenDevice(&wide));
        open = true;
        ASSERT_TRUE(UKeyHandleTo32(wide, &handle));
        context = std::make_unique<CSmartCardContext>();
    }
    // A personalised chip (user PIN "abc", administrator PIN "") attached to the context.
    void AttachPersonalisedCard() {
        ASSERT_NO_FATAL_FAILURE(Connect(false));
        ASSERT_NO_FATAL_FAILURE(Format());
        ASSERT_EQ(0, context->Attach(handle));
    }
    // Personalises the chip as the administration control would, with the PIN keys given.
    void Format() {
        std::unique_ptr<IAbstractCSPSmartCard> card(
            CSmartCardFactory::Instance().CreateCard(handle));
        ASSERT_NE(nullptr, card);
        ASSERT_EQ(0, card->SetLabel("device test"));
        ASSERT_EQ(0, card->Format(kKeyEmpty.data(), 8, 6, kKeyAbc.data(), 8, 6));
    }
    Bytes AttachedCardSerial() {
        EXPECT_EQ(0, context->Attach(handle));
        unsigned char serial[20] = {};
        int len = sizeof(serial);
        EXPECT_EQ(0, context->GetCardSerial(handle, serial, &len));
        return Bytes(serial, serial + len);
    }
    std::string settings;
    std::unique_ptr<CSmartCardContext> context;
    int handle = 0;
    bool open = false;
};

TEST_P(SimCardTest, SerialOfAPersonalChipIsTheOneInTheAnswerToReset) {
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    EXPECT_EQ(kSerial, AttachedCardSerial());
}

TEST_P(SimCardTest, PlaceholderSerial) {
    ASSERT_NO_FATAL_FAILURE(Connect(true));
    // Model 100 asks the chip (49 A6 3A A6 37) for its own serial; model 200 keeps the placeholder.
    EXPECT_EQ(GetParam().model == sim::Chip::kModel100 ? kSerial : kPlaceholder,
              AttachedCardSerial());
}

TEST_P(SimCardTest, PinsReachTheChipAsTheirPinKeys) {
    ASSERT_NO_FATAL_FAILURE(AttachPersonalisedCard());
    int retries = 0;
    EXPECT_EQ(0, context->VerifyPin(handle, "abc", 3, 1, &retries));
    EXPECT_EQ(channelresult::kVerifyFailed, context->VerifyPin(handle, "abd", 3, 1, &retries));
    EXPECT_EQ(5, retries) << "one of six tries used";
    EXPECT_EQ(0, context->VerifyPin(handle, "abc", 3, 1, &retries));
}

TEST_P(SimCardTest, ChangedPinTakesEffectAsItsPinKey) {
    ASSERT_NO_FATAL_FAILURE(AttachPersonalisedCard());
    int retries = 0;
    ASSERT_EQ(0, context->ChangePin(handle, "abc", 3, "new pin", 7, 1, &retries));
    EXPECT_EQ(0, context->VerifyPin(handle, "new pin", 7, 1, &retries));
    EXPECT_EQ(channelresult::kVerifyFailed, context->VerifyPin(handle, "abc", 3, 1, &retries));
    // The old PIN no longer opens the change.
    EXPECT_EQ(appresult::kChangePinFailed,
              context->ChangePin(handle, "abc", 3, "other", 5, 1, &retries));
    EXPECT_EQ(0, context->VerifyPin(handle, "new pin", 7, 1, &retries));
}

TEST_P(SimCardTest, CertificateSerialsOfTheContainer) {
    ASSERT_NO_FATAL_FAILURE(AttachPersonalisedCard());
    int retries = 0;
    ASSERT_EQ(0, context->VerifyPin(handle, "abc", 3, 1, &retries));
    {
        std::unique_ptr<IAbstractCSPSmartCard> card(
            CSmartCardFactory::Instance().CreateCard(handle));
        ASSERT_NE(nullptr, card);
        int number = 0;
        ASSERT_EQ(0, card->OpenContainer("invoice", &number));
        ASSERT_EQ(1, number);
        const Bytes spec1 = DerOfPem(kData + "/app-cert.pem");
        const Bytes spec2 = DerOfPem(kData + "/app-cert-high-serial.pem");
        ASSERT_EQ(0, card->WriteCertificate(1, 1, spec1.data(), static_cast<int>(spec1.size())));
        ASSERT_EQ(0, card->WriteCertificate(1, 2, spec2.data(), static_cast<int>(spec2.size())));
    }
    // The content bytes of each certificate's serial-number INTEGER, as OpenSSL's asn1parse shows
    // them (the second keeps its sign byte 00 before 80 A1).
    for (auto [keySpec, expected] : {std::pair<int, std::string>{1, "010AFF"}, {2, "0080A1"}}) {
        char text[50] = {};
        int len = sizeof(text);
        ASSERT_EQ(0, context->GetCertSerial(handle, 1, keySpec, text, &len));
        std::string got(text, text + len);
        std::transform(got.begin(), got.end(), got.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        EXPECT_EQ(expected, got) << "key spec " << keySpec;
    }
    char text[50];
    int len = 5;
    EXPECT_EQ(appresult::kBufferTooSmall, context->GetCertSerial(handle, 1, 2, text, &len));
    EXPECT_EQ(6, len);
    // A capacity of exactly the text's length takes the text and no terminating NUL.
    std::memset(text, 'X', sizeof(text));
    len = 6;
    ASSERT_EQ(0, context->GetCertSerial(handle, 1, 2, text, &len));
    EXPECT_EQ(6, len);
    EXPECT_EQ('X', text[6]) << "written past the serial text";
    len = 0;
    EXPECT_EQ(0, context->GetCertSerial(handle, 1, 1, nullptr, &len));
    EXPECT_EQ(6, len) << "length query";
    EXPECT_EQ(appresult::kNoSuchContainer, context->GetCertSerial(handle, 3, 2, text, &len));
    EXPECT_EQ(appresult::kBadArgument, context->GetCertSerial(handle, 1, 3, text, &len));
}

INSTANTIATE_TEST_SUITE_P(Chips, SimCardTest,
                         ::testing::Values(Model{sim::Chip::kModel100, "model100"},
                                           Model{sim::Chip::kModel200, "model200"}),
                         [](const ::testing::TestParamInfo<Model>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
