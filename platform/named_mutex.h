#pragma once

namespace platform {

enum class MutexWaitResult { kAcquired, kAbandoned, kTimedOut, kFailed };

// Wait without a time limit.
constexpr unsigned kWaitForever = 0xFFFFFFFFu;

// A mutex that every thread and process naming it shares. It is owned by a thread and is
// recursive for its owner; a thread that ends while holding it leaves it abandoned, and the next
// waiter takes it over. Natively it is a robust process-shared mutex in a file named after it in
// $TMPDIR (else /tmp); the mutex is made afresh when no process has the file open.
class NamedMutex {
public:
    NamedMutex() = default;
    // Closes the handle. Release before: a mutex the closing thread still holds stays held until
    // the thread ends on Windows, while natively those holds are released here.
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates the mutex or opens the existing one. With initialOwner the caller holds the mutex
    // on return when this call created it (an existing mutex is only opened, as on Windows).
    bool Open(const char* name, bool initialOwner);
    MutexWaitResult Wait(unsigned milliseconds);
    // False when the calling thread does not hold the mutex.
    bool Release();

private:
    void* state_ = nullptr;
};

}  // namespace platform
