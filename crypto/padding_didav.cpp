#include <cstring>

#include "crypto/padding.h"
#include "crypto/padding_internal.h"

CAlgDidAvPadding::CAlgDidAvPadding() : CAlgAbstractDataPadding(algtype::kPaddingDidAv, 8) {}

std::int32_t CAlgDidAvPadding::Pad(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                   std::uint32_t* outLen) {
    return PadMessage(8, in, inLen, out, outLen, [](std::uint8_t* p, std::uint32_t k) {
        p[0] = 0x80;
        std::memset(p + 1, 0, k - 1);
    });
}

std::int32_t CAlgDidAvPadding::Unpad(const std::uint8_t* data, std::uint32_t* length) {
    if (data == nullptr || length == nullptr || *length == 0) return algresult::kBadArgument;
    // The last marker counts; the bytes after it are not inspected. No marker, or one at the
    // first byte, leaves no message.
    std::uint32_t i = *length;
    while (i > 0 && data[i - 1] != 0x80) --i;
    if (i <= 1) return algresult::kBadArgument;
    *length = i - 1;
    return algresult::kOk;
}
