#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// An open-file-description lock on the first byte: it excludes other opens in this process (so
// threads too), and it meets the record locks that Wine takes for LockFileEx, so native and
// Windows programs under Wine exclude each other as well.
int Lock(int fd) {
#ifdef F_OFD_SETLKW
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLKW, &range);
#else
    return ::flock(fd, LOCK_EX);
#endif
}

}  // namespace

FileLock::FileLock(const std::string& path)
    : handle_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (handle_ < 0) return;
    int rc;
    do {
        rc = Lock(static_cast<int>(handle_));
    } while (rc != 0 && errno == EINTR);
    held_ = rc == 0;
}

// Closing the only descriptor of the open file releases its lock.
FileLock::~FileLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace platform
