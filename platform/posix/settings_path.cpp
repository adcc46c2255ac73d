#include <dlfcn.h>

#include "platform/settings_path.h"

namespace platform {

bool ModuleFolder(std::string* folder) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) || !info.dli_fname) return false;
    std::string path(info.dli_fname);
    const std::size_t slash = path.find_last_of('/');
    *folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    return true;
}

}  // namespace platform
