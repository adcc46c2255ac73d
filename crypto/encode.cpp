#include "crypto/encode.h"

#include <algorithm>
#include <cstring>

#include "crypto/alg_codes.h"
#include "crypto/pkcs1_internal.h"
#include "crypto/wipe.h"
#include "crypto_variant.h"

namespace {

// The DigestInfo is built and taken apart in a working buffer of this size.
constexpr std::int32_t kMaxSignBlock = 256;

constexpr std::uint8_t kSha1Prefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                        0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
constexpr std::uint8_t kMd5Prefix[] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                       0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};

struct HashInfo {
    const std::uint8_t* prefix;
    std::uint32_t prefixLen;  // the last prefix byte is the digest length
    std::uint32_t digestLen;
};

// Null prefix: the data is taken as it is. False for a hash type this build does not know.
bool FindHash(std::int32_t hashType, HashInfo* info) {
    if (hashType == algtype::kHashSha1) {
        *info = {kSha1Prefix, sizeof kSha1Prefix, 20};
        return true;
    }
    if constexpr (crypto_variant::kFullAlgorithmSet) {
        if (hashType == algtype::kHashMd5) {
            *info = {kMd5Prefix, sizeof kMd5Prefix, 16};
            return true;
        }
        if (hashType == algtype::kHashNone) {
            *info = {nullptr, 0, 0};
            return true;
        }
    }
    return false;
}

// Takes the DigestInfo T (m bytes, in a zeroed working buffer) apart by hash type. Only the
// digest length byte of the prefix is compared.
std::int32_t TakeDigest(std::int32_t hashType, const std::uint8_t* info, std::uint32_t m,
                        std::uint8_t* out, std::uint32_t* outLen) {
    HashInfo hash;
    if (!FindHash(hashType, &hash)) return algresult::kBadBlock;
    const std::uint32_t skip = hash.prefixLen;
    if (skip != 0 && (m < skip || info[skip - 1] != hash.digestLen)) return algresult::kBadBlock;
    if (*outLen < m - skip) return algresult::kBufferTooSmall;
    std::memcpy(out, info + skip, m - skip);
    *outLen = m - skip;
    return algresult::kOk;
}

}  // namespace

std::int32_t FindBlockData(const std::uint8_t* in, std::uint32_t len, std::int32_t k,
                           std::uint8_t blockType, std::uint32_t* dataStart) {
    // A block shorter than its frame cannot be well formed; nothing of it is read.
    if (k <= 0 || len != static_cast<std::uint32_t>(k) || len < kPkcs1Overhead || in[0] != 0x00 ||
        in[1] != blockType) {
        return algresult::kBadBlock;
    }
    const std::uint8_t* end = in + len;
    const std::uint8_t* zero = std::find(in + kPkcs1PadStart, end, 0x00);
    if (zero == end) return algresult::kBadBlock;
    const auto i = static_cast<std::uint32_t>(zero - in);
    if (i < kPkcs1PadStart + kPkcs1MinPad) return algresult::kBadBlock;
    *dataStart = i + 1;
    return algresult::kOk;
}

CAlgReverseData::CAlgReverseData() {
    methodType = algtype::kEncodeReverse;
    blockLength = 0;
}

std::int32_t CAlgReverseData::Encode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                     std::uint32_t* outLen) {
    if (in == nullptr || inLen == 0 || out == nullptr || outLen == nullptr || *outLen < inLen) {
        return algresult::kBadArgument;
    }
    std::memmove(out, in, inLen);
    std::reverse(out, out + inLen);
    *outLen = inLen;
    return algresult::kOk;
}

std::int32_t CAlgReverseData::Decode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                     std::uint32_t* outLen) {
    return Encode(in, inLen, out, outLen);
}

CAlgEncodeMethodSign::CAlgEncodeMethodSign(std::int32_t hashType, std::int32_t blockLength)
    : hashType(hashType) {
    methodType = algtype::kEncodeSign;
    this->blockLength = blockLength;
}

std::int32_t CAlgEncodeMethodSign::Encode(const std::uint8_t* in, std::uint32_t inLen,
                                          std::uint8_t* out, std::uint32_t* outLen) {
    const std::int64_t k = blockLength;
    if (in == nullptr || inLen == 0 || out == nullptr || outLen == nullptr || k > kMaxSignBlock ||
        *outLen < k) {
        return algresult::kBadArgument;
    }
    HashInfo hash;
    if (!FindHash(hashType, &hash)) return algresult::kBadArgument;
    if (hash.prefix != nullptr && inLen != hash.digestLen) return algresult::kBadArgument;
    // Checked before T is assembled, so T always fits its working buffer.
    const std::int64_t t = std::int64_t{hash.prefixLen} + inLen;
    if (t + kPkcs1Overhead > k) return algresult::kBadBlock;
    // T is assembled apart from out, so that in and out may overlap.
    std::uint8_t info[kMaxSignBlock];
    if (hash.prefixLen != 0) std::memcpy(info, hash.prefix, hash.prefixLen);
    std::memcpy(info + hash.prefixLen, in, inLen);
    const auto kk = static_cast<std::uint32_t>(k);
    const auto tt = static_cast<std::uint32_t>(t);
    out[0] = 0x00;
    out[1] = 0x01;
    std::memset(out + kPkcs1PadStart, 0xFF, kk - tt - 3);
    out[kk - tt - 1] = 0x00;
    std::memcpy(out + kk - tt, info, tt);
    *outLen = kk;
    SecureWipe(info, sizeof info);
    return algresult::kOk;
}

std::int32_t CAlgEncodeMethodSign::Decode(const std::uint8_t* in, std::uint32_t inLen,
                                          std::uint8_t* out, std::uint32_t* outLen) {
    if (in == nullptr || inLen == 0 || out == nullptr || outLen == nullptr || *outLen == 0 ||
        blockLength > kMaxSignBlock) {
        return algresult::kBadArgument;
    }
    std::uint32_t start = 0;
    const std::int32_t rc = FindBlockData(in, inLen, blockLength, 0x01, &start);
    if (rc != algresult::kOk) return rc;
    const std::uint32_t m = inLen - start;
    std::uint8_t info[kMaxSignBlock] = {};
    std::memcpy(info, in + start, m);
    const std::int32_t result = TakeDigest(hashType, info, m, out, outLen);
    SecureWipe(info, sizeof info);
    return result;
}
