#pragma once

#include <cstdint>

#include "card/card_transport.h"
#include "platform/callconv.h"
#include "platform/dynlib.h"

class COwnedNamedMutex;

// The device types that the reader library serves, with the type name it is asked with; null
// for any other code.
const char* ReaderTypeName(int type);

// Entry points of the reader library, bound by name.
namespace readerlib {
constexpr const char* kLibraryName = "CSPKVXReader.dll";
using CT_open = std::int32_t(PLATFORM_STDCALL*)(const char* name);
using CT_close = std::int32_t(PLATFORM_STDCALL*)(std::int32_t handle);
using CT_reset = std::int32_t(PLATFORM_STDCALL*)(std::int32_t handle);
using ICC_reset = std::int32_t(PLATFORM_STDCALL*)(std::int32_t handle, std::uint8_t* length,
                                                  std::uint8_t* answer);
using ICC_tsi_api = std::int32_t(PLATFORM_STDCALL*)(std::int32_t handle, std::int32_t commandLength,
                                                    const std::uint8_t* command,
                                                    std::uint8_t* responseLength,
                                                    std::uint8_t* response);
using CT_EnumDeviceByType = std::int32_t(PLATFORM_STDCALL*)(const char* typeName, char* buffer,
                                                            std::uint32_t* length,
                                                            std::uint32_t* count);
using CT_OpenByPath = std::int32_t(PLATFORM_STDCALL*)(const char* typeName, const char* path);
using GetReaderStatus = std::int32_t(PLATFORM_STDCALL*)(std::int32_t value, std::int32_t* status);
}  // namespace readerlib

// The argument checks every reader makes, and the state it keeps. Each operation of the base
// only checks; a derived reader runs the check first and stops at its failure.
class CAbstractCardReader {
public:
    explicit CAbstractCardReader(int deviceType) : type(deviceType) {}
    CAbstractCardReader(const CAbstractCardReader&) = delete;
    CAbstractCardReader& operator=(const CAbstractCardReader&) = delete;

    virtual int GetStatus(std::uint32_t value, int* status);
    virtual int GetInfo(AtrRecord* out) = 0;
    virtual int Transmit(const std::uint8_t* command, int commandLength, int* statusWord,
                         std::uint8_t* response, std::uint8_t* responseLength);
    virtual int TransmitEx(const std::uint8_t* command, int commandLength, int* statusWord,
                           std::uint8_t* response, std::uint8_t* responseLength);
    virtual int ResetCard(std::uint8_t* answer, std::uint8_t* length);
    virtual int ResetReader();
    virtual int Close();
    // The name must fit the 100-byte name field with its NUL.
    virtual int OpenByName(const char* readerName);
    virtual int CheckBound() const { return 0; }
    virtual ~CAbstractCardReader();

    int GetHandle() const { return handle; }
    int GetType() const { return type; }
    // The per-reader lock "DRK_READER_<number>_<name>", held from Lock to Unlock.
    int LockReaderMutex(int number, const char* lockName);
    int UnlockReaderMutex();

protected:
    std::int32_t handle = 0;
    AtrRecord record{};
    std::int32_t type;
    platform::LibraryHandle module = nullptr;
    char name[100] = {};
    COwnedNamedMutex* readerLock = nullptr;
};

// A reader bound to its own load of the reader library. A reader whose binding failed answers
// every library call with 50270.
class CDllCardReader : public CAbstractCardReader {
public:
    explicit CDllCardReader(int deviceType);
    ~CDllCardReader() override;

    int GetStatus(std::uint32_t value, int* status) override;
    int GetInfo(AtrRecord* out) override;
    int Transmit(const std::uint8_t* command, int commandLength, int* statusWord,
                 std::uint8_t* response, std::uint8_t* responseLength) override;
    int ResetCard(std::uint8_t* answer, std::uint8_t* length) override;
    int ResetReader() override;
    int Close() override;
    int OpenByName(const char* readerName) override;
    int CheckBound() const override;
    int LoadDll(int deviceType);
    // The library's enumeration for this reader's type; its answer unchanged.
    int EnumByType(char* buffer, std::uint32_t* length, std::uint32_t* count);
    int OpenByPath(const char* path);

private:
    readerlib::CT_open ctOpen = nullptr;
    readerlib::CT_close ctClose = nullptr;
    readerlib::CT_reset ctReset = nullptr;
    readerlib::ICC_reset iccReset = nullptr;
    readerlib::ICC_tsi_api iccTsiApi = nullptr;
    readerlib::CT_EnumDeviceByType ctEnumDeviceByType = nullptr;
    readerlib::CT_OpenByPath ctOpenByPath = nullptr;
    readerlib::GetReaderStatus getReaderStatus = nullptr;
};
