#pragma once

#include "crypto/alg_interfaces.h"

// k bytes of value k, 1 <= k <= b, b from 1 to 255. Unpad trusts the last byte: it compares no
// padding bytes and accepts 0. Skelwick only.
class CAlgPkcs7Padding : public CAlgAbstractDataPadding {
public:
    explicit CAlgPkcs7Padding(std::int32_t blockSize);
    std::int32_t Unpad(const std::uint8_t* data, std::uint32_t* length) override;
    std::int32_t Pad(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                     std::uint32_t* outLen) override;
};

// 0x80 then zeros up to a multiple of 8, always 8-byte blocks (the card protocols' padding).
// Unpad cuts at the last 0x80 and ignores the bytes after it.
class CAlgDidAvPadding : public CAlgAbstractDataPadding {
public:
    CAlgDidAvPadding();
    std::int32_t Unpad(const std::uint8_t* data, std::uint32_t* length) override;
    std::int32_t Pad(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                     std::uint32_t* outLen) override;
};
