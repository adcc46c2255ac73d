#pragma once

#include <string>

namespace platform {

// Reads one value of the libraries' settings file: plain "key = value" lines, '#' comments and
// blank lines. The file is the one named by the environment variable TOKEN_SETTINGS, else
// "token.conf" in the folder of the module that holds this code. Returns false when the file or
// the key is missing. Values may be secret: callers wipe them and never log them.
bool ReadSetting(const char* name, std::string* value);

}  // namespace platform
