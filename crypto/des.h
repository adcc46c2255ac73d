#pragma once

#include <memory>

#include "crypto/alg_interfaces.h"

// Single DES: 8-byte blocks, 8-byte keys (parity bits ignored). The key schedule is made on
// every call and nothing of it is kept.
class CAlgDes : public CAlgAbstractSymEncrypt {
public:
    CAlgDes();
    std::int32_t Decrypt(const std::uint8_t* in, std::uint8_t* out,
                         const std::uint8_t* key) override;
    std::int32_t Encrypt(const std::uint8_t* in, std::uint8_t* out,
                         const std::uint8_t* key) override;
};

// Two-key triple DES, E(K1, D(K2, E(K1, x))) with K1 = key[0..7], K2 = key[8..15].
// Skelwick only.
class CAlg3Des : public CAlgAbstractSymEncrypt {
public:
    CAlg3Des();
    // Without its inner DES (allocation failed) both directions answer kNoMemory.
    std::int32_t Decrypt(const std::uint8_t* in, std::uint8_t* out,
                         const std::uint8_t* key) override;
    std::int32_t Encrypt(const std::uint8_t* in, std::uint8_t* out,
                         const std::uint8_t* key) override;

private:
    std::unique_ptr<IAlgSymEncrypt> innerDes;
};
