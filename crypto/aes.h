#pragma once

#include "crypto/alg_interfaces.h"

// AES with a 128-bit key: 16-byte blocks. The key is expanded on every call. Skelwick only.
class CAlgAes : public CAlgAbstractSymEncrypt {
public:
    CAlgAes();
    std::int32_t Decrypt(const std::uint8_t* in, std::uint8_t* out,
                         const std::uint8_t* key) override;
    std::int32_t Encrypt(const std::uint8_t* in, std::uint8_t* out,
                         const std::uint8_t* key) override;
};
