#pragma once

#include <cstdint>

// The SDK names a device by a pointer-sized value; the card library and the token object keep a
// signed 32-bit one. The registry only accepts handles that survive the round trip, so converting
// a registered handle never loses bits.
using UKeyHandle = void*;

inline UKeyHandle UKeyHandleFrom32(std::int32_t handle) {
    return reinterpret_cast<UKeyHandle>(static_cast<std::intptr_t>(handle));
}

// False when the handle does not fit 32 bits; *out is then left alone.
inline bool UKeyHandleTo32(UKeyHandle handle, std::int32_t* out) {
    const std::intptr_t value = reinterpret_cast<std::intptr_t>(handle);
    const std::int32_t narrow = static_cast<std::int32_t>(value);
    if (static_cast<std::intptr_t>(narrow) != value) return false;
    *out = narrow;
    return true;
}
