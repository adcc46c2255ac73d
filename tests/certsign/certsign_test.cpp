// The signing server's own logic (character maps, codec, serial and date texts, issuer filter,
// certificate list) and the object as Pellory.dll serves it (interfaces, object safety,
// aggregation, unloading, type library, drawing, persistence, registration).
#include <windows.h>

#include <gtest/gtest.h>
#include <objsafe.h>
#include <ocidl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "certsign/Pellory_h.h"
#include "certsign/base64.h"
#include "certsign/cert_list.h"
#include "certsign/signing.h"
#include "com/outer_unknown.h"
#include "com/registry_read.h"

namespace {

using certsign::CCertificateList;

// The two list messages as they read under code page 936, and as the same GBK bytes read under
// code page 1252.
const wchar_t kNoCertificates936[] = L"\u8BC1\u4E66\u5E93\u91CC\u6CA1\u6709\u8BC1\u4E66!";
const wchar_t kNotFound936[] =
    L"\u8BC1\u4E66\u5E93\u91CC\u6CA1\u6709\u627E\u5230\u5BF9\u5E94\u8BC1\u4E66!";
const wchar_t kNoCertificates1252[] =
    L"\u00D6\u00A4\u00CA\u00E9\u00BF\u00E2\u00C0\u00EF\u00C3\u00BB\u00D3\u00D0\u00D6\u00A4\u00CA"
    L"\u00E9!";
const wchar_t kNotFound1252[] =
    L"\u00D6\u00A4\u00CA\u00E9\u00BF\u00E2\u00C0\u00EF\u00C3\u00BB\u00D3\u00D0\u00D5\u00D2\u00B5"
    L"\u00BD\u00B6\u00D4\u00D3\u00A6\u00D6\u00A4\u00CA\u00E9!";

const wchar_t* NoCertificates() {
    return GetACP() == 936 ? kNoCertificates936 : kNoCertificates1252;
}
const wchar_t* NotFound() {
    return GetACP() == 936 ? kNotFound936 : kNotFound1252;
}

std::wstring Take(BSTR text) {
    std::wstring s = text ? std::wstring(text, SysStringLen(text)) : L"<null>";
    SysFreeString(text);
    return s;
}

// ---- character maps and codec ----

TEST(Base64, CharacterMapsFollowTheAlphabetBothWays) {
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    for (int v = 0; v < 256; ++v) {
        const char expected = v < 65 ? alphabet[v] : 127;
        EXPECT_EQ(expected, certsign::Base64EncodeChar(static_cast<unsigned char>(v))) << v;
        const size_t at = alphabet.find(static_cast<char>(v));
        const unsigned expectedValue = v != 0 && at != std::string::npos ? at : 127;
        EXPECT_EQ(expectedValue, certsign::Base64DecodeChar(static_cast<unsigned char>(v))) << v;
    }
}

TEST(Base64, EncodesThePublishedVectors) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        std::string text;
        ASSERT_TRUE(
            certsign::Base64Encode(reinterpret_cast<const BYTE*>(c.in), strlen(c.in), &text));
        EXPECT_EQ(c.out, text);
    }
}

TEST(Base64, DecodingSkipsForeignCharactersAndStopsAtPadding) {
    const struct {
        const wchar_t* in;
        const char* out;
    } cases[] = {
        {L"Zm9vYmFy", "foobar"},
        {L"Zm9v\r\nYm Fy", "foobar"},  // line breaks and blanks skipped
        {L"Zm9vYg==Zm9v", "foob"},     // "=" ends decoding
        {L"Zm9vYg", "foob"},           // a short last group without "="
        {L"Zm9vYmE", "fooba"},
        {L"Zm9vY", "foo"},  // a lone value gives no byte
        {L"=Zm9v", ""},
        {L"Zm9vY=Zg", "foo"},        // "=" as second character drops the partial group
        {L"\u015A\u016D9v", "foo"},  // only the low byte of a code unit counts
        {L"", ""},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        std::vector<BYTE> bytes;
        ASSERT_TRUE(certsign::Base64Decode(cases[i].in, wcslen(cases[i].in), &bytes));
        EXPECT_EQ(cases[i].out, std::string(bytes.begin(), bytes.end())) << "case " << i;
    }
}

// ---- texts ----

