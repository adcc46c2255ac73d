// The settings reader over any file, and the card key material read through it: a value found
// is a trimmed piece of one line of the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "card/card_keys.h"
#include "fuzz/fuzz_bytes.h"
#include "platform/settings.h"

namespace {

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_path = PrivateFolder() + "/settings.conf";
    setenv("TOKEN_SETTINGS", g_path.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const std::string name = in.Text();
    const std::vector<std::uint8_t> text = in.Rest();
    std::FILE* file = std::fopen(g_path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    const std::string contents(text.begin(), text.end());

    std::string value;
    if (platform::ReadSetting(name.c_str(), &value)) {
        FUZZ_CHECK(std::strlen(name.c_str()) > 0);
        FUZZ_CHECK(value.size() < 512);
        FUZZ_CHECK(value.find('\n') == std::string::npos);
        FUZZ_CHECK(contents.find(value) != std::string::npos);
        FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.back() != ' '));
    }
    CardKeyMaterial keys;
    if (keys.Load() == 0) FUZZ_CHECK(keys.loaded);
    std::remove(g_path.c_str());
    return 0;
}
