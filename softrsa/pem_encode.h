#pragma once

#include <cstdint>

#include "crypto/alg_interfaces.h"

// Base64 (RFC 4648 alphabet, "=" padding) without line breaks and without a terminating NUL.
// Implements the encoding interface directly: it has neither a method type nor a block length.
class CAlgPEMEncode : public IAlgEncodeMethod {
public:
    // Both answer 0 and write nothing.
    std::int32_t GetBlockLength(std::int32_t* length) override;
    std::int32_t GetMethodType(std::int32_t* type) override;
    // The text must be whole 4-character groups; characters outside the alphabet count as 0.
    std::int32_t Decode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                        std::uint32_t* outLen) override;
    std::int32_t Encode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                        std::uint32_t* outLen) override;

private:
    void BuildDecodeTable();
    std::uint8_t DecodeValue(std::uint8_t c) const;

    std::uint8_t decodeTable[128] = {};
    std::uint8_t tableBuilt = 0;
};

extern CAlgPEMEncode g_PEMEncode;
