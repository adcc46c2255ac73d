#include <windows.h>

#include "platform/file_lock.h"

namespace platform {

namespace {

HANDLE AsHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

}  // namespace

FileLock::FileLock(const std::string& path)
    : handle_(reinterpret_cast<std::intptr_t>(
          CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr))) {
    if (AsHandle(handle_) == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    held_ = LockFileEx(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != FALSE;
}

FileLock::~FileLock() {
    if (AsHandle(handle_) == INVALID_HANDLE_VALUE) return;
    if (held_) {
        OVERLAPPED at{};
        UnlockFileEx(AsHandle(handle_), 0, 1, 0, &at);
    }
    CloseHandle(AsHandle(handle_));
}

}  // namespace platform
