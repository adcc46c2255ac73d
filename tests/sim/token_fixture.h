// Shared pieces of the simulated-token tests: a fresh store per test, tokens made in it, the
// stand-in libraries loaded by name, and the simtoken tool run as a child process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "sim/chip.h"
#include "sim/token_store.h"

namespace simtest {

// A store directory of its own under the temp folder, named by SIMTOKEN_DIR (and a card key
// material file named by TOKEN_SETTINGS) while the object lives.
class TempStore {
public:
    TempStore();
    ~TempStore();
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;
    const std::string& dir() const { return dir_; }
    // A path for a scratch file of the test inside the store's parent folder.
    std::string ScratchFile(const std::string& name) const;

private:
    std::string root_;
    std::string dir_;
};

struct TokenOptions {
    int model = sim::Chip::kModel100;
    std::int32_t deviceType = 400;
    bool placeholder = false;
    std::uint32_t sectorCount = sim::kDefaultSectorCount;
    std::string path;  // empty: the default
    std::uint8_t serial[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
};

// The check-vector key that test chips get as their transfer key.
extern const std::uint8_t kTestTransferKey[8];

void CreateToken(const std::string& name, const TokenOptions& options = TokenOptions());
// Changes a token in the store (f gets the token; the change is committed).
template <typename F>
void ChangeToken(const std::string& name, F f) {
    sim::TokenStore store;
    ASSERT_TRUE(store.IsHeld());
    std::unique_ptr<sim::Token> token;
    ASSERT_EQ(store.Open(name, &token), sim::StoreStatus::kOk);
    f(*token);
    ASSERT_EQ(token->Commit(), sim::StoreStatus::kOk);
}
// Changes the chip of a token (its knobs, keys); committed.
template <typename F>
void ChangeChip(const std::string& name, F f) {
    ChangeToken(name, [&](sim::Token& token) {
        ASSERT_NE(token.chip(), nullptr);
        sim::Chip chip = *token.chip();
        f(chip);
        token.ReplaceChip(chip);
    });
}
sim::TokenInfo ReadInfo(const std::string& name);

// A stand-in library loaded by name as the hosts load it; freed with the object.
class Library {
public:
    explicit Library(const char* windowsName) : handle_(platform::LoadLibraryByName(windowsName)) {}
    ~Library() { platform::FreeLibraryHandle(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    template <typename Fn>
    Fn Get(const char* name) const {
        return reinterpret_cast<Fn>(platform::FindLibrarySymbol(handle_, name));
    }

private:
    platform::LibraryHandle handle_;
};

// Runs the simtoken tool that sits beside the test program, its standard output going to
// outputFile when one is named; its exit code (-1 when it could not be started).
int RunTool(const std::vector<std::string>& args, const std::string& outputFile = "");

std::vector<std::uint8_t> Bytes(const char* hex);

}  // namespace simtest
