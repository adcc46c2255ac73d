// A module that works the C++ runtime's thread entry points the way the deliverables' code and
// their runtime do, for the test program to load, drive and free.
#include <windows.h>

#include <mutex>
#include <stdexcept>

namespace {

template <typename Body>
void OnThreads(int count, Body body) {
    struct Start {
        static DWORD WINAPI Run(void* p) {
            (*static_cast<Body*>(p))();
            return 0;
        }
    };
    HANDLE threads[16] = {};
    for (int i = 0; i < count; ++i)
        threads[i] = CreateThread(nullptr, 0, Start::Run, &body, 0, nullptr);
    WaitForMultipleObjects(count, threads, TRUE, INFINITE);
    for (int i = 0; i < count; ++i) CloseHandle(threads[i]);
}

LONG g_constructions;

struct Slow {
    Slow() {
        InterlockedIncrement(&g_constructions);
        Sleep(50);
    }
};

thread_local int t_value;
std::recursive_mutex g_recursive;

}  // namespace

extern "C" {

// The sum of count threads each adding 1 under one std::mutex loops times.
__declspec(dllexport) int ProbeMutex(int count, int loops) {
    static std::mutex mutex;
    int sum = 0;
    OnThreads(count, [&] {
        for (int i = 0; i < loops; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            ++sum;
        }
    });
    return sum;
}

// How often a local static was constructed while count threads reached it at once.
__declspec(dllexport) int ProbeStatic(int count) {
    OnThreads(count, [] { static Slow slow; });
    return g_constructions;
}

// How often std::call_once ran its function when the first run threw and callers went on.
__declspec(dllexport) int ProbeCallOnce() {
    static std::once_flag once;
    int runs = 0;
    for (int i = 0; i < 3; ++i) {
        try {
            std::call_once(once, [&] {
                if (++runs == 1) throw std::runtime_error("first run fails");
            });
        } catch (const std::runtime_error&) {
        }
    }
    return runs;
}

// 1 when a nested std::recursive_mutex held by one thread keeps another out until fully released.
__declspec(dllexport) int ProbeRecursive() {
    LONG inside = 0;
    g_recursive.lock();
    g_recursive.lock();
    struct Other {
        static DWORD WINAPI Run(void* p) {
            std::lock_guard<std::recursive_mutex> lock(g_recursive);
            InterlockedExchange(static_cast<LONG*>(p), 1);
            return 0;
        }
    };
    HANDLE other = CreateThread(nullptr, 0, Other::Run, &inside, 0, nullptr);
    g_recursive.unlock();
    Sleep(50);
    LONG early = inside;
    g_recursive.unlock();
    WaitForSingleObject(other, INFINITE);
    CloseHandle(other);
    return early == 0 && inside == 1;
}

// Gives the calling thread this module's emulated TLS and returns what it holds.
__declspec(dllexport) int ProbeThreadLocal(int value) {
    t_value += value;
    return t_value;
}

}  // extern "C"
