#include "sim/chip_keys.h"

#include <gcrypt.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace sim {
namespace {

void DesBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8], bool encrypt) {
    InitCrypto();
    gcry_cipher_hd_t hd = nullptr;
    gcry_cipher_open(&hd, GCRY_CIPHER_DES, GCRY_CIPHER_MODE_ECB, 0);
    // A key the host derived may be one of DES's weak keys; a chip computes with it all the same.
    gcry_cipher_ctl(hd, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
    gcry_cipher_setkey(hd, key, 8);
    if (encrypt) {
        gcry_cipher_encrypt(hd, out, 8, in, 8);
    } else {
        gcry_cipher_decrypt(hd, out, 8, in, 8);
    }
    gcry_cipher_close(hd);
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool ParseHex8(const std::string& text, uint8_t out[8]) {
    if (text.size() != 16) return false;
    for (size_t i = 0; i < 8; ++i) {
        unsigned v = 0;
        for (size_t j = 0; j < 2; ++j) {
            const int c = std::tolower(static_cast<unsigned char>(text[2 * i + j]));
            if (c >= '0' && c <= '9') {
                v = v * 16 + static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v = v * 16 + static_cast<unsigned>(c - 'a' + 10);
            } else {
                return false;
            }
        }
        out[i] = static_cast<uint8_t>(v);
    }
    return true;
}

// The entropy gatherer of the Windows build tells about disk statistics on every start; a chip
// says nothing, so only errors reach the error stream.
void LogErrorsOnly(void*, int level, const char* format, va_list args) {
    if (level >= GCRY_LOG_ERROR) std::vfprintf(stderr, format, args);
}

}  // namespace

void Wipe(void* p, size_t n) {
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = 0;
}

CardKeyMaterial::~CardKeyMaterial() {
    Wipe(wrappingKey, 8);
    Wipe(wrappedTransferMaster, 8);
    Wipe(wrappedMfMaster, 8);
    Wipe(wrappedTsMaster, 8);
    Wipe(transportMaster, 8);
}

void InitCrypto() {
    static std::once_flag once;
    std::call_once(once, [] {
        gcry_set_log_handler(LogErrorsOnly, nullptr);
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

void DesEncryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]) {
    DesBlock(key, in, out, true);
}

void DesDecryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]) {
    DesBlock(key, in, out, false);
}

void DeriveCardKey(const CardKeyMaterial& m, const uint8_t wrapped[8], const uint8_t serial[8],
                   uint8_t out[8]) {
    uint8_t master[8];
    DesDecryptBlock(m.wrappingKey, wrapped, master);
    DesEncryptBlock(master, serial, out);
    Wipe(master, sizeof(master));
}

void DeriveTransportKey(const CardKeyMaterial& m, const uint8_t serial[8], uint8_t out[8]) {
    DesEncryptBlock(m.transportMaster, serial, out);
}

bool LoadCardKeyMaterial(const std::string& path, CardKeyMaterial* out) {
    std::ifstream in(path);
    if (!in) return false;
    CardKeyMaterial m;
    struct Field {
        const char* name;
        uint8_t* dst;
        bool seen;
    } fields[] = {
        {"card_key_wrapping_key", m.wrappingKey, false},
        {"card_wrapped_transfer_master", m.wrappedTransferMaster, false},
        {"card_wrapped_mf_master", m.wrappedMfMaster, false},
        {"card_wrapped_ts_master", m.wrappedTsMaster, false},
        {"card_transport_master_key", m.transportMaster, false},
    };
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        const size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = Trim(t.substr(0, eq));
        for (Field& f : fields) {
            if (name != f.name) continue;
            if (!ParseHex8(Trim(t.substr(eq + 1)), f.dst)) return false;
            f.seen = true;
        }
    }
    for (const Field& f : fields) {
        if (!f.seen) return false;
    }
    *out = m;
    return true;
}

}  // namespace sim
