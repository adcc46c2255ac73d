#include "platform/shared_memory.h"

#include <sys/mman.h>

#include <new>

#include "platform/posix/named_file.h"

namespace platform {

namespace {
constexpr const char* kSuffix = ".shm";
}

SharedMemory::~SharedMemory() {
    if (view_) ::munmap(view_, size_);
    if (handle_) {
        CloseNamedFile(static_cast<NamedFile*>(handle_));
        delete static_cast<NamedFile*>(handle_);
    }
}

SharedMemoryResult SharedMemory::Open(const char* name, std::size_t size) {
    if (handle_) return SharedMemoryResult::kOpenFailed;
    NamedFile* file = new (std::nothrow) NamedFile;
    if (!file) return SharedMemoryResult::kOpenFailed;
    if (!OpenNamedFile(name, kSuffix, size, file)) {
        delete file;
        return SharedMemoryResult::kOpenFailed;
    }
    handle_ = file;
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file->fd, 0);
    CloseGate(file);
    if (view == MAP_FAILED) return SharedMemoryResult::kMapFailed;
    view_ = view;
    size_ = size;
    return file->fresh ? SharedMemoryResult::kCreated : SharedMemoryResult::kOpened;
}

}  // namespace platform
