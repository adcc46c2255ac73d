// The settings file reader on lines longer than its line buffer.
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
        {"after", true, "2"},
        {"full", true, fullLast.substr(7)},
    };
    std::FILE* f = std::fopen(path, "w");
    ASSERT_NE(f, nullptr);
    std::fputs(("before = 1\n" + longLine + "after = 2\n" + fullLast).c_str(), f);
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

}  // namespace
