#include <windows.h>
// wincrypt.h needs the types of windows.h.
#include <wincrypt.h>

#include <vector>

#include "platform/certificate.h"

namespace platform {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

PCCERT_CONTEXT ParseCertificate(const unsigned char* cert, DWORD len) {
    PCCERT_CONTEXT context = CertCreateCertificateContext(kEncoding, cert, len);
    if (context) return context;
    // Not DER: base64 text with its header lines, decoding to no more bytes than it has.
    std::vector<BYTE> der(len);
    DWORD derLen = len;
    if (!CryptStringToBinaryA(reinterpret_cast<LPCSTR>(cert), len, CRYPT_STRING_BASE64HEADER,
                              der.data(), &derLen, nullptr, nullptr))
        return nullptr;
    return CertCreateCertificateContext(kEncoding, der.data(), derLen);
}

}  // namespace

bool DumpCertificateSerial(const unsigned char* cert, std::size_t len, std::string* dump) {
    if (!cert || len == 0 || !dump || len > 0x7FFFFFFF) return false;
    PCCERT_CONTEXT context = ParseCertificate(cert, static_cast<DWORD>(len));
    if (!context) return false;
    const CRYPT_INTEGER_BLOB& serial = context->pCertInfo->SerialNumber;
    DWORD size = 0;
    bool ok = CryptFormatObject(context->dwCertEncodingType, 0, 0, nullptr, nullptr, serial.pbData,
                                serial.cbData, nullptr, &size) &&
              size > 0;
    std::vector<BYTE> wide(ok ? size : 0);
    ok = ok && CryptFormatObject(context->dwCertEncodingType, 0, 0, nullptr, nullptr, serial.pbData,
                                 serial.cbData, wide.data(), &size);
    CertFreeCertificateContext(context);
    if (!ok) return false;
    const int chars = static_cast<int>(size / sizeof(WCHAR));
    const WCHAR* text = reinterpret_cast<const WCHAR*>(wide.data());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, chars, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, chars, &narrow[0], bytes, nullptr, nullptr);
    const std::size_t nul = narrow.find('\0');
    if (nul != std::string::npos) narrow.resize(nul);
    *dump = narrow;
    return true;
}

}  // namespace platform
