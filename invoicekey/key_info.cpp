#include "invoicekey/key_info.h"

#include <cstring>

void PutDate(char field[kDateLength + 1], const char* text) {
    std::memset(field, 0, kDateLength + 1);
    std::memcpy(field, text, kDateLength);
}

std::size_t DateLength(const char field[kDateLength + 1]) {
    std::size_t n = 0;
    while (n < kDateLength && field[n] != '\0') ++n;
    return n;
}
