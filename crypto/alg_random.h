#pragma once

#include <cstdint>

// Source of non-zero random bytes for PKCS#1 v1.5 encryption padding. Skelwick only.
class CAlgRandom {
public:
    virtual ~CAlgRandom() = default;
    // Low 32 bits of the performance counter; kNoCounter when it cannot be read.
    virtual std::int32_t GetSeed(std::int32_t* seed);
    // Fills buffer with random bytes, none of them 0, from the system's cryptographic source.
    std::int32_t GenRandom(std::uint8_t* buffer, std::uint32_t length);
};
