#pragma once

#include <cstdint>

// A frame exchanged with the SDK's APDU pass-through: byte 0 is 0 in a request, bytes 1-2 the
// little-endian length n, then n bytes (the APDU, or the response data and the status word).
struct ApduFrame {
    static constexpr int kSize = 1024;
    static constexpr int kHeadSize = 3;
    static constexpr int kMaxBody = kSize - kHeadSize;
    static constexpr unsigned char kResetRequest = 0x20;

    std::uint8_t bytes[kSize];

    // A zeroed request carrying apdu; the reset request travels as its first two bytes only.
    // UKEY_ERR_BUFFER_SIZE when len is not 1 .. kMaxBody.
    int BuildRequest(const unsigned char* apdu, int len);
    // The response's body length n; UKEY_ERR_BUFFER_SIZE when it leaves no status word or runs
    // past the frame.
    int BodyLength(unsigned* n) const;
    const std::uint8_t* Body() const { return bytes + kHeadSize; }
};
static_assert(sizeof(ApduFrame) == ApduFrame::kSize, "APDU frames are 1024 bytes");
