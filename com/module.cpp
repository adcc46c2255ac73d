#include "com/module.h"

#include <oleauto.h>

namespace com {
namespace {

LONG g_objects = 0;
LONG g_serverLocks = 0;
ITypeLib* g_typeLib = nullptr;

}  // namespace

HINSTANCE ModuleInstance() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ModuleInstance), &module);
    return module;
}

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(ModuleInstance(), &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

void AddObjectLock() {
    InterlockedIncrement(&g_objects);
}
void ReleaseObjectLock() {
    InterlockedDecrement(&g_objects);
}
void AddServerLock() {
    InterlockedIncrement(&g_serverLocks);
}
void ReleaseServerLock() {
    InterlockedDecrement(&g_serverLocks);
}

bool ModuleCanUnload() {
    if (g_objects != 0 || g_serverLocks != 0) return false;
    if (ITypeLib* lib = static_cast<ITypeLib*>(
            InterlockedExchangePointer(reinterpret_cast<void**>(&g_typeLib), nullptr)))
        lib->Release();
    return true;
}

HRESULT GetModuleTypeInfo(REFGUID guid, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (!g_typeLib) {
        std::wstring path = ModulePath();
        if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
        ITypeLib* lib = nullptr;
        HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
        if (FAILED(hr)) return hr;
        if (InterlockedCompareExchangePointer(reinterpret_cast<void**>(&g_typeLib), lib, nullptr) !=
            nullptr)
            lib->Release();  // another thread cached it first
    }
    return g_typeLib->GetTypeInfoOfGuid(guid, info);
}

}  // namespace com
