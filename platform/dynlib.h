#pragma once

namespace platform {

// A library loaded at run time. Libraries are named as on Windows ("Brantholm2_SDK.dll"); on
// other systems "X.dll" is looked up as "libX.so" beside the program.
using LibraryHandle = void*;

LibraryHandle LoadLibraryByName(const char* windowsName);
void* FindLibrarySymbol(LibraryHandle library, const char* name);
void FreeLibraryHandle(LibraryHandle library);

}  // namespace platform
