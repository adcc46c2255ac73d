#pragma once

#include <cstdint>

#include "device/ukey_handle.h"

// The device functions of the query library. Every one but detection and open names the device
// by the handle that UKeyOpenDevice wrote, and answers UKEY_ERR_UNKNOWN_HANDLE for any other.

// *present = 1 when a token is connected, else 0; every problem reads as no token.
int UKeyDetectDevice(int* present);
int UKeyOpenDevice(UKeyHandle* handleOut);
// 0 for a registered handle, even when the SDK's close failed; the reader is gone afterwards.
int UKeyCloseDevice(UKeyHandle handle);
int UKeyGetFlashInfo(UKeyHandle handle, std::uint32_t a, std::uint32_t b, std::uint32_t c);
int UKeySetFlashInfo(UKeyHandle handle, std::uint32_t a, std::uint32_t b);
int UKeyVerifyHideDiskPin(UKeyHandle handle, const char* pin, std::uint8_t pinLen,
                          std::uint8_t* retries);
int UKeyChangeHideDiskPin(UKeyHandle handle, const char* oldPin, std::uint8_t oldLen,
                          const char* newPin, std::uint8_t newLen);
int UKeyResetHideDisk(UKeyHandle handle);
int UKeyIsHideDiskVerified(UKeyHandle handle, std::uint32_t a);
// A length-prefixed record from sector on; *len is the capacity in and the record length out.
int UKeyReadRecord(UKeyHandle handle, int sector, void* data, unsigned* len);
int UKeyWriteRecord(UKeyHandle handle, int sector, const void* data, unsigned len);
int UKeyWipeHideDisk(UKeyHandle handle, std::uint32_t a, std::uint32_t b);
// One APDU exchange; 0 means it took place and *sw holds the card's status word.
int UKeyTransmitApdu(UKeyHandle handle, const unsigned char* apdu, int len, unsigned char* resp,
                     unsigned* respLen, unsigned short* sw);
int UKeyWriteSectors(UKeyHandle handle, int start, int count, const void* buffer);
int UKeyReadSectors(UKeyHandle handle, int start, int count, void* buffer);
int UKeyGetSectorSize(UKeyHandle handle, int* size);
int UKeyGetReaderType(UKeyHandle handle, int* type);
int UKeySetWriteProtect(UKeyHandle handle, std::uint8_t on);
