#include <windows.h>

#include "platform/raw_file.h"

namespace platform {

namespace {

HANDLE AsHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

}  // namespace

RawFile::RawFile(const std::string& path)
    : handle_(reinterpret_cast<std::intptr_t>(
          CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))) {
    open_ = AsHandle(handle_) != INVALID_HANDLE_VALUE;
}

RawFile::~RawFile() {
    if (open_) CloseHandle(AsHandle(handle_));
}

long RawFile::Read(void* buffer, std::size_t len) {
    if (!open_) return -1;
    DWORD n = 0;
    const DWORD want = len > 0x40000000 ? 0x40000000 : static_cast<DWORD>(len);
    if (!ReadFile(AsHandle(handle_), buffer, want, &n, nullptr)) return -1;
    return static_cast<long>(n);
}

}  // namespace platform
