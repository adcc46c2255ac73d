/*
 * Implements a scriptable control that lists certificates, makes and checks detached signatures of
 * texts and files, and reports its object safety options. Queries read the list held by the
 * object, while signing opens the store afresh and searches it by name. File operations first turn
 * the file into a digest text and then sign or verify that text like one passed in by a script.
 * Many failures come back as a text with a success code, so callers must look at the text as well
 * as the HRESULT. Returned BSTRs belong to the caller.
 */
#include "certsign/cert_sign.h"

#include <new>
#include <string>
#include <vector>

#include "certsign/base64.h"
#include "certsign/chooser_dlg.h"
#include "certsign/signing.h"
#include "certsign/texts.h"

namespace certsign {
namespace {

// This provider is of type PROV_RSA_FULL, so the acquire calls that use the name must pass that
// type.
constexpr char kProviderName[] = "Microsoft Enhanced Cryptographic Provider v1.0";

// Starts every [out, retval] text as a null BSTR, so no failure path leaves it unset.
bool Begin(BSTR* out) {
    if (!out) return false;
    *out = nullptr;
    return true;
}

// Copies the text and returns hr only if the copy worked, which lets a failure text travel with
// S_OK or S_FALSE.
HRESULT Answer(BSTR* out, const wchar_t* text, HRESULT hr) {
    *out = SysAllocString(text);
    return *out ? hr : E_OUTOFMEMORY;
}

// Takes the BSTR over without copying, so the caller must not free it afterwards. Null stands for
// a failed allocation, which is what the list's text queries mean by it.
HRESULT Answer(BSTR* out, BSTR text) {
    *out = text;
    return text ? S_OK : E_OUTOFMEMORY;
}

// The signed content of a text: its UTF-16LE code units, without terminator.
CRYPT_DATA_BLOB Content(BSTR text) {
    CRYPT_DATA_BLOB blob;
    // The size is in bytes: "ab" is signed as the four bytes 61 00 62 00. The blob points into the
    // BSTR and must not outlive it.
    blob.cbData = SysStringByteLen(text);
    // A null BSTR means an empty string, so the length is 0 but the pointer is still valid.
    blob.pbData =
        text ? reinterpret_cast<BYTE*>(text) : reinterpret_cast<BYTE*>(const_cast<wchar_t*>(L""));
    return blob;
}

// Releases a provider handle at the end of the scope. put() hands out the address without
// releasing a handle already there, so it is meant for an empty holder, as in a retry after a
// failed acquire.
class CContext {
public:
    CContext() = default;
    ~CContext() {
        if (h_) CryptReleaseContext(h_, 0);
    }
    HCRYPTPROV* put() { return &h_; }
    HCRYPTPROV get() const { return h_; }

private:
    HCRYPTPROV h_ = 0;
};

// Closes a store at the end of the scope. The check flag reports contexts still held, so
// certificate holders belong after the store in the same scope and are then destroyed before it.
class CStore {
public:
    explicit CStore(HCERTSTORE h) : h_(h) {}
    ~CStore() {
        if (h_) CertCloseStore(h_, CERT_CLOSE_STORE_CHECK_FLAG);
    }
    HCERTSTORE get() const { return h_; }

private:
    HCERTSTORE h_;
};

// Frees one certificate reference at the end of the scope, whether it was passed to the
// constructor or written through put().
class CCert {
public:
    explicit CCert(PCCERT_CONTEXT c = nullptr) : c_(c) {}
    ~CCert() {
        if (c_) CertFreeCertificateContext(c_);
    }
    PCCERT_CONTEXT* put() { return &c_; }
    PCCERT_CONTEXT get() const { return c_; }

private:
    PCCERT_CONTEXT c_;
};

// The signature of content in base64 as ANSI text, or false when signing failed (the message box
// for a certificate out of its validity period shown first).
bool Sign(const char* provider, const CRYPT_DATA_BLOB& content, const wchar_t* name,
          std::string* text) {
    // Locals are destroyed in reverse order: certificate, store, then context. Each is released
    // while the thing it came from is still open, so the order of these declarations matters.
    CContext context;
    // Opens the user's default key container and, if that fails, tries to create it, as for a user
    // who has none yet.
    if (!CryptAcquireContextA(context.put(), nullptr, provider, PROV_RSA_FULL, 0) &&
        !CryptAcquireContextA(context.put(), nullptr, provider, PROV_RSA_FULL, CRYPT_NEWKEYSET))
        return false;
    // The store must not release the context when it closes: the context is released once,
    // by its owner.
    CStore store(CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, context.get(),
                               CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_NO_CRYPT_RELEASE_FLAG,
                               "MY"));
    if (!store.get()) return false;
    // Takes the first certificate whose subject contains name, ignoring case. The search covers
    // the whole store rather than the filtered list, so it follows other rules than
    // GetIndexByName.
    CCert cert(CertFindCertificateInStore(store.get(), kMessageEncoding, 0, CERT_FIND_SUBJECT_STR_W,
                                          name, nullptr));
    if (!cert.get()) return false;
    // Nonzero covers both ends, -1 before the validity begins and 1 after it is over. This is
    // stricter than the list's TimeValid, which accepts an expired certificate.
    if (CertVerifyTimeValidity(nullptr, cert.get()->pCertInfo) != 0) {
        ShowStopBox(kCertificateOutOfTime);
        return false;
    }
    CRYPT_SIGN_MESSAGE_PARA para = {};
    para.cbSize = sizeof(para);
    para.dwMsgEncodingType = kMessageEncoding;
    para.pSigningCert = cert.get();
    para.HashAlgorithm.pszObjId = const_cast<char*>(kSignatureHashOid);
    // The signer's certificate travels inside the message, so verification can take it from there
    // without having it in a local store.
    para.cMsgCert = 1;
    PCCERT_CONTEXT certs[1] = {cert.get()};
    para.rgpMsgCert = certs;
    const BYTE* pieces[1] = {content.pbData};
    DWORD pieceSizes[1] = {content.cbData};
    DWORD size = 0;
    // TRUE makes the signature detached: the content is not part of the message, and verification
    // must be given the same bytes again. With no output buffer this call only reports the size
    // needed.
    if (!CryptSignMessage(&para, TRUE, 1, pieces, pieceSizes, nullptr, &size)) return false;
    std::vector<BYTE> signature;
    try {
        // Memory failure is turned into false here because SignData has no handler, and an
        // exception must not cross a COM method.
        signature.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!CryptSignMessage(&para, TRUE, 1, pieces, pieceSizes, signature.data(), &size))
        return false;
    // The second call sets size to the bytes really written, which can be fewer than first
    // reported, so size and not the vector's length limits the encoding.
    return Base64Encode(signature.data(), size, text);
}

// The signer's name when signature (base64) is a detached signature of content by a certificate
// that chains to a trusted root; kInvalidSignature otherwise.
HRESULT Verify(const CRYPT_DATA_BLOB& content, BSTR signature, BSTR* signer) {
    CContext context;
    // Checking a signature needs no private key, so the context is opened without a key container
    // and works for a user who has none.
    if (!CryptAcquireContextA(context.put(), nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return Answer(signer, kAcquireContextError, S_OK);
    std::vector<BYTE> decoded;
    // A null signature has length 0 and decodes to no bytes, which is answered below as an invalid
    // signature. Decoding itself fails only for lack of memory.
    if (!Base64Decode(signature ? signature : L"", SysStringLen(signature), &decoded))
        return Answer(signer, kInvalidSignature, S_OK);
    CRYPT_VERIFY_MESSAGE_PARA para = {};
    para.cbSize = sizeof(para);
    para.dwMsgAndCertEncodingType = kMessageEncoding;
    para.hCryptProv = context.get();
    const BYTE* pieces[1] = {content.pbData};
    DWORD pieceSizes[1] = {content.cbData};
    CCert cert;
    // Everything is captured by reference, so the retry below sees the changed hCryptProv.
    auto verify = [&]() {
        return CryptVerifyDetachedMessageSignature(&para, 0, decoded.data(),
                                                   static_cast<DWORD>(decoded.size()), 1, pieces,
                                                   pieceSizes, cert.put());
    };
    bool verified = !decoded.empty() && verify();
    // The error code means something only if the call was made, hence the second test for an empty
    // signature.
    if (!verified && !decoded.empty() && GetLastError() == ERROR_INVALID_PARAMETER) {
        // Some CryptoAPI implementations refuse a caller's verification context here; the
        // default provider does the same work.
        para.hCryptProv = 0;
        verified = verify();
    }
    // A matching signature only proves that the content fits the certificate enclosed with it, and
    // anyone can make such a pair. The chain check is what ties the signer to a trusted root, so
    // both must pass before a name is returned.
    if (!verified || !cert.get() || !ChainsToTrustedRoot(cert.get()))
        return Answer(signer, kInvalidSignature, S_OK);
    char name[128];
    // If no name can be read the result is an empty text, which is still different from the
    // invalid-signature answer. The buffer limits the name to 127 characters.
    if (CertGetNameStringA(cert.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name,
                           sizeof(name)) == 0)
        name[0] = '\0';
    return Answer(signer, AnsiToBstr(name));
}

// The default branch also catches kDone, so a caller must deal with that value first, as
// VerifyFile does.
const wchar_t* HashFailureText(HashStep step) {
    switch (step) {
        case HashStep::kAcquireContext:
            return kCryptAcquireContextFalse;
        case HashStep::kCreateHash:
            return kCryptCreateHashFalse;
        case HashStep::kHashData:
            return kCryptHashDataFalse;
        case HashStep::kMalloc:
            return kMallocFalse;
        default:
            return kCryptGetHashParamFalse;
    }
}

// The digest text of a file as a BSTR. kNoFile: the file cannot be read (the message box shown);
// kNoDigest: no digest was produced, *failed names the hashing step (kDone: memory ran out).
enum class FileDigest { kMade, kNoFile, kNoDigest };

FileDigest DigestOfFile(const char* provider, BSTR path, BSTR* text, HashStep* failed) {
    std::vector<BYTE> data;
    // On this path *failed is never written, so callers may read it only after kNoDigest.
    if (!ReadFilePrefix(path, &data)) {
        ShowStopBox(kBadFileName);
        return FileDigest::kNoFile;
    }
    std::vector<BYTE> digest;
    *failed = Sha1(provider, data, &digest);
    if (*failed != HashStep::kDone) return FileDigest::kNoDigest;
    try {
        *text = AnsiToBstr(DigestText(digest));
    } catch (const std::bad_alloc&) {
        *text = nullptr;
    }
    // A null text here leaves *failed at kDone, the sign by which VerifyFile tells lack of memory
    // from a failed hashing step.
    return *text ? FileDigest::kMade : FileDigest::kNoDigest;
}

// ASCII letters only, so the list's messages stay as they are under any code page.
void LowerAscii(BSTR text) {
    // SysStringLen gives 0 for null, so a text that could not be allocated passes through
    // untouched.
    for (UINT i = 0, n = SysStringLen(text); i < n; ++i)
        if (text[i] >= L'A' && text[i] <= L'Z')
            text[i] = static_cast<wchar_t>(text[i] - L'A' + L'a');
}

}  // namespace

CCertSign::CCertSign(IUnknown* outer)
    : CObjectRoot(outer),
      CWindowlessControl(CLSID_CertSign, kMiscStatus),
      providerName_(kProviderName) {}

const com::InterfaceEntry* CCertSign::Interfaces() {
    using T = CCertSign;
    // The table is static, so the returned pointer stays valid, and the null pair marks its end.
    // Entries with a third argument name the base to go through: IOleWindow, for one, is inherited
    // by both IOleInPlaceObject and IOleInPlaceActiveObject, and a direct cast would be ambiguous.
    static const com::InterfaceEntry entries[] = {
        {&IID_ICertSign, com::CastTo<T, ICertSign>},
        {&IID_IDispatch, com::CastTo<T, IDispatch>},
        {&IID_IViewObjectEx, com::CastTo<T, IViewObjectEx>},
        {&IID_IViewObject2, com::CastTo<T, IViewObject2>},
        {&IID_IViewObject, com::CastTo<T, IViewObject>},
        {&IID_IOleInPlaceObjectWindowless, com::CastTo<T, IOleInPlaceObjectWindowless>},
        {&IID_IOleInPlaceObject, com::CastTo<T, IOleInPlaceObject>},
        {&IID_IOleWindow, com::CastTo<T, IOleWindow, IOleInPlaceObject>},
        {&IID_IOleInPlaceActiveObject, com::CastTo<T, IOleInPlaceActiveObject>},
        {&IID_IOleControl, com::CastTo<T, IOleControl>},
        {&IID_IOleObject, com::CastTo<T, IOleObject>},
        {&IID_IPersistStreamInit, com::CastTo<T, IPersistStreamInit>},
        {&IID_IPersist, com::CastTo<T, IPersist, IPersistStreamInit>},
        {&IID_ISpecifyPropertyPages, com::CastTo<T, ISpecifyPropertyPages>},
        {&IID_IQuickActivate, com::CastTo<T, IQuickActivate>},
        {&IID_IPersistStorage, com::CastTo<T, IPersistStorage>},
        {&IID_IDataObject, com::CastTo<T, IDataObject>},
        {&IID_IProvideClassInfo, com::CastTo<T, IProvideClassInfo>},
        {&IID_IProvideClassInfo2, com::CastTo<T, IProvideClassInfo2>},
        {&IID_IObjectSafety, com::CastTo<T, IObjectSafety>},
        {nullptr, nullptr},
    };
    return entries;
}

void CCertSign::OnDraw(HDC dc, const RECT& bounds) {
    // Centred whatever text alignment the container left in its DC, which goes back as it came.
    const int saved = SaveDC(dc);
    // DrawTextA takes a writable rectangle, while bounds is const.
    RECT rect = bounds;
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    char text[] = "ATL 3.0 : CertSign";
    DrawTextA(dc, text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RestoreDC(dc, saved);
}

// List queries

STDMETHODIMP CCertSign::GetTheChooseCert(int* iVal) {
    if (!iVal) return E_POINTER;
    *iVal = ChooseCertificate();
    return S_OK;
}

// A bad index is no COM error: the message arrives as the text with S_OK. The other text queries
// by index behave the same way.
STDMETHODIMP CCertSign::GetSubjectName(int index, BSTR* ret) {
    if (!Begin(ret)) return E_POINTER;
    return Answer(ret, list_.GetSubjectName(index));
}

STDMETHODIMP CCertSign::GetCount(int* iVal) {
    if (!iVal) return E_POINTER;
    *iVal = list_.GetCount();
    return S_OK;
}

// A bad index answers 0, just like a certificate whose validity has not begun.
STDMETHODIMP CCertSign::TimeValidity(int index, VARIANT_BOOL* ret) {
    if (!ret) return E_POINTER;
    *ret = list_.TimeValid(index) ? 1 : 0;  // callers rely on 1, not VARIANT_TRUE
    return S_OK;
}

STDMETHODIMP CCertSign::GetSerialNumber(int index, BSTR* ret) {
    if (!Begin(ret)) return E_POINTER;
    BSTR serial = list_.GetSerialNumber(index);
    // The BSTR is still ours until Answer passes it on, so it can be changed in place: "2C1B"
    // becomes "2c1b".
    LowerAscii(serial);
    return Answer(ret, serial);
}

STDMETHODIMP CCertSign::GetIssuerName(int index, BSTR* ret) {
    if (!Begin(ret)) return E_POINTER;
    return Answer(ret, list_.GetIssuerName(index));
}

STDMETHODIMP CCertSign::GetValidDate(int index, BSTR* val) {
    if (!Begin(val)) return E_POINTER;
    return Answer(val, list_.GetValidDate(index));
}

STDMETHODIMP CCertSign::GetIndexByName(BSTR name, int* index) {
    if (!index) return E_POINTER;
    *index = list_.GetIndexByName(name);
    return S_OK;
}

// An unknown name turns into index -1, so the caller gets the list's message as the text. The
// other queries by name rely on the same path.
STDMETHODIMP CCertSign::GetValidDateByName(BSTR name, BSTR* val) {
    return GetValidDate(list_.GetIndexByName(name), val);
}

STDMETHODIMP CCertSign::GetSerialNumberByName(BSTR name, BSTR* ret) {
    return GetSerialNumber(list_.GetIndexByName(name), ret);
}

STDMETHODIMP CCertSign::TimeValidByName(BSTR name, VARIANT_BOOL* ret) {
    return TimeValidity(list_.GetIndexByName(name), ret);
}

STDMETHODIMP CCertSign::GetIssuerNameByName(BSTR name, BSTR* ret) {
    return GetIssuerName(list_.GetIndexByName(name), ret);
}

// Nothing refills the list, so later queries answer as for an empty one. Signing still works,
// because it opens the store itself.
STDMETHODIMP CCertSign::Destroy() {
    list_.Clear();
    return S_OK;
}

// Signing and verification

STDMETHODIMP CCertSign::SignData(BSTR signeddata, ULONG dwFlag, BSTR name, BSTR* signature) {
    if (!Begin(signature)) return E_POINTER;
    std::string text;
    // S_FALSE counts as success for COM, so the failure text still reaches the script; SignHash
    // and SignFile use this code to recognise the case.
    if (!Sign(providerName_, Content(signeddata), name ? name : L"", &text))
        return Answer(signature, kSignatureFalse, S_FALSE);
    BSTR wide = AnsiToBstr(text);
    if (!wide) return Answer(signature, kSignatureFalse, S_FALSE);
    if (dwFlag == 0)
        *signature = wide;  // any other flag: the signature is made but not handed out
    else
        SysFreeString(wide);
    // With a nonzero flag the result is S_OK together with the null BSTR stored by Begin.
    return S_OK;
}

STDMETHODIMP CCertSign::SignHash(BSTR signedHash, ULONG dwFlag, BSTR name, BSTR* signature) {
    HRESULT hr = SignData(signedHash, dwFlag, name, signature);
    // Hides S_FALSE, so only the text tells a failed signature from a good one. The hash is signed
    // as text, meaning its UTF-16 characters are hashed again and not used as a ready digest.
    return hr == S_FALSE ? S_OK : hr;
}

STDMETHODIMP CCertSign::FileHash(BSTR signedFile, BSTR* signature) {
    if (!Begin(signature)) return E_POINTER;
    HashStep failed;
    // Both failures give the same text and differ only in the code: S_FALSE for an unreadable
    // file, S_OK for a failed digest. On success the digest text is already in *signature.
    switch (DigestOfFile(providerName_, signedFile, signature, &failed)) {
        case FileDigest::kNoFile:
            return Answer(signature, kFalse, S_FALSE);
        case FileDigest::kNoDigest:
            return Answer(signature, kFalse, S_OK);
        default:
            return S_OK;
    }
}

STDMETHODIMP CCertSign::SignFile(BSTR signedFile, ULONG dwFlag, BSTR name, BSTR* signature) {
    if (!Begin(signature)) return E_POINTER;
    BSTR digest = nullptr;
    HashStep failed;
    switch (DigestOfFile(providerName_, signedFile, &digest, &failed)) {
        case FileDigest::kNoFile:
            // The result stays null here, unlike a failed digest, which returns a text.
            return S_FALSE;
        case FileDigest::kNoDigest:
            // Signing the failure text would hand out a valid signature of "false".
            return Answer(signature, kSignatureFalse, S_FALSE);
        default:
            break;
    }
    // What gets signed is the digest text, so VerifyFile must produce exactly the same characters
    // for the signature to match.
    HRESULT hr = SignData(digest, dwFlag, name, signature);
    SysFreeString(digest);
    // S_FALSE from a failed signature becomes S_OK with the failure text; only lack of memory is
    // still reported as an error.
    return hr == E_OUTOFMEMORY ? hr : S_OK;
}

STDMETHODIMP CCertSign::VerifySign(BSTR signeddata, BSTR signature, ULONG, BSTR* signer) {
    if (!Begin(signer)) return E_POINTER;
    return Verify(Content(signeddata), signature, signer);
}

STDMETHODIMP CCertSign::VerifyFile(BSTR signedFile, BSTR signature, ULONG dwFlag, BSTR* signer) {
    if (!Begin(signer)) return E_POINTER;
    BSTR digest = nullptr;
    HashStep failed;
    // No provider name is passed here, whereas FileHash and SignFile pass the stored one; the
    // digest text has to come out the same either way.
    switch (DigestOfFile(nullptr, signedFile, &digest, &failed)) {
        case FileDigest::kNoFile:
            return S_FALSE;
        case FileDigest::kNoDigest:
            // kDone without a digest means the text could not be allocated, so there is no hashing
            // step to name.
            if (failed == HashStep::kDone) return E_OUTOFMEMORY;
            return Answer(signer, HashFailureText(failed), S_OK);
        default:
            break;
    }
    // VerifySign sets *signer to null again, which loses nothing because no text has been stored
    // yet.
    HRESULT hr = VerifySign(digest, signature, dwFlag, signer);
    SysFreeString(digest);
    return hr;
}

STDMETHODIMP CCertSign::CleanSSL(BSTR* rev) {
    if (!Begin(rev)) return E_POINTER;
    // The outcome is told by the text alone; the code is S_OK for both.
    return Answer(rev, CleanSslCache() ? kSuccess : kError, S_OK);
}

// IObjectSafety

bool CCertSign::Exposes(REFIID riid) {
    // IUnknown is tested separately because the interface table has no entry for it.
    return IsEqualIID(riid, IID_IUnknown) || FindInterface(riid) != nullptr;
}

static bool IsPersistence(REFIID riid) {
    // IPersist itself is not counted, so asking about it ends in E_FAIL although the object
    // exposes it.
    return IsEqualIID(riid, IID_IPersistStreamInit) || IsEqualIID(riid, IID_IPersistStorage);
}

STDMETHODIMP CCertSign::GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) {
    if (!supported || !enabled) return E_FAIL;
    if (!Exposes(riid)) return E_NOINTERFACE;
    // One option word serves all interfaces, so the mask limits the answer to the bit that
    // concerns this one.
    if (IsEqualIID(riid, IID_IDispatch)) {
        *supported = kSafeForUntrustedCaller;
        *enabled = safetyOptions_ & kSafeForUntrustedCaller;
        return S_OK;
    }
    if (IsPersistence(riid)) {
        *supported = kSafeForUntrustedData;
        *enabled = safetyOptions_ & kSafeForUntrustedData;
        return S_OK;
    }
    *supported = 0;
    *enabled = 0;
    // Reached for exposed interfaces that carry no safety option, such as IOleObject; both outputs
    // are still set.
    return E_FAIL;
}

STDMETHODIMP CCertSign::SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) {
    if (mask == 0 && enabled == 0) return E_FAIL;
    if (!Exposes(riid)) return E_NOINTERFACE;
    safetyOptions_ |= mask & enabled;  // bits are only ever added, whatever the interface
    // The test looks at the collected bits, not at this call's arguments. A call with a mask but
    // nothing enabled therefore succeeds if an earlier call, even one for another interface, set
    // the bit.
    if (IsEqualIID(riid, IID_IDispatch) && (safetyOptions_ & kSafeForUntrustedCaller)) return S_OK;
    if (IsPersistence(riid) && (safetyOptions_ & kSafeForUntrustedData)) return S_OK;
    return E_FAIL;
}

}  // namespace certsign
