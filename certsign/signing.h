// The CryptoAPI pieces of signing, verification and file hashing.
#pragma once

#include <windows.h>

#include <oleauto.h>
#include <wincrypt.h>

#include <string>
#include <vector>

namespace certsign {

// Files are hashed over this many leading bytes at most.
constexpr DWORD kHashedBytes = 10240;
constexpr char kSignatureHashOid[] = "1.2.840.113549.2.5";  // MD5
constexpr DWORD kMessageEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Reads the first min(size, kHashedBytes) bytes of the file named by path (converted to ANSI).
// False when the file cannot be opened or read.
bool ReadFilePrefix(BSTR path, std::vector<BYTE>* data);

// Where hashing stopped.
enum class HashStep {
    kDone,
    kAcquireContext,
    kCreateHash,
    kHashData,
    kHashSize,
    kMalloc,
    kHashValue
};

// SHA-1 of data through a context of provider (nullptr: the default provider), type PROV_RSA_FULL,
// default key container.
HashStep Sha1(const char* provider, const std::vector<BYTE>& data, std::vector<BYTE>* digest);

constexpr size_t kSha1Bytes = 20;
// The digest taken as ANSI text: its bytes up to the first zero byte, at most kSha1Bytes.
std::string DigestText(const std::vector<BYTE>& digest);

// Whether the certificate chains to a trusted root of the user's stores; expiry is not held
// against it, so signatures made while it was valid still verify.
bool ChainsToTrustedRoot(PCCERT_CONTEXT cert);

// Empties the SSL session cache of the process and bumps the Internet cache's header counter 14.
// True when the counter entry point was found and called. Both libraries are loaded from the
// system directory only, never through the search path.
bool CleanSslCache();

}  // namespace certsign
