// Simulated tokens for the key store's tests: a store of its own per test, tokens copied from
// ones issued once per program (personalised through the card library), and direct access to
// their hidden area and knobs through the token store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "invoicekey/key_info.h"
#include "sim/token_store.h"

namespace keytest {

// The issued tokens every test can start from.
enum class Issue { kBlank, kKeyOnly, kSigner };

std::string TestDataFile(const char* name);

class CSimTokens {
public:
    CSimTokens();  // a fresh store, named by SIMTOKEN_DIR while the object lives
    ~CSimTokens();
    CSimTokens(const CSimTokens&) = delete;
    CSimTokens& operator=(const CSimTokens&) = delete;

    // A token of that issue, plugged in, with the key information record info at sector 4.
    void Add(const std::string& name, Issue issue, const KeyInfo& info);
    // Changes the token (hidden area, knobs, plugging) and commits it.
    void Change(const std::string& name, const std::function<void(sim::Token&)>& f);
    std::vector<std::uint8_t> Sectors(const std::string& name, std::uint32_t first,
                                      std::uint32_t count);
    // The record at sector 4, whatever its length.
    std::vector<std::uint8_t> StoredRecord(const std::string& name);
    sim::TokenInfo Info(const std::string& name);
    const std::string& root() const { return root_; }

private:
    std::string root_;
    std::string dir_;
};

}  // namespace keytest
