#include "crypto/alg_codes.h"
#include "crypto/alg_interfaces.h"
#include "crypto/padding_internal.h"

namespace {

std::int32_t Give(std::int32_t field, std::int32_t* out) {
    if (out == nullptr) return algresult::kBadArgument;
    *out = field;
    return algresult::kOk;
}

}  // namespace

std::int32_t CAlgAbstractSymEncrypt::GetBlockSize(std::int32_t* value) {
    return Give(blockSize, value);
}
std::int32_t CAlgAbstractSymEncrypt::GetKeySize(std::int32_t* value) {
    return Give(keySize, value);
}
std::int32_t CAlgAbstractSymEncrypt::GetAlgorithmType(std::int32_t* value) {
    return Give(algorithmType, value);
}

std::int32_t CAlgAbstractDataPadding::GetPaddedLength(std::uint32_t* length) {
    const auto b = static_cast<std::uint32_t>(blockSize);
    if (length == nullptr || *length == 0 || b == 0 || b > kMaxPaddingBlock) {
        return algresult::kBadArgument;
    }
    const std::uint32_t padded = *length + b - *length % b;
    if (padded < *length) return algresult::kBadArgument;  // would wrap around
    *length = padded;
    return algresult::kOk;
}
std::int32_t CAlgAbstractDataPadding::GetBlockSize(std::int32_t* value) {
    return Give(blockSize, value);
}
std::int32_t CAlgAbstractDataPadding::GetPaddingType(std::int32_t* value) {
    return Give(paddingType, value);
}

std::int32_t CAlgAbstractDigest::GetDigestType(std::int32_t* value) {
    return Give(digestType, value);
}
std::int32_t CAlgAbstractDigest::GetDigestLength(std::int32_t* value) {
    return Give(digestLength, value);
}

std::int32_t CAlgAbstractEncodeMethod::GetBlockLength(std::int32_t* value) {
    return Give(blockLength, value);
}
std::int32_t CAlgAbstractEncodeMethod::GetMethodType(std::int32_t* value) {
    return Give(methodType, value);
}

CAlgEncryptMode::CAlgEncryptMode(IAlgDataPadding* padding, IAlgSymEncrypt* cipher,
                                 std::int32_t modeType)
    : modeType(modeType), padding(padding), cipher(cipher) {
    std::int32_t b = 0;
    if (cipher != nullptr && cipher->GetBlockSize(&b) == algresult::kOk && b > 0 &&
        b <= kMaxBlockSize) {
        blockSize = b;
    }
}

std::int32_t CAlgEncryptMode::GetPaddedLength(std::uint32_t* length) {
    if (length == nullptr || *length == 0 || padding == nullptr) return algresult::kBadArgument;
    return padding->GetPaddedLength(length);
}
std::int32_t CAlgEncryptMode::GetAlgorithmType(std::int32_t* type) {
    if (cipher == nullptr) return algresult::kBadArgument;
    return cipher->GetAlgorithmType(type);
}
std::int32_t CAlgEncryptMode::GetPaddingType(std::int32_t* type) {
    if (padding == nullptr) return algresult::kBadArgument;
    return padding->GetPaddingType(type);
}
std::int32_t CAlgEncryptMode::GetKeySize(std::int32_t* keySize) {
    if (cipher == nullptr) return algresult::kBadArgument;
    return cipher->GetKeySize(keySize);
}
std::int32_t CAlgEncryptMode::GetModeType(std::int32_t* type) {
    return Give(modeType, type);
}
