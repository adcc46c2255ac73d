#include "device/ukey_device.h"

#include "device/ukey_registry.h"

int UKeyDetectDevice(int* present) {
    int type = 0;
    return g_UKeyReaders.Detect(present, &type);
}

int UKeyOpenDevice(UKeyHandle* handleOut) {
    return g_UKeyReaders.Open(handleOut);
}

int UKeyCloseDevice(UKeyHandle handle) {
    return g_UKeyReaders.Close(handle);
}

int UKeyGetFlashInfo(UKeyHandle handle, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::GetFlashInfo, a, b, c);
}

int UKeySetFlashInfo(UKeyHandle handle, std::uint32_t a, std::uint32_t b) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::SetFlashInfo, a, b);
}

int UKeyVerifyHideDiskPin(UKeyHandle handle, const char* pin, std::uint8_t pinLen,
                          std::uint8_t* retries) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::VerifyHideDiskPin, pin, pinLen, retries);
}

int UKeyChangeHideDiskPin(UKeyHandle handle, const char* oldPin, std::uint8_t oldLen,
                          const char* newPin, std::uint8_t newLen) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::ChangeHideDiskPin, oldPin, oldLen, newPin,
                                  newLen);
}

int UKeyResetHideDisk(UKeyHandle handle) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::ResetHideDisk);
}

int UKeyIsHideDiskVerified(UKeyHandle handle, std::uint32_t a) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::IsHideDiskVerified, a);
}

int UKeyReadRecord(UKeyHandle handle, int sector, void* data, unsigned* len) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::ReadRecord, sector, data, len);
}

int UKeyWriteRecord(UKeyHandle handle, int sector, const void* data, unsigned len) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::WriteRecord, sector, data, len);
}

int UKeyWipeHideDisk(UKeyHandle handle, std::uint32_t a, std::uint32_t b) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::WipeHideDisk, a, b);
}

int UKeyTransmitApdu(UKeyHandle handle, const unsigned char* apdu, int len, unsigned char* resp,
                     unsigned* respLen, unsigned short* sw) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::TransmitApdu, apdu, len, resp, respLen, sw);
}

int UKeyWriteSectors(UKeyHandle handle, int start, int count, const void* buffer) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::WriteSectors, start, count, buffer);
}

int UKeyReadSectors(UKeyHandle handle, int start, int count, void* buffer) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::ReadSectors, start, count, buffer);
}

int UKeyGetSectorSize(UKeyHandle handle, int* size) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::GetSectorSize, size);
}

int UKeyGetReaderType(UKeyHandle handle, int* type) {
    return g_UKeyReaders.GetReaderType(handle, type);
}

int UKeySetWriteProtect(UKeyHandle handle, std::uint8_t on) {
    return g_UKeyReaders.Dispatch(handle, &IUKeyReader::SetWriteProtect, on);
}
