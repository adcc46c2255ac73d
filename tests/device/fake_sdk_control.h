#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "device/ukey_reader.h"
#include "platform/dynlib.h"

// The fake SDK's control functions, reached through a second load of the same library.
class FakeSdkControl {
public:
    struct Call {
        int entry, first, count;
        bool operator==(const Call& o) const {
            return entry == o.entry && first == o.first && count == o.count;
        }
    };
    // Entry numbers as the fake records them (the SDK's table order).
    enum {
        kCheckDevice = 0,
        kOpenDevice = 1,
        kCloseDevice = 2,
        kVerifyHideDiskPin = 5,
        kReadHideDisk = 9,
        kWriteHideDisk = 10,
        kSendAPDUCmd = 12,
        kGetAPDUCmdResp = 13,
        kSetWP = 14
    };

    explicit FakeSdkControl(const char* dllName) : lib_(platform::LoadLibraryByName(dllName)) {
        Bind(reset_, "FakeSdkReset");
        Bind(callCount_, "FakeSdkCallCount");
        Bind(getCall_, "FakeSdkGetCall");
        Bind(failCall_, "FakeSdkFailCall");
        Bind(setResults_, "FakeSdkSetResults");
        Bind(queue_, "FakeSdkQueueResponse");
        Bind(requestCount_, "FakeSdkRequestCount");
        Bind(getRequest_, "FakeSdkGetRequest");
        Bind(peek_, "FakeSdkPeekSector");
        Bind(setHandle_, "FakeSdkSetHandle");
        Bind(setResponder_, "FakeSdkSetResponder");
    }
    ~FakeSdkControl() { platform::FreeLibraryHandle(lib_); }
    FakeSdkControl(const FakeSdkControl&) = delete;
    FakeSdkControl& operator=(const FakeSdkControl&) = delete;

    bool Ready() const { return lib_ && reset_ && peek_; }
    void Reset() { reset_(); }
    std::vector<Call> Calls() const {
        std::vector<Call> calls(static_cast<std::size_t>(callCount_()));
        for (std::size_t i = 0; i < calls.size(); ++i)
            getCall_(static_cast<int>(i), &calls[i].entry, &calls[i].first, &calls[i].count);
        return calls;
    }
    using Responder = void (*)(const unsigned char* apdu, int len, unsigned char* body,
                               int* bodyLen);
    void SetHandle(std::intptr_t handle) { setHandle_(handle); }
    void SetResponder(Responder responder) { setResponder_(responder); }
    void FailCall(int index, int result) { failCall_(index, result); }
    void SetResults(int checkResult, int openResult) { setResults_(checkResult, openResult); }
    // Queues a response frame made of the length field and the body.
    void QueueResponse(const std::vector<unsigned char>& body, int lengthField = -1) {
        std::vector<unsigned char> frame(3 + body.size());
        const int n = lengthField < 0 ? static_cast<int>(body.size()) : lengthField;
        frame[1] = static_cast<unsigned char>(n);
        frame[2] = static_cast<unsigned char>(n >> 8);
        std::copy(body.begin(), body.end(), frame.begin() + 3);
        queue_(frame.data(), static_cast<int>(frame.size()));
    }
    std::vector<std::array<unsigned char, 1024>> Requests() const {
        std::vector<std::array<unsigned char, 1024>> frames(
            static_cast<std::size_t>(requestCount_()));
        for (std::size_t i = 0; i < frames.size(); ++i)
            getRequest_(static_cast<int>(i), frames[i].data());
        return frames;
    }
    // The APDU carried by each request frame, in order.
    std::vector<std::vector<unsigned char>> RequestBodies() const {
        std::vector<std::vector<unsigned char>> bodies;
        for (auto& frame : Requests()) {
            const std::size_t n = frame[1] | frame[2] << 8;
            bodies.emplace_back(frame.begin() + 3, frame.begin() + 3 + n);
        }
        return bodies;
    }
    std::array<unsigned char, 512> Sector(int n) const {
        std::array<unsigned char, 512> out{};
        peek_(n, out.data());
        return out;
    }

private:
    template <typename Fn>
    void Bind(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(platform::FindLibrarySymbol(lib_, name));
    }

    platform::LibraryHandle lib_;
    void (*reset_)() = nullptr;
    int (*callCount_)() = nullptr;
    void (*getCall_)(int, int*, int*, int*) = nullptr;
    void (*failCall_)(int, int) = nullptr;
    void (*setResults_)(int, int) = nullptr;
    void (*queue_)(const unsigned char*, int) = nullptr;
    int (*requestCount_)() = nullptr;
    void (*getRequest_)(int, unsigned char*) = nullptr;
    void (*peek_)(int, unsigned char*) = nullptr;
    void (*setHandle_)(std::intptr_t) = nullptr;
    void (*setResponder_)(Responder) = nullptr;
};

inline std::ostream& operator<<(std::ostream& os, const FakeSdkControl::Call& c) {
    return os << "{entry " << c.entry << ", first " << c.first << ", count " << c.count << "}";
}
