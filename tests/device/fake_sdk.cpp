// A token SDK that keeps its hidden area in memory, answers APDUs from a queue and records every
// call, so that tests can check what the readers send and in how many calls.
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "platform/callconv.h"

namespace {

constexpr int kSector = 512;
constexpr int kFrame = 1024;

enum Entry {
    kCheckDevice,
    kOpenDevice,
    kCloseDevice,
    kGetFlashInfo,
    kSetFlashInfo,
    kVerifyHideDiskPin,
    kChangeHideDiskPin,
    kResetHideDisk,
    kIsHideDiskVerified,
    kReadHideDisk,
    kWriteHideDisk,
    kWipeHideDisk,
    kSendAPDUCmd,
    kGetAPDUCmdResp,
    kSetWP
};

struct Call {
    int entry, first, count;
};

struct State {
    std::map<int, std::array<unsigned char, kSector>> sectors;
    std::vector<Call> calls;
    std::map<int, int> failures;  // call index -> result
    std::deque<std::array<unsigned char, kFrame>> responses;
    std::vector<std::array<unsigned char, kFrame>> requests;
    int checkResult = 0;
    int openResult = 0;
    std::intptr_t handle = 0x1234;
    std::uint8_t retries = 7;  // what VerifyHideDiskPin reports
    // Answers a request body with a response body when set; else the queue answers.
    void (*responder)(const unsigned char* apdu, int len, unsigned char* body,
                      int* bodyLen) = nullptr;
};

State& S() {
    static State state;
    return state;
}

int Log(int entry, int first = 0, int count = 0) {
    State& s = S();
    const int index = static_cast<int>(s.calls.size());
    s.calls.push_back({entry, first, count});
    auto failure = s.failures.find(index);
    return failure == s.failures.end() ? 0 : failure->second;
}

}  // namespace

