#include <windows.h>

#include <cstring>

#include "platform/random.h"

// RtlGenRandom, exported by advapi32 as SystemFunction036.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace platform {

bool SecureRandomBytes(void* buf, std::size_t len) {
    if (len == 0) return true;
    if (SystemFunction036(buf, static_cast<ULONG>(len))) return true;
    std::memset(buf, 0, len);
    return false;
}

bool ReadPerformanceCounter(std::int64_t* value) {
    LARGE_INTEGER counter;
    if (!QueryPerformanceCounter(&counter)) return false;
    *value = counter.QuadPart;
    return true;
}

}  // namespace platform
