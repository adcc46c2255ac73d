// The entry functions, the facade and the device manager on simulated tokens, through the
// simulated reader library: enumeration, identifiers, formatting, unblocking, table outcomes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "admin/admin_entry.h"
#include "admin/admin_result.h"
#include "admin/device_manager.h"
#include "admin/device_share_table.h"
#include "admin/reader_entry.h"
#include "admin/reader_result.h"
#include "admin/token_admin.h"
#include "card/app_result.h"
#include "card/card_transport.h"
#include "card/channel_result.h"
#include "child_process.h"
#include "platform/environment.h"
#include "sim/chip_keys.h"
#include "sim_tokens.h"
#include "test_names.h"

namespace {

using admintest::CreateToken;
using admintest::TokenSpec;

// First 8 bytes of SHA-1 of the PIN texts (computed with another SHA-1 implementation).
struct PinVector {
    const char* pin;
    std::uint8_t key[8];
};
constexpr PinVector kUserPin{"123456", {0x7C, 0x4A, 0x8D, 0x09, 0xCA, 0x37, 0x62, 0xAF}};
constexpr PinVector kAdminPin{"password", {0x5B, 0xAA, 0x61, 0xE4, 0xC9, 0xB9, 0x3F, 0x3F}};
constexpr PinVector kNewPin{"740319", {0x32, 0x61, 0xAA, 0x9D, 0x44, 0x5E, 0xDC, 0x36}};
constexpr PinVector kWrongPin{"wrongpin", {0x5C, 0x1A, 0x21, 0xC1, 0x7D, 0xC2, 0xEF, 0xC6}};
constexpr int kUserRef = 1;
constexpr int kAdminRef = 3;

int Length(const char* text) {
    return static_cast<int>(std::strlen(text));
}

class AdminSimTest : public ::testing::Test {
protected:
    // An enumeration of the empty store purges what earlier tests left in the shared table.
    void SetUp() override { ASSERT_TRUE(Enumerate().empty()); }
    std::vector<int> Enumerate() {
        int ids[10] = {};
        int count = -1;
        EXPECT_EQ(AdminEnumDevice(ids, &count), 0);
        return std::vector<int>(ids, ids + (count > 0 ? count : 0));
    }
    int Format(int devNo, int adminRetries = 5, int userRetries = 3) {
        return AdminFormatCard(devNo, "Invoice token", kAdminPin.pin, Length(kAdminPin.pin),
                               adminRetries, kUserPin.pin, Length(kUserPin.pin), userRetries);
    }
    int Verify(int devNo, const PinVector& pin, int ref, int* retries) {
        return CDeviceManager::Instance().VerifyKey(static_cast<unsigned>(devNo), pin.key, 8, ref,
                                                    retries);
    }
    DeviceShareSlot Slot(int devNo) {
        CDeviceShareTable table(adminnames::kDeviceTable, adminnames::kDeviceSlots);
        EXPECT_EQ(table.Open(), 0);
        DeviceShareSlot slot{};
        EXPECT_EQ(table.GetSlot(static_cast<unsigned>(devNo), &slot), 0);
        return slot;
    }
    std::string Uid(int devNo) {
        char text[50] = {};
        unsigned length = sizeof text;
        EXPECT_EQ(AdminGetDevUID(devNo, text, &length), 0);
        return text;
    }

