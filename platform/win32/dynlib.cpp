#include <windows.h>

#include "platform/dynlib.h"

namespace platform {

LibraryHandle LoadLibraryByName(const char* windowsName) {
    return reinterpret_cast<LibraryHandle>(LoadLibraryA(windowsName));
}

void* FindLibrarySymbol(LibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void FreeLibraryHandle(LibraryHandle library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace platform
