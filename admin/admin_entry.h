#pragma once

#include "platform/callconv.h"

// The four administration jobs of the control. Each returns 0 or a result code of
// admin/admin_result.h (or one passed up unchanged from the table, the reader layer or the card).
// PIN, label and length arguments are byte counts of the texts as the control holds them.

// Lists the connected tokens: ids receive the device numbers in use (increasing), count their
// number. ids must have room for 10 values; on failure neither is written.
int PLATFORM_STDCALL AdminEnumDevice(int ids[10], int* count);

// The card serial of token devNo as 16 upper-case hexadecimal characters and a NUL. *length is
// the capacity in and the size needed (text plus NUL) out; a null text asks for the size only;
// a capacity below it gives 52410.
int PLATFORM_STDCALL AdminGetDevUID(int devNo, char* text, unsigned* length);

// Personalises the card of token devNo: file system, label (1 to 127 bytes), administrator and
// user PINs (6 to 20 bytes each) with their retry limits (0 to 7).
int PLATFORM_STDCALL AdminFormatCard(int devNo, const char* label, const char* adminPin,
                                     int adminPinLength, int adminRetries, const char* userPin,
                                     int userPinLength, int userRetries);

// Unblocks the user PIN of token devNo with the administrator PIN and sets newPin (PINs 6 to 20
// bytes). *retries receives the tries left that the card gave with a refusal, 255 when it gave
// no count.
int PLATFORM_STDCALL AdminUnlockPin(int devNo, const char* adminPin, int adminPinLength,
                                    const char* newPin, int newPinLength, int* retries);
