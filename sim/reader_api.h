// Entry points of the simulated reader library "CSPKVXReader.dll" (libCSPKVXReader.so natively),
// exported under these undecorated names with the standard calling convention.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

namespace sim {

// Failures of the simulated reader library. Above every status word and every code of the host,
// so that a failure handed up as a "status word" is still told apart.
namespace readerresult {
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kCardOk = 0x9000;         // CT_reset and ICC_reset success
constexpr std::int32_t kBadHandle = 90101;       // not a handle this process opened
constexpr std::int32_t kBadArgument = 90102;     // null pointer or bad length
constexpr std::int32_t kAbsent = 90103;          // the token was unplugged
constexpr std::int32_t kBufferTooSmall = 90104;  // the answer does not fit; needed length written
constexpr std::int32_t kUnknownType = 90105;     // a type name the library does not serve
constexpr std::int32_t kEnumerationFailed = 90106;  // the enumeration fault knob
constexpr std::int32_t kStoreError = 90107;         // the token image cannot be read or written
}  // namespace readerresult

namespace reader {
// Opens the device whose path is given; device handle, 0 on failure.
using CT_openFn = std::int32_t(PLATFORM_STDCALL*)(const char* name);
// 0 on success.
using CT_closeFn = std::int32_t(PLATFORM_STDCALL*)(std::int32_t handle);
// Resets the reader (not the card); 0x9000 on success.
using CT_resetFn = std::int32_t(PLATFORM_STDCALL*)(std::int32_t handle);
// Resets the card; *len is the capacity in and the answer's length out; 0x9000 on success, else
// the card's status word or a failure above.
using ICC_resetFn = std::int32_t(PLATFORM_STDCALL*)(std::int32_t handle, std::uint8_t* len,
                                                    std::uint8_t* atr);
// One APDU; the reply data go to resp (*respLen capacity in, length out) and the status word is
// the result.
using ICC_tsi_apiFn = std::int32_t(PLATFORM_STDCALL*)(std::int32_t handle, std::int32_t cmdLen,
                                                      const std::uint8_t* cmd,
                                                      std::uint8_t* respLen, std::uint8_t* resp);
// The connected devices of a type as NUL-terminated paths one after another; *len is the
// capacity in and the bytes used out.
using CT_EnumDeviceByTypeFn = std::int32_t(PLATFORM_STDCALL*)(const char* typeName, char* buffer,
                                                              std::uint32_t* len,
                                                              std::uint32_t* count);
// Device handle, 0 on failure. The card is not reset.
using CT_OpenByPathFn = std::int32_t(PLATFORM_STDCALL*)(const char* typeName, const char* path);
// The value is a device handle; *status becomes 1 while its token is plugged in, else 0.
using GetReaderStatusFn = std::int32_t(PLATFORM_STDCALL*)(std::int32_t handle,
                                                          std::int32_t* status);
}  // namespace reader

}  // namespace sim
