#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file read straight from the system, without the C runtime's stream buffer: the caller's
// buffer holds the only copy of what was read, so a caller reading secrets can wipe it.
class RawFile {
public:
    explicit RawFile(const std::string& path);
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool IsOpen() const { return open_; }
    // Up to len bytes into buffer: the count read, 0 at the end of the file, -1 on an error.
    long Read(void* buffer, std::size_t len);

private:
    std::intptr_t handle_;
    bool open_ = false;
};

}  // namespace platform
