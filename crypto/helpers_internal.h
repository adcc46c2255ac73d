#pragma once

#include "crypto/alg_codes.h"
#include "crypto/alg_helpers.h"
#include "crypto_variant.h"

// Cipher, padding and mode for one helper call, destroyed mode first.
struct CModeObjects {
    CAlgHolder<IAlgSymEncrypt> cipher;
    CAlgHolder<IAlgDataPadding> padding;
    CAlgHolder<CAlgEncryptMode> mode;
};

// Fills the holders; kBadArgument, with the holders emptied, when an object cannot be made.
std::int32_t BuildModeObjects(std::int32_t modeType, std::int32_t cipherType,
                              std::int32_t paddingType, CAlgHolder<IAlgSymEncrypt>& cipher,
                              CAlgHolder<IAlgDataPadding>& padding,
                              CAlgHolder<CAlgEncryptMode>& mode, const std::uint8_t* iv);

// Runs op on a new mode; Tollvane always takes DES with padding type 2.
template <typename Op>
std::int32_t WithMode(std::int32_t modeType, std::int32_t cipherType, std::int32_t paddingType,
                      const std::uint8_t* iv, Op op) {
    if constexpr (!crypto_variant::kFullAlgorithmSet) {
        cipherType = algtype::kDes;
        paddingType = algtype::kPaddingDidAv;
    }
    CModeObjects objects;
    const std::int32_t rc = BuildModeObjects(modeType, cipherType, paddingType, objects.cipher,
                                             objects.padding, objects.mode, iv);
    if (rc != algresult::kOk) return rc;
    return op(objects.mode.Get());
}