TEST(Texts, SerialDigitsDropBlanksAndPutTheMostSignificantByteFirst) {
    EXPECT_EQ("030201", certsign::SerialDigits("01 02 03"));
    EXPECT_EQ("100f0e0d0c0b0a090807060504030201",
              certsign::SerialDigits("01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10"));
    EXPECT_EQ("", certsign::SerialDigits(""));
}

TEST(Texts, DigestTextEndsAtTheFirstZeroByte) {
    EXPECT_EQ("AB", certsign::DigestText({'A', 'B', 0, 'C'}));
    EXPECT_EQ("", certsign::DigestText({0, 'A'}));
    std::vector<BYTE> full(20, 0x41);
    EXPECT_EQ(std::string(20, 'A'), certsign::DigestText(full));
}

TEST(Texts, IssuerFilterIsTheWholeNameWithTwoBlanksAndItsCase) {
    EXPECT_TRUE(certsign::MatchesIssuerFilter("Sarnholme  CA"));
    for (const char* other :
         {"Sarnholme CA", "sarnholme  ca", "Sarnholme  CA ", "Sarnholme  C", ""})
        EXPECT_FALSE(certsign::MatchesIssuerFilter(other)) << other;
}

TEST(Texts, ValidDateIsLocalTime) {
    // The test runs with TZ=Asia/Shanghai (UTC+8, no daylight saving).
    SYSTEMTIME utc = {2030, 6, 0, 15, 12, 34, 56, 0};
    FILETIME ft;
    SystemTimeToFileTime(&utc, &ft);
    EXPECT_EQ("2030-06-15 20:34:56", certsign::FormatLocalTime(ft));
}

// ---- the certificate list over a store of test certificates ----

std::string DataDir() {
    const char* dir = getenv("CERTSIGN_DATA");
    return dir ? dir : "";
}

PCCERT_CONTEXT AddCert(HCERTSTORE store, const std::string& stem) {
    std::string path = DataDir() + "/" + stem + ".der";
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::vector<BYTE> der(8192);
    size_t n = fread(der.data(), 1, der.size(), f);
    fclose(f);
    PCCERT_CONTEXT added = nullptr;
    CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(n),
                                     CERT_STORE_ADD_ALWAYS, &added);
    return added;
}

class CertificateList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(DataDir().empty()) << "CERTSIGN_DATA names the test certificates";
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
        for (const char* stem : {"alice", "eve", "bob", "carol", "dave", "frank", "nocn", "twin1",
                                 "twin2", "mallory", "zhang"}) {
            PCCERT_CONTEXT c = AddCert(store, stem);
            ASSERT_NE(nullptr, c) << stem;
            CertFreeCertificateContext(c);
        }
        list = new CCertificateList(store);
    }
    void TearDown() override { delete list; }
    int Index(const wchar_t* name) { return list->GetIndexByName(name); }
    // The rows whose subject name reads name, found without the lookup under test.
    std::vector<int> Rows(const wchar_t* name) {
        std::vector<int> rows;
        for (int i = 0; i < list->GetCount(); ++i)
            if (Take(list->GetSubjectName(i)) == name) rows.push_back(i);
        return rows;
    }
    static std::wstring Lower(BSTR text) {
        std::wstring s = Take(text);
        for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
        return s;
    }
    CCertificateList* list = nullptr;
};

TEST_F(CertificateList, HoldsOnlyTheServedAuthoritysCertificates) {
    // eve (one blank), frank (other case) and mallory (self-made) are left out.
    ASSERT_EQ(8, list->GetCount());
    for (const wchar_t* listed : {L"Alice Valid", L"Bob Future", L"Carol Expired", L"Dave Serial"})
        EXPECT_EQ(1u, Rows(listed).size()) << listed;
    for (const wchar_t* absent : {L"Eve OneBlank", L"Frank Case", L"Mallory Selfmade"}) {
        EXPECT_EQ(-1, Index(absent));
        EXPECT_TRUE(Rows(absent).empty());
    }
    for (int i = 0; i < list->GetCount(); ++i)
        EXPECT_EQ(L"Sarnholme  CA", Take(list->GetIssuerName(i)));
}

