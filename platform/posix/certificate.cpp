#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <vector>

#include "platform/certificate.h"

namespace platform {
namespace {

X509* ParseCertificate(const unsigned char* cert, std::size_t len) {
    const unsigned char* p = cert;
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(len));
    if (x) return x;
    BIO* bio = BIO_new_mem_buf(cert, static_cast<int>(len));
    if (!bio) return nullptr;
    x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return x;
}

// The content octets of a DER INTEGER, given its whole encoding.
bool ContentOctets(const std::vector<unsigned char>& der, std::size_t* offset) {
    if (der.size() < 2) return false;
    std::size_t at = 1;
    std::size_t len = der[at++];
    if (len & 0x80) {
        const std::size_t count = len & 0x7F;
        if (count == 0 || count > sizeof(std::size_t) || at + count > der.size()) return false;
        len = 0;
        for (std::size_t i = 0; i < count; ++i) len = (len << 8) | der[at++];
    }
    if (len == 0 || at + len != der.size()) return false;
    *offset = at;
    return true;
}

}  // namespace

bool DumpCertificateSerial(const unsigned char* cert, std::size_t len, std::string* dump) {
    if (!cert || len == 0 || !dump || len > 0x7FFFFFFF) return false;
    X509* x = ParseCertificate(cert, len);
    if (!x) return false;
    const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
    const int n = serial ? i2d_ASN1_INTEGER(serial, nullptr) : -1;
    std::vector<unsigned char> der(n > 0 ? static_cast<std::size_t>(n) : 0);
    unsigned char* out = der.data();
    std::size_t offset = 0;
    const bool ok = n > 0 && i2d_ASN1_INTEGER(serial, &out) == n && ContentOctets(der, &offset);
    X509_free(x);
    if (!ok) return false;
    dump->clear();
    for (std::size_t i = der.size(); i > offset; --i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", der[i - 1]);
        if (!dump->empty()) dump->push_back(' ');
        dump->append(hex);
    }
    return true;
}

}  // namespace platform
