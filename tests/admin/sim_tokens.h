// Simulated tokens for the administration tests: a fresh token store per fixture, tokens issued
// with the test card key material, and the chip state read back from the store.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/chip.h"
#include "sim/token_store.h"

namespace admintest {

// SIMTOKEN_DIR names a folder of its own and TOKEN_SETTINGS the test card key material while
// the object lives.
class SimStore {
public:
    SimStore();
    ~SimStore();
    SimStore(const SimStore&) = delete;
    SimStore& operator=(const SimStore&) = delete;

private:
    std::string dir_;
};

struct TokenSpec {
    int model = sim::Chip::kModel100;
    std::int32_t deviceType = 400;
    bool placeholder = false;
    std::uint8_t serial[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
};

// A blank chip (state 1) with its transfer key provisioned, as an issuer ships it. Its device
// path is "simtoken/<name>".
void CreateToken(const std::string& name, const TokenSpec& spec = TokenSpec());
void Plug(const std::string& name, bool in);
// Applies f to the token's information (knobs) and commits it.
template <typename F>
void ChangeInfo(const std::string& name, F f) {
    sim::TokenStore store;
    std::unique_ptr<sim::Token> token;
    ASSERT_EQ(store.Open(name, &token), sim::StoreStatus::kOk);
    f(token->info());
    ASSERT_EQ(token->Commit(), sim::StoreStatus::kOk);
}
void SetResetFault(const std::string& name, std::uint16_t statusWord);
sim::Chip ReadChip(const std::string& name);
const char* CardKeysPath();

}  // namespace admintest
