#pragma once

#include <cstdint>

#include "card/key_blobs.h"

// Software RSA for 1024-bit keys: the public operation, PKCS#1 v1.5 signature verification over
// it, and a private operation by the Chinese remainder theorem.

class IAlgRSACrypt {
public:
    // Whether signature is a PKCS#1 v1.5 type 1 signature of digest under key.
    virtual std::int32_t Verify(std::int32_t hashType, const std::uint8_t* digest,
                                std::uint32_t digestLen, const std::uint8_t* signature,
                                std::uint32_t sigLen, const PublicKeyBlob* key) = 0;
    // input holds GetKeyLength() bytes; output receives the key's modulus length in bytes.
    virtual std::int32_t PublicDecrypt(const std::uint8_t* input, std::uint8_t* output,
                                       const PublicKeyBlob* key) = 0;
    virtual std::int32_t GetKeyLength() = 0;
    virtual std::int32_t GetType() = 0;
    virtual ~IAlgRSACrypt() = default;
};

class CAlgAbstractRSACrypt : public IAlgRSACrypt {
public:
    explicit CAlgAbstractRSACrypt(std::int32_t modulusBytes) : modulusBytes(modulusBytes) {}

    std::int32_t Verify(std::int32_t hashType, const std::uint8_t* digest, std::uint32_t digestLen,
                        const std::uint8_t* signature, std::uint32_t sigLen,
                        const PublicKeyBlob* key) override;
    std::int32_t GetKeyLength() override { return modulusBytes; }
    std::int32_t GetType() override { return kRSACryptType; }

    static constexpr std::int32_t kRSACryptType = 10;
    static constexpr std::int32_t kMaxModulusBytes = 128;

protected:
    std::int32_t modulusBytes;
};

#pragma pack(push, 1)

struct SoftRSAPublicKey {
    std::uint8_t modulus[128];   // big-endian, read as one 128-byte number
    std::uint8_t exponent[128];  // big-endian, read as one 128-byte number
    std::uint16_t modulusBytes;  // length of the public operation's output
    std::uint16_t exponentBytes;
};
static_assert(sizeof(SoftRSAPublicKey) == 260, "SoftRSAPublicKey layout");

// Each number big-endian and right-aligned in its field.
struct SoftRSAPrivateKey {
    std::uint8_t modulus[128];
    std::uint8_t prime1[64];
    std::uint8_t prime2[64];  // not longer in 32-bit digits than prime1
    std::uint8_t exponent1[64];
    std::uint8_t exponent2[64];
    std::uint8_t coefficient[64];  // inverse of prime2 modulo prime1
    std::uint16_t modulusBytes;
};
static_assert(sizeof(SoftRSAPrivateKey) == 450, "SoftRSAPrivateKey layout");

#pragma pack(pop)

class CAlgSoftRSACrypt : public CAlgAbstractRSACrypt {
public:
    explicit CAlgSoftRSACrypt(std::int32_t modulusBytes) : CAlgAbstractRSACrypt(modulusBytes) {}

    std::int32_t PublicDecrypt(const std::uint8_t* input, std::uint8_t* output,
                               const PublicKeyBlob* key) override;

    static void BlobToSoftKey(const PublicKeyBlob* blob, SoftRSAPublicKey* key);
    static void SoftKeyToBlob(const SoftRSAPublicKey* key, PublicKeyBlob* blob);
};

// 0, or kPublicBlockRefused when the input is not below the modulus (a zero modulus included).
std::int32_t RsaPublicBlock(std::uint8_t* output, std::uint32_t* outLen, const std::uint8_t* input,
                            std::uint32_t inLen, const SoftRSAPublicKey* key);
// 0, or kPrivateBlockRefused when the input is not below the modulus or the key is unusable.
std::int32_t RsaPrivateBlock(std::uint8_t* output, std::uint32_t* outLen, const std::uint8_t* input,
                             std::uint32_t inLen, const SoftRSAPrivateKey* key);
