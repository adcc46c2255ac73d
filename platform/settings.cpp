#include "platform/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"
#include "platform/settings_path.h"

namespace platform {
namespace {

void Wipe(char* p, std::size_t n) {
    volatile char* v = p;
    while (n--) *v++ = 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Trims blanks off both ends of [begin, end) in place and returns the new begin.
char* Trim(char* begin, char** end) {
    while (begin < *end && IsBlank(*begin)) ++begin;
    while (*end > begin && IsBlank((*end)[-1])) --*end;
    return begin;
}

}  // namespace

bool ReadSetting(const char* name, std::string* value) {
    if (!name || !*name || !value) return false;
    std::string path;
    if (!GetEnvironmentText("TOKEN_SETTINGS", &path)) {
        if (!ModuleFolder(&path)) return false;
        path += "token.conf";
    }

    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return false;
    bool found = false;
    char line[512];
    bool overlong = false;
    while (!found && std::fgets(line, sizeof line, file)) {
        char* end = line + std::strlen(line);
        // A line longer than the buffer is no setting: neither its head nor its pieces are read.
        bool cut = end > line && end[-1] != '\n';
        if (cut) {
            const int next = std::fgetc(file);
            cut = next != EOF && std::ungetc(next, file) != EOF;
        }
        const bool skip = cut || overlong;
        overlong = cut;
        if (skip) continue;
        char* begin = Trim(line, &end);
        if (begin == end || *begin == '#') continue;
        char* eq =
            static_cast<char*>(std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
        if (!eq) continue;
        char* keyEnd = eq;
        char* key = Trim(begin, &keyEnd);
        char* valueEnd = end;
        char* val = Trim(eq + 1, &valueEnd);
        if (static_cast<std::size_t>(keyEnd - key) == std::strlen(name) &&
            std::memcmp(key, name, std::strlen(name)) == 0) {
            value->assign(val, static_cast<std::size_t>(valueEnd - val));
            found = true;
        }
    }
    Wipe(line, sizeof line);
    std::fclose(file);
    return found;
}

}  // namespace platform
