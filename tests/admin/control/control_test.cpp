// The control's COM surface with the portable core replaced by recording entry functions:
// interfaces, the type information scripts resolve names through, property round trips through
// the ANSI code page, what each method does with the properties, persistence and drawing.
#include <windows.h>

#include <gtest/gtest.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>

#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "admin/control/skelwick_ctrl.h"
#include "admin/control/skelwick_ids.h"
#include "admin/control/skelwick_prop_page.h"
#include "com/object.h"
#include "dispatch_helpers.h"
#include "fake_admin.h"
#include "window_closer.h"

using namespace dispatchtest;

namespace {

const wchar_t* const kLongProperties[] = {L"nDeviceCount",
                                          L"nDevID1",
                                          L"nDevID2",
                                          L"nDevID3",
                                          L"nDevID4",
                                          L"nDevID5",
                                          L"nDevID6",
                                          L"nDevID7",
                                          L"nDevID8",
                                          L"nDevID9",
                                          L"nDevID10",
                                          L"nDevID",
                                          L"nAdminPinRetryTimes",
                                          L"nUserPinRetryTimes",
                                          L"nRetryTimes"};
const wchar_t* const kTextProperties[] = {L"strUID", L"strKVXName", L"strAdminPin", L"strUserPin",
                                          L"strNewPin"};

struct Member {
    const wchar_t* name;
    DISPID id;
};
const Member kMembers[] = {
    {L"nDeviceCount", 1}, {L"nDevID1", 2},
    {L"nDevID2", 3},      {L"nDevID3", 4},
    {L"nDevID4", 5},      {L"nDevID5", 6},
    {L"nDevID6", 7},      {L"nDevID7", 8},
    {L"nDevID8", 9},      {L"nDevID9", 10},
    {L"nDevID10", 11},    {L"nDevID", 12},
    {L"strUID", 13},      {L"strKVXName", 14},
    {L"strAdminPin", 15}, {L"nAdminPinRetryTimes", 16},
    {L"strUserPin", 17},  {L"nUserPinRetryTimes", 18},
    {L"nRetryTimes", 19}, {L"strNewPin", 20},
    {L"EnumDevice", 21},  {L"GetDevUID", 22},
    {L"FormatCard", 23},  {L"UnlockPin", 24},
    {L"AboutBox", -552},
};

class Control : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        fakeadmin::Reset();
        ASSERT_EQ(S_OK, com::CreateInstance<skelwick::CSkelwickCtrl>(
                            nullptr, IID_IDispatch, reinterpret_cast<void**>(&control_)));
    }
    void TearDown() override {
        if (control_) control_->Release();
        CoUninitialize();
    }
    template <class I>
    I* As(REFIID iid) {
        I* p = nullptr;
        EXPECT_EQ(S_OK, control_->QueryInterface(iid, reinterpret_cast<void**>(&p)));
        return p;
    }
    // Every property value, as a script would read them.
    std::vector<std::wstring> Snapshot() {
        std::vector<std::wstring> values;
        for (const wchar_t* name : kLongProperties)
            values.push_back(std::to_wstring(GetLong(control_, name)));
        for (const wchar_t* name : kTextProperties) values.push_back(GetText(control_, name));
        return values;
    }

    IDispatch* control_ = nullptr;
};

TEST_F(Control, AnswersEveryInterfaceWithOneIdentity) {
    const IID* const offered[] = {&IID_IDispatch,
                                  &DIID__DSkelwick,
                                  &IID_IViewObjectEx,
                                  &IID_IViewObject2,
                                  &IID_IViewObject,
                                  &IID_IOleInPlaceObjectWindowless,
                                  &IID_IOleInPlaceObject,
                                  &IID_IOleWindow,
                                  &IID_IOleInPlaceActiveObject,
                                  &IID_IOleControl,
                                  &IID_IOleObject,
                                  &IID_IPersistStreamInit,
                                  &IID_IPersistStorage,
                                  &IID_IPersist,
                                  &IID_ISpecifyPropertyPages,
                                  &IID_IQuickActivate,
                                  &IID_IDataObject,
                                  &IID_IProvideClassInfo,
                                  &IID_IProvideClassInfo2,
                                  &IID_IPersistPropertyBag,
                                  &IID_IConnectionPointContainer};
    IUnknown* identity = As<IUnknown>(IID_IUnknown);
    for (const IID* iid : offered) {
        IUnknown* p = nullptr;
        ASSERT_EQ(S_OK, control_->QueryInterface(*iid, reinterpret_cast<void**>(&p)));
        IUnknown* back = nullptr;
        ASSERT_EQ(S_OK, p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)));
        EXPECT_EQ(identity, back);
        back->Release();
        p->Release();
    }
    // Safety comes from the registered categories, not from IObjectSafety.
    void* p = nullptr;
    EXPECT_EQ(E_NOINTERFACE, control_->QueryInterface(IID_IObjectSafety, &p));
    EXPECT_EQ(nullptr, p);
    identity->Release();
}

