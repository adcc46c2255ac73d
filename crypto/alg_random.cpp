#include "crypto/alg_random.h"

#include "crypto/alg_codes.h"
#include "platform/random.h"

std::int32_t CAlgRandom::GetSeed(std::int32_t* seed) {
    if (seed == nullptr) return algresult::kBadArgument;
    std::int64_t count = 0;
    if (!platform::ReadPerformanceCounter(&count)) return algresult::kNoCounter;
    *seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(count & 0xFFFFFFFF));
    return algresult::kOk;
}

std::int32_t CAlgRandom::GenRandom(std::uint8_t* buffer, std::uint32_t length) {
    if (buffer == nullptr || length == 0) return algresult::kBadArgument;
    // The counter read stays the gate of the source; the bytes themselves come from the system's
    // cryptographic generator, so padding is not predictable from the time.
    std::int32_t seed = 0;
    const std::int32_t rc = GetSeed(&seed);
    if (rc != algresult::kOk) return rc;
    if (!platform::SecureRandomBytes(buffer, length)) return algresult::kNoCounter;
    for (std::uint32_t i = 0; i < length; ++i) {
        while (buffer[i] == 0) {
            if (!platform::SecureRandomBytes(buffer + i, 1)) return algresult::kNoCounter;
        }
    }
    return algresult::kOk;
}
