#pragma once

#include <cstddef>

// Clears key material and working state in a way the optimiser may not drop.
inline void SecureWipe(void* p, std::size_t n) {
    volatile unsigned char* q = static_cast<volatile unsigned char*>(p);
    while (n--) *q++ = 0;
}
