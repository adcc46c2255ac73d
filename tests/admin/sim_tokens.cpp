#include "sim_tokens.h"

#include <filesystem>
#include <system_error>

#include "platform/environment.h"
#include "sim/chip_keys.h"
#include "test_names.h"

namespace fs = std::filesystem;

namespace admintest {

const char* CardKeysPath() {
    return ADMIN_CARD_KEYS;
}

SimStore::SimStore() {
    dir_ = (fs::temp_directory_path() / UniqueName("admintest-store-")).string();
    fs::create_directories(dir_);
    platform::SetEnvironmentText("SIMTOKEN_DIR", dir_.c_str());
    platform::SetEnvironmentText("TOKEN_SETTINGS", CardKeysPath());
    platform::SetEnvironmentText("SIMTOKEN_SELECT", nullptr);
}

SimStore::~SimStore() {
    platform::SetEnvironmentText("SIMTOKEN_DIR", nullptr);
    platform::SetEnvironmentText("TOKEN_SETTINGS", nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void CreateToken(const std::string& name, const TokenSpec& spec) {
    sim::CardKeyMaterial material;
    ASSERT_TRUE(sim::LoadCardKeyMaterial(CardKeysPath(), &material));
    sim::Chip chip;
    ASSERT_TRUE(sim::Chip::CreateBlank(spec.model, spec.serial, spec.placeholder, &chip));
    ASSERT_TRUE(chip.ProvisionTransferKey(material));
    sim::TokenInfo info;
    info.deviceType = spec.deviceType;
    sim::TokenStore store;
    ASSERT_TRUE(store.IsHeld());
    ASSERT_EQ(store.Create(name, info, chip), sim::StoreStatus::kOk);
}

void Plug(const std::string& name, bool in) {
    ChangeInfo(name, [&](sim::TokenInfo& info) {
        if (in && !info.connected) ++info.plugCount;
        info.connected = in;
    });
}

void SetResetFault(const std::string& name, std::uint16_t statusWord) {
    sim::TokenStore store;
    std::unique_ptr<sim::Token> token;
    ASSERT_EQ(store.Open(name, &token), sim::StoreStatus::kOk);
    ASSERT_NE(token->chip(), nullptr);
    sim::Chip chip = *token->chip();
    chip.SetResetFault(statusWord);
    token->ReplaceChip(chip);
    ASSERT_EQ(token->Commit(), sim::StoreStatus::kOk);
}

sim::Chip ReadChip(const std::string& name) {
    sim::TokenStore store;
    std::unique_ptr<sim::Token> token;
    EXPECT_EQ(store.Open(name, &token), sim::StoreStatus::kOk);
    return token && token->chip() ? *token->chip() : sim::Chip();
}

}  // namespace admintest
