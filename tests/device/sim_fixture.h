#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/chip.h"
#include "sim/token_store.h"

// A fresh simulated-token store per test, named by SIMTOKEN_DIR as the stand-in SDK reads it,
// with one token in it.
class SimTokenTest : public ::testing::Test {
public:
    using Bytes = std::vector<unsigned char>;

protected:
    static constexpr char kName[] = "devtoken";

    void SetUp() override;
    void TearDown() override;

    // Creates the token; its chip is a blank one of that model.
    void CreateToken(int model, const Bytes& serial, bool placeholder);
    // Changes the stored token (the store's lock is held only meanwhile).
    template <typename F>
    void ChangeToken(F f) {
        sim::TokenStore store;
        ASSERT_TRUE(store.IsHeld());
        std::unique_ptr<sim::Token> token;
        ASSERT_EQ(sim::StoreStatus::kOk, store.Open(kName, &token));
        f(*token);
        ASSERT_EQ(sim::StoreStatus::kOk, token->Commit());
    }
    template <typename F>
    void ChangeChip(F f) {
        ChangeToken([&](sim::Token& token) {
            ASSERT_NE(nullptr, token.chip());
            sim::Chip chip = *token.chip();
            f(chip);
            token.ReplaceChip(chip);
        });
    }
    // Sectors as stored, read by the store itself.
    Bytes StoredSectors(std::uint32_t first, std::uint32_t count);
    sim::TokenInfo StoredInfo();

    std::string dir;
};
