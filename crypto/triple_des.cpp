/*
 * Builds two-key triple DES from a single-DES object obtained from the factory. Both directions go
 * through ThreeSteps and differ in which operation is first and which is second; the 16-byte key
 * is K1 followed by K2.
 */
#include <cstring>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/des.h"
#include "crypto/wipe.h"

namespace {

// Runs first(K1), second(K2), first(K1) over the block.
template <typename Step>
std::int32_t ThreeSteps(IAlgSymEncrypt* des, const std::uint8_t* in, std::uint8_t* out,
                        const std::uint8_t* key, Step first, Step second) {
    if (in == nullptr || out == nullptr || key == nullptr) return algresult::kBadArgument;
    // The constructor cannot report that the factory gave no DES object, so the lack of one shows
    // up here.
    if (des == nullptr) return algresult::kNoMemory;
    std::uint8_t a[8];
    std::uint8_t b[8] = {};
    // Working on local copies lets in and out be the same block.
    std::memcpy(a, in, 8);
    (des->*first)(a, b, key);
    (des->*second)(b, a, key + 8);
    (des->*first)(a, b, key);
    std::memcpy(out, b, 8);
    // These hold plaintext or intermediate values of the cipher.
    SecureWipe(a, sizeof a);
    SecureWipe(b, sizeof b);
    return algresult::kOk;
}

}  // namespace

CAlg3Des::CAlg3Des()
    : CAlgAbstractSymEncrypt(8, 16, algtype::k3Des),
      innerDes(CQMBAlgorithmFactory::GetInstance()->CreateSymEncrypt(algtype::kDes)) {}

std::int32_t CAlg3Des::Encrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    // Encrypts, decrypts, encrypts. When K1 equals K2 the first two steps cancel and the result is
    // plain single DES.
    return ThreeSteps(innerDes.get(), in, out, key, &IAlgSymEncrypt::Encrypt,
                      &IAlgSymEncrypt::Decrypt);
}

std::int32_t CAlg3Des::Decrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    // Mirrors Encrypt: decrypt with K1, encrypt with K2, decrypt with K1.
    return ThreeSteps(innerDes.get(), in, out, key, &IAlgSymEncrypt::Decrypt,
                      &IAlgSymEncrypt::Encrypt);
}
