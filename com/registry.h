// Self-registration from a table of keys: DllRegisterServer and DllUnregisterServer of a server
// are one call each.
#pragma once

#include <windows.h>

#include <comcat.h>

#include <cstddef>

namespace com {

// The text in a value that stands for the full path of the module.
constexpr wchar_t kModuleMarker[] = L"%MODULE%";

// One key of a registration script, below the script's root key.
struct RegistryEntry {
    const wchar_t* key;
    const wchar_t* valueName;  // nullptr: the key's default value
    const wchar_t* value;      // nullptr: the key only; kModuleMarker is replaced by the path
    bool removeTree;           // unregistration deletes this key with everything below it
};

struct ServerRegistration {
    const RegistryEntry* entries;
    size_t entryCount;
    const CLSID* clsid;      // the class the categories are entered for
    const GUID* categories;  // implemented component categories, categoryCount of them
    size_t categoryCount;
    bool typeLibrary;  // register the module's type-library resource 1 too
};

// Writes the entries (root is HKEY_CLASSES_ROOT for a server), enters the categories and
// registers the type library. Stops at the first failure and returns its HRESULT.
HRESULT RegisterServer(HKEY root, const ServerRegistration& registration);
// Removes the same; keys already missing are no failure.
HRESULT UnregisterServer(HKEY root, const ServerRegistration& registration);

// COM initialised for the length of a registration call: regsvr32 initialises it, a plain caller
// may not.
class CComScope {
public:
    CComScope() : hr_(CoInitialize(nullptr)) {}
    ~CComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;

private:
    HRESULT hr_;
};

// One call, action(ICatRegister*), on a component category manager of its own.
template <class Action>
HRESULT WithCategoryManager(Action action) {
    ICatRegister* cats = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ICatRegister, reinterpret_cast<void**>(&cats));
    if (FAILED(hr)) return hr;
    hr = action(cats);
    cats->Release();
    return hr;
}

}  // namespace com
