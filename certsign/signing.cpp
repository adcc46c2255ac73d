/*
 * Provides the file, hash, certificate chain and cache work behind signing and verification. The
 * functions share no state: each one acquires the handles it needs and gives them back before it
 * returns. ReadFilePrefix fills the buffer that Sha1 can take, and the digest from Sha1 can go on
 * to DigestText. ReadFilePrefix and Sha1 turn a lack of memory into their return value instead of
 * letting the exception out.
 */
#include "certsign/signing.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "certsign/texts.h"

namespace certsign {
namespace {

// Owns one file handle and closes it on every way out of the scope. Do not copy it, since both
// copies would close the same handle.
class CFile {
public:
    explicit CFile(HANDLE h) : h_(h) {}
    ~CFile() {
        // CreateFile reports failure as INVALID_HANDLE_VALUE, not as null.
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

}  // namespace

// The try covers the whole body, so the file is already closed when the handler runs. After a
// false result *data may hold zeros or partial content and must not be used.
bool ReadFilePrefix(BSTR path, std::vector<BYTE>* data) try {
    const std::string ansi = WideToAnsi(path);
    // Also covers a null path and a failed conversion, as WideToAnsi returns empty text for both.
    if (ansi.empty()) return false;
    CFile file(CreateFileA(ansi.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return false;
    // The minimum is taken in 64 bits before narrowing. A file of 4294967296 bytes gives 10240,
    // where narrowing first would give 0; a file of 300 bytes gives 300.
    const DWORD wanted =
        static_cast<DWORD>(std::min<LONGLONG>(size.QuadPart, static_cast<LONGLONG>(kHashedBytes)));
    data->assign(wanted, 0);
    DWORD read = 0;
    // An empty file skips the read and succeeds with empty data. A read shorter than wanted counts
    // as a failure.
    if (wanted && (!ReadFile(file.get(), data->data(), wanted, &read, nullptr) || read != wanted))
        return false;
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

HashStep Sha1(const char* provider, const std::vector<BYTE>& data, std::vector<BYTE>* digest) {
    HCRYPTPROV context = 0;
    if (!CryptAcquireContextA(&context, nullptr, provider, PROV_RSA_FULL, 0))
        return HashStep::kAcquireContext;
    // From here on, step names the call about to be made, so whichever call fails leaves its own
    // name behind as the result. *digest is assigned only after the hash value has been read.
    HashStep step = HashStep::kCreateHash;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(context, CALG_SHA1, 0, 0, &hash)) {
        step = HashStep::kHashData;
        DWORD size = 0, sizeLength = sizeof(size);
        if (CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0)) {
            step = HashStep::kHashSize;
            if (CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength,
                                  0)) {
                step = HashStep::kMalloc;
                BYTE* value = new (std::nothrow) BYTE[size];
                if (value) {
                    step = HashStep::kHashValue;
                    // size goes in as the buffer's capacity and comes back as the number of bytes
                    // written.
                    if (CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0)) {
                        step = HashStep::kDone;
                        try {
                            digest->assign(value, value + size);
                        } catch (const std::bad_alloc&) {
                            step = HashStep::kMalloc;
                        }
                    }
                    delete[] value;
                }
            }
        }
        // The hash belongs to the context, so it is destroyed before the context is released.
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(context, 0);
    return step;
}

std::string DigestText(const std::vector<BYTE>& digest) {
    std::string text;
    for (size_t i = 0; i < digest.size() && i < kSha1Bytes && digest[i] != 0; ++i)
        text += static_cast<char>(digest[i]);
    return text;
}

bool ChainsToTrustedRoot(PCCERT_CONTEXT cert) {
    CERT_CHAIN_PARA chainPara = {};
    chainPara.cbSize = sizeof(chainPara);
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, cert, nullptr, nullptr, &chainPara, 0, nullptr, &chain))
        return false;
    CERT_CHAIN_POLICY_PARA policy = {};
    policy.cbSize = sizeof(policy);
    policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_NOT_TIME_VALID_FLAGS;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    // The chain's own status is checked too: some chain engines let a chain that ends short of a
    // root pass the base policy.
    constexpr DWORD kTimeErrors = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED |
                                  CERT_TRUST_CTL_IS_NOT_TIME_VALID;
    // Clearing the time bits lets an expired certificate through while an untrusted root still
    // fails. The policy call returning true only means the check could be carried out; its verdict
    // is in status.dwError.
    const bool trusted =
        (chain->TrustStatus.dwErrorStatus & ~kTimeErrors) == 0 &&
        CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, chain, &policy, &status) &&
        status.dwError == 0;
    CertFreeCertificateChain(chain);
    return trusted;
}

namespace {

// Holds a library loaded by full path from the system directory.
class CSystemLibrary {
public:
    explicit CSystemLibrary(const char* name) {
        char path[MAX_PATH];
        UINT n = GetSystemDirectoryA(path, MAX_PATH);
        const size_t nameLength = strlen(name);
        // Room is needed for the directory, a backslash, the name and its terminator: 19
        // characters of directory and SCHANNEL.DLL take 19 + 1 + 12 + 1 = 33 bytes. A directory
        // too long for the buffer makes n the required size, which fails this test too, and
        // module_ stays null.
        if (n == 0 || n + 1 + nameLength >= MAX_PATH) return;
        path[n] = '\\';
        memcpy(path + n + 1, name, nameLength + 1);
        // The library's own imports are resolved from its folder too, never the current one.
        module_ = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    ~CSystemLibrary() {
        if (module_) FreeLibrary(module_);
    }
    FARPROC Find(const char* entry) const {
        // Gives null for a library that did not load, so callers need to test only the entry
        // point.
        return module_ ? GetProcAddress(module_, entry) : nullptr;
    }

private:
    HMODULE module_ = nullptr;
};

using SslEmptyCacheFn = BOOL(WINAPI*)(LPWSTR target, DWORD flags);
using IncrementUrlCacheHeaderDataFn = BOOL(WINAPI*)(DWORD index, LPDWORD data);
constexpr DWORD kCacheHeaderIndex = 14;

}  // namespace

bool CleanSslCache() {
    // Both objects must outlive the calls below, because their destructors free the libraries the
    // function pointers lead into.
    CSystemLibrary ssl("SCHANNEL.DLL");
    CSystemLibrary internet("WININET.DLL");
    auto emptyCache =
        reinterpret_cast<SslEmptyCacheFn>(reinterpret_cast<void*>(ssl.Find("SslEmptyCacheW")));
    auto increment = reinterpret_cast<IncrementUrlCacheHeaderDataFn>(
        reinterpret_cast<void*>(internet.Find("IncrementUrlCacheHeaderData")));
    // A null target stands for every entry of the cache. A missing entry point here does not keep
    // the counter from being bumped.
    if (emptyCache) emptyCache(nullptr, 0);
    if (!increment) return false;
    DWORD count = 0;
    increment(kCacheHeaderIndex, &count);
    return true;
}

}  // namespace certsign
