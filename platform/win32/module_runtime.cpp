// What the statically linked C++ runtime needs of the process, given back when a module is freed.
// Its thread entry points (libgcc's unwinder registering the module's frames at load, its emulated
// TLS, libstdc++'s guards of local statics, std::mutex and std::call_once) are served by the
// system's own primitives in place of winpthreads. winpthreads gives each thread that touches it a
// TLS index, an event and a duplicated thread handle and allocates every statically initialised
// mutex, none of which a module gives back when it is freed; a host that loads and frees a module
// ran out of TLS indexes after about a thousand rounds. Here all state lives in the caller's object
// or in this module's data; the keys, and libstdc++'s reserve for exceptions thrown when memory is
// short, are released with the module.
#include <errno.h>
#include <pthread.h>
#include <windows.h>

namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

static_assert(sizeof(pthread_once_t) == sizeof(INIT_ONCE), "a once flag holds an INIT_ONCE");
static_assert(sizeof(pthread_mutex_t) == sizeof(SRWLOCK), "a mutex holds an SRW lock");
static_assert(sizeof(pthread_cond_t) == sizeof(CONDITION_VARIABLE),
              "a condition holds a condition variable");

// A recursive mutex needs an owner and a depth beside its lock; its object then points here. The
// runtime has a handful (the guard of local statics among them).
struct RecursiveMutex {
    SRWLOCK lock;
    DWORD owner;
    unsigned depth;
    LONG used;
};
RecursiveMutex g_recursive[32];

LONG* Slot(pthread_mutex_t* m) {
    return reinterpret_cast<LONG*>(m);
}

RecursiveMutex* AsRecursive(LONG value) {
    auto* p = reinterpret_cast<RecursiveMutex*>(static_cast<intptr_t>(value));
    return p >= g_recursive && p < g_recursive + ARRAYSIZE(g_recursive) ? p : nullptr;
}

// The static initialisers are negative; an SRW lock or condition variable starts at 0, and neither
// ever holds these values once in use (no stack or count reaches them).
static_assert(PTHREAD_COND_INITIALIZER == PTHREAD_MUTEX_INITIALIZER,
              "a condition's initialiser is a plain mutex's");
void Prepare(LONG* slot) {
    LONG v = *static_cast<volatile LONG*>(slot);
    if (v == static_cast<LONG>(PTHREAD_MUTEX_INITIALIZER) ||
        v == static_cast<LONG>(PTHREAD_ERRORCHECK_MUTEX_INITIALIZER))
        InterlockedCompareExchange(slot, 0, v);
}

// The recursive mutex behind a slot, claimed on its first use; null for a plain mutex.
RecursiveMutex* Recursive(LONG* slot, int* error) {
    for (;;) {
        LONG v = *static_cast<volatile LONG*>(slot);
        if (RecursiveMutex* r = AsRecursive(v)) return r;
        if (v != static_cast<LONG>(PTHREAD_RECURSIVE_MUTEX_INITIALIZER)) return nullptr;
        RecursiveMutex* fresh = nullptr;
        for (RecursiveMutex& r : g_recursive) {
            if (InterlockedCompareExchange(&r.used, 1, 0) == 0) {
                fresh = &r;
                break;
            }
        }
        if (!fresh) {
            *error = EAGAIN;
            return nullptr;
        }
        InitializeSRWLock(&fresh->lock);
        fresh->owner = 0;
        fresh->depth = 0;
        LONG mine = static_cast<LONG>(reinterpret_cast<intptr_t>(fresh));
        if (InterlockedCompareExchange(slot, mine, v) == v) return fresh;
        InterlockedExchange(&fresh->used, 0);
    }
}

// Keys of emulated TLS: fiber-local slots whose callback runs the key's destructor when a thread
// ends and, for every thread, when the module frees the slot on unload.
using Destructor = void (*)(void*);
struct Key {
    DWORD index;
    Destructor destructor;
};
Key g_keys[4];
LONG g_keyCount;

template <int N>
void WINAPI RunDestructor(void* value) {
    if (value && g_keys[N].destructor) g_keys[N].destructor(value);
}
const PFLS_CALLBACK_FUNCTION kCallbacks[] = {RunDestructor<0>, RunDestructor<1>, RunDestructor<2>,
                                             RunDestructor<3>};
static_assert(ARRAYSIZE(kCallbacks) == ARRAYSIZE(g_keys), "one callback per key");

