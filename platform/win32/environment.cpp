#include <windows.h>

#include <vector>

#include "platform/environment.h"

namespace platform {

// The process environment block, not the C runtime's copy of it: the runtime's copy is taken
// at start-up and does not see changes made later in another module.
bool GetEnvironmentText(const char* name, std::string* value) {
    if (!name || !*name) return false;
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed <= 1) return false;
    std::vector<char> text(needed);
    const DWORD n = GetEnvironmentVariableA(name, text.data(), needed);
    if (n == 0 || n >= needed) return false;
    value->assign(text.data(), n);
    return true;
}

bool SetEnvironmentText(const char* name, const char* value) {
    if (!name || !*name) return false;
    return SetEnvironmentVariableA(name, value) != FALSE;
}

}  // namespace platform
