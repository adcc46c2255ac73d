#include <gcrypt.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "bench/peer.h"

namespace {

void Check(gcry_error_t err) {
    if (err != 0) std::abort();
}

// One handle per cipher and mode, opened once: opening is not part of what is measured.
gcry_cipher_hd_t Handle(PeerCipher cipher, bool cbc) {
    static gcry_cipher_hd_t handles[3][2];
    gcry_cipher_hd_t& h = handles[static_cast<int>(cipher)][cbc ? 1 : 0];
    if (h == nullptr) {
        const int algo = cipher == PeerCipher::kDes    ? GCRY_CIPHER_DES
                         : cipher == PeerCipher::k3Des ? GCRY_CIPHER_3DES
                                                       : GCRY_CIPHER_AES128;
        Check(gcry_cipher_open(&h, algo, cbc ? GCRY_CIPHER_MODE_CBC : GCRY_CIPHER_MODE_ECB, 0));
    }
    return h;
}

void SetKey(gcry_cipher_hd_t h, PeerCipher cipher, const std::uint8_t* key) {
    if (cipher == PeerCipher::k3Des) {
        std::uint8_t k[24];  // K1 K2 K1
        std::memcpy(k, key, 16);
        std::memcpy(k + 16, key, 8);
        Check(gcry_cipher_setkey(h, k, 24));
    } else {
        Check(gcry_cipher_setkey(h, key, cipher == PeerCipher::kDes ? 8 : 16));
    }
}

std::size_t BlockOf(PeerCipher cipher) {
    return cipher == PeerCipher::kAes128 ? 16 : 8;
}

void Run(PeerCipher cipher, bool cbc, const std::uint8_t* key, const std::uint8_t* iv,
         const std::uint8_t* in, std::uint8_t* out, std::size_t n, bool rekey) {
    gcry_cipher_hd_t h = Handle(cipher, cbc);
    const std::size_t b = BlockOf(cipher);
    const std::size_t step = rekey ? b : n;
    SetKey(h, cipher, key);
    if (cbc) Check(gcry_cipher_setiv(h, iv, b));
    for (std::size_t i = 0; i < n; i += step) {
        // setkey keeps the chaining value of a CBC handle.
        if (i != 0) SetKey(h, cipher, key);
        Check(gcry_cipher_encrypt(h, out + i, step, in + i, step));
    }
}

gcry_sexp_t g_public = nullptr;
gcry_sexp_t g_private = nullptr;

gcry_mpi_t Mpi(const std::uint8_t* bytes, std::size_t n) {
    gcry_mpi_t m = nullptr;
    Check(gcry_mpi_scan(&m, GCRYMPI_FMT_USG, bytes, n, nullptr));
    return m;
}

void MpiOut(gcry_sexp_t result, const char* token, std::uint8_t out[128]) {
    gcry_sexp_t item = gcry_sexp_find_token(result, token, 0);
    gcry_mpi_t m = item != nullptr ? gcry_sexp_nth_mpi(item, 1, GCRYMPI_FMT_USG) : nullptr;
    if (m == nullptr) std::abort();
    std::size_t written = 0;
    std::uint8_t buffer[128];
    Check(gcry_mpi_print(GCRYMPI_FMT_USG, buffer, sizeof buffer, &written, m));
    std::memset(out, 0, 128 - written);
    std::memcpy(out + 128 - written, buffer, written);
    gcry_mpi_release(m);
    gcry_sexp_release(item);
}

// One RSA operation without padding: in as the number of format, result token into out.
void RawRsa(const std::uint8_t in[128], std::uint8_t out[128], const char* format,
            gcry_error_t (*op)(gcry_sexp_t*, gcry_sexp_t, gcry_sexp_t), gcry_sexp_t key,
            const char* token) {
    gcry_mpi_t m = Mpi(in, 128);
    gcry_sexp_t data = nullptr, result = nullptr;
    Check(gcry_sexp_build(&data, nullptr, format, m));
    Check(op(&result, data, key));
    MpiOut(result, token, out);
    gcry_sexp_release(result);
    gcry_sexp_release(data);
    gcry_mpi_release(m);
}

}  // namespace

const char* PeerName() {
    static char name[40];
    if (name[0] == 0) {
        const char* version = gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        std::strcpy(name, "libgcrypt ");
        std::strncat(name, version, sizeof name - 12);
    }
    return name;
}

void PeerEcb(PeerCipher cipher, const std::uint8_t* key, const std::uint8_t* in, std::uint8_t* out,
             std::size_t n, bool rekey) {
    Run(cipher, false, key, nullptr, in, out, n, rekey);
}

void PeerCbc(PeerCipher cipher, const std::uint8_t* key, const std::uint8_t* iv,
             const std::uint8_t* in, std::uint8_t* out, std::size_t n, bool rekey) {
    Run(cipher, true, key, iv, in, out, n, rekey);
}

void PeerSha1(const std::uint8_t* data, std::size_t n, std::uint8_t out[20]) {
    gcry_md_hash_buffer(GCRY_MD_SHA1, out, data, n);
}

void PeerMd5(const std::uint8_t* data, std::size_t n, std::uint8_t out[16]) {
    gcry_md_hash_buffer(GCRY_MD_MD5, out, data, n);
}

void PeerRsaLoad(const PeerRsaKey& key) {
    PeerName();
    gcry_mpi_t n = Mpi(key.n, 128), d = Mpi(key.d, 128), e = gcry_mpi_set_ui(nullptr, 65537);
    // libgcrypt wants p < q and u = p^-1 mod q: our q is its p.
    gcry_mpi_t p = Mpi(key.q, 64), q = Mpi(key.p, 64), u = gcry_mpi_new(0);
    gcry_mpi_invm(u, p, q);
    Check(gcry_sexp_build(&g_public, nullptr, "(public-key(rsa(n%m)(e%m)))", n, e));
    Check(gcry_sexp_build(&g_private, nullptr, "(private-key(rsa(n%m)(e%m)(d%m)(p%m)(q%m)(u%m)))",
                          n, e, d, p, q, u));
    for (gcry_mpi_t m : {n, d, e, p, q, u}) gcry_mpi_release(m);
}

void PeerRsaPublic(const std::uint8_t in[128], std::uint8_t out[128]) {
    RawRsa(in, out, "(data(flags raw)(value %m))", gcry_pk_encrypt, g_public, "a");
}

void PeerRsaPrivate(const std::uint8_t in[128], std::uint8_t out[128]) {
    RawRsa(in, out, "(enc-val(flags raw no-blinding)(rsa(a%m)))", gcry_pk_decrypt, g_private,
           "value");
}

bool PeerVerifySha1(const std::uint8_t* data, std::size_t n, const std::uint8_t sig[128]) {
    std::uint8_t digest[20];
    gcry_md_hash_buffer(GCRY_MD_SHA1, digest, data, n);
    gcry_mpi_t s = Mpi(sig, 128);
    gcry_sexp_t hash = nullptr, signature = nullptr;
    Check(gcry_sexp_build(&hash, nullptr, "(data(flags pkcs1)(hash sha1 %b))", 20, digest));
    Check(gcry_sexp_build(&signature, nullptr, "(sig-val(rsa(s%m)))", s));
    const bool ok = gcry_pk_verify(signature, hash, g_public) == 0;
    gcry_sexp_release(signature);
    gcry_sexp_release(hash);
    gcry_mpi_release(s);
    return ok;
}
