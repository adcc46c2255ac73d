#pragma once

#include <cstddef>
#include <cstdint>

// The peer library's versions of the measured operations, one implementation per library
// (peer_openssl.cpp natively, peer_gcrypt.cpp also in the Windows build). Lengths are multiples
// of the block size. rekey makes the key schedule afresh for every block, as our ciphers must.
const char* PeerName();

enum class PeerCipher { kDes, k3Des, kAes128 };
// key: 8 bytes for DES, 16 for two-key triple DES (K1 K2) and AES-128.
void PeerEcb(PeerCipher cipher, const std::uint8_t* key, const std::uint8_t* in, std::uint8_t* out,
             std::size_t n, bool rekey);
void PeerCbc(PeerCipher cipher, const std::uint8_t* key, const std::uint8_t* iv,
             const std::uint8_t* in, std::uint8_t* out, std::size_t n, bool rekey);

void PeerSha1(const std::uint8_t* data, std::size_t n, std::uint8_t out[20]);
void PeerMd5(const std::uint8_t* data, std::size_t n, std::uint8_t out[16]);

// A 1024-bit RSA key with public exponent 65537, each number big-endian: n 128 bytes, the
// others 64 (p > q, qInv = q^-1 mod p). Blinding is off: our private operation has none.
struct PeerRsaKey {
    std::uint8_t n[128], d[128], p[64], q[64], dP[64], dQ[64], qInv[64];
};
void PeerRsaLoad(const PeerRsaKey& key);
void PeerRsaPublic(const std::uint8_t in[128], std::uint8_t out[128]);
void PeerRsaPrivate(const std::uint8_t in[128], std::uint8_t out[128]);
// SHA-1 of data and a PKCS#1 v1.5 signature check of it.
bool PeerVerifySha1(const std::uint8_t* data, std::size_t n, const std::uint8_t sig[128]);
