/*
 * Checks signatures and reads certificate serials through OpenSSL, or, built without
 * INVOICEKEY_OPENSSL, answers false and an empty string.
 */
#include "openssl_check.h"

#ifdef INVOICEKEY_OPENSSL
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

namespace keytest {

bool OpenSslVerifiesSha1(const std::vector<std::uint8_t>& der, const std::string& message,
                         const std::vector<std::uint8_t>& signature) {
    const unsigned char* p = der.data();
    // Expects the bare PKCS#1 key, not a SubjectPublicKeyInfo; the call advances p, hence the
    // separate pointer.
    EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size()));
    if (!key) return false;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // RSA padding stays at its default, PKCS#1 v1.5. A mismatch gives 0 and errors may be
    // negative, so only 1 counts as verified.
    const bool ok = EVP_DigestVerifyInit(md, nullptr, EVP_sha1(), nullptr, key) == 1 &&
                    EVP_DigestVerify(md, signature.data(), signature.size(),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size()) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    return ok;
}

std::string OpenSslCertSerial(const std::string& pemFile) {
    std::FILE* f = std::fopen(pemFile.c_str(), "r");
    if (!f) return "";
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!cert) return "";
    // The serial is borrowed from cert, which must outlive this conversion; the BIGNUM is a new
    // one to free.
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char* hex = BN_bn2hex(bn);
    // Copied before the hex buffer is freed. Digits come in whole bytes, so serial 10 reads "0A".
    std::string text = hex ? hex : "";
    OPENSSL_free(hex);
    BN_free(bn);
    X509_free(cert);
    return text;
}

}  // namespace keytest

#else

namespace keytest {
bool OpenSslVerifiesSha1(const std::vector<std::uint8_t>&, const std::string&,
                         const std::vector<std::uint8_t>&) {
    return false;
}
std::string OpenSslCertSerial(const std::string&) {
    return "";
}
}  // namespace keytest

#endif
