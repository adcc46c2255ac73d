#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Upper-case hexadecimal, two digits a byte, optionally a blank between bytes.
std::string HexText(const std::uint8_t* data, std::size_t len, bool spaced = false);
inline std::string HexText(const std::vector<std::uint8_t>& data, bool spaced = false) {
    return HexText(data.data(), data.size(), spaced);
}

// Hexadecimal text (blanks and colons between digits allowed) to bytes. False for any other
// character or an odd number of digits.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>* out);

}  // namespace sim
