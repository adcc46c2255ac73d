// The operating system's random source and counter as the fuzz targets see them: a fixed
// sequence, so that a run takes the same path each time (padding, challenges and key pairs
// included). Linked ahead of the platform library, whose own definitions are then not taken.
#include <cstdint>

#include "platform/random.h"

namespace {

std::uint64_t g_state = 0;

std::uint64_t Next() {
    // splitmix64
    std::uint64_t z = (g_state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

}  // namespace

namespace platform {

bool SecureRandomBytes(void* buf, std::size_t len) {
    auto* out = static_cast<unsigned char*>(buf);
    for (std::size_t i = 0; i < len; ++i) out[i] = static_cast<unsigned char>(Next() >> 56);
    return true;
}

bool ReadPerformanceCounter(std::int64_t* value) {
    *value = static_cast<std::int64_t>(Next() >> 1);
    return true;
}

}  // namespace platform
