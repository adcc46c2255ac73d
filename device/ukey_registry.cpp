#include "device/ukey_registry.h"

#include <cstdint>
#include <memory>
#include <new>

CUKeyReaderRegistry g_UKeyReaders;

namespace {

constexpr int kTypeYDX = 1;
constexpr int kTypeQOR = 2;

}  // namespace

int CUKeyReaderRegistry::Detect(int* present, int* type) {
    if (!present || !type) return UKEY_ERR_NULL_ARGUMENT;
    *present = 0;
    *type = 0;
    // A reader of its own: the library is bound for this question and freed again.
    CQORUKeyReader probe;
    probe.CheckDevice(present);
    if (*present != 0) *type = kTypeQOR;
    return 0;
}

int CUKeyReaderRegistry::Open(UKeyHandle* handleOut) {
    if (!handleOut) return UKEY_ERR_NULL_ARGUMENT;
    int present = 0;
    int type = 0;
    Detect(&present, &type);
    if (present != 1) return UKEY_ERR_NO_DEVICE;
    std::unique_ptr<IUKeyReader> reader;
    if (type == kTypeYDX)
        reader.reset(new (std::nothrow) CYDXUKeyReader);
    else if (type == kTypeQOR)
        reader.reset(new (std::nothrow) CQORUKeyReader);
    else
        return UKEY_ERR_DEVICE_TYPE;
    if (!reader) return UKEY_ERR_NO_SDK;
    const int rc = reader->Open(handleOut);
    if (rc != 0) return rc;
    const UKeyHandle handle = reader->GetHandle();
    std::int32_t narrow = 0;
    if (!UKeyHandleTo32(handle, &narrow)) {
        // The card library and the token object could not carry this handle.
        reader->Close();
        return UKEY_ERR_DEVICE_TYPE;
    }
    // A handle the SDK hands out again replaces the reader registered under it; the displaced
    // reader and its binding go, without closing the device the new one now holds.
    if (readers.Exists(handle)) readers.Remove(handle);
    IUKeyReader* item = reader.release();
    if (readers.Add(item) != elementlist::kOk) delete item;
    return 0;
}

int CUKeyReaderRegistry::Close(UKeyHandle handle) {
    if (!readers.Exists(handle)) return UKEY_ERR_UNKNOWN_HANDLE;
    // The reader goes whatever the SDK's close answered.
    readers.Find(handle)->Close();
    readers.Remove(handle);
    return 0;
}

int CUKeyReaderRegistry::GetReaderType(UKeyHandle handle, int* type) {
    if (!readers.Exists(handle)) return UKEY_ERR_UNKNOWN_HANDLE;
    if (!type) return UKEY_ERR_NULL_ARGUMENT;
    *type = readers.Find(handle)->GetReaderType();
    return 0;
}
