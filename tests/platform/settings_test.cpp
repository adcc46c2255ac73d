// The settings file reader on lines longer than its line buffer and lines across its reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "own_temp_file.h"
#include "platform/environment.h"
#include "platform/settings.h"

namespace {

TEST(Settings, OverlongLinesAreNoSettings) {
    const std::string file = testutil::OwnTempFile("platform-settings-test");
    const char* path = file.c_str();
    // The tail of the overlong line, past the 511 characters the buffer holds, looks like a
    // setting.
    const std::string longLine = "long = " + std::string(511 - 7, 'A') + "tail = hidden\n";
    // A line and its newline fit 511 bytes: 510 characters do, 511 do not.
    const std::string fits = "fits = " + std::string(510 - 7, 'C') + "\n";
    const std::string over = "over = " + std::string(511 - 7, 'D') + "\n";
    // 511 characters fill the buffer exactly; without a newline they are the last line.
    const std::string fullLast = "full = " + std::string(511 - 7, 'B');
    struct Case {
        const char* name;
        bool found;
        std::string value;
    } cases[] = {
        {"before", true, "1"},
        {"long", false, ""},
        {"tail", false, ""},
        {"fits", true, fits.substr(7, 510 - 7)},
        {"over", false, ""},
        {"after", true, "2"},
        {"full", true, fullLast.substr(7)},
    };
    // Binary, so that the lines' lengths are the same in both builds.
    std::FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(("before = 1\n" + longLine + fits + over + "after = 2\n" + fullLast).c_str(), f);
    std::fclose(f);
    ASSERT_TRUE(platform::SetEnvironmentText("TOKEN_SETTINGS", path));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string value = "untouched";
        EXPECT_EQ(platform::ReadSetting(c.name, &value), c.found);
        EXPECT_EQ(value, c.found ? c.value : "untouched");
    }
    platform::SetEnvironmentText("TOKEN_SETTINGS", nullptr);
    std::remove(path);
}

// The file is read in pieces of 4 KiB: a setting across two pieces is one line, and a line
// ending in CR LF or lacking its newline at the end is read as well.
TEST(Settings, LinesAcrossReads) {
    const std::string file = testutil::OwnTempFile("platform-settings-reads");
    const char* path = file.c_str();
    std::string text;
    while (text.size() < 4090) text += "# filler comment line\r\n";
    text.resize(4090 - 1);
    text += "\n";
    text += "across = the value on both sides\r\n";
    text += "last=end";
    std::FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ASSERT_TRUE(platform::SetEnvironmentText("TOKEN_SETTINGS", path));
    std::string value;
    EXPECT_TRUE(platform::ReadSetting("across", &value));
    EXPECT_EQ(value, "the value on both sides");
    EXPECT_TRUE(platform::ReadSetting("last", &value));
    EXPECT_EQ(value, "end");
    EXPECT_FALSE(platform::ReadSetting("filler", &value));
    platform::SetEnvironmentText("TOKEN_SETTINGS", "platform-settings-missing.conf");
    EXPECT_FALSE(platform::ReadSetting("last", &value));
    platform::SetEnvironmentText("TOKEN_SETTINGS", nullptr);
    std::remove(path);
}

}  // namespace
