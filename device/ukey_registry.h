#pragma once

#include "card/element_list.h"
#include "device/ukey_handle.h"
#include "device/ukey_reader.h"
#include "device/ukey_result.h"

// The open readers, keyed by the device handle that the SDK's open gave each of them.
class CUKeyReaderRegistry {
public:
    CUKeyReaderRegistry() : readers(nullptr) {}
    CUKeyReaderRegistry(const CUKeyReaderRegistry&) = delete;
    CUKeyReaderRegistry& operator=(const CUKeyReaderRegistry&) = delete;

    // *present 1 when a token answers; *type 2 then, else 0. Always 0: a missing SDK reads as
    // no token.
    int Detect(int* present, int* type);
    int Open(UKeyHandle* handleOut);
    int Close(UKeyHandle handle);
    int GetReaderType(UKeyHandle handle, int* type);

    // Hands one reader operation to the reader registered under handle.
    template <typename... Params, typename... Args>
    int Dispatch(UKeyHandle handle, int (IUKeyReader::*operation)(Params...), Args... args) {
        if (!readers.Exists(handle)) return UKEY_ERR_UNKNOWN_HANDLE;
        return (readers.Find(handle)->*operation)(args...);
    }

private:
    CElementList<IUKeyReader, UKeyHandle> readers;
};

extern CUKeyReaderRegistry g_UKeyReaders;
