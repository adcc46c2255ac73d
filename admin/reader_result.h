#pragma once

// Result codes of the reader layer. They never equal a status word (SW1 0x61 to 0x6F or 0x90 to
// 0x9F), which shares the result of TransmitToCard.
namespace readerresult {
constexpr int kOk = 0;
constexpr int kBadArgument = 50100;     // null pointer, zero length, empty or overlong name
constexpr int kCardMute = 50130;        // the library answered 0x6200 to the card reset
constexpr int kResetFailed = 50140;     // card or reader reset failed otherwise
constexpr int kBufferTooSmall = 50150;  // the caller's buffer is smaller than the answer
constexpr int kNoLibrary = 50200;       // library not loadable, or a required entry missing
constexpr int kUnbound = 50270;         // reader not bound to a library, or type without one
constexpr int kNotFound = 50300;        // device type not accepted, or no reader for the handle
constexpr int kNoMemory = 50310;        // no memory for a reader object
constexpr int kOpenFailed = 50320;      // the library's open gave no handle
constexpr int kCloseFailed = 50330;     // the library's close failed
constexpr int kLockFailed = 50350;      // the reader lock cannot be made or taken
constexpr int kEnumFailed = 50351;      // the library's enumeration failed
}  // namespace readerresult