TEST_F(Control, ResolvesEveryMemberToItsDispid) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, control_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
    for (const Member& m : kMembers) {
        BSTR name = nullptr;
        UINT found = 0;
        ASSERT_EQ(S_OK, info->GetNames(m.id, &name, 1, &found)) << m.id;
        EXPECT_STREQ(m.name, name);
        SysFreeString(name);
        DISPID id = 0;
        ASSERT_EQ(S_OK, IdOf(control_, m.name, &id))
            << std::string(m.name, m.name + wcslen(m.name));
        EXPECT_EQ(m.id, id);
    }
    info->Release();
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, IdOf(control_, L"NoSuchMember", &id));
    // Names are matched without regard to case, as scripts expect.
    ASSERT_EQ(S_OK, IdOf(control_, L"ndevid", &id));
    EXPECT_EQ(12, id);
}

TEST_F(Control, DescribesItsTypeLibrary) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, control_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
    EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
    EXPECT_TRUE(IsEqualGUID(DIID__DSkelwick, attr->guid));
    EXPECT_EQ(20, attr->cVars);
    info->ReleaseTypeAttr(attr);

    ITypeLib* lib = nullptr;
    UINT index = 0;
    ASSERT_EQ(S_OK, info->GetContainingTypeLib(&lib, &index));
    TLIBATTR* libAttr = nullptr;
    ASSERT_EQ(S_OK, lib->GetLibAttr(&libAttr));
    EXPECT_TRUE(IsEqualGUID(LIBID_SKELWICKLib, libAttr->guid));
    EXPECT_EQ(1, libAttr->wMajorVerNum);
    EXPECT_EQ(0, libAttr->wMinorVerNum);
    lib->ReleaseTLibAttr(libAttr);

    struct Doc {
        const GUID* guid;  // nullptr: the library itself
        const wchar_t* name;
        const wchar_t* help;
    };
    const Doc docs[] = {
        {nullptr, L"SKELWICKLib", L"Skelwick ActiveX Control module"},
        {&DIID__DSkelwick, L"_DSkelwick", L"Dispatch interface for Skelwick Control"},
        {&DIID__DSkelwickEvents, L"_DSkelwickEvents", L"Event interface for Skelwick Control"},
        {&CLSID_Skelwick, L"Skelwick", L"Skelwick Control"},
    };
    for (const Doc& d : docs) {
        BSTR name = nullptr, help = nullptr, file = nullptr;
        if (d.guid) {
            ITypeInfo* t = nullptr;
            ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(*d.guid, &t));
            ASSERT_EQ(S_OK, t->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr));
            t->Release();
        } else {
            ASSERT_EQ(S_OK, lib->GetDocumentation(-1, &name, &help, nullptr, &file));
            EXPECT_NE(nullptr, wcsstr(file, L"Skelwick.hlp"));
        }
        EXPECT_STREQ(d.name, name);
        EXPECT_STREQ(d.help, help);
        SysFreeString(name);
        SysFreeString(help);
        SysFreeString(file);
    }

    // The class: _DSkelwick is its default interface, _DSkelwickEvents its default source, and
    // the event interface declares nothing.
    IProvideClassInfo2* classInfo = As<IProvideClassInfo2>(IID_IProvideClassInfo2);
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(S_OK, classInfo->GetClassInfo(&coclass));
    ASSERT_EQ(S_OK, coclass->GetTypeAttr(&attr));
    EXPECT_EQ(TKIND_COCLASS, attr->typekind);
    EXPECT_TRUE(IsEqualGUID(CLSID_Skelwick, attr->guid));
    ASSERT_EQ(2, attr->cImplTypes);
    coclass->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < 2; ++i) {
        INT flags = 0;
        HREFTYPE ref = 0;
        ITypeInfo* implemented = nullptr;
        ASSERT_EQ(S_OK, coclass->GetImplTypeFlags(i, &flags));
        ASSERT_EQ(S_OK, coclass->GetRefTypeOfImplType(i, &ref));
        ASSERT_EQ(S_OK, coclass->GetRefTypeInfo(ref, &implemented));
        ASSERT_EQ(S_OK, implemented->GetTypeAttr(&attr));
        const bool source = flags & IMPLTYPEFLAG_FSOURCE;
        EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
        EXPECT_TRUE(IsEqualGUID(source ? DIID__DSkelwickEvents : DIID__DSkelwick, attr->guid));
        if (source) {
            EXPECT_EQ(0, attr->cFuncs + attr->cVars);
        }
        implemented->ReleaseTypeAttr(attr);
        implemented->Release();
    }
    coclass->Release();
    GUID events = GUID_NULL;
    EXPECT_EQ(S_OK, classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events));
    EXPECT_TRUE(IsEqualGUID(DIID__DSkelwickEvents, events));
    classInfo->Release();
    lib->Release();
    info->Release();
}

