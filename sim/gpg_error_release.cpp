// Linked statically, libgpg-error keeps per-load state that a stand-in freed and loaded again and
// again would leave behind each time: a TLS index, the text domain that its message catalogue binds
// at load, and the debug record of each critical section behind its locks (never deleted). The
// stand-ins release the index when freed and take the catalogue's and the locks' entry points from
// here: no catalogue (their messages are untranslated) and SRW locks, which need no teardown.
#include <gpg-error.h>
#include <windows.h>

extern "C" {

void _gpg_w32__init_gettext_module(void) {}

const char* _gpg_w32_bindtextdomain(const char*, const char* directory) {
    return directory;
}

const char* _gpg_w32_textdomain(const char* domain) {
    return domain;
}

const char* _gpg_w32_gettext(const char* message) {
    return message;
}

const char* _gpg_w32_dgettext(const char*, const char* message) {
    return message;
}

const char* _gpg_w32_dngettext(const char*, const char* one, const char* many, unsigned long n) {
    return n == 1 ? one : many;
}

const char* _gpg_w32_gettext_localename(void) {
    return "C";
}

int _gpg_w32_gettext_use_utf8(int) {
    return 1;
}

// Its conversions of file names for the library's streams; a length of -1 stands for a
// NUL-terminated text.
void* _gpgrt_malloc(size_t n);
void _gpgrt_free(void* p);

wchar_t* _gpgrt_utf8_to_wchar(const char* text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    auto* wide = static_cast<wchar_t*>(_gpgrt_malloc(n * sizeof(wchar_t)));
    if (wide && MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, n) != n) {
        _gpgrt_free(wide);
        return nullptr;
    }
    return wide;
}

void _gpgrt_free_wchar(wchar_t* wide) {
    _gpgrt_free(wide);
}

char* _gpgrt_wchar_to_utf8(const wchar_t* wide, size_t length) {
    int count = static_cast<int>(length);
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
    if (n <= 0 && count != 0) return nullptr;
    auto* text = static_cast<char*>(_gpgrt_malloc(n + 1));
    if (!text) return nullptr;
    if (WideCharToMultiByte(CP_UTF8, 0, wide, count, text, n, nullptr, nullptr) != n) {
        _gpgrt_free(text);
        return nullptr;
    }
    text[n] = 0;
    return text;
}

// A lock as the library defines it statically: its version, then room that starts zeroed, which
// holds an SRW lock here.
struct GpgrtLock {
    long version;
    SRWLOCK lock;
};
static_assert(sizeof(GpgrtLock) <= sizeof(gpgrt_lock_t), "the SRW lock fits the library's lock");

static PSRWLOCK SrwOf(gpgrt_lock_t* lock) {
    return &reinterpret_cast<GpgrtLock*>(lock)->lock;
}

gpg_err_code_t _gpgrt_lock_init(gpgrt_lock_t* lock) {
    reinterpret_cast<GpgrtLock*>(lock)->version = 1;
    InitializeSRWLock(SrwOf(lock));
    return GPG_ERR_NO_ERROR;
}

gpg_err_code_t _gpgrt_lock_lock(gpgrt_lock_t* lock) {
    AcquireSRWLockExclusive(SrwOf(lock));
    return GPG_ERR_NO_ERROR;
}

gpg_err_code_t _gpgrt_lock_trylock(gpgrt_lock_t* lock) {
    return TryAcquireSRWLockExclusive(SrwOf(lock)) ? GPG_ERR_NO_ERROR : GPG_ERR_EBUSY;
}

gpg_err_code_t _gpgrt_lock_unlock(gpgrt_lock_t* lock) {
    ReleaseSRWLockExclusive(SrwOf(lock));
    return GPG_ERR_NO_ERROR;
}

gpg_err_code_t _gpgrt_lock_destroy(gpgrt_lock_t* lock) {
    InitializeSRWLock(SrwOf(lock));
    return GPG_ERR_NO_ERROR;
}

}  // extern "C"

namespace {

struct GpgErrorRelease {
    ~GpgErrorRelease() { gpg_err_deinit(0); }
} g_release;

}  // namespace
