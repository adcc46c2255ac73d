// Entry points of the simulated token SDK library "Brantholm2_SDK.dll" (libBrantholm2_SDK.so
// natively), exported under these undecorated names with the standard calling convention.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

namespace sim {

// Results of the simulated SDK. Chosen outside every code of the libraries and every status word,
// so that a code passed up unchanged shows where it came from.
namespace sdkresult {
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kNoDevice = 90001;       // no token connected (or it was unplugged)
constexpr std::int32_t kBadHandle = 90002;      // a handle that this process did not open
constexpr std::int32_t kBadArgument = 90003;    // null pointer, bad length or sector range
constexpr std::int32_t kLocked = 90004;         // hidden area not unlocked for this handle
constexpr std::int32_t kPinRefused = 90005;     // wrong hidden-area PIN (retries written back)
constexpr std::int32_t kPinBlocked = 90006;     // no tries left
constexpr std::int32_t kOutOfRange = 90007;     // sectors beyond the hidden area's size
constexpr std::int32_t kSectorFault = 90008;    // the sector fault knob
constexpr std::int32_t kBadFrame = 90009;       // request frame malformed or does not fit
constexpr std::int32_t kNoResponse = 90010;     // no response waiting for GetAPDUCmdResp
constexpr std::int32_t kFrameTooSmall = 90011;  // the response does not fit the caller's frame
constexpr std::int32_t kStoreError = 90012;     // the token image cannot be read or written
constexpr std::int32_t kFailedCall = 90013;     // the fail-call knob refused the call or its answer
}  // namespace sdkresult

constexpr int kApduFrameSize = 1024;
constexpr int kApduFrameHead = 3;

// The entry points' types, as a caller binds them by name.
namespace sdk {
using CheckDeviceFn = std::int32_t(PLATFORM_STDCALL*)(void);
using OpenDeviceFn = std::int32_t(PLATFORM_STDCALL*)(void** handle);
using CloseDeviceFn = std::int32_t(PLATFORM_STDCALL*)(void* handle);
using GetFlashInfoFn = std::int32_t(PLATFORM_STDCALL*)(void* handle, std::uint32_t, std::uint32_t,
                                                       std::uint32_t);
using SetFlashInfoFn = std::int32_t(PLATFORM_STDCALL*)(void* handle, std::uint32_t, std::uint32_t);
using VerifyHideDiskPinFn = std::int32_t(PLATFORM_STDCALL*)(void* handle, const char* pin,
                                                            std::uint8_t len,
                                                            std::uint8_t* retries);
using ChangeHideDiskPinFn = std::int32_t(PLATFORM_STDCALL*)(void* handle, const char* oldPin,
                                                            std::uint8_t oldLen, const char* newPin,
                                                            std::uint8_t newLen);
using ResetHideDiskFn = std::int32_t(PLATFORM_STDCALL*)(void* handle);
using IsHideDiskVerifiedFn = std::int32_t(PLATFORM_STDCALL*)(void* handle, std::uint32_t);
using ReadHideDiskFn = std::int32_t(PLATFORM_STDCALL*)(void* handle, std::int32_t first,
                                                       std::int32_t count, std::uint8_t* buffer);
using WriteHideDiskFn = std::int32_t(PLATFORM_STDCALL*)(void* handle, std::int32_t first,
                                                        std::int32_t count,
                                                        const std::uint8_t* buffer);
// The two values are the first sector and the sector count to zero.
using WipeHideDiskFn = std::int32_t(PLATFORM_STDCALL*)(void* handle, std::uint32_t first,
                                                       std::uint32_t count);
using SendAPDUCmdFn = std::int32_t(PLATFORM_STDCALL*)(void* handle, const std::uint8_t* frame,
                                                      std::int32_t size);
using GetAPDUCmdRespFn = std::int32_t(PLATFORM_STDCALL*)(void* handle, std::uint8_t* frame,
                                                         std::int32_t size);
using SetWPFn = std::int32_t(PLATFORM_STDCALL*)(void* handle, std::uint8_t on);
}  // namespace sdk

}  // namespace sim
