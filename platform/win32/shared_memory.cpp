#include <windows.h>

#include <cstdint>

#include "platform/shared_memory.h"

namespace platform {

SharedMemory::~SharedMemory() {
    if (view_) UnmapViewOfFile(view_);
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

SharedMemoryResult SharedMemory::Open(const char* name, std::size_t size) {
    if (handle_ || !name || size == 0) return SharedMemoryResult::kOpenFailed;
    // An empty access list lets every account open the block.
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE))
        return SharedMemoryResult::kOpenFailed;
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = FALSE;
    const std::uint64_t size64 = size;
    HANDLE mapping = CreateFileMappingA(
        INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE | SEC_COMMIT,
        static_cast<DWORD>(size64 >> 32), static_cast<DWORD>(size64 & 0xFFFFFFFFu), name);
    if (!mapping) return SharedMemoryResult::kOpenFailed;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    handle_ = mapping;
    view_ = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
    if (!view_) return SharedMemoryResult::kMapFailed;
    size_ = size;
    return existed ? SharedMemoryResult::kOpened : SharedMemoryResult::kCreated;
}

}  // namespace platform
