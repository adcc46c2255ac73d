/*
 * Supplies the region walk, the non-faulting read and the page buffer of the memory scan through
 * the Windows virtual memory calls.
 */
#include <windows.h>

#include "memory_scan.h"

namespace keytest {

void ForEachWritableRegion(const std::function<void(std::uintptr_t, std::size_t)>& f) {
    const DWORD writable =
        PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    MEMORY_BASIC_INFORMATION info;
    std::uintptr_t at = 0;
    while (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) == sizeof info) {
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
        // PAGE_GUARD is a modifier added to the base protection, so a guarded read-write page
        // passes the mask and needs its own test.
        if (info.State == MEM_COMMIT && (info.Protect & writable) && !(info.Protect & PAGE_GUARD))
            f(begin, info.RegionSize);
        // Stops when the next address would not advance, as when the sum wraps to zero.
        if (begin + info.RegionSize <= at) break;
        at = begin + info.RegionSize;
    }
}

bool ReadMemory(std::uintptr_t address, void* buffer, std::size_t len) {
    SIZE_T n = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), buffer,
                             len, &n) &&
           n == len;
}

void* AllocatePages(std::size_t len) {
    return VirtualAlloc(nullptr, len, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void FreePages(void* p, std::size_t) {
    // MEM_RELEASE demands size 0 and frees the whole reservation.
    VirtualFree(p, 0, MEM_RELEASE);
}

}  // namespace keytest
