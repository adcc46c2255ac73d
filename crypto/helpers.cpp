/*
 * Offers one-call encryption and MAC functions that build a cipher, a padding and a mode, run them
 * once and drop them. BuildModeObjects does the building for WithMode, which EcbEncrypt and CbcMac
 * go through; the DES calls handle a single block without a mode.
 */
#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/alg_helpers.h"
#include "crypto/des.h"
#include "crypto/helpers_internal.h"
#include "crypto_variant.h"

namespace {
constexpr bool kFull = crypto_variant::kFullAlgorithmSet;
}

std::int32_t BuildModeObjects(std::int32_t modeType, std::int32_t cipherType,
                              std::int32_t paddingType, CAlgHolder<IAlgSymEncrypt>& cipher,
                              CAlgHolder<IAlgDataPadding>& padding,
                              CAlgHolder<CAlgEncryptMode>& mode, const std::uint8_t* iv) {
    CQMBAlgorithmFactory* factory = CQMBAlgorithmFactory::GetInstance();
    // The mode goes first, because it refers to the padding and cipher that the next lines
    // replace.
    mode.Reset(nullptr);
    padding.Reset(nullptr);
    cipher.Reset(factory->CreateSymEncrypt(cipherType));
    // The cipher comes before the padding, which needs its block size, and the mode needs both. A
    // failure at any step leaves mode null, so one test at the end covers them all.
    std::int32_t b = 0;
    if (cipher.Get() != nullptr && cipher.Get()->GetBlockSize(&b) == algresult::kOk) {
        padding.Reset(factory->CreateDataPadding(paddingType, b));
    }
    if (padding.Get() != nullptr) {
        // A mode type other than CBC gives ECB, which takes no iv. CBC with a null iv yields no
        // mode and so ends in kBadArgument.
        mode.Reset(modeType == algtype::kModeCbc
                       ? factory->CreateCBCEncrypt(padding.Get(), cipher.Get(), iv)
                       : factory->CreateECBEncrypt(padding.Get(), cipher.Get()));
    }
    if (mode.Get() != nullptr) return algresult::kOk;
    padding.Reset(nullptr);
    cipher.Reset(nullptr);
    return algresult::kBadArgument;
}

std::int32_t DesEncrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    if constexpr (kFull) {
        return SymEncryptBlock(algtype::kDes, in, out, key);
    } else {
        return CAlgDes().Encrypt(in, out, key);
    }
}

std::int32_t DesDecrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    if constexpr (kFull) {
        return SymDecryptBlock(algtype::kDes, in, out, key);
    } else {
        return CAlgDes().Decrypt(in, out, key);
    }
}

std::int32_t EcbEncrypt(std::int32_t cipherType, std::int32_t paddingType, const std::uint8_t* in,
                        std::uint32_t len, std::uint8_t* out, std::uint32_t* outLen,
                        const std::uint8_t* key) {
    return WithMode(algtype::kModeEcb, cipherType, paddingType, nullptr,
                    [&](CAlgEncryptMode* mode) {
                        return mode->Encrypt(in, len, out, outLen, key, algtype::kYes);
                    });
}

std::int32_t CbcMac(std::int32_t cipherType, std::int32_t paddingType, const std::uint8_t* in,
                    std::uint32_t len, std::uint8_t* out, std::uint32_t* outLen,
                    const std::uint8_t* key, const std::uint8_t* iv) {
    return WithMode(algtype::kModeCbc, cipherType, paddingType, iv, [&](CAlgEncryptMode* mode) {
        return mode->Mac(in, len, out, outLen, key, algtype::kYes);
    });
}
