#pragma once

#include "crypto/alg_interfaces.h"

// Reverses the byte order of a buffer (in place allowed); Decode is the same operation.
class CAlgReverseData : public CAlgAbstractEncodeMethod {
public:
    CAlgReverseData();
    std::int32_t Decode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                        std::uint32_t* outLen) override;
    std::int32_t Encode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                        std::uint32_t* outLen) override;
};

// PKCS#1 v1.5 encryption block (block type 2) of blockLength bytes with non-zero random
// padding. Skelwick only.
class CAlgEncodeMethodEncrypt : public CAlgAbstractEncodeMethod {
public:
    explicit CAlgEncodeMethodEncrypt(std::int32_t blockLength);
    std::int32_t Decode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                        std::uint32_t* outLen) override;
    std::int32_t Encode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                        std::uint32_t* outLen) override;
};

// PKCS#1 v1.5 signature block (block type 1) around a DigestInfo. Hash types of
// crypto/alg_codes.h: SHA-1 (20-byte input), MD5 (16-byte input), none (the input as it is);
// Tollvane knows SHA-1 only. Block length at most 256.
class CAlgEncodeMethodSign : public CAlgAbstractEncodeMethod {
public:
    CAlgEncodeMethodSign(std::int32_t hashType, std::int32_t blockLength);
    std::int32_t Decode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                        std::uint32_t* outLen) override;
    std::int32_t Encode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                        std::uint32_t* outLen) override;

private:
    std::int32_t hashType;
};
