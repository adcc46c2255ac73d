// Skelwick.ocx as COM loads it: its class objects and unload answer, and the registration that
// DllRegisterServer writes and DllUnregisterServer removes, read back through the registry and
// through COM's own category manager and ProgID lookup.
#include <windows.h>

#include <comcat.h>
#include <gtest/gtest.h>
#include <ocidl.h>

#include <string>

namespace {

const CLSID kControl = {
    0x9D14FDBC, 0xB240, 0x494A, {0xB7, 0x47, 0xD9, 0x87, 0x81, 0x78, 0xFD, 0xF3}};
const CLSID kPage = {0xDFABC3AE, 0x8779, 0x4976, {0xB8, 0x20, 0xFC, 0xB7, 0x9B, 0xF3, 0x36, 0x2C}};
const CATID kSafeForScripting = {
    0x7DD95801, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
const CATID kSafeForInitializing = {
    0x7DD95802, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
constexpr HRESULT kSelfRegTypeLib = static_cast<HRESULT>(0x80040200);

#define CTRL L"CLSID\\{9D14FDBC-B240-494A-B747-D9878178FDF3}"
#define PAGE L"CLSID\\{DFABC3AE-8779-4976-B820-FCB79BF3362C}"
#define TLB L"TypeLib\\{C95C95C1-CDD7-4C01-B454-FF9696E2D6C0}"

// The keys of both classes and of the type library.
const wchar_t* const kRegisteredKeys[] = {CTRL, PAGE, L"SKELWICK.SkelwickCtrl.1",
                                          L"SKELWICK.SkelwickPropPage.1", TLB};

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using PlainFn = HRESULT(STDAPICALLTYPE*)();

// A value under HKEY_CLASSES_ROOT; "<missing>" when the key or value is not there.
std::wstring ReadValue(const wchar_t* key, const wchar_t* name = nullptr) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    LONG rc = RegGetValueW(HKEY_CLASSES_ROOT, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size);
    return rc == ERROR_SUCCESS ? std::wstring(buffer) : std::wstring(L"<missing>");
}

bool KeyExists(const wchar_t* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

template <class F>
F Export(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class Module : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryW(L"Skelwick.ocx");
        ASSERT_NE(nullptr, module_);
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(module_, path, MAX_PATH);
        path_ = path;
        getClassObject_ = Export<GetClassObjectFn>(module_, "DllGetClassObject");
        canUnloadNow_ = Export<PlainFn>(module_, "DllCanUnloadNow");
        register_ = Export<PlainFn>(module_, "DllRegisterServer");
        unregister_ = Export<PlainFn>(module_, "DllUnregisterServer");
    }
    void SetUp() override {
        ASSERT_TRUE(getClassObject_ && canUnloadNow_ && register_ && unregister_);
        CoInitialize(nullptr);
    }
    void TearDown() override { CoUninitialize(); }

    static HMODULE module_;
    static std::wstring path_;
    static GetClassObjectFn getClassObject_;
    static PlainFn canUnloadNow_, register_, unregister_;
};

HMODULE Module::module_ = nullptr;
std::wstring Module::path_;
GetClassObjectFn Module::getClassObject_ = nullptr;
PlainFn Module::canUnloadNow_ = nullptr;
PlainFn Module::register_ = nullptr;
PlainFn Module::unregister_ = nullptr;

TEST_F(Module, HandsOutBothClassesAndUnloadsWhenIdle) {
    EXPECT_EQ(S_OK, canUnloadNow_());
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK,
              getClassObject_(kControl, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_FALSE, canUnloadNow_());

    IDispatch* control = nullptr;
    ASSERT_EQ(S_OK,
              factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)));
    IUnknown* outer = control;  // any unknown will do as a would-be outer object
    void* refused = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IDispatch, &refused));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory->Release();
    control->Release();
    EXPECT_EQ(S_FALSE, canUnloadNow_());  // the server lock
    ASSERT_EQ(S_OK,
              getClassObject_(kControl, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory->Release();
    EXPECT_EQ(S_OK, canUnloadNow_());

    ASSERT_EQ(S_OK, getClassObject_(kPage, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    IPropertyPage* page = nullptr;
    ASSERT_EQ(S_OK,
              factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)));
    factory->Release();
    EXPECT_EQ(S_FALSE, canUnloadNow_());
    page->Release();
    EXPECT_EQ(S_OK, canUnloadNow_());

    void* none = nullptr;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject_(IID_IDispatch, IID_IClassFactory, &none));
    EXPECT_EQ(nullptr, none);
}

