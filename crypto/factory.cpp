/*
 * Turns numeric type codes into cipher, padding, digest, encoding and mode objects, reached
 * through one process-wide instance. Callers own what they get; a mode works with the padding and
 * cipher it is handed, so those must outlive it. Null stands both for a refused code or argument
 * and for a failed allocation, and the caller cannot tell them apart.
 */
#include "crypto/alg_factory.h"

#include <new>

#include "crypto/aes.h"
#include "crypto/alg_codes.h"
#include "crypto/des.h"
#include "crypto/digest.h"
#include "crypto/encode.h"
#include "crypto/modes.h"
#include "crypto/padding.h"
#include "crypto/padding_internal.h"
#include "crypto_variant.h"

namespace {
constexpr bool kFull = crypto_variant::kFullAlgorithmSet;
}

CQMBAlgorithmFactory* CQMBAlgorithmFactory::GetInstance() {
    static CQMBAlgorithmFactory instance;
    return &instance;
}

IAlgSymEncrypt* CQMBAlgorithmFactory::CreateSymEncrypt(std::int32_t type) {
    if (type == algtype::kDes) return new (std::nothrow) CAlgDes;
    // In a reduced build the discarded branch makes no use of the class definitions, so the
    // program links without them; a plain if would need them.
    if constexpr (kFull) {
        if (type == algtype::k3Des) return new (std::nothrow) CAlg3Des;
        if (type == algtype::kAes) return new (std::nothrow) CAlgAes;
    }
    return nullptr;
}

IAlgDataPadding* CQMBAlgorithmFactory::CreateDataPadding(std::int32_t type,
                                                         std::int32_t blockSize) {
    if (type == algtype::kPaddingDidAv) return new (std::nothrow) CAlgDidAvPadding;
    if constexpr (kFull) {
        if (type == algtype::kPaddingPkcs7 && blockSize >= 1 &&
            static_cast<std::uint32_t>(blockSize) <= kMaxPaddingBlock) {
            return new (std::nothrow) CAlgPkcs7Padding(blockSize);
        }
    }
    return nullptr;
}

IAlgDigest* CQMBAlgorithmFactory::CreateDigest(std::int32_t type) {
    if (type == algtype::kDigestSha1) return new (std::nothrow) CAlgSha1Digest;
    if constexpr (kFull) {
        if (type == algtype::kDigestMd5) return new (std::nothrow) CAlgMd5Digest;
        if (type == algtype::kDigestMd5Sha1) return new (std::nothrow) CAlgMd5Sha1Digest;
    }
    return nullptr;
}

IAlgEncodeMethod* CQMBAlgorithmFactory::CreateEncodeMethodSign(std::int32_t hashType,
                                                               std::int32_t blockLength) {
    // Neither argument is checked here: an unknown hash type or a block length above 256 is
    // refused only when Encode or Decode runs.
    return new (std::nothrow) CAlgEncodeMethodSign(hashType, blockLength);
}

IAlgEncodeMethod* CQMBAlgorithmFactory::CreateReverseData() {
    return new (std::nothrow) CAlgReverseData;
}

CAlgEncryptMode* CQMBAlgorithmFactory::CreateECBEncrypt(IAlgDataPadding* padding,
                                                        IAlgSymEncrypt* cipher) {
    // A null padding is accepted; the mode then works only on whole blocks, with the pad flag off.
    if (cipher == nullptr) return nullptr;
    return new (std::nothrow) CAlgECBEncrypt(padding, cipher);
}

CAlgEncryptMode* CQMBAlgorithmFactory::CreateCBCEncrypt(IAlgDataPadding* padding,
                                                        IAlgSymEncrypt* cipher,
                                                        const std::uint8_t* iv) {
    if (cipher == nullptr || iv == nullptr) return nullptr;
    return new (std::nothrow) CAlgCBCEncrypt(padding, cipher, iv);
}