TEST_F(Control, StartsEmptyAndKeepsWhatIsWritten) {
    for (const std::wstring& value : Snapshot()) EXPECT_TRUE(value == L"0" || value.empty());
    LONG next = -7;
    for (const wchar_t* name : kLongProperties) {
        ASSERT_EQ(S_OK, PutLong(control_, name, next));
        EXPECT_EQ(next, GetLong(control_, name));
        next = next * 3 + 0x10000;
    }
    for (const wchar_t* name : kTextProperties) {
        const std::wstring value = std::wstring(L"value of ") + name;
        ASSERT_EQ(S_OK, PutText(control_, name, value));
        EXPECT_EQ(value, GetText(control_, name));
    }
    // Script values of other types are converted; what cannot be is refused.
    VARIANT v;
    V_VT(&v) = VT_R8;
    V_R8(&v) = 42.0;
    ASSERT_EQ(S_OK, PutVariant(control_, L"strKVXName", &v));
    EXPECT_EQ(L"42", GetText(control_, L"strKVXName"));
    ASSERT_EQ(S_OK, PutText(control_, L"nDevID", L"9"));
    EXPECT_EQ(9, GetLong(control_, L"nDevID"));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, PutText(control_, L"nDevID", L"nine"));
    EXPECT_EQ(9, GetLong(control_, L"nDevID"));
}

