// Independent checks by OpenSSL, natively; the Windows build has none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keytest {

#ifdef INVOICEKEY_OPENSSL
constexpr bool kHaveOpenSsl = true;
#else
constexpr bool kHaveOpenSsl = false;
#endif

// PKCS#1 v1.5 SHA-1 verification of message under an RSAPublicKey DER.
bool OpenSslVerifiesSha1(const std::vector<std::uint8_t>& der, const std::string& message,
                         const std::vector<std::uint8_t>& signature);
// The serial number of a PEM certificate as upper-case hexadecimal.
std::string OpenSslCertSerial(const std::string& pemFile);

}  // namespace keytest
