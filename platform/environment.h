#pragma once

#include <string>

namespace platform {

// Reads an environment variable of this process. False when it is not set (or empty).
bool GetEnvironmentText(const char* name, std::string* value);

// Sets (value non-null) or removes (value null) an environment variable of this process; the
// change is seen by later reads in every module of the process and by child processes.
bool SetEnvironmentText(const char* name, const char* value);

}  // namespace platform