// Every kind of value a script engine hands a property write, each into every property, then
// every method. A write is taken as oleaut32 converts the value, or refused with the property
// kept; the caller's value is left alone; the methods hand the core what the properties read.
TEST_F(Control, TakesEveryKindOfScriptValueThenEveryMethod) {
    IDispatch* object = As<IDispatch>(IID_IDispatch);
    LONG byRefLong = 31;
    VARIANT inner;
    V_VT(&inner) = VT_BSTR;
    V_BSTR(&inner) = SysAllocString(L"44");
    SAFEARRAYBOUND bound = {2, 0};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    ASSERT_NE(array, nullptr);
    struct Kind {
        const char* what;
        VARIANT value;
    };
    std::vector<Kind> kinds;
    auto add = [&](const char* what, VARTYPE vt, auto fill) {
        Kind k{what, {}};
        VariantInit(&k.value);
        V_VT(&k.value) = vt;
        fill(k.value);
        kinds.push_back(k);
    };
    auto none = [](VARIANT&) {};
    add("undefined", VT_EMPTY, none);
    add("null", VT_NULL, none);
    add("true", VT_BOOL, [](VARIANT& v) { V_BOOL(&v) = VARIANT_TRUE; });
    add("false", VT_BOOL, [](VARIANT& v) { V_BOOL(&v) = VARIANT_FALSE; });
    add("largest long", VT_I4, [](VARIANT& v) { V_I4(&v) = 0x7FFFFFFF; });
    add("smallest long", VT_I4, [](VARIANT& v) { V_I4(&v) = -0x7FFFFFFF - 1; });
    add("short", VT_I2, [](VARIANT& v) { V_I2(&v) = -2; });
    add("byte", VT_UI1, [](VARIANT& v) { V_UI1(&v) = 200; });
    add("half", VT_R8, [](VARIANT& v) { V_R8(&v) = 2.5; });
    add("too large", VT_R8, [](VARIANT& v) { V_R8(&v) = 1e12; });
    add("NaN", VT_R8, [](VARIANT& v) { V_R8(&v) = std::numeric_limits<double>::quiet_NaN(); });
    add("infinity", VT_R8, [](VARIANT& v) { V_R8(&v) = std::numeric_limits<double>::infinity(); });
    add("single", VT_R4, [](VARIANT& v) { V_R4(&v) = -3.75f; });
    add("currency", VT_CY, [](VARIANT& v) { V_CY(&v).int64 = 123456; });
    add("date", VT_DATE, [](VARIANT& v) { V_DATE(&v) = 45000.25; });
    add("empty text", VT_BSTR, [](VARIANT& v) { V_BSTR(&v) = SysAllocString(L""); });
    add("number text", VT_BSTR, [](VARIANT& v) { V_BSTR(&v) = SysAllocString(L" 12 "); });
    add("text", VT_BSTR, [](VARIANT& v) { V_BSTR(&v) = SysAllocString(L"Front desk"); });
    add("long text", VT_BSTR,
        [](VARIANT& v) { V_BSTR(&v) = SysAllocString(std::wstring(300, L'7').c_str()); });
    add("object", VT_DISPATCH, [&](VARIANT& v) {
        object->AddRef();
        V_DISPATCH(&v) = object;
    });
    add("no object", VT_DISPATCH, [](VARIANT& v) { V_DISPATCH(&v) = nullptr; });
    add("missing argument", VT_ERROR, [](VARIANT& v) { V_ERROR(&v) = DISP_E_PARAMNOTFOUND; });
    add("long by reference", VT_I4 | VT_BYREF, [&](VARIANT& v) { V_I4REF(&v) = &byRefLong; });
    add("variant by reference", VT_VARIANT | VT_BYREF,
        [&](VARIANT& v) { V_VARIANTREF(&v) = &inner; });
    add("array", VT_ARRAY | VT_VARIANT, [&](VARIANT& v) { V_ARRAY(&v) = array; });

    auto narrow = [](const std::wstring& w) { return std::string(w.begin(), w.end()); };
    for (Kind& kind : kinds) {
        const VARTYPE vt = V_VT(&kind.value);
        for (bool number : {true, false}) {
            for (const wchar_t* name :
                 number ? std::vector<const wchar_t*>(std::begin(kLongProperties),
                                                      std::end(kLongProperties))
                        : std::vector<const wchar_t*>(std::begin(kTextProperties),
                                                      std::end(kTextProperties))) {
                SCOPED_TRACE(std::string(kind.what) + " into " + narrow(name));
                VARIANT expected;
                VariantInit(&expected);
                const HRESULT converted =
                    VariantChangeType(&expected, &kind.value, 0, number ? VT_I4 : VT_BSTR);
                const LONG longBefore = number ? GetLong(control_, name) : 0;
                const std::wstring textBefore = number ? L"" : GetText(control_, name);
                const HRESULT hr = PutVariant(control_, name, &kind.value);
                EXPECT_EQ(vt, V_VT(&kind.value));
                if (SUCCEEDED(converted)) {
                    EXPECT_EQ(S_OK, hr);
                    if (number)
                        EXPECT_EQ(V_I4(&expected), GetLong(control_, name));
                    else
                        EXPECT_EQ(std::wstring(V_BSTR(&expected)), GetText(control_, name));
                } else {
                    EXPECT_EQ(DISP_E_TYPEMISMATCH, hr);
                    if (number)
                        EXPECT_EQ(longBefore, GetLong(control_, name));
                    else
                        EXPECT_EQ(textBefore, GetText(control_, name));
                }
                VariantClear(&expected);
            }
        }
        SCOPED_TRACE(std::string("methods after ") + kind.what);
        fakeadmin::Reset();
        for (const wchar_t* method : {L"EnumDevice", L"GetDevUID", L"FormatCard", L"UnlockPin"}) {
            HRESULT hr = E_FAIL;
            EXPECT_EQ(0, CallMethod(control_, method, &hr));
            EXPECT_EQ(S_OK, hr);
        }
        ASSERT_EQ(4u, fakeadmin::Calls().size());
        const fakeadmin::Call& format = fakeadmin::Calls()[2];
        const fakeadmin::Call& unlock = fakeadmin::Calls()[3];
        const LONG device = GetLong(control_, L"nDevID");
        EXPECT_EQ(device, fakeadmin::Calls()[1].devNo);
        EXPECT_EQ(device, format.devNo);
        EXPECT_EQ(narrow(GetText(control_, L"strKVXName")), format.label);
        const std::string adminPin = narrow(GetText(control_, L"strAdminPin"));
        EXPECT_EQ(adminPin, format.adminPin);
        EXPECT_EQ(static_cast<int>(adminPin.size()), format.adminPinLength);
        EXPECT_EQ(GetLong(control_, L"nAdminPinRetryTimes"), format.adminRetries);
        const std::string userPin = narrow(GetText(control_, L"strUserPin"));
        EXPECT_EQ(userPin, format.userPin);
        EXPECT_EQ(static_cast<int>(userPin.size()), format.userPinLength);
        EXPECT_EQ(GetLong(control_, L"nUserPinRetryTimes"), format.userRetries);
        EXPECT_EQ(device, unlock.devNo);
        EXPECT_EQ(adminPin, unlock.adminPin);
        const std::string newPin = narrow(GetText(control_, L"strNewPin"));
        EXPECT_EQ(newPin, unlock.newPin);
        EXPECT_EQ(static_cast<int>(newPin.size()), unlock.newPinLength);
        EXPECT_EQ(255, GetLong(control_, L"nRetryTimes"));
    }
    windowtest::CWindowCloser closer(L"About Skelwick Control");
    HRESULT hr = E_FAIL;
    CallMethod(control_, L"AboutBox", &hr);
    closer.Finish();
    EXPECT_EQ(S_OK, hr);

    // Conversions a script relies on, beside the reference.
    ASSERT_EQ(S_OK, PutVariant(control_, L"nDevID", &kinds[8].value));  // 2.5 rounds to even
    EXPECT_EQ(2, GetLong(control_, L"nDevID"));
    ASSERT_EQ(S_OK, PutVariant(control_, L"nDevID", &kinds[16].value));
    EXPECT_EQ(12, GetLong(control_, L"nDevID"));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, PutVariant(control_, L"nDevID", &kinds[17].value));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, PutVariant(control_, L"strKVXName", &kinds[1].value));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, PutVariant(control_, L"nDevID", &kinds[19].value));

    V_VT(&kinds.back().value) = VT_EMPTY;  // the array is destroyed below
    for (Kind& kind : kinds) VariantClear(&kind.value);
    VariantClear(&inner);
    SafeArrayDestroy(array);
    object->Release();
}

