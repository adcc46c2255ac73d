#pragma once

namespace crypto_variant {

// Tollvane carries the older, smaller set: DES, padding type 2, SHA-1, the sign encoder for
// SHA-1 only, byte reversal and the two modes; no random source and no type-2 encoder.
constexpr bool kFullAlgorithmSet = false;

}  // namespace crypto_variant
