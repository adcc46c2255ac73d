#pragma once

namespace crypto_variant {

// Skelwick carries the whole algorithm set.
constexpr bool kFullAlgorithmSet = true;

}  // namespace crypto_variant
