/* Loads and frees each named module ROUNDS times in one process and compares what the process
 * holds after the first round with what it holds after the last: the next free TLS and fiber-local
 * indexes and the handles (exactly), and the committed private memory (within a fixed allowance).
 * Usage: load_rounds ROUNDS MODULE... */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

/* Heap pages that a first round leaves half used may fill later; a leak of even 16 bytes a round
 * passes this allowance within 2,000 rounds. */
static const SIZE_T kMemoryAllowance = 32 * 1024;

typedef struct {
    DWORD tls;
    DWORD fls;
    unsigned handles;
    SIZE_T privateBytes;
} Holding;

static DWORD NextTlsIndex(void) {
    DWORD i = TlsAlloc();
    TlsFree(i);
    return i;
}

static DWORD NextFlsIndex(void) {
    DWORD i = FlsAlloc(NULL);
    FlsFree(i);
    return i;
}

/* Wine answers GetProcessHandleCount with 0; the handle table is asked value by value instead
 * (handles are multiples of 4 and reused lowest first). */
static unsigned HandleCount(void) {
    unsigned n = 0;
    for (ULONG_PTR v = 4; v < 0x40000; v += 4) {
        DWORD flags;
        if (GetHandleInformation((HANDLE)v, &flags)) ++n;
    }
    return n;
}

static SIZE_T PrivateBytes(void) {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (char* p = NULL; VirtualQuery(p, &info, sizeof info) == sizeof info;
         p = (char*)info.BaseAddress + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        if ((char*)info.BaseAddress + info.RegionSize < p) break;
    }
    return total;
}

static Holding Measure(void) {
    Holding h;
    h.tls = NextTlsIndex();
    h.fls = NextFlsIndex();
    h.handles = HandleCount();
    h.privateBytes = PrivateBytes();
    return h;
}

static int Round(const char* module) {
    HMODULE m = LoadLibraryA(module);
    if (!m) {
        printf("%s: cannot load (error %lu)\n", module, GetLastError());
        return 0;
    }
    if (!FreeLibrary(m) || GetModuleHandleA(module)) {
        printf("%s: still loaded after FreeLibrary\n", module);
        return 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3 || atoi(argv[1]) < 2) {
        fprintf(stderr, "usage: load_rounds ROUNDS MODULE...\n");
        return 2;
    }
    int rounds = atoi(argv[1]);
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        const char* module = argv[i];
        if (!Round(module)) return 1;
        Holding first = Measure();
        for (int r = 2; r <= rounds; ++r)
            if (!Round(module)) return 1;
        Holding last = Measure();
        int ok = last.tls == first.tls && last.fls == first.fls && last.handles == first.handles &&
                 last.privateBytes <= first.privateBytes + kMemoryAllowance;
        printf(
            "%s: after 1 round TLS %lu, FLS %lu, handles %u, private %lu KiB; after %d rounds "
            "TLS %lu, FLS %lu, handles %u, private %lu KiB: %s\n",
            module, first.tls, first.fls, first.handles, (unsigned long)(first.privateBytes / 1024),
            rounds, last.tls, last.fls, last.handles, (unsigned long)(last.privateBytes / 1024),
            ok ? "same" : "GROWN");
        failed += !ok;
    }
    printf("%d passed, %d failed\n", argc - 2 - failed, failed);
    return failed ? 1 : 0;
}
