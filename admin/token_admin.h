#pragma once

#include <cstdint>

// The administration jobs as sequences of device-manager operations. PINs are turned into 8-byte
// keys here and go no further. Keeps nothing between calls; each step holds "quiromutex" on its
// own, so a sequence is not atomic.
class CTokenAdmin {
public:
    static CTokenAdmin& Instance();
    virtual ~CTokenAdmin() = default;

    int EnumDevice(int* ids, int* count);
    // The card serial as 16 upper-case hexadecimal characters; a null text asks for the size.
    int GetDevUID(unsigned devNo, char* text, unsigned* length);
    int FormatCard(unsigned devNo, const char* label, const char* adminPin, int adminPinLength,
                   int adminRetries, const char* userPin, int userPinLength, int userRetries);
    int UnlockPin(unsigned devNo, const char* adminPin, int adminPinLength, const char* newPin,
                  int newPinLength, int* retries);
    // Resets the card and takes the serial from its answer; *length is the capacity in, 8 out.
    int ReadAtrSerial(unsigned devNo, std::uint8_t* serial, unsigned* length);
    // Verifies the transport key on a chip whose answer carries the placeholder serial.
    int VerifyTransportKey(unsigned devNo);
    // One APDU to the device outside any card object: 0 when the card answered 9000, else 52540.
    int SendApdu(unsigned devNo, const std::uint8_t* command, int commandLength,
                 std::uint8_t* response, unsigned* responseLength);

private:
    CTokenAdmin() = default;
};

// Upper-case hexadecimal text of count bytes, two characters each, then a NUL.
void BytesToHex(unsigned count, const std::uint8_t* bytes, char* text);