TEST_F(Control, RefusesMalformedCalls) {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
              control_->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, control_->Invoke(12, IID_IDispatch, 0, DISPATCH_PROPERTYGET,
                                                        &none, &result, nullptr, nullptr));
    // A property write needs exactly one value; methods take none.
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, control_->Invoke(12, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none,
                                                     nullptr, nullptr, nullptr));
    VARIANT arg;
    V_VT(&arg) = VT_I4;
    V_I4(&arg) = 1;
    DISPPARAMS one = {&arg, nullptr, 1, 0};
    EXPECT_EQ(DISP_E_BADPARAMCOUNT,
              control_->Invoke(21, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr, nullptr));
    EXPECT_TRUE(fakeadmin::Calls().empty());
    // A result is optional.
    EXPECT_EQ(S_OK, control_->Invoke(12, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr,
                                     nullptr));

    // Missing arrays are refused rather than read.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS noValues = {nullptr, &named, 1, 1};
    DISPPARAMS noNames = {&arg, nullptr, 1, 1};
    for (DISPPARAMS* params : {&noValues, &noNames})
        EXPECT_EQ(E_INVALIDARG, control_->Invoke(12, IID_NULL, 0, DISPATCH_PROPERTYPUT, params,
                                                 nullptr, nullptr, nullptr));
    EXPECT_EQ(0, GetLong(control_, L"nDevID"));
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"nDevID")};
    DISPID id = 0;
    EXPECT_EQ(E_INVALIDARG, control_->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id));
    EXPECT_EQ(E_INVALIDARG, control_->GetIDsOfNames(IID_NULL, names, 1, 0, nullptr));
}

// Texts reach the core as bytes of the ANSI code page, with their byte counts, and come back
// to scripts as the same characters.
TEST_F(Control, ConvertsTextsThroughTheAnsiCodePage) {
    struct Case {
        UINT codePage;
        std::wstring text;
        std::string bytes;
    };
    const Case cases[] = {
        {1252, L"Caf\u00e9\u20ac12",
         "Caf\xe9\x80"
         "12"},
        {936, L"\u4e2d\u6587pin12", "\xd6\xd0\xce\xc4pin12"},
    };
    const Case* c = nullptr;
    for (const Case& each : cases)
        if (each.codePage == GetACP()) c = &each;
    if (!c) GTEST_SKIP() << "no case for code page " << GetACP();

    ASSERT_EQ(S_OK, PutText(control_, L"strAdminPin", c->text));
    ASSERT_EQ(S_OK, PutText(control_, L"strUserPin", c->text + L"x"));
    ASSERT_EQ(S_OK, PutText(control_, L"strKVXName", c->text));
    EXPECT_EQ(c->text, GetText(control_, L"strAdminPin"));
    EXPECT_EQ(0, CallMethod(control_, L"FormatCard"));
    ASSERT_EQ(1u, fakeadmin::Calls().size());
    const fakeadmin::Call& call = fakeadmin::Calls()[0];
    EXPECT_EQ(c->bytes, call.adminPin);
    EXPECT_EQ(static_cast<int>(c->bytes.size()), call.adminPinLength);
    EXPECT_EQ(c->bytes + "x", call.userPin);
    EXPECT_EQ(static_cast<int>(c->bytes.size() + 1), call.userPinLength);
    EXPECT_EQ(c->bytes, call.label);

    // A character the code page lacks becomes its default character; a text ends at its NUL.
    ASSERT_EQ(S_OK, PutText(control_, L"strNewPin", L"a\u0e01b"));
    EXPECT_EQ(L"a?b", GetText(control_, L"strNewPin"));
    ASSERT_EQ(S_OK, PutText(control_, L"strNewPin",
                            std::wstring(L"12\0"
                                         L"34",
                                         5)));
    EXPECT_EQ(L"12", GetText(control_, L"strNewPin"));
}

