#pragma once

#include <cstddef>
#include <cstdint>

// Zeroes a buffer in a way the compiler keeps.
void WipeBytes(void* p, std::size_t n);

// The card key material of the settings file: the key-wrapping key, the three wrapped master
// values and the transport master key, 8 bytes each, written as 16 hex digits. Loaded for one
// operation and wiped when it ends.
struct CardKeyMaterial {
    std::uint8_t wrappingKey[8];
    std::uint8_t wrappedTransferMaster[8];
    std::uint8_t wrappedMFMaster[8];
    std::uint8_t wrappedTSMaster[8];
    std::uint8_t transportMasterKey[8];
    bool loaded = false;

    CardKeyMaterial() { Wipe(); }
    CardKeyMaterial(const CardKeyMaterial&) = delete;
    CardKeyMaterial& operator=(const CardKeyMaterial&) = delete;
    ~CardKeyMaterial() { Wipe(); }

    // 0, or 52550 (nothing kept) when a value is missing or is not 16 hex digits.
    int Load();
    void Wipe();
};

// A buffer for key bytes that is wiped when it goes out of scope.
template <std::size_t N>
struct SecretBytes {
    unsigned char bytes[N] = {};
    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() { WipeBytes(bytes, N); }
};