extern "C" {

std::int32_t PLATFORM_STDCALL CheckDevice() {
    const int rc = Log(kCheckDevice);
    return rc ? rc : S().checkResult;
}

std::int32_t PLATFORM_STDCALL OpenDevice(void** handle) {
    const int rc = Log(kOpenDevice);
    *handle = reinterpret_cast<void*>(S().handle);
    return rc ? rc : S().openResult;
}

std::int32_t PLATFORM_STDCALL CloseDevice(void*) {
    return Log(kCloseDevice);
}

std::int32_t PLATFORM_STDCALL GetFlashInfo(void*, std::uint32_t a, std::uint32_t b,
                                           std::uint32_t c) {
    return Log(kGetFlashInfo, static_cast<int>(a), static_cast<int>(b + c));
}

std::int32_t PLATFORM_STDCALL SetFlashInfo(void*, std::uint32_t a, std::uint32_t b) {
    return Log(kSetFlashInfo, static_cast<int>(a), static_cast<int>(b));
}

std::int32_t PLATFORM_STDCALL VerifyHideDiskPin(void*, const char*, std::uint8_t len,
                                                std::uint8_t* retries) {
    const int rc = Log(kVerifyHideDiskPin, len, *retries);
    *retries = S().retries;
    return rc;
}

std::int32_t PLATFORM_STDCALL ChangeHideDiskPin(void*, const char*, std::uint8_t oldLen,
                                                const char*, std::uint8_t newLen) {
    return Log(kChangeHideDiskPin, oldLen, newLen);
}

std::int32_t PLATFORM_STDCALL ResetHideDisk(void*) {
    return Log(kResetHideDisk);
}

std::int32_t PLATFORM_STDCALL IsHideDiskVerified(void*, std::uint32_t a) {
    return Log(kIsHideDiskVerified, static_cast<int>(a));
}

std::int32_t PLATFORM_STDCALL ReadHideDisk(void*, int first, int count, unsigned char* buffer) {
    const int rc = Log(kReadHideDisk, first, count);
    if (rc) return rc;
    for (int i = 0; i < count; ++i) {
        auto it = S().sectors.find(first + i);
        if (it == S().sectors.end())
            std::memset(buffer + i * kSector, 0, kSector);
        else
            std::memcpy(buffer + i * kSector, it->second.data(), kSector);
    }
    return 0;
}

std::int32_t PLATFORM_STDCALL WriteHideDisk(void*, int first, int count,
                                            const unsigned char* buffer) {
    const int rc = Log(kWriteHideDisk, first, count);
    if (rc) return rc;
    for (int i = 0; i < count; ++i)
        std::memcpy(S().sectors[first + i].data(), buffer + i * kSector, kSector);
    return 0;
}

std::int32_t PLATFORM_STDCALL WipeHideDisk(void*, std::uint32_t a, std::uint32_t b) {
    return Log(kWipeHideDisk, static_cast<int>(a), static_cast<int>(b));
}

std::int32_t PLATFORM_STDCALL SendAPDUCmd(void*, const unsigned char* frame, int size) {
    const int rc = Log(kSendAPDUCmd, 0, size);
    if (rc) return rc;
    std::array<unsigned char, kFrame> copy{};
    std::memcpy(copy.data(), frame, kFrame);
    S().requests.push_back(copy);
    if (S().responder) {
        std::array<unsigned char, kFrame> response{};
        int n = 0;
        S().responder(frame + 3, frame[1] | frame[2] << 8, response.data() + 3, &n);
        response[1] = static_cast<unsigned char>(n);
        response[2] = static_cast<unsigned char>(n >> 8);
        S().responses.push_back(response);
    }
    return 0;
}

std::int32_t PLATFORM_STDCALL GetAPDUCmdResp(void*, unsigned char* frame, int size) {
    const int rc = Log(kGetAPDUCmdResp, 0, size);
    if (rc) return rc;
    std::array<unsigned char, kFrame> next{0, 2, 0, 0x90, 0x00};
    if (!S().responses.empty()) {
        next = S().responses.front();
        S().responses.pop_front();
    }
    std::memcpy(frame, next.data(), kFrame);
    return 0;
}

#ifndef FAKE_SDK_WITHOUT_SETWP
std::int32_t PLATFORM_STDCALL SetWP(void*, std::uint8_t on) {
    return Log(kSetWP, on);
}
#endif

// Control of the fake, for the tests.
void FakeSdkReset() {
    S() = State();
}
int FakeSdkCallCount() {
    return static_cast<int>(S().calls.size());
}
void FakeSdkGetCall(int i, int* entry, int* first, int* count) {
    const Call& call = S().calls.at(static_cast<std::size_t>(i));
    *entry = call.entry;
    *first = call.first;
    *count = call.count;
}
void FakeSdkFailCall(int index, int result) {
    S().failures[index] = result;
}
void FakeSdkSetResults(int checkResult, int openResult) {
    S().checkResult = checkResult;
    S().openResult = openResult;
}
void FakeSdkSetRetries(std::uint8_t retries) {
    S().retries = retries;
}
void FakeSdkSetHandle(std::intptr_t handle) {
    S().handle = handle;
}
void FakeSdkSetResponder(void (*responder)(const unsigned char*, int, unsigned char*, int*)) {
    S().responder = responder;
}
void FakeSdkQueueResponse(const unsigned char* frame, int size) {
    std::array<unsigned char, kFrame> copy{};
    std::memcpy(copy.data(), frame, static_cast<std::size_t>(size < kFrame ? size : kFrame));
    S().responses.push_back(copy);
}
int FakeSdkRequestCount() {
    return static_cast<int>(S().requests.size());
}
void FakeSdkGetRequest(int i, unsigned char* frame) {
    std::memcpy(frame, S().requests.at(static_cast<std::size_t>(i)).data(), kFrame);
}
int FakeSdkSectorWritten(int n) {
    return S().sectors.count(n) ? 1 : 0;
}
void FakeSdkPeekSector(int n, unsigned char* out) {
    auto it = S().sectors.find(n);
    if (it == S().sectors.end())
        std::memset(out, 0xEE, kSector);  // never written
    else
        std::memcpy(out, it->second.data(), kSector);
}

}  // extern "C"
