// The simulated token SDK. Every call takes the token store's lock, reads the token from disk and
// writes it back; only the per-handle state of this process (open handles, the unlocked flag and a
// response waiting to be fetched) lives here.
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/environment.h"
#include "sim/sdk_api.h"
#include "sim/standin.h"
#include "sim/token_store.h"

namespace {

using namespace sim;

struct OpenHandle : HandleBinding {
    bool unlocked = false;
    bool hasResponse = false;
    std::vector<std::uint8_t> response;  // data, then SW1 SW2
};

std::int32_t FromStore(StoreStatus s) {
    switch (s) {
        case StoreStatus::kOk:
            return sdkresult::kOk;
        case StoreStatus::kNoToken:
        case StoreStatus::kAbsent:
            return sdkresult::kNoDevice;
        case StoreStatus::kBadArgument:
            return sdkresult::kBadArgument;
        case StoreStatus::kOutOfRange:
            return sdkresult::kOutOfRange;
        case StoreStatus::kSectorFault:
            return sdkresult::kSectorFault;
        default:
            return sdkresult::kStoreError;
    }
}

// The token the SDK serves: the one SIMTOKEN_SELECT names, else the first connected one by name.
StoreStatus FindToken(const TokenStore& store, std::unique_ptr<Token>* out) {
    std::string selected;
    const std::vector<std::string> names =
        platform::GetEnvironmentText("SIMTOKEN_SELECT", &selected)
            ? std::vector<std::string>{selected}
            : store.List();
    for (const std::string& name : names) {
        std::unique_ptr<Token> token;
        if (store.Open(name, &token) == StoreStatus::kOk && token->info().connected) {
            *out = std::move(token);
            return StoreStatus::kOk;
        }
    }
    return StoreStatus::kAbsent;
}

StandIn<OpenHandle>& Sdk() {
    static StandIn<OpenHandle> sdk(FromStore, sdkresult::kBadHandle);
    return sdk;
}

// The fail-call knob. A call that reaches the token is counted while the knob is set; the call it
// names is refused, or carried out with its answer lost, or finds the token pulled just before it.
template <typename F>
std::int32_t Counted(TokenInfo& t, F f) {
    CallFault fault = CallFault::kRefuse;
    bool hit = false;
    if (t.failCall >= 0) {
        ++t.callCount;
        hit = t.callCount == t.failCall;
        fault = t.callFault;
    }
    if (hit && fault == CallFault::kPull) t.connected = false;
    if (hit && fault == CallFault::kRefuse) return sdkresult::kFailedCall;
    const std::int32_t result = f();
    return hit && fault == CallFault::kLoseAnswer ? sdkresult::kFailedCall : result;
}

// f(handle state, token) for an open handle of a plugged-in token, counted by the fail-call knob.
template <typename F>
std::int32_t WithToken(void* handle, F f) {
    return Sdk().WithToken(reinterpret_cast<std::uintptr_t>(handle),
                           [&](OpenHandle& h, Token& token) {
                               return Counted(token.info(), [&]() -> std::int32_t {
                                   if (!token.info().connected) return sdkresult::kNoDevice;
                                   return f(h, token);
                               });
                           });
}

bool SamePin(const TokenInfo& t, const char* pin, std::uint8_t len) {
    return len == t.hiddenPin.size() &&
           (len == 0 || std::memcmp(pin, t.hiddenPin.data(), len) == 0);
}

// The hidden-area PIN check shared by verify and change: counts a wrong PIN down, restores the
// count on the right one.
std::int32_t CheckHiddenPin(TokenInfo& t, const char* pin, std::uint8_t len,
                            std::uint8_t* retries) {
    std::int32_t result = sdkresult::kOk;
    if (t.hiddenRetries == 0) {
        result = sdkresult::kPinBlocked;
    } else if (t.hiddenPinRefused) {
        result = sdkresult::kPinRefused;
    } else if (!SamePin(t, pin, len)) {
        --t.hiddenRetries;
        result = sdkresult::kPinRefused;
    } else {
        t.hiddenRetries = t.hiddenRetryLimit;
    }
    if (retries) *retries = t.hiddenRetries;
    return result;
}

// Sector access needs the area unlocked for this handle.
template <typename F>
std::int32_t WithSectors(void* handle, std::int32_t first, std::int32_t count, F f) {
    return WithToken(handle, [&](OpenHandle& h, Token& token) -> std::int32_t {
        if (!h.unlocked) return sdkresult::kLocked;
        if (first < 0 || count <= 0) return sdkresult::kBadArgument;
        return FromStore(
            f(token, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count)));
    });
}

}  // namespace

