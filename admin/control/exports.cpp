// The four exports of the control module and its registration.
#include <windows.h>

#include <comcat.h>
#include <oleauto.h>

#include <cwchar>
#include <string>
#include <vector>

#include "admin/control/resource.h"
#include "admin/control/skelwick_ctrl.h"
#include "admin/control/skelwick_ids.h"
#include "admin/control/skelwick_prop_page.h"
#include "com/module.h"
#include "com/registry.h"

namespace {

#define CTRL_CLSID L"{9D14FDBC-B240-494A-B747-D9878178FDF3}"
#define CTRL_KEY L"CLSID\\" CTRL_CLSID
#define CTRL_PROGID L"SKELWICK.SkelwickCtrl.1"
#define PAGE_CLSID L"{DFABC3AE-8779-4976-B820-FCB79BF3362C}"
#define PAGE_KEY L"CLSID\\" PAGE_CLSID
#define PAGE_PROGID L"SKELWICK.SkelwickPropPage.1"

// CATID_SafeForScripting and CATID_SafeForInitializing.
const CATID kSafeForScripting = {
    0x7DD95801, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
const CATID kSafeForInitializing = {
    0x7DD95802, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
constexpr LCID kCategoryLocale = 0x409;

// The registration of both classes; the user type names come from the string resources.
class CClassKeys {
public:
    CClassKeys()
        : controlName_(ResourceText(IDS_SKELWICK)), pageName_(ResourceText(IDS_SKELWICK_PPG)) {
        const wchar_t* control = controlName_.c_str();
        const wchar_t* page = pageName_.c_str();
        entries_ = {
            {CTRL_PROGID, nullptr, control, true},
            {CTRL_PROGID L"\\CLSID", nullptr, CTRL_CLSID, false},
            {CTRL_KEY, nullptr, control, true},
            {CTRL_KEY L"\\ProgID", nullptr, CTRL_PROGID, false},
            {CTRL_KEY L"\\InprocServer32", nullptr, com::kModuleMarker, false},
            {CTRL_KEY L"\\InprocServer32", L"ThreadingModel", L"Apartment", false},
            {CTRL_KEY L"\\ToolboxBitmap32", nullptr, L"%MODULE%, 1", false},
            {CTRL_KEY L"\\MiscStatus", nullptr, L"0", false},
            {CTRL_KEY L"\\MiscStatus\\1", nullptr, L"131473", false},
            {CTRL_KEY L"\\Control", nullptr, nullptr, false},
            {CTRL_KEY L"\\TypeLib", nullptr, L"{C95C95C1-CDD7-4C01-B454-FF9696E2D6C0}", false},
            {CTRL_KEY L"\\Version", nullptr, L"1.0", false},
            {CTRL_KEY L"\\Verb\\-7", nullptr, L"&Properties...,0,2", false},
            {PAGE_PROGID, nullptr, page, true},
            {PAGE_PROGID L"\\CLSID", nullptr, PAGE_CLSID, false},
            {PAGE_KEY, nullptr, page, true},
            {PAGE_KEY L"\\ProgID", nullptr, PAGE_PROGID, false},
            {PAGE_KEY L"\\InprocServer32", nullptr, com::kModuleMarker, false},
            {PAGE_KEY L"\\InprocServer32", L"ThreadingModel", L"Apartment", false},
        };
    }

    bool Complete() const { return !controlName_.empty() && !pageName_.empty(); }
    com::ServerRegistration Registration() const {
        return {entries_.data(), entries_.size(), &CLSID_Skelwick, nullptr, 0, false};
    }

private:
    static std::wstring ResourceText(UINT id) {
        const wchar_t* text = nullptr;
        const int length =
            LoadStringW(com::ModuleInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
        return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
    }

    std::wstring controlName_;
    std::wstring pageName_;
    std::vector<com::RegistryEntry> entries_;
};

// Defines the category and marks the control as implementing it.
HRESULT EnterCategory(const CATID& category, const wchar_t* description) {
    HRESULT hr = com::WithCategoryManager([&](ICatRegister* cats) {
        CATEGORYINFO info = {};
        info.catid = category;
        info.lcid = kCategoryLocale;
        const size_t last = sizeof(info.szDescription) / sizeof(info.szDescription[0]) - 1;
        wcsncpy(info.szDescription, description, last);
        info.szDescription[last] = L'\0';
        return cats->RegisterCategories(1, &info);
    });
    if (FAILED(hr)) return hr;
    return com::WithCategoryManager([&](ICatRegister* cats) {
        CATID implemented = category;
        return cats->RegisterClassImplCategories(CLSID_Skelwick, 1, &implemented);
    });
}

HRESULT RegisterTypeLibrary() {
    const std::wstring path = com::ModulePath();
    if (path.empty()) return skelwick::kSelfRegTypeLibFailed;
    ITypeLib* lib = nullptr;
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &lib)))
        return skelwick::kSelfRegTypeLibFailed;
    lib->Release();
    return S_OK;
}

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    HRESULT hr = com::GetClassObject<skelwick::CSkelwickCtrl>(clsid, CLSID_Skelwick, iid, out);
    if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
    return com::GetClassObject<skelwick::CSkelwickPropPage>(clsid, skelwick::kClsidPropPage, iid,
                                                            out);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return com::ModuleCanUnload() ? S_OK : S_FALSE;
}

HRESULT STDAPICALLTYPE DllRegisterServer() {
    com::CComScope scope;
    HRESULT hr = RegisterTypeLibrary();
    if (FAILED(hr)) return hr;
    CClassKeys keys;
    if (!keys.Complete() || FAILED(com::RegisterServer(HKEY_CLASSES_ROOT, keys.Registration())))
        return skelwick::kSelfRegClassFailed;
    hr =
        EnterCategory(kSafeForInitializing, L"Controls safely initializable from persistent data!");
    if (FAILED(hr)) return hr;
    hr = EnterCategory(kSafeForScripting, L"Controls safely scriptable!");
    return FAILED(hr) ? hr : S_OK;
}

// A type library that is no longer registered is reported, but the classes are removed all the
// same, so that a half-removed control can still be cleaned out.
HRESULT STDAPICALLTYPE DllUnregisterServer() {
    com::CComScope scope;
    const HRESULT typeLib = FAILED(UnRegisterTypeLib(LIBID_SKELWICKLib, 1, 0, 0, SYS_WIN32))
                                ? skelwick::kSelfRegTypeLibFailed
                                : S_OK;
    CClassKeys keys;
    const HRESULT classes = FAILED(com::UnregisterServer(HKEY_CLASSES_ROOT, keys.Registration()))
                                ? skelwick::kSelfRegClassFailed
                                : S_OK;
    return FAILED(typeLib) ? typeLib : classes;
}

}  // extern "C"
