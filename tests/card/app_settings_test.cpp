// The settings file reader and the card key material taken from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app_test_support.h"
#include "card/app_result.h"
#include "card/card_keys.h"
#include "own_temp_file.h"
#include "platform/settings.h"

namespace {

TEST(Settings, PlainKeyValueLines) {
    const std::string file = testutil::OwnTempFile("app-settings-test");
    const char* path = file.c_str();
    std::FILE* f = std::fopen(path, "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "# comment = not a value\n\n  spaced  =  a b c  \r\nplain=1\nempty =\n"
        "novalue\n#hidden = 2\nlast = end",
        f);
    std::fclose(f);
    apptest::UseSettingsFile(path);
    std::string value;
    EXPECT_TRUE(platform::ReadSetting("spaced", &value));
    EXPECT_EQ(value, "a b c");
    EXPECT_TRUE(platform::ReadSetting("plain", &value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(platform::ReadSetting("empty", &value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(platform::ReadSetting("last", &value));
    EXPECT_EQ(value, "end");
    EXPECT_FALSE(platform::ReadSetting("novalue", &value));
    EXPECT_FALSE(platform::ReadSetting("hidden", &value));
    EXPECT_FALSE(platform::ReadSetting("# comment", &value));
    EXPECT_FALSE(platform::ReadSetting("spa", &value));
    apptest::UseSettingsFile("no-such-settings.conf");
    EXPECT_FALSE(platform::ReadSetting("plain", &value));
    std::remove(path);
}

TEST(Settings, CardKeyMaterial) {
    CardKeyMaterial material;
    apptest::UseSettingsFile(apptest::DataFile("card-keys.conf"));
    ASSERT_EQ(material.Load(), 0);
    EXPECT_TRUE(material.loaded);
    EXPECT_EQ(material.wrappingKey[0], 0xBB);
    EXPECT_EQ(material.transportMasterKey[7], 0xF6);
    material.Wipe();
    EXPECT_EQ(material.transportMasterKey[7], 0);
    apptest::UseSettingsFile(apptest::DataFile("app-bad-keys.conf"));
    EXPECT_EQ(material.Load(), appresult::kNoCardKeyMaterial);
    EXPECT_FALSE(material.loaded);
    EXPECT_EQ(material.wrappedTransferMaster[0], 0);
}

}  // namespace
