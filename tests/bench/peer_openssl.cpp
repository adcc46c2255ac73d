#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>

#include "bench/peer.h"

namespace {

// DES sits in the legacy provider for EVP; its own interface is the one OpenSSL's DES users
// call, and it is the faster of the two.
struct DesKeys {
    DES_key_schedule k1, k2;
};

void SetDes(PeerCipher cipher, const std::uint8_t* key, DesKeys* ks) {
    DES_cblock k;
    std::memcpy(k, key, 8);
    DES_set_key_unchecked(&k, &ks->k1);
    if (cipher == PeerCipher::k3Des) {
        std::memcpy(k, key + 8, 8);
        DES_set_key_unchecked(&k, &ks->k2);
    }
}

void DesEcbBlock(PeerCipher cipher, DesKeys* ks, const std::uint8_t* in, std::uint8_t* out) {
    auto* i = reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(in));
    auto* o = reinterpret_cast<DES_cblock*>(out);
    if (cipher == PeerCipher::kDes) {
        DES_ecb_encrypt(i, o, &ks->k1, DES_ENCRYPT);
    } else {
        DES_ecb3_encrypt(i, o, &ks->k1, &ks->k2, &ks->k1, DES_ENCRYPT);
    }
}

void DesCbc(PeerCipher cipher, DesKeys* ks, DES_cblock* iv, const std::uint8_t* in,
            std::uint8_t* out, std::size_t n) {
    if (cipher == PeerCipher::kDes) {
        DES_ncbc_encrypt(in, out, static_cast<long>(n), &ks->k1, iv, DES_ENCRYPT);
    } else {
        DES_ede3_cbc_encrypt(in, out, static_cast<long>(n), &ks->k1, &ks->k2, &ks->k1, iv,
                             DES_ENCRYPT);
    }
}

void AesRun(bool cbc, const std::uint8_t* key, const std::uint8_t* iv, const std::uint8_t* in,
            std::uint8_t* out, std::size_t n, bool rekey) {
    static EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const EVP_CIPHER* type = cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    int len = 0;
    const std::size_t step = rekey ? 16 : n;
    std::uint8_t chain[16];
    if (cbc) std::memcpy(chain, iv, 16);
    for (std::size_t i = 0; i < n; i += step) {
        EVP_EncryptInit_ex(ctx, type, nullptr, key, cbc ? chain : nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out + i, &len, in + i, static_cast<int>(step));
        if (cbc) std::memcpy(chain, out + i + step - 16, 16);
    }
}

RSA* g_rsa = nullptr;

BIGNUM* Bn(const std::uint8_t* bytes, int n) {
    return BN_bin2bn(bytes, n, nullptr);
}

}  // namespace

const char* PeerName() {
    return OpenSSL_version(OPENSSL_VERSION);
}

void PeerEcb(PeerCipher cipher, const std::uint8_t* key, const std::uint8_t* in, std::uint8_t* out,
             std::size_t n, bool rekey) {
    if (cipher == PeerCipher::kAes128) return AesRun(false, key, nullptr, in, out, n, rekey);
    DesKeys ks;
    SetDes(cipher, key, &ks);
    for (std::size_t i = 0; i < n; i += 8) {
        if (rekey && i != 0) SetDes(cipher, key, &ks);
        DesEcbBlock(cipher, &ks, in + i, out + i);
    }
}

void PeerCbc(PeerCipher cipher, const std::uint8_t* key, const std::uint8_t* iv,
             const std::uint8_t* in, std::uint8_t* out, std::size_t n, bool rekey) {
    if (cipher == PeerCipher::kAes128) return AesRun(true, key, iv, in, out, n, rekey);
    DesKeys ks;
    DES_cblock chain;
    std::memcpy(chain, iv, 8);
    SetDes(cipher, key, &ks);
    if (!rekey) return DesCbc(cipher, &ks, &chain, in, out, n);
    for (std::size_t i = 0; i < n; i += 8) {
        if (i != 0) SetDes(cipher, key, &ks);
        DesCbc(cipher, &ks, &chain, in + i, out + i, 8);
    }
}

void PeerSha1(const std::uint8_t* data, std::size_t n, std::uint8_t out[20]) {
    SHA1(data, n, out);
}

void PeerMd5(const std::uint8_t* data, std::size_t n, std::uint8_t out[16]) {
    MD5(data, n, out);
}

void PeerRsaLoad(const PeerRsaKey& key) {
    static const std::uint8_t kE[3] = {1, 0, 1};
    g_rsa = RSA_new();
    RSA_set0_key(g_rsa, Bn(key.n, 128), Bn(kE, 3), Bn(key.d, 128));
    RSA_set0_factors(g_rsa, Bn(key.p, 64), Bn(key.q, 64));
    RSA_set0_crt_params(g_rsa, Bn(key.dP, 64), Bn(key.dQ, 64), Bn(key.qInv, 64));
    RSA_blinding_off(g_rsa);
    RSA_set_flags(g_rsa, RSA_FLAG_NO_BLINDING);
}

void PeerRsaPublic(const std::uint8_t in[128], std::uint8_t out[128]) {
    if (RSA_public_encrypt(128, in, out, g_rsa, RSA_NO_PADDING) != 128) std::abort();
}

void PeerRsaPrivate(const std::uint8_t in[128], std::uint8_t out[128]) {
    if (RSA_private_decrypt(128, in, out, g_rsa, RSA_NO_PADDING) != 128) std::abort();
}

bool PeerVerifySha1(const std::uint8_t* data, std::size_t n, const std::uint8_t sig[128]) {
    std::uint8_t digest[20];
    SHA1(data, n, digest);
    return RSA_verify(NID_sha1, digest, 20, sig, 128, g_rsa) == 1;
}