TEST_F(Control, EnumDeviceFillsEveryDeviceNumber) {
    fakeadmin::Script found;
    found.ids = {2, 5, 7};
    found.count = 3;
    fakeadmin::Reset(found);
    EXPECT_EQ(0, CallMethod(control_, L"EnumDevice"));
    ASSERT_EQ(1u, fakeadmin::Calls().size());
    EXPECT_EQ(std::vector<int>(10, 0), fakeadmin::Calls()[0].idsIn);
    EXPECT_EQ(0, fakeadmin::Calls()[0].countIn);
    EXPECT_EQ(3, GetLong(control_, L"nDeviceCount"));
    const LONG expected[10] = {2, 5, 7, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], GetLong(control_, (L"nDevID" + std::to_wstring(i + 1)).c_str()));

    // A failure leaves no stale number behind, whatever the core wrote.
    fakeadmin::Script failing;
    failing.code = 20481;
    failing.ids = {9, 9, 9, 9};
    failing.count = 4;
    fakeadmin::Reset(failing);
    EXPECT_EQ(20481, CallMethod(control_, L"EnumDevice"));
    EXPECT_EQ(0, GetLong(control_, L"nDeviceCount"));
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(0, GetLong(control_, (L"nDevID" + std::to_wstring(i)).c_str()));
}

TEST_F(Control, GetDevUIDSetsOrEmptiesTheIdentifier) {
    fakeadmin::Script ok;
    ok.uid = "0123456789ABCDEF";
    fakeadmin::Reset(ok);
    ASSERT_EQ(S_OK, PutLong(control_, L"nDevID", 4));
    EXPECT_EQ(0, CallMethod(control_, L"GetDevUID"));
    ASSERT_EQ(1u, fakeadmin::Calls().size());
    EXPECT_EQ(4, fakeadmin::Calls()[0].devNo);
    EXPECT_EQ(50u, fakeadmin::Calls()[0].lengthIn);
    EXPECT_TRUE(fakeadmin::Calls()[0].textZeroed);
    EXPECT_EQ(L"0123456789ABCDEF", GetText(control_, L"strUID"));

    fakeadmin::Script failing;
    failing.code = 52500;
    failing.uid = "FFFF";
    fakeadmin::Reset(failing);
    EXPECT_EQ(52500, CallMethod(control_, L"GetDevUID"));
    EXPECT_EQ(L"", GetText(control_, L"strUID"));
}

TEST_F(Control, FormatCardPassesItsInputsAndWritesNothing) {
    ASSERT_EQ(S_OK, PutLong(control_, L"nDevID", 3));
    ASSERT_EQ(S_OK, PutText(control_, L"strKVXName", L"Front desk"));
    ASSERT_EQ(S_OK, PutText(control_, L"strAdminPin", L"admin-123"));
    ASSERT_EQ(S_OK, PutLong(control_, L"nAdminPinRetryTimes", 8));
    ASSERT_EQ(S_OK, PutText(control_, L"strUserPin", L"user-1234567"));
    ASSERT_EQ(S_OK, PutLong(control_, L"nUserPinRetryTimes", -1));
    const std::vector<std::wstring> before = Snapshot();
    fakeadmin::Script refused;
    refused.code = 52000;
    fakeadmin::Reset(refused);
    EXPECT_EQ(52000, CallMethod(control_, L"FormatCard"));
    EXPECT_EQ(before, Snapshot());
    ASSERT_EQ(1u, fakeadmin::Calls().size());
    const fakeadmin::Call& call = fakeadmin::Calls()[0];
    EXPECT_EQ(3, call.devNo);
    EXPECT_EQ("Front desk", call.label);
    EXPECT_EQ("admin-123", call.adminPin);
    EXPECT_EQ(9, call.adminPinLength);
    EXPECT_EQ(8, call.adminRetries);
    EXPECT_EQ("user-1234567", call.userPin);
    EXPECT_EQ(12, call.userPinLength);
    EXPECT_EQ(-1, call.userRetries);
}

TEST_F(Control, UnlockPinReportsTheTriesLeft) {
    ASSERT_EQ(S_OK, PutLong(control_, L"nDevID", 2));
    ASSERT_EQ(S_OK, PutText(control_, L"strAdminPin", L"12345678"));
    ASSERT_EQ(S_OK, PutText(control_, L"strNewPin", L"87654321"));
    struct Case {
        int code;
        bool writeRetries;
        int retries;
        LONG expected;
    };
    const Case cases[] = {
        {0x63C3, true, 3, 3},  // refused: the card's count
        {0, false, 0, 255},    // accepted: no count from the card
        {52000, false, 0, 255},
    };
    for (const Case& c : cases) {
        fakeadmin::Script script;
        script.code = c.code;
        script.writeRetries = c.writeRetries;
        script.retries = c.retries;
        fakeadmin::Reset(script);
        ASSERT_EQ(S_OK, PutLong(control_, L"nRetryTimes", 77));
        EXPECT_EQ(c.code, CallMethod(control_, L"UnlockPin"));
        EXPECT_EQ(c.expected, GetLong(control_, L"nRetryTimes"));
        ASSERT_EQ(1u, fakeadmin::Calls().size());
        const fakeadmin::Call& call = fakeadmin::Calls()[0];
        EXPECT_EQ(2, call.devNo);
        EXPECT_EQ(255, call.retriesIn);
        EXPECT_EQ("12345678", call.adminPin);
        EXPECT_EQ(8, call.adminPinLength);
        EXPECT_EQ("87654321", call.newPin);
        EXPECT_EQ(8, call.newPinLength);
    }
}

