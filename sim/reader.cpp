// The simulated reader library. It serves the same token images as the SDK stand-in: a token whose
// device type is one of the library's types shows up in the enumeration for that type's name.
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/device_types.h"
#include "sim/reader_api.h"
#include "sim/standin.h"
#include "sim/token_store.h"

namespace {

using namespace sim;

std::int32_t FromStore(StoreStatus s) {
    switch (s) {
        case StoreStatus::kOk:
            return readerresult::kOk;
        case StoreStatus::kNoToken:
        case StoreStatus::kAbsent:
            return readerresult::kAbsent;
        case StoreStatus::kBadArgument:
            return readerresult::kBadArgument;
        default:
            return readerresult::kStoreError;
    }
}

StandIn<HandleBinding>& Reader() {
    static StandIn<HandleBinding> reader(FromStore, readerresult::kBadHandle);
    return reader;
}

template <typename F>
std::int32_t WithToken(std::int32_t handle, F f) {
    if (handle <= 0) return readerresult::kBadHandle;
    return Reader().WithToken(static_cast<std::uintptr_t>(handle),
                              [&](HandleBinding&, Token& token) { return f(token); });
}

// Opens the connected token with this path (and this type, when typeCode is not 0); 0 for none.
std::int32_t OpenToken(std::int32_t typeCode, const char* path) {
    if (!path) return 0;
    const std::int32_t handle = Reader().Serialized([&]() -> std::int32_t {
        TokenStore store;
        if (!store.IsHeld()) return 0;
        for (const std::string& name : store.List()) {
            std::unique_ptr<Token> token;
            if (store.Open(name, &token) != StoreStatus::kOk) continue;
            const TokenInfo& t = token->info();
            if (t.connected && (typeCode == 0 || t.deviceType == typeCode) &&
                token->DevicePath() == path)
                return static_cast<std::int32_t>(Reader().Add(store, *token));
        }
        return 0;
    });
    // A store error must not pass for a handle.
    return handle == readerresult::kStoreError ? 0 : handle;
}

}  // namespace

