// A second process for the shared-table and lock tests. Its exit code is its answer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "admin/device_share_table.h"
#include "platform/named_mutex.h"

namespace {

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TouchFile(const char* path) {
    if (std::FILE* f = std::fopen(path, "wb")) std::fclose(f);
}

// abandon-mutex NAME: takes the mutex and ends without releasing it (0 when it was taken).
int AbandonMutex(const char* name) {
    platform::NamedMutex* mutex = new platform::NamedMutex;  // never closed: the process ends
    if (!mutex->Open(name, false) ||
        mutex->Wait(platform::kWaitForever) != platform::MutexWaitResult::kAcquired)
        return 1;
    std::fflush(nullptr);
    std::_Exit(0);
}

// try-mutex NAME MS: 0 acquired, 1 abandoned, 2 timed out, 3 failed; released again.
int TryMutex(const char* name, int ms) {
    platform::NamedMutex mutex;
    if (!mutex.Open(name, false)) return 3;
    const platform::MutexWaitResult r = mutex.Wait(static_cast<unsigned>(ms));
    switch (r) {
        case platform::MutexWaitResult::kAcquired:
            mutex.Release();
            return 0;
        case platform::MutexWaitResult::kAbandoned:
            mutex.Release();
            return 1;
        case platform::MutexWaitResult::kTimedOut:
            return 2;
        default:
            return 3;
    }
}

// hold-mutex NAME MS FLAG: takes the mutex, creates FLAG, holds it MS milliseconds, releases.
int HoldMutex(const char* name, int ms, const char* flag) {
    platform::NamedMutex mutex;
    if (!mutex.Open(name, false) ||
        mutex.Wait(platform::kWaitForever) == platform::MutexWaitResult::kFailed)
        return 3;
    TouchFile(flag);
    Sleep(ms);
    return mutex.Release() ? 0 : 4;
}

// table-slot NAME DEVNO TYPE PATH: 0 when the slot holds that type and path.
int TableSlot(const char* name, int devNo, int type, const char* path) {
    CDeviceShareTable table(name, 10);
    if (table.Open() != 0) return 2;
    DeviceShareSlot slot;
    if (table.GetSlot(static_cast<unsigned>(devNo), &slot) != 0) return 3;
    return slot.deviceType == type && std::strcmp(slot.deviceName, path) == 0 ? 0 : 1;
}

// table-register NAME TYPE PATH: registers the device (0).
int TableRegister(const char* name, int type, const char* path) {
    CDeviceShareTable table(name, 10);
    if (table.Open() != 0) return 2;
    return table.Register(type, path);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "abandon-mutex" && argc == 3) return AbandonMutex(argv[2]);
    if (mode == "try-mutex" && argc == 4) return TryMutex(argv[2], std::atoi(argv[3]));
    if (mode == "hold-mutex" && argc == 5) return HoldMutex(argv[2], std::atoi(argv[3]), argv[4]);
    if (mode == "table-slot" && argc == 6)
        return TableSlot(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    if (mode == "table-register" && argc == 5)
        return TableRegister(argv[2], std::atoi(argv[3]), argv[4]);
    std::fprintf(stderr, "usage: admin_ipc_child MODE ARGS\n");
    return 100;
}