    admintest::SimStore store;
};

TEST_F(AdminSimTest, EnumerationNumbersTheTokensOfTypes400And410) {
    CreateToken("a");
    CreateToken("b", [] {
        TokenSpec s;
        s.deviceType = 410;
        return s;
    }());
    CreateToken("c");
    CreateToken("other", [] {
        TokenSpec s;
        s.deviceType = 450;  // served by the library, but not enumerated here
        return s;
    }());
    CreateToken("gone");
    admintest::Plug("gone", false);
    const std::vector<int> first = Enumerate();
    ASSERT_EQ(first, (std::vector<int>{1, 2, 3}));
    EXPECT_STREQ(Slot(1).deviceName, "simtoken/a");
    EXPECT_EQ(Slot(1).deviceType, 400);
    EXPECT_STREQ(Slot(2).deviceName, "simtoken/c");
    EXPECT_STREQ(Slot(3).deviceName, "simtoken/b");
    EXPECT_EQ(Slot(3).deviceType, 410);

    // A token no longer seen frees its number only at the purge, after the new ones registered.
    admintest::Plug("a", false);
    admintest::Plug("gone", true);
    ASSERT_EQ(Enumerate(), (std::vector<int>{2, 3, 4}));
    EXPECT_STREQ(Slot(2).deviceName, "simtoken/c") << "a token still seen keeps its number";
    EXPECT_STREQ(Slot(4).deviceName, "simtoken/gone");
    admintest::Plug("a", true);
    ASSERT_EQ(Enumerate(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_STREQ(Slot(1).deviceName, "simtoken/a") << "the lowest free number";
    EXPECT_EQ(AdminEnumDevice(nullptr, nullptr), adminresult::kBadArgument);
}

TEST_F(AdminSimTest, ReaderLayerServesTheSimulatedChip) {
    CreateToken("r", [] {
        TokenSpec s;
        s.model = sim::Chip::kModel200;
        return s;
    }());
    char names[2600] = {};
    unsigned length = sizeof names;
    unsigned count = 0;
    ASSERT_EQ(ReaderEnumDevices(400, names, &length, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(names, "simtoken/r");
    int handle = 0;
    ASSERT_EQ(ReaderOpen(400, names, &handle), 0);
    // The answer to reset as the chip itself gives it.
    sim::Chip chip = admintest::ReadChip("r");
    std::vector<std::uint8_t> expected = chip.Reset();
    ASSERT_GE(expected.size(), 2u);
    expected.resize(expected.size() - 2);
    std::uint8_t atr[50] = {};
    unsigned atrLength = sizeof atr;
    ASSERT_EQ(ResetCard(handle, atr, &atrLength), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(atr, atr + atrLength), expected);
    AtrRecord record{};
    ASSERT_EQ(ResetCardToRecord(handle, &record), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(record.atr, record.atr + record.atrLen), expected);

    const std::uint8_t challenge[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    std::uint8_t response[255] = {};
    unsigned responseLength = sizeof response;
    EXPECT_EQ(TransmitToCard(handle, challenge, 5, response, &responseLength), 0x9000);
    EXPECT_EQ(responseLength, 8u);
    const std::uint8_t probe[5] = {0xBF, 0xC8, 0x00, 0x00, 0x09};
    responseLength = sizeof response;
    EXPECT_EQ(TransmitToCard(handle, probe, 5, response, &responseLength), 0x9000);
    EXPECT_EQ(responseLength, 9u);
    const std::uint8_t unknown[5] = {0x80, 0xFA, 0x00, 0x00, 0x00};
    responseLength = sizeof response;
    EXPECT_EQ(TransmitToCard(handle, unknown, 5, response, &responseLength), 0x6D00);
    EXPECT_EQ(ReaderClose(handle), 0);
}

TEST_F(AdminSimTest, IdentifierOfPersonalisedAndPlaceholderChips) {
    CreateToken("plain");
    TokenSpec placeholder;
    placeholder.placeholder = true;
    const std::uint8_t real[8] = {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0x06, 0x17};
    std::memcpy(placeholder.serial, real, 8);
    CreateToken("ph", placeholder);
    ASSERT_EQ(Enumerate().size(), 2u);
    EXPECT_EQ(Uid(1), "A0B1C2D3E4F50617") << "asked from the chip behind the placeholder";
    EXPECT_EQ(Uid(2), "1122334455667788");
    EXPECT_EQ(Slot(2).state, 4);

    char text[50];
    std::memset(text, 'x', sizeof text);
    unsigned length = 0;
    EXPECT_EQ(AdminGetDevUID(2, nullptr, &length), 0);
    EXPECT_EQ(length, 17u);
    length = 16;
    EXPECT_EQ(AdminGetDevUID(2, text, &length), adminresult::kBufferTooSmall);
    EXPECT_EQ(length, 17u);
    EXPECT_EQ(text[0], 'x');
    length = 17;
    EXPECT_EQ(AdminGetDevUID(2, text, &length), 0);
    EXPECT_STREQ(text, "1122334455667788");
    EXPECT_EQ(AdminGetDevUID(2, text, nullptr), adminresult::kBadArgument);
}

TEST_F(AdminSimTest, IdentifierFailures) {
    CreateToken("t");
    ASSERT_EQ(Enumerate().size(), 1u);
    char text[50] = {};
    unsigned length = sizeof text;
    EXPECT_EQ(AdminGetDevUID(0, text, &length), adminresult::kBadDeviceNumber);
    EXPECT_EQ(AdminGetDevUID(11, text, &length), adminresult::kBadDeviceNumber);
    EXPECT_EQ(AdminGetDevUID(-1, text, &length), adminresult::kBadDeviceNumber);
    EXPECT_EQ(AdminGetDevUID(2, text, &length), sharetableresult::kNotInUse);
    admintest::SetResetFault("t", 0x6F00);
    EXPECT_EQ(AdminGetDevUID(1, text, &length), readerresult::kResetFailed);
    EXPECT_STREQ(text, "");
}

TEST_F(AdminSimTest, FormattingSetsPinsAndRetryLimitsOnBothModels) {
    for (int model : {sim::Chip::kModel100, sim::Chip::kModel200}) {
        SCOPED_TRACE(model);
        const std::string name = "m" + std::to_string(model);
        TokenSpec spec;
        spec.model = model;
        CreateToken(name, spec);
        const std::vector<int> ids = Enumerate();
        ASSERT_EQ(ids.size(), 1u);
        const int devNo = ids[0];
        ASSERT_EQ(Format(devNo, 5, 3), 0);
        EXPECT_EQ(admintest::ReadChip(name).state(), 4);
        EXPECT_EQ(Slot(devNo).state, 4);
        int retries = 0;
        EXPECT_EQ(Verify(devNo, kUserPin, kUserRef, &retries), 0);
        EXPECT_EQ(Slot(devNo).state, 16);
        EXPECT_EQ(Verify(devNo, kAdminPin, kAdminRef, &retries), 0);
        EXPECT_EQ(Slot(devNo).state, 48) << "16 and 32 add up";
        EXPECT_EQ(Verify(devNo, kWrongPin, kUserRef, &retries), channelresult::kVerifyFailed);
        EXPECT_EQ(retries, 2) << "user limit 3";
        EXPECT_EQ(Slot(devNo).state, 4);
        EXPECT_EQ(Verify(devNo, kWrongPin, kAdminRef, &retries), channelresult::kVerifyFailed);
        EXPECT_EQ(retries, 4) << "admin limit 5";
        EXPECT_EQ(Verify(devNo, kAdminPin, kAdminRef, &retries), 0) << "a right PIN resets it";
        EXPECT_EQ(Uid(devNo), "1122334455667788");
        EXPECT_EQ(CTokenAdmin::Instance().VerifyTransportKey(devNo), 0);
        EXPECT_EQ(Slot(devNo).state, 4) << "no key check on a chip with its own serial";
        admintest::Plug(name, false);
    }
}

TEST_F(AdminSimTest, PlaceholderChipIsFormattedAfterItsTransportKeyCheck) {
    TokenSpec spec;
    spec.placeholder = true;
    CreateToken("p", spec);
    ASSERT_EQ(Enumerate().size(), 1u);
    EXPECT_NE(CTokenAdmin::Instance().VerifyTransportKey(1), 0) << "a blank chip has no such key";
    ASSERT_EQ(Format(1), 0);
    // The key derived from the placeholder serial and the settings' transport master key is the
    // one that the card library wrote.
    ASSERT_EQ(CTokenAdmin::Instance().VerifyTransportKey(1), 0);
    EXPECT_EQ(Slot(1).state, 32);
    EXPECT_EQ(admintest::ReadChip("p").state(), 4);
    int retries = 0;
    EXPECT_EQ(Verify(1, kUserPin, kUserRef, &retries), 0);
    EXPECT_EQ(Uid(1), "1122334455667788");
    // Formatting again now meets the transport key that the first one wrote for the placeholder.
    ASSERT_EQ(Format(1), 0);
    EXPECT_EQ(Verify(1, kAdminPin, kAdminRef, &retries), 0);
}

TEST_F(AdminSimTest, TransportMasterKeyComesFromTheSettings) {
    TokenSpec spec;
    spec.placeholder = true;
    CreateToken("k", spec);
    ASSERT_EQ(Enumerate().size(), 1u);
    const std::string missing =
        (std::filesystem::temp_directory_path() / admintest::UniqueName("admintest-none-"))
            .string();
    platform::SetEnvironmentText("TOKEN_SETTINGS", missing.c_str());
    EXPECT_EQ(CTokenAdmin::Instance().VerifyTransportKey(1), appresult::kNoCardKeyMaterial);
    EXPECT_NE(Format(1), 0);
    EXPECT_EQ(admintest::ReadChip("k").state(), 1);
}

TEST_F(AdminSimTest, UnlockWithRightAndWrongAdminPin) {
    CreateToken("u");
    ASSERT_EQ(Enumerate().size(), 1u);
    ASSERT_EQ(Format(1, 5, 3), 0);
    int retries = 255;
    for (int i = 0; i < 3; ++i) Verify(1, kWrongPin, kUserRef, &retries);
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(Verify(1, kUserPin, kUserRef, &retries), channelresult::kPinBlocked);
    EXPECT_EQ(Slot(1).state, 8);

    retries = 255;
    EXPECT_EQ(CDeviceManager::Instance().UnlockPin(1, kWrongPin.key, 8, kNewPin.key, 8, kUserRef,
                                                   &retries),
              channelresult::kVerifyFailed);
    EXPECT_EQ(retries, 4) << "tries left of the administrator PIN";
    EXPECT_EQ(Slot(1).state, 8) << "a refusal with tries left changes nothing";
    retries = 255;
    EXPECT_EQ(AdminUnlockPin(1, kWrongPin.pin, 8, kNewPin.pin, 6, &retries),
              channelresult::kVerifyFailed);
    EXPECT_EQ(retries, 3);
    EXPECT_EQ(Slot(1).state, 4) << "the facade resets the card after a refusal";
    retries = 255;
    ASSERT_EQ(AdminUnlockPin(1, kAdminPin.pin, 8, kNewPin.pin, 6, &retries), 0);
    EXPECT_EQ(Slot(1).state, 4);
    EXPECT_EQ(Verify(1, kUserPin, kUserRef, &retries), channelresult::kVerifyFailed);
    EXPECT_EQ(retries, 2) << "counter back at the limit";
    EXPECT_EQ(Verify(1, kNewPin, kUserRef, &retries), 0);
}

TEST_F(AdminSimTest, BlockedAdminPinMarksTheSlot) {
    TokenSpec spec;
    spec.model = sim::Chip::kModel200;
    CreateToken("b", spec);
    ASSERT_EQ(Enumerate().size(), 1u);
    ASSERT_EQ(Format(1, 1, 3), 0);
    int retries = 255;
    EXPECT_EQ(AdminUnlockPin(1, kWrongPin.pin, 8, kNewPin.pin, 6, &retries),
              channelresult::kVerifyFailed);
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(CDeviceManager::Instance().UnlockPin(1, kAdminPin.key, 8, kNewPin.key, 8, kUserRef,
                                                   &retries),
              channelresult::kPinBlocked);
    EXPECT_EQ(Slot(1).state, 8);
    EXPECT_EQ(AdminUnlockPin(1, kAdminPin.pin, 8, kNewPin.pin, 6, &retries),
              channelresult::kPinBlocked);
}

TEST_F(AdminSimTest, EntryArgumentsAreCheckedBeforeAnyDeviceWork) {
    const std::string label127(127, 'L');
    const std::string label128(128, 'L');
    const std::string pin20(20, '7');
    const std::string pin21(21, '7');
    struct Case {
        const char* what;
        const char* label;
        const char* adminPin;
        int adminLength;
        int adminRetries;
        const char* userPin;
        int userLength;
        int userRetries;
        int expected;
    };
    // Device 11 lets an accepted call through to the device number check.
    const int ok = adminresult::kBadDeviceNumber;
    const int bad = adminresult::kBadArgument;
    const Case kCases[] = {
        {"all at their limits", label127.c_str(), pin20.c_str(), 20, 7, "123456", 6, 0, ok},
        {"empty label passes", "", "123456", 6, 0, "123456", 6, 7, ok},
        {"label 128", label128.c_str(), "123456", 6, 1, "123456", 6, 1, bad},
        {"null label", nullptr, "123456", 6, 1, "123456", 6, 1, bad},
        {"admin PIN 5", "l", "12345", 5, 1, "123456", 6, 1, bad},
        {"admin PIN 21", "l", pin21.c_str(), 21, 1, "123456", 6, 1, bad},
        {"null admin PIN", "l", nullptr, 6, 1, "123456", 6, 1, bad},
        {"user PIN 5", "l", "123456", 6, 1, "12345", 5, 1, bad},
        {"user PIN 21", "l", "123456", 6, 1, pin21.c_str(), 21, 1, bad},
        {"null user PIN", "l", "123456", 6, 1, nullptr, 6, 1, bad},
        {"admin retries 8", "l", "123456", 6, 8, "123456", 6, 1, bad},
        {"admin retries -1", "l", "123456", 6, -1, "123456", 6, 1, bad},
        {"user retries 8", "l", "123456", 6, 1, "123456", 6, 8, bad},
        {"user retries -1", "l", "123456", 6, 1, "123456", 6, -1, bad},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(AdminFormatCard(11, c.label, c.adminPin, c.adminLength, c.adminRetries, c.userPin,
                                  c.userLength, c.userRetries),
                  c.expected)
            << c.what;

    int retries = 255;
    EXPECT_EQ(AdminUnlockPin(11, "123456", 6, pin20.c_str(), 20, &retries), ok);
    EXPECT_EQ(AdminUnlockPin(11, "12345", 5, "123456", 6, &retries), bad);
    EXPECT_EQ(AdminUnlockPin(11, "123456", 6, pin21.c_str(), 21, &retries), bad);
    EXPECT_EQ(AdminUnlockPin(11, nullptr, 6, "123456", 6, &retries), bad);
    EXPECT_EQ(AdminUnlockPin(11, "123456", 6, nullptr, 6, &retries), bad);
    EXPECT_EQ(AdminUnlockPin(11, "123456", 6, "123456", 6, nullptr), bad);
    EXPECT_EQ(retries, 255) << "untouched by refused calls";
    EXPECT_EQ(AdminUnlockPin(0, "123456", 6, "123456", 6, &retries), ok);
}

TEST_F(AdminSimTest, EmptyLabelIsRefusedByTheCard) {
    CreateToken("e");
    ASSERT_EQ(Enumerate().size(), 1u);
    EXPECT_EQ(Slot(1).state, 0);
    EXPECT_EQ(AdminFormatCard(1, "", "123456", 6, 3, "123456", 6, 3), adminresult::kBadArgument);
    EXPECT_EQ(Slot(1).state, 4) << "the card was reached: the serial was read before the label";
    EXPECT_EQ(admintest::ReadChip("e").state(), 1) << "the chip stays blank";
}

TEST_F(AdminSimTest, OperationOutcomesInTheTable) {
    CreateToken("s");
    ASSERT_EQ(Enumerate().size(), 1u);
    ASSERT_EQ(Format(1), 0);
    // The transport key that formatting wrote, derived by the issuer's side.
    sim::CardKeyMaterial material;
    ASSERT_TRUE(sim::LoadCardKeyMaterial(admintest::CardKeysPath(), &material));
    const std::uint8_t serial[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    PinVector transport{"", {}};
    sim::DeriveTransportKey(material, serial, transport.key);
    int retries = 0;
    ASSERT_EQ(Verify(1, transport, 2, &retries), 0);
    EXPECT_EQ(Slot(1).state, 32);
    ASSERT_EQ(Verify(1, kUserPin, kUserRef, &retries), 0);
    EXPECT_EQ(Slot(1).state, 48);
    ASSERT_EQ(CDeviceManager::Instance().ReadAtr(1, nullptr, nullptr), 0);
    EXPECT_EQ(Slot(1).state, 4);
    ASSERT_EQ(Verify(1, kUserPin, kUserRef, &retries), 0);
    ASSERT_EQ(CDeviceManager::Instance().SetLabel(1, "again"), 0);
    EXPECT_EQ(Slot(1).state, 4);
}

TEST_F(AdminSimTest, CachedAnswerSavesTheResetUntilThePurge) {
    CreateToken("c");
    ASSERT_EQ(Enumerate().size(), 1u);
    int retries = 0;
    // The first connection resets the card and caches its answer.
    EXPECT_EQ(Verify(1, kUserPin, kUserRef, &retries), channelresult::kVerifyFailed);
    const DeviceShareSlot cached = Slot(1);
    ASSERT_GT(cached.atrLen, 0);
    admintest::SetResetFault("c", 0x6F00);
    // Later connections send no reset: the card is reached in spite of the reset fault.
    EXPECT_EQ(Verify(1, kUserPin, kUserRef, &retries), channelresult::kVerifyFailed);
    ASSERT_EQ(Enumerate().size(), 1u);
    EXPECT_EQ(Slot(1).atrLen, cached.atrLen) << "kept while the token is seen";
    EXPECT_EQ(Verify(1, kUserPin, kUserRef, &retries), channelresult::kVerifyFailed);
    // Gone at one enumeration and back at the next: a fresh slot, so the card is reset again.
    admintest::Plug("c", false);
    EXPECT_EQ(Enumerate().size(), 0u);
    admintest::Plug("c", true);
    ASSERT_EQ(Enumerate().size(), 1u);
    EXPECT_EQ(Slot(1).atrLen, 0);
    EXPECT_EQ(Verify(1, kUserPin, kUserRef, &retries), readerresult::kResetFailed);
}

TEST_F(AdminSimTest, FailedEnumerationLeavesEveryDeviceUnused) {
    CreateToken("f");
    CreateToken("g");
    ASSERT_EQ(Enumerate().size(), 2u);
    admintest::ChangeInfo("g", [](sim::TokenInfo& info) { info.enumFails = true; });
    int ids[10] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    int count = 7;
    EXPECT_EQ(AdminEnumDevice(ids, &count), readerresult::kEnumFailed);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(ids[0], 7);
    char text[50];
    unsigned length = sizeof text;
    EXPECT_EQ(AdminGetDevUID(1, text, &length), sharetableresult::kNotInUse);
    EXPECT_EQ(AdminGetDevUID(2, text, &length), sharetableresult::kNotInUse);
    admintest::ChangeInfo("g", [](sim::TokenInfo& info) { info.enumFails = false; });
    ASSERT_EQ(Enumerate(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Uid(1), "1122334455667788");
}

TEST_F(AdminSimTest, OperationWaitsForAnotherProcessHoldingTheDeviceLock) {
    CreateToken("w");
    ASSERT_EQ(Enumerate().size(), 1u);
    const std::string flag =
        (std::filesystem::temp_directory_path() / admintest::UniqueName("admintest-w-")).string();
    admintest::ChildProcess child;
    ASSERT_TRUE(child.Start("admin_ipc_child", {"hold-mutex", "quiromutex", "500", flag}));
    ASSERT_TRUE(admintest::WaitForFile(flag));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Uid(1), "1122334455667788");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(child.Wait(), 0);
    std::remove(flag.c_str());
}

}  // namespace
