/* Tollvane.dll as a long-running host uses it, with every answer of the first round compared to
 * every later round's:
 *   calls N BACKUP_DIR  opens the token once and calls the other twelve exports N times (each
 *                       field query loads the SDK anew);
 *   loads N             loads the library, opens and closes the token and frees the library,
 *                       N times.
 * Prints the first and the last round's answers and "N passed, N failed". */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

typedef int(__cdecl* NoArgFn)(void);
typedef int(__stdcall* CountFn)(int*);
typedef int(__stdcall* TextFn)(char*, int*);
typedef int(__stdcall* BackUpFn)(const char*, int);
typedef int(__stdcall* FlagFn)(int);

static HMODULE g_lib;

static FARPROC Entry(const char* name) {
    FARPROC p = GetProcAddress(g_lib, name);
    if (!p) {
        printf("%s missing\n", name);
        exit(3);
    }
    return p;
}

static void Append(char* out, size_t size, const char* fmt, ...) {
    va_list args;
    size_t used = strlen(out);
    va_start(args, fmt);
    vsnprintf(out + used, size - used, fmt, args);
    va_end(args);
}

static void NoArg(char* out, size_t size, const char* name) {
    Append(out, size, "%s rc=%d\n", name, ((NoArgFn)Entry(name))());
}

static void Count(char* out, size_t size, const char* name) {
    int n = -1;
    int rc = ((CountFn)Entry(name))(&n);
    Append(out, size, "%s rc=%d %d\n", name, rc, n);
}

static void Text(char* out, size_t size, const char* name) {
    char text[15] = {0};
    int len = 99;
    int rc = ((TextFn)Entry(name))(text, &len);
    Append(out, size, "%s rc=%d len=%d '%.14s'\n", name, rc, len, text);
}

static void Queries(char* out, size_t size, const char* backup) {
    char version = 0;
    int len = 99;
    int rc = ((TextFn)Entry("GetKeyVersion"))(&version, &len);
    Append(out, size, "GetKeyVersion rc=%d len=%d %u\n", rc, len, (unsigned char)version);
    NoArg(out, size, "IsPubKeyExist");
    NoArg(out, size, "IsKeyContainerValid");
    Count(out, size, "GetInvCount");
    Count(out, size, "GetMaxInvCount");
    Count(out, size, "GetUpLoadInvCount");
    Count(out, size, "GetAuthFileCount");
    Text(out, size, "GetFirstInvDate");
    Text(out, size, "GetLastInvDate");
    Text(out, size, "GetLastUpLoadDate");
    Append(out, size, "BackUpInv rc=%d\n", ((BackUpFn)Entry("BackUpInv"))(backup, 0));
    Append(out, size, "SetWriteProtect rc=%d\n", ((FlagFn)Entry("SetWriteProtect"))(0));
}

static int Load(void) {
    g_lib = LoadLibraryA("Tollvane.dll");
    if (!g_lib) printf("cannot load Tollvane.dll (error %lu)\n", GetLastError());
    return g_lib != NULL;
}

int main(int argc, char** argv) {
    static char first[4096], last[4096];
    int calls = argc == 4 && strcmp(argv[1], "calls") == 0;
    int loads = argc == 3 && strcmp(argv[1], "loads") == 0;
    int rounds = argc >= 3 ? atoi(argv[2]) : 0;
    if ((!calls && !loads) || rounds < 2) {
        fprintf(stderr, "usage: tollvane_rounds calls N BACKUP_DIR | loads N\n");
        return 2;
    }
    int differing = 0;
    if (calls && !Load()) return 1;
    if (calls) printf("OpenDevice rc=%d\n", ((NoArgFn)Entry("OpenDevice"))());
    for (int r = 1; r <= rounds; ++r) {
        char* out = r == 1 ? first : last;
        out[0] = 0;
        if (calls) {
            Queries(out, sizeof first, argv[3]);
        } else {
            if (!Load()) return 1;
            NoArg(out, sizeof first, "OpenDevice");
            Count(out, sizeof first, "GetInvCount");
            NoArg(out, sizeof first, "CloseDevice");
            FreeLibrary(g_lib);
        }
        if (r > 1 && strcmp(first, last) != 0) {
            if (!differing) printf("round %d differs from round 1:\n%s", r, last);
            ++differing;
        }
    }
    if (calls) {
        printf("CloseDevice rc=%d\n", ((NoArgFn)Entry("CloseDevice"))());
        FreeLibrary(g_lib);
    }
    printf("round 1:\n%sround %d:\n%s", first, rounds, last);
    printf("%d passed, %d failed\n", differing ? 0 : 1, differing ? 1 : 0);
    return differing ? 1 : 0;
}
