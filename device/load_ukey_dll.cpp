#include "device/load_ukey_dll.h"

#include <cstring>

#include "device/ukey_result.h"

namespace {

const char* const kEntryNames[] = {
    "CheckDevice",       "OpenDevice",        "CloseDevice",   "GetFlashInfo",       "SetFlashInfo",
    "VerifyHideDiskPin", "ChangeHideDiskPin", "ResetHideDisk", "IsHideDiskVerified", "ReadHideDisk",
    "WriteHideDisk",     "WipeHideDisk",      "SendAPDUCmd",   "GetAPDUCmdResp",     "SetWP",
};

}  // namespace

CLoadUKeyDll::CLoadUKeyDll(const char* name) : entries{}, hModule(nullptr), szDllName{} {
    static_assert(sizeof(kEntryNames) / sizeof(kEntryNames[0]) == kEntryCount,
                  "one name per SDK entry");
    if (name) std::strncpy(szDllName, name, sizeof(szDllName) - 1);
    // A library that fails to bind shows later through IsLoaded.
    Load();
}

CLoadUKeyDll::~CLoadUKeyDll() {
    Unload();
}

int CLoadUKeyDll::Load() {
    Unload();  // a second load must not leak the first module
    hModule = platform::LoadLibraryByName(szDllName);
    if (!hModule) return UKEY_ERR_NO_SDK;
    for (int i = 0; i < kEntryCount; ++i)
        entries[i] = platform::FindLibrarySymbol(hModule, kEntryNames[i]);
    return 0;
}

int CLoadUKeyDll::IsLoaded() const {
    for (void* entry : entries)
        if (!entry) return UKEY_ERR_NO_SDK;
    return 0;
}

void CLoadUKeyDll::Unload() {
    if (hModule) platform::FreeLibraryHandle(hModule);
    hModule = nullptr;
    for (void*& entry : entries) entry = nullptr;
}