TEST_F(Module, RegistersAndUnregistersEverything) {
    unregister_();  // whatever an earlier run left
    ASSERT_EQ(S_OK, register_());

    struct Value {
        const wchar_t* key;
        const wchar_t* name;
        std::wstring expected;
    };
    const Value values[] = {
        {CTRL, nullptr, L"Skelwick Control"},
        {CTRL L"\\ProgID", nullptr, L"SKELWICK.SkelwickCtrl.1"},
        {CTRL L"\\InprocServer32", nullptr, path_},
        {CTRL L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {CTRL L"\\ToolboxBitmap32", nullptr, path_ + L", 1"},
        {CTRL L"\\MiscStatus", nullptr, L"0"},
        {CTRL L"\\MiscStatus\\1", nullptr, L"131473"},
        {CTRL L"\\TypeLib", nullptr, L"{C95C95C1-CDD7-4C01-B454-FF9696E2D6C0}"},
        {CTRL L"\\Version", nullptr, L"1.0"},
        {CTRL L"\\Verb\\-7", nullptr, L"&Properties...,0,2"},
        {L"SKELWICK.SkelwickCtrl.1", nullptr, L"Skelwick Control"},
        {L"SKELWICK.SkelwickCtrl.1\\CLSID", nullptr, L"{9D14FDBC-B240-494A-B747-D9878178FDF3}"},
        {PAGE, nullptr, L"Skelwick Property Page"},
        {PAGE L"\\ProgID", nullptr, L"SKELWICK.SkelwickPropPage.1"},
        {PAGE L"\\InprocServer32", nullptr, path_},
        {PAGE L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {L"SKELWICK.SkelwickPropPage.1\\CLSID", nullptr, L"{DFABC3AE-8779-4976-B820-FCB79BF3362C}"},
        {TLB L"\\1.0", nullptr, L"Skelwick ActiveX Control module"},
        {L"Component Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", L"409",
         L"Controls safely scriptable!"},
        {L"Component Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", L"409",
         L"Controls safely initializable from persistent data!"},
    };
    for (const Value& v : values)
        EXPECT_EQ(v.expected, ReadValue(v.key, v.name))
            << std::string(v.key, v.key + wcslen(v.key));
    EXPECT_TRUE(KeyExists(CTRL L"\\Control"));
    EXPECT_FALSE(KeyExists(CTRL L"\\Insertable"));
    // The type library is registered from the module itself (Wine writes the long-path form).
    const std::wstring typeLibPath = ReadValue(TLB L"\\1.0\\0\\win32");
    ASSERT_GE(typeLibPath.size(), path_.size());
    EXPECT_EQ(path_, typeLibPath.substr(typeLibPath.size() - path_.size()));
    EXPECT_TRUE(KeyExists(L"Interface\\{4506B3FB-5174-4972-9AB6-2BD1B77EC70C}"));

    // What a browser asks: the class behind the ProgID, and whether it is safe in a page.
    CLSID clsid = {};
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"SKELWICK.SkelwickCtrl.1", &clsid));
    EXPECT_TRUE(IsEqualCLSID(kControl, clsid));
    ICatInformation* cats = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ICatInformation, reinterpret_cast<void**>(&cats)));
    CATID both[] = {kSafeForScripting, kSafeForInitializing};
    CATID noneRequired[1] = {};
    EXPECT_EQ(S_OK, cats->IsClassOfCategories(kControl, 2, both, 0, noneRequired));
    cats->Release();
    IDispatch* created = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(kControl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&created)));
    // A container that reads the verbs from the registration finds those the object lists.
    IOleObject* object = nullptr;
    ASSERT_EQ(S_OK, created->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)));
    IEnumOLEVERB* listed = nullptr;
    IEnumOLEVERB* registered = nullptr;
    ASSERT_EQ(S_OK, object->EnumVerbs(&listed));
    ASSERT_EQ(S_OK, OleRegEnumVerbs(kControl, &registered));
    OLEVERB a[2] = {}, b[2] = {};
    ULONG countA = 0, countB = 0;
    listed->Next(2, a, &countA);
    registered->Next(2, b, &countB);
    ASSERT_EQ(1u, countA);
    ASSERT_EQ(1u, countB);
    EXPECT_EQ(b[0].lVerb, a[0].lVerb);
    EXPECT_STREQ(b[0].lpszVerbName, a[0].lpszVerbName);
    EXPECT_EQ(b[0].fuFlags, a[0].fuFlags);
    EXPECT_EQ(b[0].grfAttribs, a[0].grfAttribs);
    for (OLEVERB* verb : {&a[0], &b[0]}) CoTaskMemFree(verb->lpszVerbName);
    listed->Release();
    registered->Release();
    object->Release();
    created->Release();

    ASSERT_EQ(S_OK, unregister_());
    for (const wchar_t* key : kRegisteredKeys)
        EXPECT_FALSE(KeyExists(key)) << std::string(key, key + wcslen(key));
    // The category definitions are shared with other controls and stay.
    EXPECT_EQ(L"Controls safely scriptable!",
              ReadValue(L"Component Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", L"409"));
}

// A type library that went missing is reported, yet the classes are still removed.
TEST_F(Module, UnregistersTheClassesWithoutTheTypeLibrary) {
    unregister_();
    ASSERT_EQ(S_OK, register_());
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, TLB));
    EXPECT_EQ(kSelfRegTypeLib, unregister_());
    for (const wchar_t* key : kRegisteredKeys)
        EXPECT_FALSE(KeyExists(key)) << std::string(key, key + wcslen(key));
    EXPECT_EQ(kSelfRegTypeLib, unregister_());
}

}  // namespace
