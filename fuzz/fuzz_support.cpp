/*
 * Supplies the fuzz targets' shared helpers: a failure report that aborts, the test settings and a
 * fresh temporary folder.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "fuzz/fuzz_bytes.h"

void FuzzCheckFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

void UseTestSettings() {
    setenv("TOKEN_SETTINGS", FUZZ_TEST_SETTINGS, 1);
}

std::string PrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base ? base : "/tmp") + "/fuzz-XXXXXX";
    // mkdtemp replaces the X's in dir itself.
    if (!mkdtemp(&dir[0])) std::abort();
    return dir;
}
