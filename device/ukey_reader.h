#pragma once

#include <cstdint>

#include "device/apdu_frame.h"
#include "device/load_ukey_dll.h"
#include "device/ukey_handle.h"

// One token as the device functions see it.
class IUKeyReader {
public:
    virtual ~IUKeyReader() = default;
    virtual int Open(UKeyHandle* handleOut) = 0;
    virtual int Close() = 0;
    virtual int GetFlashInfo(std::uint32_t a, std::uint32_t b, std::uint32_t c) = 0;
    virtual int SetFlashInfo(std::uint32_t a, std::uint32_t b) = 0;
    virtual int VerifyHideDiskPin(const char* pin, std::uint8_t pinLen, std::uint8_t* retries) = 0;
    virtual int ChangeHideDiskPin(const char* oldPin, std::uint8_t oldLen, const char* newPin,
                                  std::uint8_t newLen) = 0;
    virtual int ResetHideDisk() = 0;
    virtual int IsHideDiskVerified(std::uint32_t a) = 0;
    // *len: capacity in, stored record length out. A null data pointer asks for the length only.
    virtual int ReadRecord(int sector, void* data, unsigned* len) = 0;
    virtual int WriteRecord(int sector, const void* data, unsigned len) = 0;
    virtual int WipeHideDisk(std::uint32_t a, std::uint32_t b) = 0;
    // *respLen: capacity in, data length out. 0 means the exchange took place; *sw tells how.
    virtual int TransmitApdu(const unsigned char* apdu, int len, unsigned char* resp,
                             unsigned* respLen, unsigned short* sw) = 0;
    virtual int WriteSectors(int start, int count, const void* buffer) = 0;
    virtual int ReadSectors(int start, int count, void* buffer) = 0;
    virtual int GetSectorSize(int* size) = 0;
    virtual int CheckDevice(int* present) = 0;
    virtual UKeyHandle GetHandle() = 0;
    virtual int GetReaderType() = 0;
    virtual int SetWriteProtect(std::uint8_t on) = 0;
};

// Every reader operation; the concrete readers only fill the fields.
class CAbstractUKeyReader : public IUKeyReader {
public:
    CAbstractUKeyReader();
    ~CAbstractUKeyReader() override;
    CAbstractUKeyReader(const CAbstractUKeyReader&) = delete;
    CAbstractUKeyReader& operator=(const CAbstractUKeyReader&) = delete;

    int Open(UKeyHandle* handleOut) override;
    int Close() override;
    int GetFlashInfo(std::uint32_t a, std::uint32_t b, std::uint32_t c) override;
    int SetFlashInfo(std::uint32_t a, std::uint32_t b) override;
    int VerifyHideDiskPin(const char* pin, std::uint8_t pinLen, std::uint8_t* retries) override;
    int ChangeHideDiskPin(const char* oldPin, std::uint8_t oldLen, const char* newPin,
                          std::uint8_t newLen) override;
    int ResetHideDisk() override;
    int IsHideDiskVerified(std::uint32_t a) override;
    int ReadRecord(int sector, void* data, unsigned* len) override;
    int WriteRecord(int sector, const void* data, unsigned len) override;
    int WipeHideDisk(std::uint32_t a, std::uint32_t b) override;
    int TransmitApdu(const unsigned char* apdu, int len, unsigned char* resp, unsigned* respLen,
                     unsigned short* sw) override;
    int WriteSectors(int start, int count, const void* buffer) override;
    int ReadSectors(int start, int count, void* buffer) override;
    int GetSectorSize(int* size) override;
    int CheckDevice(int* present) override;
    UKeyHandle GetHandle() override;
    int GetReaderType() override;
    int SetWriteProtect(std::uint8_t on) override;

protected:
    std::int32_t nSectorSize;
    std::int32_t nReaderType;
    UKeyHandle hDevice;
    char szDllName[260];
    std::int32_t nApduBufSize;
    CLoadUKeyDll* pLoadDll;

private:
    // The binding when all its entries are there, else null.
    CLoadUKeyDll* BoundSdk() const;
    // Calls one SDK entry with the device handle first; UKEY_ERR_NO_SDK without a full binding.
    template <typename Fn, typename... Args>
    int CallSdk(Fn (CLoadUKeyDll::*entry)() const, Args... args);
    int ExchangeFrames(CLoadUKeyDll* sdk, const ApduFrame& request, ApduFrame* response);
};

// The SDK-backed reader, the only kind that detection produces.
class CQORUKeyReader : public CAbstractUKeyReader {
public:
    CQORUKeyReader();
};

// A reader without SDK: every operation that needs one answers UKEY_ERR_NO_SDK.
class CYDXUKeyReader : public CAbstractUKeyReader {
public:
    CYDXUKeyReader();
};
