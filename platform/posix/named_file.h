#pragma once

#include <cstddef>

namespace platform {

// The file behind a named object of this process group: "<name><suffix>" in $TMPDIR (else
// /tmp), mode 0666 like the empty access list of the Windows objects. While open it carries a
// shared lock, so a later opener can tell whether anyone still uses it.
struct NamedFile {
    int fd = -1;
    int gate = -1;       // held from Open to CloseGate: openers take turns
    bool fresh = false;  // no other process had it open: it was emptied and sized anew
};

// Opens the file, sized at least size bytes; the caller sets up a fresh object, then calls
// CloseGate. False (nothing held) on failure.
bool OpenNamedFile(const char* name, const char* suffix, std::size_t size, NamedFile* file);
void CloseGate(NamedFile* file);
// Closes the file (dropping its shared lock).
void CloseNamedFile(NamedFile* file);

}  // namespace platform
