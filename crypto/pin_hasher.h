#pragma once

#include <cstdint>
#include <type_traits>

#include "crypto_variant.h"

namespace pin_hasher_detail {
struct CVirtualBase {
    virtual ~CVirtualBase() = default;
};
struct CPlainBase {};
}  // namespace pin_hasher_detail

// Turns a PIN into the PIN key the card commands take: the first n bytes of SHA-1 of the PIN.
class CPinHasher
    : public std::conditional_t<crypto_variant::kFullAlgorithmSet, pin_hasher_detail::CVirtualBase,
                                pin_hasher_detail::CPlainBase> {
public:
    static CPinHasher* GetInstance();
    // pinLen bytes of pin (no terminator); n at most 20, else kBadArgument. out is untouched on
    // an error. The caller zeroes the PIN key after use.
    std::int32_t HashPin(const std::uint8_t* pin, std::uint32_t pinLen, std::uint8_t* out,
                         std::uint32_t n);

private:
    CPinHasher() = default;
};
