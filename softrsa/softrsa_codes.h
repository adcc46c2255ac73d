#pragma once

#include <cstdint>

// Result codes of the software RSA and base64 layer; the algorithm codes it passes on are in
// crypto/alg_codes.h.
namespace softrsaresult {

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kBase64BadArgument = 10040;     // null pointer, zero or unusable length
constexpr std::int32_t kBase64DecodeTooSmall = 10080;  // *outLen holds the needed length
constexpr std::int32_t kBase64EncodeTooSmall = 10090;  // *outLen holds the needed length
constexpr std::int32_t kPublicBlockRefused = 10;       // input not below the modulus
constexpr std::int32_t kPrivateBlockRefused = 20;      // input not below the modulus

}  // namespace softrsaresult
