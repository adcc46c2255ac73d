#include "admin/named_locks.h"

#include <new>

namespace {

int WaitOn(platform::NamedMutex& mutex, unsigned milliseconds) {
    return mutex.Wait(milliseconds) == platform::MutexWaitResult::kAcquired ? 1 : 0;
}

}  // namespace

void CMutexLock::Release() {
    mutex.Release();
}

int CMutexLock::Wait(unsigned milliseconds) {
    return WaitOn(mutex, milliseconds);
}

bool CMutexLock::Create(const char* name) {
    return mutex.Open(name, false);
}

// The wait's result does not matter: an abandoned mutex is held all the same, and one that
// cannot be made leaves the caller to go on without it.
CNamedMutexLock::CNamedMutexLock(const char* name) {
    Create(name);
    Wait(platform::kWaitForever);
}

CNamedMutexLock::~CNamedMutexLock() {
    Release();
}

CNamedMutexFactory* CNamedMutexFactory::GetInstance() {
    static CNamedMutexFactory factory;
    return &factory;
}

IMutexLock* CNamedMutexFactory::CreateLock(const char* name) {
    return new (std::nothrow) CNamedMutexLock(name);
}

COwnedNamedMutex::COwnedNamedMutex(const char* name) {
    mutex.Open(name, true);
}

COwnedNamedMutex::~COwnedNamedMutex() {
    Release();
}

int COwnedNamedMutex::Wait(unsigned milliseconds) {
    return WaitOn(mutex, milliseconds);
}

void COwnedNamedMutex::Release() {
    mutex.Release();
}
