#pragma once

#include <cstddef>

namespace platform {

enum class SharedMemoryResult { kCreated, kOpened, kOpenFailed, kMapFailed };

// A block of memory shared by name among processes, read and write. It exists while a process
// has it open: whoever creates it gets it zeroed. Every account may open it (an empty access
// list on Windows, mode 0666 natively) and child processes do not inherit it. Natively it is a
// file named after it in $TMPDIR (else /tmp), emptied when no process has it open.
class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();  // unmaps the view and closes the handle
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Creates or opens the block and maps size bytes of it. Only once per object.
    SharedMemoryResult Open(const char* name, std::size_t size);
    void* view() const { return view_; }

private:
    void* view_ = nullptr;
    std::size_t size_ = 0;
    void* handle_ = nullptr;
};

}  // namespace platform