extern "C" {

std::int32_t PLATFORM_STDCALL CT_open(const char* name) {
    return OpenToken(0, name);
}

std::int32_t PLATFORM_STDCALL CT_close(std::int32_t handle) {
    return Reader().Serialized([&]() -> std::int32_t {
        return handle > 0 && Reader().Remove(static_cast<std::uintptr_t>(handle))
                   ? readerresult::kOk
                   : readerresult::kBadHandle;
    });
}

std::int32_t PLATFORM_STDCALL CT_reset(std::int32_t handle) {
    return WithToken(handle, [](Token&) { return readerresult::kCardOk; });
}

std::int32_t PLATFORM_STDCALL ICC_reset(std::int32_t handle, std::uint8_t* len, std::uint8_t* atr) {
    if (!len || !atr) return readerresult::kBadArgument;
    return WithToken(handle, [&](Token& token) -> std::int32_t {
        std::vector<std::uint8_t> reply;
        const StoreStatus status = token.ResetCard(&reply);
        if (status != StoreStatus::kOk) return FromStore(status);
        if (reply.size() < 2) return readerresult::kStoreError;
        const std::int32_t sw = reply[reply.size() - 2] << 8 | reply.back();
        if (sw != readerresult::kCardOk) return sw;
        const std::size_t n = reply.size() - 2;
        if (n > *len) {
            *len = static_cast<std::uint8_t>(n);
            return readerresult::kBufferTooSmall;
        }
        std::memcpy(atr, reply.data(), n);
        *len = static_cast<std::uint8_t>(n);
        return readerresult::kCardOk;
    });
}

std::int32_t PLATFORM_STDCALL ICC_tsi_api(std::int32_t handle, std::int32_t cmdLen,
                                          const std::uint8_t* cmd, std::uint8_t* respLen,
                                          std::uint8_t* resp) {
    if (!cmd || cmdLen <= 0 || cmdLen > 261 || !respLen || !resp) return readerresult::kBadArgument;
    return WithToken(handle, [&](Token& token) -> std::int32_t {
        std::vector<std::uint8_t> reply;
        const StoreStatus status = token.Exchange(cmd, static_cast<std::size_t>(cmdLen), &reply);
        if (status != StoreStatus::kOk) return FromStore(status);
        if (reply.size() < 2) return readerresult::kStoreError;
        const std::size_t n = reply.size() - 2;
        // The one-byte length cannot tell more than 255 bytes.
        if (n > *respLen) {
            *respLen = static_cast<std::uint8_t>(n > 255 ? 255 : n);
            return readerresult::kBufferTooSmall;
        }
        std::memcpy(resp, reply.data(), n);
        *respLen = static_cast<std::uint8_t>(n);
        return reply[n] << 8 | reply[n + 1];
    });
}

std::int32_t PLATFORM_STDCALL CT_EnumDeviceByType(const char* typeName, char* buffer,
                                                  std::uint32_t* len, std::uint32_t* count) {
    if (!typeName || !buffer || !len || !count) return readerresult::kBadArgument;
    const std::int32_t type = DeviceTypeCode(typeName);
    if (type == 0) return readerresult::kUnknownType;
    return Reader().Serialized([&]() -> std::int32_t {
        TokenStore store;
        if (!store.IsHeld()) return readerresult::kStoreError;
        std::string paths;
        std::uint32_t found = 0;
        for (const std::string& name : store.List()) {
            std::unique_ptr<Token> token;
            if (store.Open(name, &token) != StoreStatus::kOk) continue;
            const TokenInfo& t = token->info();
            if (t.deviceType != type) continue;
            // A token of this type with the knob set spoils the whole enumeration, plugged or not.
            if (t.enumFails) return readerresult::kEnumerationFailed;
            if (!t.connected) continue;
            paths += token->DevicePath();
            paths += '\0';
            ++found;
        }
        if (paths.size() > *len) {
            *len = static_cast<std::uint32_t>(paths.size());
            *count = found;
            return readerresult::kBufferTooSmall;
        }
        std::memcpy(buffer, paths.data(), paths.size());
        *len = static_cast<std::uint32_t>(paths.size());
        *count = found;
        return readerresult::kOk;
    });
}

std::int32_t PLATFORM_STDCALL CT_OpenByPath(const char* typeName, const char* path) {
    const std::int32_t type = DeviceTypeCode(typeName);
    return type == 0 ? 0 : OpenToken(type, path);
}

std::int32_t PLATFORM_STDCALL GetReaderStatus(std::int32_t handle, std::int32_t* status) {
    if (!status) return readerresult::kBadArgument;
    const std::int32_t r = WithToken(handle, [](Token&) { return readerresult::kOk; });
    // An unplugged token is a status, not a failure.
    if (r != readerresult::kOk && r != readerresult::kAbsent) return r;
    *status = r == readerresult::kOk ? 1 : 0;
    return readerresult::kOk;
}

}  // extern "C"

static_assert(std::is_same<decltype(&CT_open), reader::CT_openFn>::value, "CT_open");
static_assert(std::is_same<decltype(&CT_close), reader::CT_closeFn>::value, "CT_close");
static_assert(std::is_same<decltype(&CT_reset), reader::CT_resetFn>::value, "CT_reset");
static_assert(std::is_same<decltype(&ICC_reset), reader::ICC_resetFn>::value, "ICC_reset");
static_assert(std::is_same<decltype(&ICC_tsi_api), reader::ICC_tsi_apiFn>::value, "ICC_tsi_api");
static_assert(std::is_same<decltype(&CT_EnumDeviceByType), reader::CT_EnumDeviceByTypeFn>::value,
              "CT_EnumDeviceByType");
static_assert(std::is_same<decltype(&CT_OpenByPath), reader::CT_OpenByPathFn>::value,
              "CT_OpenByPath");
static_assert(std::is_same<decltype(&GetReaderStatus), reader::GetReaderStatusFn>::value,
              "GetReaderStatus");
