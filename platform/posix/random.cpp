#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/random.h"

namespace platform {

bool SecureRandomBytes(void* buf, std::size_t len) {
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t done = 0;
    while (done < len) {
        ssize_t n = getrandom(out + done, len - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::memset(buf, 0, len);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadPerformanceCounter(std::int64_t* value) {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    *value = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return true;
}

}  // namespace platform
