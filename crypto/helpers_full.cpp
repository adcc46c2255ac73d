/*
 * Encrypts or decrypts a single block with a cipher chosen by type, runs a whole message through a
 * chosen mode, and hands out mode objects that outlast the call. The two block functions share
 * OneBlock and differ only in the member function they pass.
 */
#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/alg_helpers.h"
#include "crypto/helpers_internal.h"

namespace {

using BlockOp = std::int32_t (IAlgSymEncrypt::*)(const std::uint8_t*, std::uint8_t*,
                                                 const std::uint8_t*);

std::int32_t OneBlock(std::int32_t cipherType, BlockOp op, const std::uint8_t* in,
                      std::uint8_t* out, const std::uint8_t* key) {
    std::unique_ptr<IAlgSymEncrypt> cipher(
        CQMBAlgorithmFactory::GetInstance()->CreateSymEncrypt(cipherType));
    if (cipher == nullptr) return algresult::kBadArgument;
    // Calling through a member pointer still dispatches virtually, so op, though taken from the
    // interface, reaches the concrete cipher's own function.
    return (cipher.get()->*op)(in, out, key);
}

}  // namespace

std::int32_t SymEncryptBlock(std::int32_t cipherType, const std::uint8_t* in, std::uint8_t* out,
                             const std::uint8_t* key) {
    return OneBlock(cipherType, &IAlgSymEncrypt::Encrypt, in, out, key);
}

std::int32_t SymDecryptBlock(std::int32_t cipherType, const std::uint8_t* in, std::uint8_t* out,
                             const std::uint8_t* key) {
    return OneBlock(cipherType, &IAlgSymEncrypt::Decrypt, in, out, key);
}

std::int32_t ModeEncrypt(std::int32_t modeType, std::int32_t cipherType, std::int32_t paddingType,
                         const std::uint8_t* in, std::uint32_t len, std::uint8_t* out,
                         std::uint32_t* outLen, const std::uint8_t* key, const std::uint8_t* iv) {
    // Capturing by reference holds because WithMode runs the lambda before it returns.
    return WithMode(modeType, cipherType, paddingType, iv, [&](CAlgEncryptMode* mode) {
        return mode->Encrypt(in, len, out, outLen, key, algtype::kYes);
    });
}

std::int32_t CreateModeObjects(std::int32_t modeType, std::int32_t cipherType,
                               std::int32_t paddingType, CAlgHolder<IAlgSymEncrypt>& cipher,
                               CAlgHolder<IAlgDataPadding>& padding,
                               CAlgHolder<CAlgEncryptMode>& mode, const std::uint8_t* iv) {
    // The holders belong to the caller, so a CBC chain can continue over several calls with the
    // flag off, which the one-call functions cannot do.
    return BuildModeObjects(modeType, cipherType, paddingType, cipher, padding, mode, iv);
}
