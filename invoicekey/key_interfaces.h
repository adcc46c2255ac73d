#pragma once

#include <cstdint>

// Device, PIN, signing and card operations of the token object.
class IKey {
public:
    virtual int Open() = 0;
    virtual int Close() = 0;
    virtual int VerifyPin(const char* pin, int len) = 0;
    virtual int ChangePin(const char* oldPin, int oldLen, const char* newPin, int newLen) = 0;
    virtual int Sign(const unsigned char* in, int inLen, unsigned char* out, int* outLen) = 0;
    // 1 when no token is present, 0 when one is (not a result code).
    virtual int IsDeviceAbsent() = 0;
    virtual int GenRandom(unsigned char* buf, int len) = 0;
    virtual int GetCertSerial(char* out, int* len) = 0;
    virtual int ReadCertificate(unsigned char* buf, int* len) = 0;
    virtual int GetPublicKey(unsigned char* out, int* len) = 0;
    // The invoice signature: base64 of the card's signature of SHA-1(data), then the
    // certificate serial; *outLen is the capacity in and the text length out.
    virtual int SignData(const unsigned char* data, unsigned len, char* out, unsigned* outLen) = 0;
    virtual int GetCardSerial(unsigned char* out, int* len) = 0;
    virtual int CheckKeyContainer() = 0;

protected:
    ~IKey() = default;
};

// Records and sectors of the hidden area, and the write-protection switch.
class IHideDisk {
public:
    // *len is the capacity in and the record length out.
    virtual int ReadRecord(int sector, void* buf, unsigned* len) = 0;
    virtual int WriteRecord(int sector, const void* data, unsigned len) = 0;
    virtual int VerifyHideDiskPin(const char* pin, std::uint8_t len, std::uint8_t* retries) = 0;
    virtual int ReadSectors(int start, int count, void* buf) = 0;
    virtual int WriteSectors(int start, int count, const void* data) = 0;
    virtual int SetWriteProtect(std::uint8_t on) = 0;

protected:
    ~IHideDisk() = default;
};