extern "C" {

std::int32_t PLATFORM_STDCALL CheckDevice(void) {
    return Sdk().Serialized([]() -> std::int32_t {
        TokenStore store;
        if (!store.IsHeld()) return sdkresult::kStoreError;
        std::unique_ptr<Token> token;
        if (FindToken(store, &token) != StoreStatus::kOk) return sdkresult::kNoDevice;
        const std::int32_t result = Counted(token->info(), [&]() {
            return token->info().connected ? sdkresult::kOk : sdkresult::kNoDevice;
        });
        const std::int32_t saved = FromStore(token->Commit());
        return result != 0 ? result : saved;
    });
}

std::int32_t PLATFORM_STDCALL OpenDevice(void** handle) {
    if (!handle) return sdkresult::kBadArgument;
    *handle = nullptr;
    return Sdk().Serialized([&]() -> std::int32_t {
        TokenStore store;
        if (!store.IsHeld()) return sdkresult::kStoreError;
        std::unique_ptr<Token> token;
        if (FindToken(store, &token) != StoreStatus::kOk) return sdkresult::kNoDevice;
        void* opened = nullptr;
        const std::int32_t result = Counted(token->info(), [&]() -> std::int32_t {
            if (!token->info().connected) return sdkresult::kNoDevice;
            opened = reinterpret_cast<void*>(Sdk().Add(store, *token));
            return sdkresult::kOk;
        });
        const std::int32_t saved = FromStore(token->Commit());
        // With its answer lost the handle stays open here, and the caller never learns it.
        if (result == sdkresult::kOk) *handle = opened;
        return result != 0 ? result : saved;
    });
}

// Works for an unplugged token too; only a call that reaches a plugged-in one is counted.
std::int32_t PLATFORM_STDCALL CloseDevice(void* handle) {
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(handle);
    return Sdk().Serialized([&]() -> std::int32_t {
        const OpenHandle* h = Sdk().Find(value);
        if (!h) return sdkresult::kBadHandle;
        auto forget = [&]() {
            Sdk().Remove(value);
            return sdkresult::kOk;
        };
        TokenStore store;
        std::unique_ptr<Token> token;
        if (store.OpenPlugged(h->token, h->plugCount, &token) != StoreStatus::kOk) return forget();
        const std::int32_t result = Counted(token->info(), forget);
        const std::int32_t saved = FromStore(token->Commit());
        return result != 0 ? result : saved;
    });
}

// Nothing in the host reads the flash geometry; the stand-in only checks the device.
std::int32_t PLATFORM_STDCALL GetFlashInfo(void* handle, std::uint32_t, std::uint32_t,
                                           std::uint32_t) {
    return WithToken(handle, [](OpenHandle&, Token&) { return sdkresult::kOk; });
}

std::int32_t PLATFORM_STDCALL SetFlashInfo(void* handle, std::uint32_t, std::uint32_t) {
    return WithToken(handle, [](OpenHandle&, Token&) { return sdkresult::kOk; });
}

std::int32_t PLATFORM_STDCALL VerifyHideDiskPin(void* handle, const char* pin, std::uint8_t len,
                                                std::uint8_t* retries) {
    if (!retries || (!pin && len)) return sdkresult::kBadArgument;
    return WithToken(handle, [&](OpenHandle& h, Token& token) {
        const std::int32_t result = CheckHiddenPin(token.info(), pin, len, retries);
        h.unlocked = result == sdkresult::kOk;
        return result;
    });
}

std::int32_t PLATFORM_STDCALL ChangeHideDiskPin(void* handle, const char* oldPin,
                                                std::uint8_t oldLen, const char* newPin,
                                                std::uint8_t newLen) {
    if ((!oldPin && oldLen) || !newPin || newLen == 0) return sdkresult::kBadArgument;
    return WithToken(handle, [&](OpenHandle&, Token& token) {
        TokenInfo& t = token.info();
        const std::int32_t result = CheckHiddenPin(t, oldPin, oldLen, nullptr);
        if (result == sdkresult::kOk) t.hiddenPin.assign(newPin, newLen);
        return result;
    });
}

// Locks the hidden area again for this handle.
std::int32_t PLATFORM_STDCALL ResetHideDisk(void* handle) {
    return WithToken(handle, [](OpenHandle& h, Token&) {
        h.unlocked = false;
        return sdkresult::kOk;
    });
}

std::int32_t PLATFORM_STDCALL IsHideDiskVerified(void* handle, std::uint32_t) {
    return WithToken(handle, [](OpenHandle& h, Token&) {
        return h.unlocked ? sdkresult::kOk : sdkresult::kLocked;
    });
}

std::int32_t PLATFORM_STDCALL ReadHideDisk(void* handle, std::int32_t first, std::int32_t count,
                                           std::uint8_t* buffer) {
    if (!buffer) return sdkresult::kBadArgument;
    return WithSectors(handle, first, count, [&](Token& token, std::uint32_t s, std::uint32_t n) {
        return token.ReadSectors(s, n, buffer);
    });
}

std::int32_t PLATFORM_STDCALL WriteHideDisk(void* handle, std::int32_t first, std::int32_t count,
                                            const std::uint8_t* buffer) {
    if (!buffer) return sdkresult::kBadArgument;
    return WithSectors(handle, first, count, [&](Token& token, std::uint32_t s, std::uint32_t n) {
        return token.WriteSectors(s, n, buffer);
    });
}

std::int32_t PLATFORM_STDCALL WipeHideDisk(void* handle, std::uint32_t first, std::uint32_t count) {
    if (first > INT32_MAX || count > INT32_MAX) return sdkresult::kBadArgument;
    return WithSectors(
        handle, static_cast<std::int32_t>(first), static_cast<std::int32_t>(count),
        [](Token& token, std::uint32_t s, std::uint32_t n) { return token.ZeroSectors(s, n); });
}

std::int32_t PLATFORM_STDCALL SendAPDUCmd(void* handle, const std::uint8_t* frame,
                                          std::int32_t size) {
    if (!frame) return sdkresult::kBadArgument;
    if (size < kApduFrameHead + 1) return sdkresult::kBadFrame;
    const int n = frame[1] | frame[2] << 8;
    if (frame[0] != 0 || n == 0 || n > kApduFrameSize - kApduFrameHead || kApduFrameHead + n > size)
        return sdkresult::kBadFrame;
    return WithToken(handle, [&](OpenHandle& h, Token& token) {
        h.hasResponse = false;
        const std::uint8_t* apdu = frame + kApduFrameHead;
        // First byte 0x20 is the reset request, whatever follows.
        const StoreStatus status =
            apdu[0] == 0x20 ? token.ResetCard(&h.response) : token.Exchange(apdu, n, &h.response);
        h.hasResponse = status == StoreStatus::kOk;
        return FromStore(status);
    });
}

std::int32_t PLATFORM_STDCALL GetAPDUCmdResp(void* handle, std::uint8_t* frame, std::int32_t size) {
    if (!frame) return sdkresult::kBadArgument;
    return WithToken(handle, [&](OpenHandle& h, Token&) -> std::int32_t {
        if (!h.hasResponse) return sdkresult::kNoResponse;
        const std::size_t n = h.response.size();
        if (size < 0 || static_cast<std::size_t>(size) < kApduFrameHead + n)
            return sdkresult::kFrameTooSmall;
        std::memset(frame, 0, static_cast<std::size_t>(size));
        frame[1] = static_cast<std::uint8_t>(n & 0xFF);
        frame[2] = static_cast<std::uint8_t>(n >> 8);
        std::memcpy(frame + kApduFrameHead, h.response.data(), n);
        h.hasResponse = false;
        return sdkresult::kOk;
    });
}

std::int32_t PLATFORM_STDCALL SetWP(void* handle, std::uint8_t on) {
    return WithToken(handle, [&](OpenHandle&, Token& token) {
        token.info().writeProtect = on;
        return sdkresult::kOk;
    });
}

}  // extern "C"

