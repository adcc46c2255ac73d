/* A host program of the query library: loads it by name, calls each of its exports as an
 * application does and prints every answer, one per line ("Name rc=N [value]").
 * Usage: tollvane_host [--library FILE] [--backup DIR] [--write-protect N] [--no-close] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
/* In 32-bit Windows code a __stdcall function removes its own arguments from the stack, so the
   pointer types below must carry this or the stack pointer ends up wrong after a call. */
#define HOST_STDCALL __stdcall
typedef HMODULE LibraryHandle;
static LibraryHandle LoadByName(const char* name) {
    return LoadLibraryA(name);
}
static void* FindEntry(LibraryHandle lib, const char* name) {
    return (void*)GetProcAddress(lib, name);
}
static void FreeByHandle(LibraryHandle lib) {
    FreeLibrary(lib);
}
static const char kDefaultLibrary[] = "Tollvane.dll";
#else
#include <dlfcn.h>
#define HOST_STDCALL
typedef void* LibraryHandle;
static LibraryHandle LoadByName(const char* name) {
    /* RTLD_NOW resolves every symbol at load time, so an unmet dependency fails here and not in
       the middle of a later call. */
    return dlopen(name, RTLD_NOW);
}
static void* FindEntry(LibraryHandle lib, const char* name) {
    return dlsym(lib, name);
}
static void FreeByHandle(LibraryHandle lib) {
    dlclose(lib);
}
static const char kDefaultLibrary[] = "libTollvane.so";
#endif

/* No calling convention is named here; without arguments there is nothing to remove from the
   stack, so __cdecl and __stdcall calls behave alike. */
typedef int (*NoArgFn)(void);
typedef int(HOST_STDCALL* CountFn)(int*);
typedef int(HOST_STDCALL* TextFn)(char*, int*);
typedef int(HOST_STDCALL* BackUpFn)(const char*, int);
typedef int(HOST_STDCALL* FlagFn)(int);

static LibraryHandle g_lib;

/* An entry of the library, or exit with a message when it lacks one. */
static void* Entry(const char* name) {
    void* p = FindEntry(g_lib, name);
    if (!p) {
        printf("%s missing\n", name);
        /* The exit status is the same as for a library that cannot be loaded. */
        exit(3);
    }
    return p;
}

static int CallNoArg(const char* name) {
    NoArgFn fn;
    void* p = Entry(name);
    /* ISO C defines no conversion from an object pointer to a function pointer, so the bytes are
       copied; this relies on both having the same size. */
    memcpy(&fn, &p, sizeof fn);
    int rc = fn();
    printf("%s rc=%d\n", name, rc);
    return rc;
}

static void CallCount(const char* name) {
    CountFn fn;
    void* p = Entry(name);
    /* If the library answers 0 without storing a count, the -1 shows in the output. */
    int count = -1;
    memcpy(&fn, &p, sizeof fn);
    int rc = fn(&count);
    if (rc == 0)
        printf("%s rc=0 %d\n", name, count);
    else
        printf("%s rc=%d\n", name, rc);
}

/* Dates come without a NUL; the buffer holds the 14 characters the library may write. */
static void CallText(const char* name) {
    TextFn fn;
    void* p = Entry(name);
    char text[15];
    /* A length the library leaves unwritten prints as 99. That is more than the buffer holds, but
       the zeroed 15th byte still ends the printed text after at most 14 characters. */
    int len = 99;
    memcpy(&fn, &p, sizeof fn);
    memset(text, 0, sizeof text);
    int rc = fn(text, &len);
    if (rc == 0)
        printf("%s rc=0 len=%d '%.*s'\n", name, len, len, text);
    else
        printf("%s rc=%d\n", name, rc);
}

static void CallKeyVersion(void) {
    TextFn fn;
    void* p = Entry("GetKeyVersion");
    char version = 0;
    int len = 99;
    memcpy(&fn, &p, sizeof fn);
    int rc = fn(&version, &len);
    if (rc == 0)
        printf("GetKeyVersion rc=0 len=%d %u\n", len, (unsigned)(unsigned char)version);
    else
        printf("GetKeyVersion rc=%d\n", rc);
}

int main(int argc, char** argv) {
    const char* library = kDefaultLibrary;
    const char* backup = NULL;
    const char* protect = NULL;
    int close = 1;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--library") == 0 && i + 1 < argc)
            library = argv[++i];
        else if (strcmp(argv[i], "--backup") == 0 && i + 1 < argc)
            backup = argv[++i];
        else if (strcmp(argv[i], "--write-protect") == 0 && i + 1 < argc)
            protect = argv[++i];
        else if (strcmp(argv[i], "--no-close") == 0)
            close = 0;
        else {
            /* An option that needs a value but comes last also ends here: with "--backup" as the
               final argument, i + 1 < argc is false. */
            fprintf(stderr,
                    "usage: tollvane_host [--library FILE] [--backup DIR] [--write-protect N] "
                    "[--no-close]\n");
            return 2;
        }
    }
    g_lib = LoadByName(library);
    if (!g_lib) {
        printf("cannot load %s\n", library);
        return 3;
    }
    /* Before OpenDevice every query is refused. */
    CallCount("GetInvCount");
    /* The result is printed but not acted on, so the queries below still run after a failed open
       and their refusals appear in the output. */
    CallNoArg("OpenDevice");
    CallKeyVersion();
    CallNoArg("IsPubKeyExist");
    CallNoArg("IsKeyContainerValid");
    CallCount("GetInvCount");
    CallCount("GetMaxInvCount");
    CallCount("GetUpLoadInvCount");
    CallCount("GetAuthFileCount");
    CallText("GetFirstInvDate");
    CallText("GetLastInvDate");
    CallText("GetLastUpLoadDate");
    if (backup) {
        BackUpFn fn;
        void* p = Entry("BackUpInv");
        memcpy(&fn, &p, sizeof fn);
        printf("BackUpInv rc=%d\n", fn(backup, 0));
    }
    if (protect) {
        FlagFn fn;
        void* p = Entry("SetWriteProtect");
        memcpy(&fn, &p, sizeof fn);
        /* Base 0 accepts decimal, hexadecimal and octal: "0x10" gives 16 and "010" gives 8. Text
           that is not a number gives 0. */
        printf("SetWriteProtect rc=%d\n", fn((int)strtol(protect, NULL, 0)));
    }
    /* With --no-close the library is unloaded while the device has not been closed through
       CloseDevice. */
    if (close) CallNoArg("CloseDevice");
    /* Unloading comes last because entry pointers are invalid afterwards. The exit status is 0
       whatever the calls answered, so results must be read from the output. */
    FreeByHandle(g_lib);
    return 0;
}
