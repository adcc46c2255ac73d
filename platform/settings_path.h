#pragma once

#include <string>

namespace platform {

// The folder of the module (library or program) that holds this code, with a trailing
// separator. False when it cannot be found.
bool ModuleFolder(std::string* folder);

}  // namespace platform