TEST_F(Control, AboutBoxReturnsWithoutADisplay) {
    // Should the prefix have a display after all, the box is closed rather than left waiting.
    windowtest::CWindowCloser closer(L"About Skelwick Control");
    HRESULT hr = E_FAIL;
    CallMethod(control_, L"AboutBox", &hr);
    closer.Finish();
    EXPECT_EQ(S_OK, hr);
}

// A property write marks the control as changed, yet saving stores only the version and the
// extent, so a reloaded control starts from the defaults.
TEST_F(Control, PersistsOnlyItsVersion) {
    IPersistStreamInit* persist = As<IPersistStreamInit>(IID_IPersistStreamInit);
    ASSERT_EQ(S_OK, persist->InitNew());
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    ASSERT_EQ(S_OK, PutLong(control_, L"nDevID", 6));
    ASSERT_EQ(S_OK, PutText(control_, L"strAdminPin", L"12345678"));
    EXPECT_EQ(S_OK, persist->IsDirty());

    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, persist->Save(stream, TRUE));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    STATSTG stat = {};
    ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(12u, stat.cbSize.QuadPart);
    LARGE_INTEGER start = {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    DWORD version = 0;
    ASSERT_EQ(S_OK, stream->Read(&version, sizeof(version), nullptr));
    EXPECT_EQ(0x00010000u, version);  // major 1, minor 0

    IDispatch* reloaded = nullptr;
    ASSERT_EQ(S_OK, com::CreateInstance<skelwick::CSkelwickCtrl>(
                        nullptr, IID_IDispatch, reinterpret_cast<void**>(&reloaded)));
    IPersistStreamInit* reloadedPersist = nullptr;
    reloaded->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&reloadedPersist));
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(S_OK, reloadedPersist->Load(stream));
    EXPECT_EQ(0, GetLong(reloaded, L"nDevID"));
    EXPECT_EQ(L"", GetText(reloaded, L"strAdminPin"));
    reloadedPersist->Release();
    reloaded->Release();
    stream->Release();
    persist->Release();
}

// A bag that answers a fixed value for one name and holds nothing else.
class COneValueBag final : public IPropertyBag {
public:
    COneValueBag(const wchar_t* name, VARIANT value) : name_(name), value_(value) {}
    STDMETHODIMP QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        if (wcscmp(name, name_)) return E_INVALIDARG;
        return VariantChangeType(value, &value_, 0, V_VT(value));
    }
    STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

private:
    const wchar_t* name_;
    VARIANT value_;
};

// <param> values the control cannot take are refused and change nothing.
TEST_F(Control, PropertyBagRefusesWhatItCannotTake) {
    IPersistPropertyBag* persist = As<IPersistPropertyBag>(IID_IPersistPropertyBag);
    IOleObject* object = As<IOleObject>(IID_IOleObject);
    SIZEL size = {777, 888};
    ASSERT_EQ(S_OK, object->SetExtent(DVASPECT_CONTENT, &size));
    struct Case {
        const wchar_t* name;
        VARIANT value;
        HRESULT expected;
        LONG cx;  // the extent after the load
    };
    VARIANT newer, text, other;
    V_VT(&newer) = VT_I4;
    V_I4(&newer) = 0x00020000;  // version 2.0
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"wide");
    V_VT(&other) = VT_I4;
    V_I4(&other) = 1;
    const Case cases[] = {{L"_Version", newer, E_FAIL, 777},  // untouched
                          {L"_ExtentX", text, DISP_E_TYPEMISMATCH, 777},
                          {L"_Other", other, S_OK, 5080}};  // the default of a new control
    for (const Case& c : cases) {
        COneValueBag bag(c.name, c.value);
        EXPECT_EQ(c.expected, persist->Load(&bag, nullptr)) << c.name;
        SIZEL now = {};
        object->GetExtent(DVASPECT_CONTENT, &now);
        EXPECT_EQ(c.cx, now.cx) << c.name;
    }
    EXPECT_EQ(E_POINTER, persist->Load(nullptr, nullptr));
    EXPECT_EQ(E_POINTER, persist->Save(nullptr, TRUE, TRUE));
    SysFreeString(V_BSTR(&text));
    object->Release();
    persist->Release();
}

