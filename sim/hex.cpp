#include "sim/hex.h"

namespace sim {

std::string HexText(const std::uint8_t* data, std::size_t len, bool spaced) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(len * 3);
    for (std::size_t i = 0; i < len; ++i) {
        if (spaced && i) text += ' ';
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseHex(const std::string& text, std::vector<std::uint8_t>* out) {
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '\t') continue;
        const int v = DigitValue(c);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) return false;
    out->swap(bytes);
    return true;
}

}  // namespace sim