// The exports keep the types a caller binds them with.
static_assert(std::is_same<decltype(&CheckDevice), sdk::CheckDeviceFn>::value, "CheckDevice");
static_assert(std::is_same<decltype(&OpenDevice), sdk::OpenDeviceFn>::value, "OpenDevice");
static_assert(std::is_same<decltype(&CloseDevice), sdk::CloseDeviceFn>::value, "CloseDevice");
static_assert(std::is_same<decltype(&GetFlashInfo), sdk::GetFlashInfoFn>::value, "GetFlashInfo");
static_assert(std::is_same<decltype(&SetFlashInfo), sdk::SetFlashInfoFn>::value, "SetFlashInfo");
static_assert(std::is_same<decltype(&VerifyHideDiskPin), sdk::VerifyHideDiskPinFn>::value,
              "VerifyHideDiskPin");
static_assert(std::is_same<decltype(&ChangeHideDiskPin), sdk::ChangeHideDiskPinFn>::value,
              "ChangeHideDiskPin");
static_assert(std::is_same<decltype(&ResetHideDisk), sdk::ResetHideDiskFn>::value, "ResetHideDisk");
static_assert(std::is_same<decltype(&IsHideDiskVerified), sdk::IsHideDiskVerifiedFn>::value,
              "IsHideDiskVerified");
static_assert(std::is_same<decltype(&ReadHideDisk), sdk::ReadHideDiskFn>::value, "ReadHideDisk");
static_assert(std::is_same<decltype(&WriteHideDisk), sdk::WriteHideDiskFn>::value, "WriteHideDisk");
static_assert(std::is_same<decltype(&WipeHideDisk), sdk::WipeHideDiskFn>::value, "WipeHideDisk");
static_assert(std::is_same<decltype(&SendAPDUCmd), sdk::SendAPDUCmdFn>::value, "SendAPDUCmd");
static_assert(std::is_same<decltype(&GetAPDUCmdResp), sdk::GetAPDUCmdRespFn>::value,
              "GetAPDUCmdResp");
static_assert(std::is_same<decltype(&SetWP), sdk::SetWPFn>::value, "SetWP");
