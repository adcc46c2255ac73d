#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto_variant.h"

using Bytes = std::vector<std::uint8_t>;

inline constexpr bool kFull = crypto_variant::kFullAlgorithmSet;

inline Bytes Hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline std::string ToHex(const std::uint8_t* p, std::size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}
inline std::string ToHex(const Bytes& b) {
    return ToHex(b.data(), b.size());
}