TEST_F(CertificateList, FindsNamesWholeAndCaseSensitive) {
    const int alice = Index(L"Alice Valid");
    ASSERT_GE(alice, 0);
    EXPECT_EQ(L"Alice Valid", Take(list->GetSubjectName(alice)));
    EXPECT_EQ(-1, Index(L"Alice"));
    EXPECT_EQ(-1, Index(L"alice valid"));
    const std::vector<int> twins = Rows(L"Twin");
    ASSERT_EQ(2u, twins.size());
    EXPECT_EQ(twins[0], Index(L"Twin"));  // the lower of two matches
    const std::vector<int> unnamed = Rows(L"");
    ASSERT_EQ(1u, unnamed.size());  // only the entry without a common name
    EXPECT_EQ(unnamed[0], Index(L""));
    EXPECT_EQ(unnamed[0], Index(nullptr));
}

TEST_F(CertificateList, FormatsSerialAndDate) {
    EXPECT_EQ(L"100f0e0d0c0b0a090807060504030201",
              Lower(list->GetSerialNumber(Index(L"Dave Serial"))));
    EXPECT_EQ(L"2030-06-15 20:34:56", Take(list->GetValidDate(Index(L"Alice Valid"))));
}

TEST_F(CertificateList, TimeValidOnlyRefusesCertificatesNotYetValid) {
    EXPECT_TRUE(list->TimeValid(Index(L"Alice Valid")));
    EXPECT_FALSE(list->TimeValid(Index(L"Bob Future")));
    EXPECT_TRUE(list->TimeValid(Index(L"Carol Expired")));
    EXPECT_FALSE(list->TimeValid(-1));
    EXPECT_FALSE(list->TimeValid(list->GetCount()));
}

TEST_F(CertificateList, BadIndexesAndAnEmptyListAnswerTheMessages) {
    const int count = list->GetCount();
    for (int bad : {-1, count, 1000}) {
        EXPECT_EQ(NotFound(), Take(list->GetSubjectName(bad)));
        EXPECT_EQ(NotFound(), Take(list->GetIssuerName(bad)));
        EXPECT_EQ(NotFound(), Take(list->GetSerialNumber(bad)));
        EXPECT_EQ(NotFound(), Take(list->GetValidDate(bad)));
    }
    list->Clear();
    EXPECT_EQ(0, list->GetCount());
    EXPECT_EQ(-1, Index(L"Alice Valid"));
    EXPECT_FALSE(list->TimeValid(0));
    EXPECT_EQ(NoCertificates(), Take(list->GetSubjectName(0)));
    EXPECT_EQ(NoCertificates(), Take(list->GetIssuerName(0)));
    EXPECT_EQ(NoCertificates(), Take(list->GetSerialNumber(0)));
    EXPECT_EQ(NoCertificates(), Take(list->GetValidDate(0)));
}

TEST_F(CertificateList, NamesGoThroughTheAnsiCodePage) {
    // A Chinese common name survives under code page 936 and not under 1252.
    if (GetACP() == 936) {
        EXPECT_EQ(1u, Rows(L"\u5F20\u4E09").size());
        EXPECT_GE(Index(L"\u5F20\u4E09"), 0);
    } else {
        EXPECT_EQ(-1, Index(L"\u5F20\u4E09"));
        EXPECT_EQ(1u, Rows(L"??").size());
    }
}

TEST(CertificateListStore, StoreThatCannotBeOpenedGivesAnEmptyList) {
    CCertificateList list(nullptr);
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(NoCertificates(), Take(list.GetSubjectName(0)));
}

// ---- the object, as Pellory.dll serves it ----

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using PlainFn = HRESULT(WINAPI*)();

class Server : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitialize(nullptr);
        module = LoadLibraryW(L"Pellory.dll");
    }
    static void TearDownTestSuite() { CoUninitialize(); }
    void SetUp() override {
        ASSERT_NE(nullptr, module);
        getClassObject = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        canUnloadNow = reinterpret_cast<PlainFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        ASSERT_NE(nullptr, getClassObject);
        ASSERT_NE(nullptr, canUnloadNow);
        ASSERT_EQ(S_OK, getClassObject(CLSID_CertSign, IID_IClassFactory,
                                       reinterpret_cast<void**>(&factory)));
        ASSERT_EQ(S_OK,
                  factory->CreateInstance(nullptr, IID_ICertSign, reinterpret_cast<void**>(&sign)));
    }
    void TearDown() override {
        if (sign) sign->Release();
        if (factory) factory->Release();
    }
    template <class I>
    I* Query(REFIID iid) {
        I* out = nullptr;
        return SUCCEEDED(sign->QueryInterface(iid, reinterpret_cast<void**>(&out))) ? out : nullptr;
    }
    static HMODULE module;
    GetClassObjectFn getClassObject = nullptr;
    PlainFn canUnloadNow = nullptr;
    IClassFactory* factory = nullptr;
    ICertSign* sign = nullptr;
};
HMODULE Server::module = nullptr;

