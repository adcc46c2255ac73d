// The runtime's thread entry points inside a module, as the deliverables get them: exclusion,
// local statics, call_once, recursive mutexes, and emulated TLS of a thread that outlives the
// module.
#include <gtest/gtest.h>
#include <windows.h>

namespace {

struct Probe {
    HMODULE module = LoadLibraryA("runtime_probe.dll");
    ~Probe() {
        if (module) FreeLibrary(module);
    }
    template <typename Fn>
    Fn Entry(const char* name) {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};

TEST(ModuleRuntime, MutexExcludes) {
    Probe p;
    ASSERT_NE(p.module, nullptr);
    EXPECT_EQ(p.Entry<int (*)(int, int)>("ProbeMutex")(8, 20000), 160000);
}

TEST(ModuleRuntime, LocalStaticConstructedOnceUnderRace) {
    Probe p;
    ASSERT_NE(p.module, nullptr);
    EXPECT_EQ(p.Entry<int (*)(int)>("ProbeStatic")(8), 1);
}

TEST(ModuleRuntime, CallOnceRunsAgainAfterThrow) {
    Probe p;
    ASSERT_NE(p.module, nullptr);
    EXPECT_EQ(p.Entry<int (*)()>("ProbeCallOnce")(), 2);
}

TEST(ModuleRuntime, RecursiveMutexNestsAndExcludes) {
    Probe p;
    ASSERT_NE(p.module, nullptr);
    EXPECT_EQ(p.Entry<int (*)()>("ProbeRecursive")(), 1);
}

// A thread that used the module's thread-local storage ends after the module is gone: its slot
// was released with the module, so nothing of the module runs at the thread's end.
TEST(ModuleRuntime, ThreadOutlivesModule) {
    struct Worker {
        Probe* probe;
        HANDLE used, go;
        int value;
        static DWORD WINAPI Run(void* p) {
            auto* w = static_cast<Worker*>(p);
            auto fn = w->probe->Entry<int (*)(int)>("ProbeThreadLocal");
            fn(3);
            w->value = fn(4);
            SetEvent(w->used);
            WaitForSingleObject(w->go, INFINITE);
            return 7;
        }
    };
    auto* probe = new Probe;
    ASSERT_NE(probe->module, nullptr);
    Worker w{probe, CreateEventA(nullptr, TRUE, FALSE, nullptr),
             CreateEventA(nullptr, TRUE, FALSE, nullptr), 0};
    HANDLE thread = CreateThread(nullptr, 0, Worker::Run, &w, 0, nullptr);
    WaitForSingleObject(w.used, INFINITE);
    EXPECT_EQ(w.value, 7);
    EXPECT_EQ(probe->Entry<int (*)(int)>("ProbeThreadLocal")(1), 1);  // another thread's own
    delete probe;
    EXPECT_EQ(GetModuleHandleA("runtime_probe.dll"), nullptr);
    SetEvent(w.go);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
    CloseHandle(w.used);
    CloseHandle(w.go);
}

}  // namespace
