#pragma once

#include <cstdint>

#include "crypto/alg_codes.h"

// The calling rules shared by the digests: a final call checks its output first (nothing is
// absorbed on failure), absorbs what it carries and finishes; any other call must carry data.
// finish(out) writes the digest and starts a new message.
template <typename Update, typename Finish>
std::int32_t DigestFrame(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                         std::uint32_t* outLen, std::int32_t finalFlag, std::uint32_t digestLength,
                         Update update, Finish finish) {
    if (finalFlag != algtype::kYes) {
        if (data == nullptr || len == 0) return algresult::kBadArgument;
        update(data, len);
        return algresult::kOk;
    }
    if (out == nullptr || outLen == nullptr || *outLen < digestLength) {
        return algresult::kBadArgument;
    }
    if (data != nullptr && len != 0) update(data, len);
    finish(out);
    *outLen = digestLength;
    return algresult::kOk;
}

inline std::uint32_t Rotl32(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}
