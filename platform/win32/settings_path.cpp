#include <windows.h>

#include "platform/settings_path.h"

namespace platform {

bool ModuleFolder(std::string* folder) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&ModuleFolder), &module))
        return false;
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    std::string text(path, n);
    const std::size_t slash = text.find_last_of("\\/");
    *folder = slash == std::string::npos ? std::string(".\\") : text.substr(0, slash + 1);
    return true;
}

}  // namespace platform