// Constructed before every other static of the module, so it is destroyed after them all.
struct RuntimeRelease {
    ~RuntimeRelease() {
        LONG n = g_keyCount;
        for (LONG i = 0; i < n && i < LONG(ARRAYSIZE(g_keys)); ++i)
            if (g_keys[i].index != FLS_OUT_OF_INDEXES) FlsFree(g_keys[i].index);
        g_keyCount = 0;
        __gnu_cxx::__freeres();
    }
};
__attribute__((init_priority(101))) RuntimeRelease g_release;

}  // namespace

extern "C" {

int pthread_once(pthread_once_t* o, void (*func)(void)) {
    auto* once = reinterpret_cast<PINIT_ONCE>(o);
    BOOL pending = FALSE;
    if (!InitOnceBeginInitialize(once, 0, &pending, nullptr)) return EINVAL;
    if (!pending) return 0;
    // A function that throws leaves the flag unset for the next caller, as std::call_once requires.
    struct Failed {
        PINIT_ONCE once;
        bool done;
        ~Failed() {
            if (!done) InitOnceComplete(once, INIT_ONCE_INIT_FAILED, nullptr);
        }
    } failed{once, false};
    func();
    failed.done = true;
    InitOnceComplete(once, 0, nullptr);
    return 0;
}

int pthread_mutex_init(pthread_mutex_t* m, const pthread_mutexattr_t* attr) {
    if (attr) return ENOTSUP;
    *Slot(m) = 0;
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* m) {
    if (RecursiveMutex* r = AsRecursive(*Slot(m))) {
        *Slot(m) = static_cast<LONG>(PTHREAD_RECURSIVE_MUTEX_INITIALIZER);
        InterlockedExchange(&r->used, 0);
    }
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* m) {
    LONG* slot = Slot(m);
    int error = 0;
    if (RecursiveMutex* r = Recursive(slot, &error)) {
        DWORD self = GetCurrentThreadId();
        if (r->owner != self) {
            AcquireSRWLockExclusive(&r->lock);
            r->owner = self;
        }
        ++r->depth;
        return 0;
    }
    if (error) return error;
    Prepare(slot);
    AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(slot));
    return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* m) {
    LONG* slot = Slot(m);
    if (RecursiveMutex* r = AsRecursive(*slot)) {
        if (r->owner != GetCurrentThreadId()) return EPERM;
        if (--r->depth == 0) {
            r->owner = 0;
            ReleaseSRWLockExclusive(&r->lock);
        }
        return 0;
    }
    ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(slot));
    return 0;
}

int pthread_cond_broadcast(pthread_cond_t* c) {
    LONG* slot = reinterpret_cast<LONG*>(c);
    Prepare(slot);
    WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(slot));
    return 0;
}

int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    LONG* slot = reinterpret_cast<LONG*>(c);
    Prepare(slot);
    auto* cv = reinterpret_cast<PCONDITION_VARIABLE>(slot);
    if (RecursiveMutex* r = AsRecursive(*Slot(m))) {
        unsigned depth = r->depth;
        r->owner = 0;
        r->depth = 0;
        SleepConditionVariableSRW(cv, &r->lock, INFINITE, 0);
        r->owner = GetCurrentThreadId();
        r->depth = depth;
        return 0;
    }
    SleepConditionVariableSRW(cv, reinterpret_cast<PSRWLOCK>(Slot(m)), INFINITE, 0);
    return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    LONG n = InterlockedIncrement(&g_keyCount) - 1;
    if (n >= LONG(ARRAYSIZE(g_keys))) {
        InterlockedDecrement(&g_keyCount);
        return EAGAIN;
    }
    g_keys[n].destructor = destructor;
    DWORD index = FlsAlloc(kCallbacks[n]);
    g_keys[n].index = index;
    if (index == FLS_OUT_OF_INDEXES) return EAGAIN;
    *key = index;
    return 0;
}

// The runtime reads its keys between a failing system call and the caller's GetLastError.
void* pthread_getspecific(pthread_key_t key) {
    DWORD error = GetLastError();
    void* value = FlsGetValue(key);
    SetLastError(error);
    return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
    DWORD error = GetLastError();
    BOOL ok = FlsSetValue(key, const_cast<void*>(value));
    SetLastError(error);
    return ok ? 0 : ENOMEM;
}

}  // extern "C"
