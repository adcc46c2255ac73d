#include "platform/posix/named_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

std::string NamedFilePath(const char* name, const char* suffix) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir && *dir ? dir : "/tmp";
    path += '/';
    for (const char* p = name; *p; ++p) path += *p == '/' ? '_' : *p;
    return path + suffix;
}

int OpenShared(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Only the file's owner can widen the mode that the umask narrowed; others need not.
    if (fd >= 0) (void)::fchmod(fd, 0666);
    return fd;
}

bool Lock(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool Resize(const NamedFile& file, std::size_t size) {
    if (file.fresh) return ::ftruncate(file.fd, 0) == 0 && ::ftruncate(file.fd, size) == 0;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return false;
    return static_cast<std::size_t>(st.st_size) >= size || ::ftruncate(file.fd, size) == 0;
}

}  // namespace

bool OpenNamedFile(const char* name, const char* suffix, std::size_t size, NamedFile* file) {
    if (!name || !*name || size == 0) return false;
    const std::string path = NamedFilePath(name, suffix);
    NamedFile f;
    f.gate = OpenShared(path + ".gate");
    if (f.gate < 0 || !Lock(f.gate, LOCK_EX)) {
        CloseNamedFile(&f);
        return false;
    }
    f.fd = OpenShared(path);
    // Whoever holds the gate is the only one who can be between these two locks, so the
    // exclusive test and the shared lock after it do not race with another opener.
    bool ok = f.fd >= 0;
    if (ok) {
        f.fresh = ::flock(f.fd, LOCK_EX | LOCK_NB) == 0;
        ok = Resize(f, size) && Lock(f.fd, LOCK_SH);
    }
    if (!ok) {
        CloseNamedFile(&f);
        return false;
    }
    *file = f;
    return true;
}

void CloseGate(NamedFile* file) {
    if (file->gate < 0) return;
    ::close(file->gate);
    file->gate = -1;
}

void CloseNamedFile(NamedFile* file) {
    CloseGate(file);
    if (file->fd >= 0) ::close(file->fd);
    file->fd = -1;
}

}  // namespace platform
