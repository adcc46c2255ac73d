#pragma once

#include <cstdint>
#include <map>

// Records that cross the card library's boundary. Multi-byte numbers are most significant byte
// first on the host side; the card application reverses them for the chip.

struct PublicKeyBlob {
    std::int32_t keyType;  // carried for the caller; the card layer neither writes nor reads it
    std::int32_t bits;
    std::uint8_t modulus[128];
    std::uint32_t exponent;  // as a number: 65537 is 0x00010001
};
static_assert(sizeof(PublicKeyBlob) == 140, "PublicKeyBlob is a fixed 140-byte record");

struct PrivateKeyBlob {
    std::int32_t keyType;
    std::int32_t bits;
    std::uint8_t modulus[128];
    std::uint32_t exponent;
    std::uint8_t unused[128];
    // Sent to the card in this order; which component is which is the chip's convention.
    std::uint8_t components[5][64];
};
static_assert(sizeof(PrivateKeyBlob) == 588, "PrivateKeyBlob is a fixed 588-byte record");

// File ids of one key container; the maps go from key spec (1, 2) to the id of that key pair.
struct KeyConFileInfo {
    int containerFid = 0;
    std::map<int, int> certFid;
    std::map<int, int> privKeyId;
    std::map<int, int> pubKeyId;
};