TEST_F(Server, AnswersEveryInterfaceOfItsMapWithOneIdentity) {
    const IID* iids[] = {&IID_ICertSign,
                         &IID_IDispatch,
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
                         &IID_IPersist,
                         &IID_ISpecifyPropertyPages,
                         &IID_IQuickActivate,
                         &IID_IPersistStorage,
                         &IID_IDataObject,
                         &IID_IProvideClassInfo,
                         &IID_IProvideClassInfo2,
                         &IID_IObjectSafety};
    IUnknown* identity = Query<IUnknown>(IID_IUnknown);
    for (const IID* iid : iids) {
        IUnknown* p = Query<IUnknown>(*iid);
        ASSERT_NE(nullptr, p);
        IUnknown* back = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back));
        EXPECT_EQ(identity, back);
        back->Release();
        p->Release();
    }
    for (const IID* absent : {&IID_IPersistPropertyBag, &IID_IConnectionPointContainer})
        EXPECT_EQ(nullptr, Query<IUnknown>(*absent));
    identity->Release();
}

TEST_F(Server, ObjectSafetyFollowsItsSteps) {
    IObjectSafety* safety = Query<IObjectSafety>(IID_IObjectSafety);
    DWORD supported = 9, enabled = 9;
    EXPECT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled));
    EXPECT_EQ(1u, supported);
    EXPECT_EQ(0u, enabled);
    // A refused request still adds its bit.
    EXPECT_EQ(E_FAIL, safety->SetInterfaceSafetyOptions(IID_IDispatch, 2, 2));
    EXPECT_EQ(S_OK, safety->SetInterfaceSafetyOptions(IID_IDispatch, 1, 1));
    safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled);
    EXPECT_EQ(1u, enabled);
    // Bits are only added: clearing bit 1 through the mask leaves it set.
    EXPECT_EQ(S_OK, safety->SetInterfaceSafetyOptions(IID_IDispatch, 1, 0));
    safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled);
    EXPECT_EQ(1u, enabled);
    EXPECT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_IPersistStorage, &supported, &enabled));
    EXPECT_EQ(2u, supported);
    EXPECT_EQ(2u, enabled);
    EXPECT_EQ(S_OK,
              safety->GetInterfaceSafetyOptions(IID_IPersistStreamInit, &supported, &enabled));
    EXPECT_EQ(2u, enabled);
    EXPECT_EQ(E_FAIL, safety->SetInterfaceSafetyOptions(IID_IDispatch, 0, 0));
    EXPECT_EQ(E_FAIL, safety->SetInterfaceSafetyOptions(IID_IUnknown, 1, 1));
    EXPECT_EQ(E_FAIL, safety->GetInterfaceSafetyOptions(IID_IUnknown, &supported, &enabled));
    EXPECT_EQ(0u, supported);
    EXPECT_EQ(0u, enabled);
    EXPECT_EQ(E_FAIL, safety->GetInterfaceSafetyOptions(IID_IOleObject, &supported, &enabled));
    EXPECT_EQ(E_FAIL, safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled));
    EXPECT_EQ(E_NOINTERFACE,
              safety->GetInterfaceSafetyOptions(IID_IPersistPropertyBag, &supported, &enabled));
    EXPECT_EQ(E_NOINTERFACE, safety->SetInterfaceSafetyOptions(IID_IPersistPropertyBag, 1, 1));
    safety->Release();
}

using COuter = comtest::COuterUnknown;

TEST_F(Server, CanBeAggregatedAndThenDelegates) {
    COuter outer;
    void* out = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_ICertSign, &out));
    ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown,
                                            reinterpret_cast<void**>(&outer.inner)));
    ICertSign* inner = nullptr;
    ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_ICertSign, reinterpret_cast<void**>(&inner)));
    EXPECT_EQ(2u, outer.refs);
    int count = -5;
    EXPECT_EQ(S_OK, inner->GetCount(&count));
    EXPECT_GE(count, 0);
    inner->Release();
    EXPECT_EQ(0u, outer.inner->Release());
}