// An enumerator hands out each item once, from where it stands, and a clone starts where it was.
TEST_F(Control, EnumeratorsStayWithinTheirItems) {
    IConnectionPointContainer* container =
        As<IConnectionPointContainer>(IID_IConnectionPointContainer);
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
    IConnectionPoint* point = nullptr;
    ULONG fetched = 9;
    EXPECT_EQ(E_INVALIDARG, points->Next(2, &point, nullptr));  // more than one needs a count
    EXPECT_EQ(E_POINTER, points->Next(1, nullptr, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(E_POINTER, points->Clone(nullptr));
    EXPECT_EQ(S_OK, points->Skip(1));
    IEnumConnectionPoints* clone = nullptr;
    ASSERT_EQ(S_OK, points->Clone(&clone));
    for (IEnumConnectionPoints* e : {points, clone}) {
        ASSERT_EQ(S_OK, e->Next(1, &point, nullptr));  // the second point
        IID iid = {};
        point->GetConnectionInterface(&iid);
        EXPECT_TRUE(IsEqualIID(IID_IPropertyNotifySink, iid));
        point->Release();
        point = nullptr;
        EXPECT_EQ(S_FALSE, e->Next(1, &point, &fetched));
        EXPECT_EQ(0u, fetched);
        EXPECT_EQ(nullptr, point);
    }
    EXPECT_EQ(S_FALSE, clone->Skip(1));
    ASSERT_EQ(S_OK, clone->Reset());
    EXPECT_EQ(S_FALSE, clone->Skip(0xFFFFFFFFu));
    EXPECT_EQ(S_FALSE, clone->Next(1, &point, &fetched));
    EXPECT_EQ(0u, fetched);
    ASSERT_EQ(S_OK, clone->Reset());
    EXPECT_EQ(S_OK, clone->Skip(2));
    clone->Release();
    points->Release();
    container->Release();
}

// The connection points refuse what no host may do with them.
TEST_F(Control, ConnectionPointsRefuseForeignSinksAndCookies) {
    IConnectionPointContainer* container =
        As<IConnectionPointContainer>(IID_IConnectionPointContainer);
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
    IConnectionPoint* found[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, points->Next(3, found, &fetched));
    ASSERT_EQ(2u, fetched);
    IID iids[2];
    for (ULONG i = 0; i < fetched; ++i) {
        found[i]->GetConnectionInterface(&iids[i]);
        IConnectionPointContainer* back = nullptr;
        EXPECT_EQ(S_OK, found[i]->GetConnectionPointContainer(&back));
        EXPECT_EQ(container, back);
        back->Release();
        found[i]->Release();
    }
    EXPECT_TRUE(IsEqualIID(DIID__DSkelwickEvents, iids[0]));
    EXPECT_TRUE(IsEqualIID(IID_IPropertyNotifySink, iids[1]));
    points->Release();

    IConnectionPoint* point = nullptr;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &point));
    EXPECT_EQ(nullptr, point);
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IPropertyNotifySink, &point));
    DWORD cookie = 7;
    // The control itself is no property sink.
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(control_, &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(E_POINTER, point->Advise(nullptr, &cookie));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(1));
    point->Release();
    container->Release();
}

TEST_F(Control, DrawsAnEllipseOnWhite) {
    constexpr int kWidth = 40, kHeight = 20;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = kWidth;
    bmi.bmiHeader.biHeight = -kHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, bitmap);
    HGDIOBJ old = SelectObject(dc, bitmap);
    auto* pixels = static_cast<DWORD*>(bits);
    for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = 0x00FF0000;  // red
    IViewObject* view = As<IViewObject>(IID_IViewObject);
    RECTL bounds = {0, 0, kWidth, kHeight};
    ASSERT_EQ(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds,
                               nullptr, nullptr, 0));
    GdiFlush();
    auto at = [&](int x, int y) { return pixels[y * kWidth + x] & 0xFFFFFF; };
    EXPECT_EQ(0xFFFFFFu, at(0, 0));  // the white fill
    EXPECT_EQ(0xFFFFFFu, at(kWidth - 1, kHeight - 1));
    EXPECT_EQ(0u, at(kWidth / 2, 0));  // the ellipse's outline
    EXPECT_EQ(0u, at(0, kHeight / 2));
    view->Release();
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(Control, OffersItsPropertyPage) {
    ISpecifyPropertyPages* specify = As<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
    CAUUID pages = {};
    ASSERT_EQ(S_OK, specify->GetPages(&pages));
    ASSERT_EQ(1u, pages.cElems);
    EXPECT_TRUE(IsEqualCLSID(skelwick::kClsidPropPage, pages.pElems[0]));
    CoTaskMemFree(pages.pElems);
    specify->Release();

    IPropertyPage* page = nullptr;
    ASSERT_EQ(S_OK, com::CreateInstance<skelwick::CSkelwickPropPage>(
                        nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)));
    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_STREQ(L"General", info.pszTitle);
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
    CoTaskMemFree(info.pszTitle);
    IUnknown* objects[] = {control_};
    EXPECT_EQ(S_OK, page->SetObjects(1, objects));
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    EXPECT_EQ(S_OK, page->Apply());
    page->Release();
}

}  // namespace
