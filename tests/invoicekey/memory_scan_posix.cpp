#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "memory_scan.h"

namespace keytest {

void ForEachWritableRegion(const std::function<void(std::uintptr_t, std::size_t)>& f) {
    // The sanitizer's shadow and reserved ranges span terabytes and hold no data of the program.
    constexpr std::size_t kLargest = std::size_t{1} << 30;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &begin, &end, perms) != 3) continue;
        if (perms[0] != 'r' || perms[1] != 'w' || end - begin > kLargest) continue;
        f(static_cast<std::uintptr_t>(begin), static_cast<std::size_t>(end - begin));
    }
}

bool ReadMemory(std::uintptr_t address, void* buffer, std::size_t len) {
    // Through the kernel, which neither faults on a page nor trips the address sanitizer on
    // freed memory.
    static const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    return mem >= 0 &&
           ::pread(mem, buffer, len, static_cast<off_t>(address)) == static_cast<ssize_t>(len);
}

void* AllocatePages(std::size_t len) {
    void* p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void FreePages(void* p, std::size_t len) {
    ::munmap(p, len);
}

}  // namespace keytest
