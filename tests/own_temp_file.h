// A file name in the temporary folder that no other test program uses, for tests whose builds
// run at once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/random.h"

namespace testutil {

inline std::string OwnTempFile(const char* stem) {
    std::uint8_t tag[4];
    EXPECT_TRUE(platform::SecureRandomBytes(tag, sizeof tag));
    char name[80];
    std::snprintf(name, sizeof name, "%s-%02x%02x%02x%02x.conf", stem, tag[0], tag[1], tag[2],
                  tag[3]);
    return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace testutil
