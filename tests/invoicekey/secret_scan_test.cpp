// No copy of the settings file stays in the process's memory once the token is opened and closed:
// the process's writable memory, freed memory included, is searched for the PIN lines of the
// file. Two controls show the search finds them: while a copy is held, and after the file was
// read through the C runtime's buffered stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "crypto/wipe.h"
#include "invoicekey/ukey_query.h"
#include "memory_scan.h"
#include "platform/dynlib.h"
#include "platform/environment.h"
#include "platform/raw_file.h"
#include "sim_token.h"

namespace {

// String literals, in read-only memory, so the search never finds them themselves.
const char kPin[] = "q8zv3kx0mw7rj2tn5hy9cb4ld6pf1sge";
const char* const kLines[] = {"hide_disk_pin = q8zv3kx0mw7rj2tn5hy9cb4ld6pf1sge",
                              "user_pin = 603917"};

bool AnyLineInMemory() {
    for (const char* line : kLines)
        if (keytest::FoundInWritableMemory(line, std::strlen(line))) return true;
    return false;
}

bool EveryLineInMemory() {
    for (const char* line : kLines)
        if (!keytest::FoundInWritableMemory(line, std::strlen(line))) return false;
    return true;
}

TEST(SecretScan, OpenAndCloseLeaveNoSettingsInMemory) {
    keytest::CSimTokens tokens;
    KeyInfo k{};
    k.version = 1;
    k.maxInvCount = 10;
    tokens.Add("t", keytest::Issue::kSigner, k);
    tokens.Change("t", [](sim::Token& t) { t.info().hiddenPin = kPin; });
    const std::string settings = keytest::TestDataFile("scan-secrets.conf");
    ASSERT_TRUE(platform::SetEnvironmentText("TOKEN_SETTINGS", settings.c_str()));

    {
        CUKeyQuery query;
        ASSERT_EQ(query.OpenDevice(), 0);  // the token accepts only the PIN of these settings
        ASSERT_EQ(query.CloseDevice(), 0);
    }
    EXPECT_FALSE(AnyLineInMemory());

    // Held: a copy of the file in memory is found, and gone once wiped.
    {
        std::vector<char> copy(8192);
        platform::RawFile file(settings);
        ASSERT_TRUE(file.IsOpen());
        const long n = file.Read(copy.data(), copy.size());
        ASSERT_GT(n, 0);
        EXPECT_TRUE(EveryLineInMemory());
        SecureWipe(copy.data(), copy.size());
    }
    EXPECT_FALSE(AnyLineInMemory());

    // The file read line by line through a buffered stream, the line buffer wiped: the stream's
    // buffer, freed by fclose, still holds it.
    {
        std::FILE* f = std::fopen(settings.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
        }
        SecureWipe(line, sizeof line);
        std::fclose(f);
    }
    EXPECT_TRUE(EveryLineInMemory());
}

}  // namespace
