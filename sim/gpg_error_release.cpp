// Linked statically, libgpg-error takes a TLS index when a module loads and keeps it unless told
// otherwise; a stand-in hands it back when it is freed, so that hosts can load it again and again.
#include <gpg-error.h>

namespace {

struct GpgErrorRelease {
    ~GpgErrorRelease() { gpg_err_deinit(0); }
} g_release;

}  // namespace
