#include "platform/settings.h"

#include <cstring>

#include "platform/environment.h"
#include "platform/raw_file.h"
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

// A setting line "key = value": its value when the key is name.
bool MatchLine(char* begin, char* end, const char* name, std::string* value) {
    begin = Trim(begin, &end);
    if (begin == end || *begin == '#') return false;
    char* eq = static_cast<char*>(std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
    if (!eq) return false;
    char* keyEnd = eq;
    char* key = Trim(begin, &keyEnd);
    char* valueEnd = end;
    char* val = Trim(eq + 1, &valueEnd);
    const std::size_t nameLen = std::strlen(name);
    if (static_cast<std::size_t>(keyEnd - key) != nameLen || std::memcmp(key, name, nameLen) != 0)
        return false;
    value->assign(val, static_cast<std::size_t>(valueEnd - val));
    return true;
}

}  // namespace

bool ReadSetting(const char* name, std::string* value) {
    if (!name || !*name || !value) return false;
    std::string path;
    if (!GetEnvironmentText("TOKEN_SETTINGS", &path)) {
        if (!ModuleFolder(&path)) return false;
        path += "token.conf";
    }

    // The file holds every secret of the library: it is read through buffers of this function
    // only, which are wiped before it returns.
    RawFile file(path);
    if (!file.IsOpen()) return false;
    char chunk[4096];
    // A line and its newline fit 511 bytes (a last line without newline may take all 511); a
    // longer line is no setting, and none of its pieces is read as one.
    char line[512];
    std::size_t len = 0;
    bool overlong = false;
    bool found = false;
    long n = 0;
    while (!found && (n = file.Read(chunk, sizeof chunk)) > 0) {
        for (long i = 0; i < n && !found; ++i) {
            if (chunk[i] == '\n') {
                found =
                    !overlong && len < sizeof line - 1 && MatchLine(line, line + len, name, value);
                len = 0;
                overlong = false;
            } else if (len < sizeof line - 1) {
                line[len++] = chunk[i];
            } else {
                overlong = true;
            }
        }
    }
    if (!found && n == 0 && !overlong) found = MatchLine(line, line + len, name, value);
    Wipe(chunk, sizeof chunk);
    Wipe(line, sizeof line);
    return found;
}

}  // namespace platform
