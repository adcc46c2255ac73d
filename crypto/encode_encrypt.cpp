/*
 * Wraps a message into a block of blockLength bytes, laid out as 00 02, random bytes, 00 and the
 * message, and takes such a block apart again through FindBlockData. Both directions work in the
 * caller's buffers and set outLen only on success.
 */
#include <cstring>

#include "crypto/alg_codes.h"
#include "crypto/alg_random.h"
#include "crypto/encode.h"
#include "crypto/pkcs1_internal.h"

CAlgEncodeMethodEncrypt::CAlgEncodeMethodEncrypt(std::int32_t blockLength) {
    methodType = algtype::kEncodeEncrypt;
    this->blockLength = blockLength;
}

std::int32_t CAlgEncodeMethodEncrypt::Encode(const std::uint8_t* in, std::uint32_t inLen,
                                             std::uint8_t* out, std::uint32_t* outLen) {
    const std::int64_t k = blockLength;
    if (in == nullptr || inLen == 0 || out == nullptr || outLen == nullptr || *outLen < k) {
        return algresult::kBadArgument;
    }
    // A block length below the frame holds no message at all.
    if (std::int64_t{inLen} + kPkcs1Overhead > k) return algresult::kDataTooLong;
    const auto kk = static_cast<std::uint32_t>(k);
    // The message goes first, so that in and out may overlap.
    std::memmove(out + kk - inLen, in, inLen);
    out[0] = 0x00;
    out[1] = 0x02;
    // With k = 128 and a 20-byte message, 105 padding bytes fill offsets 2 to 106, the separator
    // lands on 107 and the message on 108 to 127. Decode takes the first zero after the header as
    // the separator, so the padding itself must hold none.
    const std::int32_t rc = CAlgRandom().GenRandom(out + kPkcs1PadStart, kk - inLen - 3);
    if (rc != algresult::kOk) return rc;
    out[kk - inLen - 1] = 0x00;
    *outLen = kk;
    return algresult::kOk;
}

std::int32_t CAlgEncodeMethodEncrypt::Decode(const std::uint8_t* in, std::uint32_t inLen,
                                             std::uint8_t* out, std::uint32_t* outLen) {
    if (in == nullptr || inLen == 0 || out == nullptr || outLen == nullptr || *outLen == 0) {
        return algresult::kBadArgument;
    }
    std::uint32_t start = 0;
    const std::int32_t rc = FindBlockData(in, inLen, blockLength, 0x02, &start);
    if (rc != algresult::kOk) return rc;
    const std::uint32_t m = inLen - start;
    if (*outLen < m) return algresult::kBufferTooSmall;
    std::memmove(out, in + start, m);
    *outLen = m;
    return algresult::kOk;
}
