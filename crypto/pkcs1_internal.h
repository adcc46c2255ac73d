#pragma once

#include <cstdint>

// Checks the frame of a PKCS#1 v1.5 block of k bytes: 00, blockType, at least 8 non-zero
// padding bytes, 00. On success *dataStart is the index of the first data byte.
std::int32_t FindBlockData(const std::uint8_t* in, std::uint32_t len, std::int32_t k,
                           std::uint8_t blockType, std::uint32_t* dataStart);

// Index of the first padding byte and the least number of padding bytes.
constexpr std::uint32_t kPkcs1PadStart = 2;
constexpr std::uint32_t kPkcs1MinPad = 8;
constexpr std::uint32_t kPkcs1Overhead = 3 + kPkcs1MinPad;
