#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "softrsa/bignum.h"

// A number of `digits` digits (at least one array element) from hexadecimal text.
inline std::vector<Digit> FromHex(const std::string& hex, unsigned digits) {
    std::vector<Digit> a(digits > 0 ? digits : 1, 0);
    unsigned bit = 0;
    for (auto it = hex.rbegin(); it != hex.rend(); ++it, bit += 4) {
        const char ch = *it;
        const Digit v = ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10;
        if (bit / 32 < digits) a[bit / 32] |= v << (bit % 32);
    }
    return a;
}

// Lower-case hexadecimal without leading zeros, "0" for zero.
inline std::string ToHex(const Digit* a, unsigned digits) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = digits; i-- > 0;) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            const char ch = kHex[(a[i] >> shift) & 15];
            if (!s.empty() || ch != '0') s += ch;
        }
    }
    return s.empty() ? "0" : s;
}

inline std::string ToHex(const std::vector<Digit>& a, unsigned digits) {
    return ToHex(a.data(), digits);
}

// length big-endian bytes of the number in hexadecimal text, leading bytes zero.
inline std::vector<uint8_t> HexBytes(const std::string& hex, size_t length) {
    std::vector<uint8_t> out(length, 0);
    size_t at = length;
    for (size_t i = hex.size(); i > 0 && at > 0; i -= i >= 2 ? 2 : 1) {
        const std::string pair = hex.substr(i >= 2 ? i - 2 : 0, i >= 2 ? 2 : 1);
        out[--at] = static_cast<uint8_t>(std::stoul(pair, nullptr, 16));
    }
    return out;
}
