/*
 * Searches the process's writable regions for a byte string, copying them piece by piece into one
 * page buffer. ForEachWritableRegion drives the lambda; after a match it still visits the
 * remaining regions but reads nothing more.
 */
#include "memory_scan.h"

#include <algorithm>
#include <cstring>

#include "crypto/wipe.h"

namespace keytest {

bool FoundInWritableMemory(const char* text, std::size_t len) {
    constexpr std::size_t kStep = 1 << 20;
    const std::size_t size = kStep + len;
    if (len == 0) return false;
    auto* buffer = static_cast<unsigned char*>(AllocatePages(size));
    if (!buffer) return false;
    const std::uintptr_t own = reinterpret_cast<std::uintptr_t>(buffer);
    bool found = false;
    ForEachWritableRegion([&](std::uintptr_t begin, std::size_t regionSize) {
        // Each read overlaps the next by len - 1 bytes, so no occurrence falls between two.
        for (std::size_t at = 0; !found && at < regionSize; at += kStep) {
            // With len 16 a read takes up to 1 MiB + 15 bytes while at moves 1 MiB, so a match
            // starting on a step's last byte is still whole.
            const std::size_t n = std::min(size - 1, regionSize - at);
            if (n < len || !ReadMemory(begin + at, buffer, n)) continue;
            const unsigned char* p = buffer;
            const unsigned char* const last = buffer + n - len;
            while (!found && p <= last &&
                   (p = static_cast<const unsigned char*>(
                        std::memchr(p, text[0], static_cast<std::size_t>(last - p) + 1)))) {
                // A hit inside the buffer is the scan's own copy, so the search moves on.
                const std::uintptr_t where = begin + at + static_cast<std::size_t>(p - buffer);
                found = std::memcmp(p, text, len) == 0 && (where < own || where >= own + size);
                ++p;
            }
        }
    });
    SecureWipe(buffer, size);
    FreePages(buffer, size);
    return found;
}

}  // namespace keytest
