#pragma once

#include <cstdint>
#include <string>

namespace platform {

// An exclusive lock on a file, shared by every process and thread that names the same file.
// The constructor waits until the lock is free (creating the file when it is missing); the
// destructor releases it.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the file could not be opened or locked; nothing is held then.
    bool IsHeld() const { return held_; }

private:
    std::intptr_t handle_;
    bool held_ = false;
};

}  // namespace platform
