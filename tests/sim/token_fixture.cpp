#include "token_fixture.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/environment.h"
#include "platform/random.h"
#include "sim/hex.h"

namespace fs = std::filesystem;

namespace simtest {

const std::uint8_t kTestTransferKey[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

namespace {

// Test values only.
const char kKeyMaterial[] =
    "card_key_wrapping_key = BB9DA2E0E7D5A4A2\n"
    "card_wrapped_transfer_master = 5D619E84CF16A7FB\n"
    "card_wrapped_mf_master = E493D6B10BF64E97\n"
    "card_wrapped_ts_master = 84F4609C2528AC6F\n"
    "card_transport_master_key = E0A7BFF8DC89F1F6\n";

}  // namespace

TempStore::TempStore() {
    std::uint8_t tag[6];
    EXPECT_TRUE(platform::SecureRandomBytes(tag, sizeof tag));
    root_ =
        (fs::temp_directory_path() / ("simtoken-test-" + sim::HexText(tag, sizeof tag))).string();
    dir_ = (fs::path(root_) / "store").string();
    fs::create_directories(dir_);
    const std::string keys = ScratchFile("card-keys.conf");
    std::FILE* f = std::fopen(keys.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fputs(kKeyMaterial, f);
        std::fclose(f);
    }
    platform::SetEnvironmentText("SIMTOKEN_DIR", dir_.c_str());
    platform::SetEnvironmentText("TOKEN_SETTINGS", keys.c_str());
    platform::SetEnvironmentText("SIMTOKEN_SELECT", nullptr);
}

TempStore::~TempStore() {
    platform::SetEnvironmentText("SIMTOKEN_DIR", nullptr);
    platform::SetEnvironmentText("TOKEN_SETTINGS", nullptr);
    platform::SetEnvironmentText("SIMTOKEN_SELECT", nullptr);
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string TempStore::ScratchFile(const std::string& name) const {
    return (fs::path(root_) / name).string();
}

void CreateToken(const std::string& name, const TokenOptions& options) {
    sim::Chip chip;
    ASSERT_TRUE(sim::Chip::CreateBlank(options.model, options.serial, options.placeholder, &chip));
    chip.SetTransferKey(kTestTransferKey);
    sim::TokenInfo info;
    info.deviceType = options.deviceType;
    info.sectorCount = options.sectorCount;
    info.devicePath = options.path;
    sim::TokenStore store;
    ASSERT_TRUE(store.IsHeld());
    ASSERT_EQ(store.Create(name, info, chip), sim::StoreStatus::kOk);
}

sim::TokenInfo ReadInfo(const std::string& name) {
    sim::TokenStore store;
    std::unique_ptr<sim::Token> token;
    EXPECT_EQ(store.Open(name, &token), sim::StoreStatus::kOk);
    return token ? token->info() : sim::TokenInfo();
}

std::vector<std::uint8_t> Bytes(const char* hex) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(sim::ParseHex(hex, &out)) << hex;
    return out;
}

}  // namespace simtest
