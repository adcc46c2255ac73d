#pragma once

#include <cstdint>

// Result codes of the crypto primitives. Callers pass them on unchanged.
namespace algresult {

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kBadArgument =
    50710;                                  // null, zero, capacity too small to start, not offered
constexpr std::int32_t kNoCounter = 50720;  // performance counter or random source failed
constexpr std::int32_t kBufferTooSmall =
    50730;                                 // output too small; type-1 pad count above the data
constexpr std::int32_t kNoMemory = 50740;  // working buffer not allocated
constexpr std::int32_t kNotBlockMultiple = 50750;  // length not a multiple of the block size
constexpr std::int32_t kDataTooLong = 50770;       // too long for a PKCS#1 v1.5 encryption block
constexpr std::int32_t kBadBlock = 50780;   // malformed PKCS#1 v1.5 block, unusable hash type
constexpr std::int32_t kRsaFailed = 50810;  // software RSA public operation failed
constexpr std::int32_t kSignatureMismatch = 50820;  // RSA signature does not match the digest
constexpr std::int32_t kCompressFailed = 10;        // any failure of the compression library

}  // namespace algresult

// Type codes of the algorithm factory and of the objects it creates.
namespace algtype {

// IAlgSymEncrypt::GetAlgorithmType
constexpr std::int32_t kDes = 1;
constexpr std::int32_t k3Des = 2;
constexpr std::int32_t kAes = 3;
// IAlgDataPadding::GetPaddingType
constexpr std::int32_t kPaddingPkcs7 = 1;
constexpr std::int32_t kPaddingDidAv = 2;
// IAlgDigest::GetDigestType
constexpr std::int32_t kDigestSha1 = 1;
constexpr std::int32_t kDigestMd5 = 2;
constexpr std::int32_t kDigestMd5Sha1 = 3;
// IAlgEncodeMethod::GetMethodType
constexpr std::int32_t kEncodeReverse = 0;
constexpr std::int32_t kEncodeEncrypt = 1;
constexpr std::int32_t kEncodeSign = 2;
// CAlgEncryptMode::GetModeType
constexpr std::int32_t kModeCbc = 1;
constexpr std::int32_t kModeEcb = 2;
// Hash types of CAlgEncodeMethodSign
constexpr std::int32_t kHashSha1 = 1;
constexpr std::int32_t kHashMd5 = 2;
constexpr std::int32_t kHashNone = 3;  // the input is taken as it is
// CCompressFactory::Create
constexpr std::int32_t kCompressZip = 1;

// Only this flag value (pad, unpad, final) means yes.
constexpr std::int32_t kYes = 1;

}  // namespace algtype