TEST_F(Server, CanUnloadOnlyWhenNoObjectNorLockHoldsIt) {
    EXPECT_EQ(S_FALSE, canUnloadNow());  // the fixture's object and factory
    sign->Release();
    sign = nullptr;
    EXPECT_EQ(S_FALSE, canUnloadNow());  // the factory
    factory->LockServer(TRUE);
    factory->Release();
    factory = nullptr;
    EXPECT_EQ(S_FALSE, canUnloadNow());  // the server lock
    IClassFactory* again = nullptr;
    ASSERT_EQ(S_OK,
              getClassObject(CLSID_CertSign, IID_IClassFactory, reinterpret_cast<void**>(&again)));
    again->LockServer(FALSE);
    again->Release();
    EXPECT_EQ(S_OK, canUnloadNow());
    void* none = nullptr;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(IID_ICertSign, IID_IClassFactory, &none));
}

TEST_F(Server, TypeLibraryDescribesTheInterfaceAndClass) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    ITypeLib* lib = nullptr;
    ASSERT_EQ(S_OK, LoadTypeLibEx(path, REGKIND_NONE, &lib));
    TLIBATTR* attr = nullptr;
    lib->GetLibAttr(&attr);
    EXPECT_TRUE(IsEqualGUID(LIBID_PELLORYLib, attr->guid));
    EXPECT_EQ(1, attr->wMajorVerNum);
    EXPECT_EQ(0, attr->wMinorVerNum);
    EXPECT_EQ(0x409u, attr->lcid);
    lib->ReleaseTLibAttr(attr);
    BSTR name = nullptr, doc = nullptr;
    lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
    EXPECT_EQ(L"PELLORYLib", Take(name));
    EXPECT_EQ(L"Pellory 1.0 Type Library", Take(doc));
    EXPECT_EQ(2u, lib->GetTypeInfoCount());

    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(CLSID_CertSign, &coclass));
    coclass->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr);
    EXPECT_EQ(L"CertSign", Take(name));
    EXPECT_EQ(L"CertSign Class", Take(doc));
    INT implFlags = 0;
    coclass->GetImplTypeFlags(0, &implFlags);
    EXPECT_EQ(IMPLTYPEFLAG_FDEFAULT, implFlags);
    coclass->Release();

    ITypeInfo* dispatchInfo = nullptr;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(IID_ICertSign, &dispatchInfo));
    // The vtable half of the dual interface.
    HREFTYPE vtable = 0;
    ASSERT_EQ(S_OK, dispatchInfo->GetRefTypeOfImplType(-1, &vtable));
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, dispatchInfo->GetRefTypeInfo(vtable, &info));
    dispatchInfo->Release();
    TYPEATTR* type = nullptr;
    info->GetTypeAttr(&type);
    EXPECT_EQ(TKIND_INTERFACE, type->typekind);
    EXPECT_TRUE(type->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_TRUE(type->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
    const WORD functions = type->cFuncs;
    info->ReleaseTypeAttr(type);
    info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr);
    SysFreeString(name);
    EXPECT_EQ(L"ICertSign Interface", Take(doc));
    const struct {
        DISPID id;
        const wchar_t* name;
    } methods[] = {{4, L"GetTheChooseCert"},
                   {5, L"GetSubjectName"},
                   {6, L"LoadEx"},
                   {7, L"GetCount"},
                   {8, L"TimeValidity"},
                   {9, L"GetSerialNumber"},
                   {10, L"GetIssuerName"},
                   {11, L"GetValidDate"},
                   {12, L"GetValidDateByName"},
                   {13, L"GetIndexByName"},
                   {14, L"GetSerialNumberByName"},
                   {15, L"TimeValidByName"},
                   {16, L"GetIssuerNameByName"},
                   {18, L"Destroy"},
                   {20, L"SignFile"},
                   {21, L"SignData"},
                   {23, L"FileHash"},
                   {24, L"SignHash"},
                   {25, L"VerifySign"},
                   {26, L"VerifyFile"},
                   {27, L"CleanSSL"}};
    ASSERT_EQ(sizeof(methods) / sizeof(methods[0]), functions);
    IDispatch* dispatch = Query<IDispatch>(IID_IDispatch);
    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC* f = nullptr;
        info->GetFuncDesc(i, &f);
        EXPECT_EQ(methods[i].id, f->memid);
        info->GetDocumentation(f->memid, &name, &doc, nullptr, nullptr);
        EXPECT_EQ(methods[i].name, Take(name));
        EXPECT_EQ(std::wstring(L"method ") + methods[i].name, Take(doc));
        info->ReleaseFuncDesc(f);
        LPOLESTR names[1] = {const_cast<LPOLESTR>(methods[i].name)};
        DISPID id = 0;
        EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
        EXPECT_EQ(methods[i].id, id);
    }
    info->Release();
    lib->Release();
    dispatch->Release();
}

