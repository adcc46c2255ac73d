#include <dlfcn.h>

#include <string>

#include "platform/dynlib.h"

namespace platform {

LibraryHandle LoadLibraryByName(const char* windowsName) {
    if (!windowsName) return nullptr;
    std::string name(windowsName);
    const std::string dll = ".dll";
    if (name.size() > dll.size() && name.compare(name.size() - dll.size(), dll.size(), dll) == 0)
        name = "lib" + name.substr(0, name.size() - dll.size()) + ".so";
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibrarySymbol(LibraryHandle library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void FreeLibraryHandle(LibraryHandle library) {
    if (library) dlclose(library);
}

}  // namespace platform
