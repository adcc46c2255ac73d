#pragma once

#include <cstddef>
#include <cstring>

// Clears key material and working state in a way the optimiser may not drop: the empty
// assembly statement tells the compiler that the cleared memory is read afterwards. An empty
// range may come with a null pointer, which memset must not be given.
inline void SecureWipe(void* p, std::size_t n) {
    if (n == 0) return;
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}
