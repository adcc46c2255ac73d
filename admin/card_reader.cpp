#include "admin/card_reader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "admin/named_locks.h"
#include "admin/reader_result.h"

namespace {

struct ReaderType {
    int code;
    const char* name;
};

constexpr ReaderType kReaderTypes[] = {
    {400, "KVX"},     {410, "NUXICCUKEY"}, {450, "OBZ100"},  {500, "KYV900"},
    {550, "KYV900W"}, {800, "VPNTOKEN"},   {850, "SOFTICC"},
};

constexpr int kCardOk = 0x9000;
constexpr int kCardMuteAnswer = 0x6200;
constexpr int kDefaultStatus = 500;
// The longest command APDU: header, 255 data bytes and Le.
constexpr int kMaxCommand = 261;
constexpr std::size_t kMaxLockName = 500;

template <typename Fn>
Fn Bind(platform::LibraryHandle module, const char* entry) {
    return reinterpret_cast<Fn>(platform::FindLibrarySymbol(module, entry));
}

}  // namespace

const char* ReaderTypeName(int type) {
    for (const ReaderType& t : kReaderTypes)
        if (t.code == type) return t.name;
    return nullptr;
}

int CAbstractCardReader::GetStatus(std::uint32_t value, int* status) {
    if (value == 0 || !status) return readerresult::kBadArgument;
    *status = kDefaultStatus;
    return readerresult::kOk;
}

int CAbstractCardReader::Transmit(const std::uint8_t* command, int commandLength, int* statusWord,
                                  std::uint8_t* response, std::uint8_t* responseLength) {
    if (!command || commandLength <= 0 || commandLength > kMaxCommand || !statusWord || !response ||
        !responseLength || *responseLength == 0)
        return readerresult::kBadArgument;
    return CheckBound() != 0 ? readerresult::kUnbound : readerresult::kOk;
}

int CAbstractCardReader::TransmitEx(const std::uint8_t* command, int commandLength, int* statusWord,
                                    std::uint8_t* response, std::uint8_t* responseLength) {
    return Transmit(command, commandLength, statusWord, response, responseLength);
}

int CAbstractCardReader::ResetCard(std::uint8_t* answer, std::uint8_t* length) {
    if (!answer || !length || *length == 0) return readerresult::kBadArgument;
    return CheckBound() != 0 ? readerresult::kUnbound : readerresult::kOk;
}

int CAbstractCardReader::ResetReader() {
    return CheckBound() != 0 ? readerresult::kUnbound : readerresult::kOk;
}

int CAbstractCardReader::Close() {
    return CheckBound() != 0 ? readerresult::kUnbound : readerresult::kOk;
}

int CAbstractCardReader::OpenByName(const char* readerName) {
    if (!readerName) return readerresult::kBadArgument;
    if (CheckBound() != 0) return readerresult::kUnbound;
    const std::size_t length = strnlen(readerName, sizeof name);
    if (length >= sizeof name) return readerresult::kBadArgument;
    std::memcpy(name, readerName, length + 1);
    return readerresult::kOk;
}

CAbstractCardReader::~CAbstractCardReader() {
    delete readerLock;
}

int CAbstractCardReader::LockReaderMutex(int number, const char* lockName) {
    if (!lockName || !*lockName) return readerresult::kBadArgument;
    char mutexName[kMaxLockName];
    const int n =
        std::snprintf(mutexName, sizeof mutexName, "%s_%d_%s", "DRK_READER", number, lockName);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof mutexName) return readerresult::kBadArgument;
    // A lock still held is given up first rather than leaked.
    if (readerLock) UnlockReaderMutex();
    readerLock = new (std::nothrow) COwnedNamedMutex(mutexName);
    if (!readerLock) return readerresult::kLockFailed;
    if (readerLock->Wait(platform::kWaitForever) != 1) {
        delete readerLock;
        readerLock = nullptr;
        return readerresult::kLockFailed;
    }
    return readerresult::kOk;
}

int CAbstractCardReader::UnlockReaderMutex() {
    if (!readerLock) return readerresult::kLockFailed;
    readerLock->Release();
    delete readerLock;
    readerLock = nullptr;
    return readerresult::kOk;
}

// The binding's result is not kept: a reader that failed to bind answers 50270 from then on.
CDllCardReader::CDllCardReader(int deviceType) : CAbstractCardReader(deviceType) {
    LoadDll(deviceType);
}

CDllCardReader::~CDllCardReader() {
    platform::FreeLibraryHandle(module);
}

