#pragma once

#include <cstdint>
#include <cstring>

#include "crypto/alg_codes.h"

// Largest padding block: the padding count of type 1 is one byte.
constexpr std::uint32_t kMaxPaddingBlock = 255;

// Common frame of both paddings: argument and capacity checks, then the message followed by
// k = b - n mod b padding bytes written by fill(out + n, k). Nothing is written on an error.
template <typename Fill>
std::int32_t PadMessage(std::uint32_t b, const std::uint8_t* in, std::uint32_t n, std::uint8_t* out,
                        std::uint32_t* outLen, Fill fill) {
    if (in == nullptr || n == 0 || out == nullptr || outLen == nullptr || *outLen == 0) {
        return algresult::kBadArgument;
    }
    // A padding object made with an unusable block size pads nothing.
    if (b == 0 || b > kMaxPaddingBlock) return algresult::kBadArgument;
    const std::uint32_t k = b - n % b;
    if (n + k < n) return algresult::kBadArgument;  // would wrap around
    if (*outLen < n + k) return algresult::kBufferTooSmall;
    std::memmove(out, in, n);
    fill(out + n, k);
    *outLen = n + k;
    return algresult::kOk;
}
