#include <windows.h>

#include "platform/named_mutex.h"

namespace platform {

NamedMutex::~NamedMutex() {
    if (state_) CloseHandle(static_cast<HANDLE>(state_));
}

bool NamedMutex::Open(const char* name, bool initialOwner) {
    if (state_ || !name) return false;
    state_ = CreateMutexA(nullptr, initialOwner ? TRUE : FALSE, name);
    return state_ != nullptr;
}

MutexWaitResult NamedMutex::Wait(unsigned milliseconds) {
    if (!state_) return MutexWaitResult::kFailed;
    switch (WaitForSingleObject(static_cast<HANDLE>(state_), milliseconds)) {
        case WAIT_OBJECT_0:
            return MutexWaitResult::kAcquired;
        case WAIT_ABANDONED:
            return MutexWaitResult::kAbandoned;
        case WAIT_TIMEOUT:
            return MutexWaitResult::kTimedOut;
        default:
            return MutexWaitResult::kFailed;
    }
}

bool NamedMutex::Release() {
    return state_ && ReleaseMutex(static_cast<HANDLE>(state_)) != FALSE;
}

}  // namespace platform