TEST_F(Server, LateBoundCallsReachTheSameMethods) {
    IDispatch* dispatch = Query<IDispatch>(IID_IDispatch);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK,
              dispatch->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
    int count = -1;
    sign->GetCount(&count);
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(count, result.lVal);
    VARIANT index;
    index.vt = VT_I4;
    index.lVal = 99;
    DISPPARAMS one = {&index, nullptr, 1, 0};
    ASSERT_EQ(S_OK,
              dispatch->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr, nullptr));
    ASSERT_EQ(VT_BSTR, result.vt);
    EXPECT_EQ(count ? NotFound() : NoCertificates(), std::wstring(result.bstrVal));
    VariantClear(&result);
    EXPECT_EQ(S_OK,
              dispatch->Invoke(6, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
              dispatch->Invoke(17, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
    dispatch->Release();
}

TEST_F(Server, PaintsItsCaptionInsideARectangle) {
    const int w = 240, h = 60;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    DWORD* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, BLACKNESS);
    // A container's own text alignment neither moves the caption nor is left changed.
    const UINT containerAlign = TA_RIGHT | TA_BOTTOM;
    SetTextAlign(dc, containerAlign);
    IViewObjectEx* view = Query<IViewObjectEx>(IID_IViewObjectEx);
    RECTL bounds = {0, 0, w, h};
    ASSERT_EQ(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds,
                               nullptr, nullptr, 0));
    view->Release();
    GdiFlush();
    EXPECT_EQ(containerAlign, GetTextAlign(dc));
    // White inside the frame, dark caption pixels in the middle band only, centred both ways.
    int dark = 0, darkOutside = 0, top = h, bottom = -1, left = w, right = -1;
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x)
            if ((bits[y * w + x] & 0xFFFFFF) != 0xFFFFFF) {
                ++dark;
                if (x < w / 6 || x > w * 5 / 6) ++darkOutside;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(dark, 30);
    EXPECT_EQ(0, darkOutside);
    EXPECT_LE(std::abs(top + bottom - h), 6) << "caption rows " << top << " to " << bottom;
    EXPECT_LE(std::abs(left + right - w), 6) << "caption columns " << left << " to " << right;
    EXPECT_EQ(0u, bits[0] & 0xFFFFFF);  // the frame's pen
    EXPECT_EQ(0xFFFFFFu, bits[(h / 2) * w + 3] & 0xFFFFFF);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(Server, PersistsOnlyTheExtent) {
    IOleObject* ole = Query<IOleObject>(IID_IOleObject);
    SIZEL size = {4000, 1000};
    ole->SetExtent(DVASPECT_CONTENT, &size);
    DWORD misc = 0;
    ole->GetMiscStatus(DVASPECT_CONTENT, &misc);
    EXPECT_EQ(131473u, misc);
    ole->Release();
    IPersistStreamInit* persist = Query<IPersistStreamInit>(IID_IPersistStreamInit);
    ULARGE_INTEGER max;
    persist->GetSizeMax(&max);
    EXPECT_EQ(12u, max.QuadPart);
    CLSID clsid;
    persist->GetClassID(&clsid);
    EXPECT_TRUE(IsEqualCLSID(CLSID_CertSign, clsid));
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    ASSERT_EQ(S_OK, persist->Save(stream, TRUE));
    STATSTG stat;
    stream->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(12u, stat.cbSize.QuadPart);
    stream->Release();
    persist->Release();
    ISpecifyPropertyPages* pages = Query<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
    CAUUID uuids = {5, nullptr};
    EXPECT_EQ(S_OK, pages->GetPages(&uuids));
    EXPECT_EQ(0u, uuids.cElems);
    pages->Release();
}

TEST_F(Server, LoadExAndDestroyChangeNothingButTheList) {
    EXPECT_EQ(S_OK, sign->LoadEx());
    EXPECT_EQ(S_OK, sign->Destroy());
    int count = -1;
    sign->GetCount(&count);
    EXPECT_EQ(0, count);
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, sign->GetSubjectName(0, &text));
    EXPECT_EQ(NoCertificates(), Take(text));
    BSTR nobody = SysAllocString(L"Nobody");
    EXPECT_EQ(S_OK, sign->GetSerialNumberByName(nobody, &text));
    EXPECT_EQ(NoCertificates(), Take(text));
    SysFreeString(nobody);
    VARIANT_BOOL valid = 5;
    EXPECT_EQ(S_OK, sign->TimeValidByName(nullptr, &valid));
    EXPECT_EQ(0, valid);
}

