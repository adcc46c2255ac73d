#pragma once

#include "platform/named_mutex.h"

// Scoped locks over the system's named mutexes, which serialise device work across threads and
// processes.

class IMutexLock {
public:
    virtual void Release() = 0;
    // 1 when the wait took the mutex normally; 0 on time-out, failure or a mutex abandoned by its
    // owner (which the caller then holds all the same). All bits set: no time limit.
    virtual int Wait(unsigned milliseconds) = 0;
    virtual ~IMutexLock() = default;
};

class IMutexFactory {
public:
    // A new lock object, or null; the caller deletes it.
    virtual IMutexLock* CreateLock(const char* name) = 0;
    virtual ~IMutexFactory() = default;
};

class CMutexLock : public IMutexLock {
public:
    void Release() override;
    int Wait(unsigned milliseconds) override;
    // Creates or opens the named mutex without asking for ownership.
    bool Create(const char* name);

protected:
    platform::NamedMutex mutex;
};

// Holds its mutex from construction (which waits without limit) to destruction.
class CNamedMutexLock : public CMutexLock {
public:
    explicit CNamedMutexLock(const char* name);
    ~CNamedMutexLock() override;
};

class CNamedMutexFactory : public IMutexFactory {
public:
    static CNamedMutexFactory* GetInstance();
    // A CNamedMutexLock that holds the mutex on return; null when memory runs out.
    IMutexLock* CreateLock(const char* name) override;
};

// A named mutex asked for at creation already owned (owned only when this call created it);
// released when deleted.
class COwnedNamedMutex {
public:
    explicit COwnedNamedMutex(const char* name);
    COwnedNamedMutex(const COwnedNamedMutex&) = delete;
    COwnedNamedMutex& operator=(const COwnedNamedMutex&) = delete;
    virtual ~COwnedNamedMutex();
    int Wait(unsigned milliseconds);
    void Release();

private:
    platform::NamedMutex mutex;
};
