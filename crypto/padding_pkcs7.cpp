/*
 * Adds and strips padding whose last byte tells its own length. Pad leaves argument and capacity
 * checks to PadMessage, while Unpad shortens the length in place and leaves the data alone.
 */
#include <cstring>

#include "crypto/padding.h"
#include "crypto/padding_internal.h"

CAlgPkcs7Padding::CAlgPkcs7Padding(std::int32_t blockSize)
    : CAlgAbstractDataPadding(algtype::kPaddingPkcs7, blockSize) {}

std::int32_t CAlgPkcs7Padding::Pad(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                   std::uint32_t* outLen) {
    // With a block size of 8, 13 bytes get three bytes of 03 and 16 bytes get eight of 08. A
    // negative block size becomes a huge unsigned value, which PadMessage refuses.
    return PadMessage(
        static_cast<std::uint32_t>(blockSize), in, inLen, out, outLen,
        [](std::uint8_t* p, std::uint32_t k) { std::memset(p, static_cast<int>(k & 0xFF), k); });
}

std::int32_t CAlgPkcs7Padding::Unpad(const std::uint8_t* data, std::uint32_t* length) {
    if (data == nullptr || length == nullptr || *length == 0) return algresult::kBadArgument;
    const std::uint32_t k = data[*length - 1];
    // Subtracting more than the length would wrap around: length 8 with last byte 9 would give
    // 4294967295. k equal to the length passes and leaves an empty message.
    if (k > *length) return algresult::kBufferTooSmall;
    *length -= k;
    return algresult::kOk;
}