TEST_F(Server, SerialNumberMessagesAreNotLowerCased) {
    // Under code page 1252 the GBK messages read as Latin letters with case.
    int count = 0;
    sign->GetCount(&count);
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, sign->GetSerialNumber(-1, &text));
    EXPECT_EQ(count ? NotFound() : NoCertificates(), Take(text));
    sign->Destroy();
    BSTR nobody = SysAllocString(L"Nobody");
    EXPECT_EQ(S_OK, sign->GetSerialNumberByName(nobody, &text));
    EXPECT_EQ(NoCertificates(), Take(text));
    SysFreeString(nobody);
}

TEST_F(Server, FileMethodsOnAMissingFileLeaveNoGarbage) {
    // No display here: the message box returns at once.
    BSTR missing = SysAllocString(L"Z:\\no\\such\\file.bin");
    BSTR out = reinterpret_cast<BSTR>(static_cast<uintptr_t>(0x1234));
    EXPECT_EQ(S_FALSE, sign->SignFile(missing, 0, nullptr, &out));
    EXPECT_EQ(nullptr, out);
    out = reinterpret_cast<BSTR>(static_cast<uintptr_t>(0x1234));
    EXPECT_EQ(S_FALSE, sign->VerifyFile(missing, nullptr, 0, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(S_FALSE, sign->FileHash(missing, &out));
    EXPECT_EQ(L"false", Take(out));
    SysFreeString(missing);
    EXPECT_EQ(E_POINTER, sign->SignData(nullptr, 0, nullptr, nullptr));
}

TEST_F(Server, SignFileWithoutADigestSignsNothing) {
    // Without the provider's default key container the digest cannot be made.
    HCRYPTPROV context = 0;
    CryptAcquireContextW(&context, nullptr, L"Microsoft Enhanced Cryptographic Provider v1.0",
                         PROV_RSA_FULL, CRYPT_DELETEKEYSET);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    BSTR path = SysAllocString(self);
    BSTR out = nullptr;
    EXPECT_EQ(S_OK, sign->FileHash(path, &out));
    EXPECT_EQ(L"false", Take(out));
    EXPECT_EQ(S_FALSE, sign->SignFile(path, 0, nullptr, &out));
    EXPECT_EQ(L"signature false", Take(out));
    // VerifyFile's default provider has no default key container either.
    BSTR signature = SysAllocString(L"AAAA");
    EXPECT_EQ(S_OK, sign->VerifyFile(path, signature, 0, &out));
    EXPECT_EQ(L"CryptAcquireContext false", Take(out));
    SysFreeString(signature);
    SysFreeString(path);
}

TEST(CodePage, IsTheOneTheRunAsksFor) {
    const char* expected = getenv("CERTSIGN_ACP");
    ASSERT_NE(nullptr, expected);
    EXPECT_EQ(static_cast<UINT>(atoi(expected)), GetACP());
}

// ---- registration ----

std::wstring ReadValue(const std::wstring& key, const wchar_t* name = nullptr) {
    return comtest::ReadValue(HKEY_CLASSES_ROOT, key, name);
}

bool KeyExists(const std::wstring& key) {
    return comtest::KeyExists(HKEY_CLASSES_ROOT, key);
}

TEST_F(Server, RegistersExactlyItsScriptAndRemovesIt) {
    auto call = [](const char* name) {
        return reinterpret_cast<PlainFn>(reinterpret_cast<void*>(GetProcAddress(module, name)))();
    };
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    const std::wstring clsid = L"CLSID\\{0CD63D17-0354-436D-B79F-A43FA5247086}";
    ASSERT_EQ(S_OK, call("DllRegisterServer"));
    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } expected[] = {
        {L"Pellory.CertSign.1", nullptr, L"CertSign Class"},
        {L"Pellory.CertSign.1\\CLSID", nullptr, L"{0CD63D17-0354-436D-B79F-A43FA5247086}"},
        {L"Pellory.CertSign", nullptr, L"CertSign Class"},
        {L"Pellory.CertSign\\CLSID", nullptr, L"{0CD63D17-0354-436D-B79F-A43FA5247086}"},
        {L"Pellory.CertSign\\CurVer", nullptr, L"Pellory.CertSign.1"},
        {clsid, nullptr, L"CertSign Class"},
        {clsid + L"\\ProgID", nullptr, L"Pellory.CertSign.1"},
        {clsid + L"\\VersionIndependentProgID", nullptr, L"Pellory.CertSign"},
        {clsid + L"\\InprocServer32", nullptr, path},
        {clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {clsid + L"\\ToolboxBitmap32", nullptr, std::wstring(path) + L", 102"},
        {clsid + L"\\MiscStatus", nullptr, L"0"},
        {clsid + L"\\MiscStatus\\1", nullptr, L"131473"},
        {clsid + L"\\TypeLib", nullptr, L"{1D9E435B-A232-440A-8C1B-A5E35793F152}"},
        {clsid + L"\\Version", nullptr, L"1.0"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.value, ReadValue(e.key, e.name)) << std::string(e.key.begin(), e.key.end());
    for (const wchar_t* key : {L"\\Programmable", L"\\Control", L"\\Insertable",
                               L"\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}",
                               L"\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}"})
        EXPECT_TRUE(KeyExists(clsid + key));
    BSTR registered = nullptr;
    ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_PELLORYLib, 1, 0, 0x409, &registered));
    EXPECT_NE(std::wstring::npos, Take(registered).find(L"Pellory.dll"));
    // The toolbox bitmap is 16 by 16.
    HBITMAP bitmap =
        static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(102), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(nullptr, bitmap);
    BITMAP info;
    GetObjectW(bitmap, sizeof(info), &info);
    EXPECT_EQ(16, info.bmWidth);
    EXPECT_EQ(16, info.bmHeight);
    DeleteObject(bitmap);

    // The version resource marks the module as self-registering.
    DWORD ignored = 0;
    std::vector<BYTE> version(GetFileVersionInfoSizeW(path, &ignored));
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(version.size()), version.data()));
    auto field = [&](const wchar_t* name) {
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        return VerQueryValueW(version.data(), key.c_str(), reinterpret_cast<void**>(&value),
                              &length)
                   ? std::wstring(value)
                   : std::wstring(L"<missing>");
    };
    EXPECT_EQ(L"Pellory Module", field(L"FileDescription"));
    EXPECT_EQ(L"Pellory Module", field(L"ProductName"));
    EXPECT_EQ(L"Pellory", field(L"InternalName"));
    EXPECT_EQ(L"Pellory.DLL", field(L"OriginalFilename"));
    EXPECT_EQ(L"", field(L"OLESelfRegister"));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    ASSERT_TRUE(
        VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength));
    EXPECT_EQ(0x00010000u, fixed->dwFileVersionMS);
    EXPECT_EQ(0x00000001u, fixed->dwFileVersionLS);
    EXPECT_EQ(0x00010000u, fixed->dwProductVersionMS);

    ASSERT_EQ(S_OK, call("DllUnregisterServer"));
    for (const wchar_t* key : {L"Pellory.CertSign.1", L"Pellory.CertSign"})
        EXPECT_FALSE(KeyExists(key));
    EXPECT_FALSE(KeyExists(clsid));
    EXPECT_TRUE(KeyExists(L"CLSID"));
    EXPECT_NE(S_OK, QueryPathOfRegTypeLib(LIBID_PELLORYLib, 1, 0, 0x409, &registered));
}

}  // namespace