int CDllCardReader::LoadDll(int deviceType) {
    if (!ReaderTypeName(deviceType)) return readerresult::kUnbound;
    if (!module) module = platform::LoadLibraryByName(readerlib::kLibraryName);
    if (!module) return readerresult::kNoLibrary;
    ctOpen = Bind<readerlib::CT_open>(module, "CT_open");
    ctClose = Bind<readerlib::CT_close>(module, "CT_close");
    ctReset = Bind<readerlib::CT_reset>(module, "CT_reset");
    iccReset = Bind<readerlib::ICC_reset>(module, "ICC_reset");
    iccTsiApi = Bind<readerlib::ICC_tsi_api>(module, "ICC_tsi_api");
    ctEnumDeviceByType = Bind<readerlib::CT_EnumDeviceByType>(module, "CT_EnumDeviceByType");
    ctOpenByPath = Bind<readerlib::CT_OpenByPath>(module, "CT_OpenByPath");
    getReaderStatus = Bind<readerlib::GetReaderStatus>(module, "GetReaderStatus");
    return CheckBound();
}

int CDllCardReader::CheckBound() const {
    return ctOpen && ctClose && ctReset && iccReset && iccTsiApi && ctEnumDeviceByType &&
                   ctOpenByPath
               ? readerresult::kOk
               : readerresult::kNoLibrary;
}

int CDllCardReader::GetStatus(std::uint32_t value, int* status) {
    const int checked = CAbstractCardReader::GetStatus(value, status);
    if (checked != readerresult::kOk || !getReaderStatus) return checked;
    std::int32_t answer = 0;
    if (getReaderStatus(static_cast<std::int32_t>(value), &answer) != 0)
        return readerresult::kBadArgument;
    *status = answer;
    return readerresult::kOk;
}

int CDllCardReader::GetInfo(AtrRecord* out) {
    if (!out) return readerresult::kBadArgument;
    std::uint8_t answer[100];
    std::uint8_t length = sizeof answer;
    const int result = ResetCard(answer, &length);
    if (result == readerresult::kOk) *out = record;
    return result;
}

int CDllCardReader::Transmit(const std::uint8_t* command, int commandLength, int* statusWord,
                             std::uint8_t* response, std::uint8_t* responseLength) {
    const int checked =
        CAbstractCardReader::Transmit(command, commandLength, statusWord, response, responseLength);
    if (checked != readerresult::kOk) return checked;
    const std::uint8_t capacity = *responseLength;
    const int sw = iccTsiApi(handle, commandLength, command, responseLength, response);
    // A library that claims more than it was given room for must not have that passed on.
    if (*responseLength > capacity) return readerresult::kBufferTooSmall;
    *statusWord = sw;
    return readerresult::kOk;
}

int CDllCardReader::ResetCard(std::uint8_t* answer, std::uint8_t* length) {
    const int checked = CAbstractCardReader::ResetCard(answer, length);
    if (checked != readerresult::kOk) return checked;
    const std::uint8_t capacity = *length;
    const int result = iccReset(handle, length, answer);
    if (result == kCardMuteAnswer) return readerresult::kCardMute;
    // An answer to reset has at most 33 bytes; one that the record cannot hold is no answer.
    if (result != kCardOk || *length > capacity || *length > sizeof record.atr)
        return readerresult::kResetFailed;
    record.atrFlag = 0;
    record.atrLen = *length;
    std::memcpy(record.atr, answer, *length);
    return readerresult::kOk;
}

int CDllCardReader::ResetReader() {
    const int checked = CAbstractCardReader::ResetReader();
    if (checked != readerresult::kOk) return checked;
    return ctReset(handle) == kCardOk ? readerresult::kOk : readerresult::kResetFailed;
}

int CDllCardReader::Close() {
    const int checked = CAbstractCardReader::Close();
    if (checked != readerresult::kOk) return checked;
    return ctClose(handle) != 0 ? readerresult::kCloseFailed : readerresult::kOk;
}

int CDllCardReader::OpenByName(const char* readerName) {
    const int checked = CAbstractCardReader::OpenByName(readerName);
    if (checked != readerresult::kOk) return checked;
    handle = ctOpen(name);
    if (handle == 0) return readerresult::kOpenFailed;
    std::uint8_t answer[100];
    std::uint8_t length = sizeof answer;
    int result = ResetReader();
    if (result == readerresult::kOk) result = ResetCard(answer, &length);
    if (result != readerresult::kOk) Close();
    return result;
}

int CDllCardReader::EnumByType(char* buffer, std::uint32_t* length, std::uint32_t* count) {
    if (CheckBound() != 0) return readerresult::kUnbound;
    if (!buffer || !length || !count) return readerresult::kBadArgument;
    return ctEnumDeviceByType(ReaderTypeName(type), buffer, length, count);
}

int CDllCardReader::OpenByPath(const char* path) {
    if (CheckBound() != 0) return readerresult::kUnbound;
    if (!path) return readerresult::kBadArgument;
    handle = ctOpenByPath(ReaderTypeName(type), path);
    return handle == 0 ? readerresult::kOpenFailed : readerresult::kOk;
}
