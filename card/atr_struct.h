#pragma once

#include <cstdint>

// An answer to reset split into its ISO/IEC 7816-3 character groups. Parsing is bounded by the
// bytes given: an answer above 50 bytes is refused, and interface and historical bytes are taken
// only as far as they are present. Result codes: 0, or 52000 for a bad argument.
class ATRStruct {
public:
    static constexpr unsigned kMaxAtr = 50;
    static constexpr unsigned kMaxInterfaceBytes = 20;
    static constexpr int kSerialSize = 8;

    ATRStruct() = default;
    virtual ~ATRStruct() = default;

    int Parse(const unsigned char* atr, unsigned len);
    // The 8-byte card serial: bytes 5 to 12 of the answer for models 100 and 200, else the
    // first 8 historical bytes. *len is the capacity in (at least 8) and 8 out.
    int GetSerial(unsigned char* out, int* len);
    // The historical bytes present; *len is the capacity in and their count out.
    int GetHistoryBytes(unsigned char* out, int* len);
    void SetModel(int value) { model = value; }
    int GetModel() const { return model; }
    int GetProtocol() const { return protocol; }

    std::uint8_t TS = 0;
    std::uint8_t T0 = 0;
    std::uint8_t interfaceBytes[kMaxInterfaceBytes] = {};
    std::uint8_t historyBytes[kMaxInterfaceBytes] = {};
    std::int32_t model = 100;
    std::int32_t protocol = 1;  // 1 for T=0 or no TD byte, 2 for any other protocol
    std::uint8_t rawAtr[kMaxAtr] = {};
    std::int32_t rawAtrLen = 0;
    std::int32_t interfaceLen = 0;  // interface bytes present
    std::int32_t historyLen = 0;    // historical bytes present (at most the K of T0)
};
