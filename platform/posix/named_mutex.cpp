#include "platform/named_mutex.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cerrno>
#include <ctime>
#include <new>

#include "platform/posix/named_file.h"

namespace platform {

namespace {

constexpr const char* kSuffix = ".mutex";

struct MutexState {
    NamedFile file;
    pthread_mutex_t* mutex = nullptr;
    // Holds taken through this object, so that closing it never unmaps a mutex that a thread's
    // robust list still links to.
    unsigned depth = 0;
    pthread_t owner{};
};

bool Initialise(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    const bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
                    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
                    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                    pthread_mutex_init(mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

int Lock(pthread_mutex_t* mutex, unsigned milliseconds) {
    if (milliseconds == kWaitForever) return pthread_mutex_lock(mutex);
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int rc;
    do {
        rc = pthread_mutex_timedlock(mutex, &deadline);
    } while (rc == EINTR);
    return rc;
}

void Taken(MutexState* s) {
    if (s->depth++ == 0) s->owner = pthread_self();
}

}  // namespace

NamedMutex::~NamedMutex() {
    MutexState* s = static_cast<MutexState*>(state_);
    if (!s) return;
    if (s->depth > 0 && pthread_equal(s->owner, pthread_self()))
        while (s->depth > 0 && pthread_mutex_unlock(s->mutex) == 0) --s->depth;
    // A mutex that another thread still holds through this object stays mapped and open: that
    // thread's robust list links into the mapping (it ends up abandoned when the thread ends).
    if (s->depth > 0) return;
    ::munmap(s->mutex, sizeof(pthread_mutex_t));
    CloseNamedFile(&s->file);
    delete s;
}

bool NamedMutex::Open(const char* name, bool initialOwner) {
    if (state_) return false;
    MutexState* s = new (std::nothrow) MutexState;
    if (!s) return false;
    if (!OpenNamedFile(name, kSuffix, sizeof(pthread_mutex_t), &s->file)) {
        delete s;
        return false;
    }
    void* view =
        ::mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, s->file.fd, 0);
    bool ok = view != MAP_FAILED;
    if (ok) {
        s->mutex = static_cast<pthread_mutex_t*>(view);
        if (s->file.fresh) {
            ok = Initialise(s->mutex);
            if (ok && initialOwner && pthread_mutex_lock(s->mutex) == 0) Taken(s);
        }
        if (!ok) ::munmap(view, sizeof(pthread_mutex_t));
    }
    CloseGate(&s->file);
    if (!ok) {
        CloseNamedFile(&s->file);
        delete s;
        return false;
    }
    state_ = s;
    return true;
}

MutexWaitResult NamedMutex::Wait(unsigned milliseconds) {
    MutexState* s = static_cast<MutexState*>(state_);
    if (!s) return MutexWaitResult::kFailed;
    switch (Lock(s->mutex, milliseconds)) {
        case 0:
            Taken(s);
            return MutexWaitResult::kAcquired;
        case EOWNERDEAD:
            // The caller now holds it; mark it consistent so it stays usable, as on Windows.
            pthread_mutex_consistent(s->mutex);
            Taken(s);
            return MutexWaitResult::kAbandoned;
        case ETIMEDOUT:
            return MutexWaitResult::kTimedOut;
        default:
            return MutexWaitResult::kFailed;
    }
}

bool NamedMutex::Release() {
    MutexState* s = static_cast<MutexState*>(state_);
    if (!s || pthread_mutex_unlock(s->mutex) != 0) return false;
    if (s->depth > 0 && pthread_equal(s->owner, pthread_self())) --s->depth;
    return true;
}

}  // namespace platform
