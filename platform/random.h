#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills buf with bytes from the operating system's cryptographic source. Returns false (and
// leaves buf zeroed) when the source fails.
bool SecureRandomBytes(void* buf, std::size_t len);

// Reads the high-resolution performance counter. Returns false when there is none.
bool ReadPerformanceCounter(std::int64_t* value);

}  // namespace platform
