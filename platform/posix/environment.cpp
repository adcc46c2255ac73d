#include "platform/environment.h"

#include <cstdlib>

namespace platform {

bool GetEnvironmentText(const char* name, std::string* value) {
    const char* text = name ? std::getenv(name) : nullptr;
    if (!text || !*text) return false;
    *value = text;
    return true;
}

bool SetEnvironmentText(const char* name, const char* value) {
    if (!name || !*name) return false;
    return (value ? ::setenv(name, value, 1) : ::unsetenv(name)) == 0;
}

}  // namespace platform
