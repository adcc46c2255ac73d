#include "com/registry.h"

#include <oleauto.h>

#include <string>

#include "com/module.h"

namespace com {
namespace {

std::wstring Expand(const wchar_t* value, const std::wstring& modulePath) {
    std::wstring text(value);
    const size_t markerLength = wcslen(kModuleMarker);
    for (size_t at = text.find(kModuleMarker); at != std::wstring::npos;
         at = text.find(kModuleMarker, at + modulePath.size()))
        text.replace(at, markerLength, modulePath);
    return text;
}

HRESULT WriteEntry(HKEY root, const RegistryEntry& e, const std::wstring& modulePath) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(root, e.key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                              nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    if (e.value) {
        std::wstring text = Expand(e.value, modulePath);
        rc =
            RegSetValueExW(key, e.valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(rc);
}

// The class's implemented categories entered or removed in one call; none is nothing to do.
template <class Call>
HRESULT ForCategories(const ServerRegistration& r, Call call) {
    if (r.categoryCount == 0) return S_OK;
    return WithCategoryManager([&](ICatRegister* cats) {
        return (cats->*call)(*r.clsid, static_cast<ULONG>(r.categoryCount),
                             const_cast<CATID*>(r.categories));
    });
}

}  // namespace

HRESULT RegisterServer(HKEY root, const ServerRegistration& r) {
    CComScope scope;
    const std::wstring path = ModulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    for (size_t i = 0; i < r.entryCount; ++i) {
        HRESULT hr = WriteEntry(root, r.entries[i], path);
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = ForCategories(r, &ICatRegister::RegisterClassImplCategories);
    if (FAILED(hr) || !r.typeLibrary) return hr;
    ITypeLib* lib = nullptr;
    hr = LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &lib);
    if (SUCCEEDED(hr)) lib->Release();
    return hr;
}

HRESULT UnregisterServer(HKEY root, const ServerRegistration& r) {
    CComScope scope;
    HRESULT result = S_OK;
    if (r.typeLibrary) {
        ITypeLib* lib = nullptr;
        const std::wstring path = ModulePath();
        HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
        if (SUCCEEDED(hr)) {
            TLIBATTR* attr = nullptr;
            hr = lib->GetLibAttr(&attr);
            if (SUCCEEDED(hr)) {
                HRESULT un = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum,
                                               attr->lcid, attr->syskind);
                // Unregistering twice is no failure.
                if (FAILED(un) && un != TYPE_E_REGISTRYACCESS) hr = un;
                lib->ReleaseTLibAttr(attr);
            }
            lib->Release();
        }
        if (FAILED(hr)) result = hr;
    }
    // The categories live below the class key; removing them first keeps the manager's own
    // bookkeeping right even when the class key is not removed whole.
    ForCategories(r, &ICatRegister::UnRegisterClassImplCategories);
    for (size_t i = 0; i < r.entryCount; ++i) {
        if (!r.entries[i].removeTree) continue;
        LONG rc = RegDeleteTreeW(root, r.entries[i].key);
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && SUCCEEDED(result))
            result = HRESULT_FROM_WIN32(rc);
    }
    return result;
}

}  // namespace com
