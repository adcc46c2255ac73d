#include "platform/raw_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

RawFile::RawFile(const std::string& path) : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    open_ = handle_ >= 0;
}

RawFile::~RawFile() {
    if (open_) ::close(static_cast<int>(handle_));
}

long RawFile::Read(void* buffer, std::size_t len) {
    if (!open_) return -1;
    if (len > LONG_MAX) len = LONG_MAX;
    ssize_t n;
    do {
        n = ::read(static_cast<int>(handle_), buffer, len);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

}  // namespace platform
