// Looks for a text in the writable memory of this process (heap, stacks, data of every module),
// freed memory included, as an attacker reading the process would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace keytest {

// Whether text occurs in writable memory outside the scan's own buffer. text itself must lie in
// read-only memory (a string literal), or it would find itself.
bool FoundInWritableMemory(const char* text, std::size_t len);

// The system's half: each writable region in turn, and a read of one that never faults (false
// when the bytes cannot be read).
void ForEachWritableRegion(const std::function<void(std::uintptr_t begin, std::size_t size)>& f);
bool ReadMemory(std::uintptr_t address, void* buffer, std::size_t len);
// A buffer of its own pages, so the scan knows where its copies lie.
void* AllocatePages(std::size_t len);
void FreePages(void* p, std::size_t len);

}  // namespace keytest
