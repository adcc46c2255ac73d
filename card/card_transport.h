#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/callconv.h"

// The card library reaches the chip only through these four functions. Each deliverable's device
// layer defines them (the tests link a scripted stand-in). Every one returns 0 or the host's own
// error code; TransmitToCard returns the card's status word whenever the exchange took place.

static_assert(sizeof(int) == 4, "device handles and results are signed 32-bit values");

// The card information record that ResetCardToRecord fills. Its layout is shared between
// processes, so it is fixed.
struct AtrRecord {
    std::uint8_t atr[50];   // answer to reset; the first atrLen bytes are valid
    std::uint8_t atrLen;    // at most 50
    std::uint8_t reserved;  // never written by the transport
    std::int32_t atrFlag;   // 0 after every card reset
};
static_assert(sizeof(AtrRecord) == 56, "AtrRecord is a fixed 56-byte record");
static_assert(offsetof(AtrRecord, atrLen) == 50, "AtrRecord length byte at offset 50");
static_assert(offsetof(AtrRecord, atrFlag) == 52, "AtrRecord flag word at offset 52");

// Resets the card and copies its answer to reset; *atrLen is the capacity in and the length out.
int PLATFORM_STDCALL ResetCard(int handle, unsigned char* atr, unsigned* atrLen);

// Sends one command APDU (at most 255 bytes). The reply without its status word goes to resp;
// *respLen is the capacity in and the reply length out. A reply above the capacity is refused
// with the host's error code.
int PLATFORM_STDCALL TransmitToCard(int handle, const unsigned char* cmd, int cmdLen,
                                    unsigned char* resp, unsigned* respLen);

// Resets the card into *record (atrFlag 0, reserved byte untouched).
int PLATFORM_STDCALL ResetCardToRecord(int handle, AtrRecord* record);

// The host's type code of the reader behind the handle.
int PLATFORM_STDCALL GetReaderType(int handle, int* type);
