#pragma once

#include <cstdint>
#include <new>

#include "crypto/wipe.h"

// Heap buffer for one call; its contents (plaintext, key material) are cleared on release.
class CWorkBuffer {
public:
    // size 0 or above what fits stands for a failed allocation.
    explicit CWorkBuffer(std::uint64_t size)
        : size(size <= UINT32_MAX ? static_cast<std::uint32_t>(size) : 0),
          data(this->size == 0 ? nullptr : new (std::nothrow) std::uint8_t[this->size]) {}
    CWorkBuffer(const CWorkBuffer&) = delete;
    CWorkBuffer& operator=(const CWorkBuffer&) = delete;
    ~CWorkBuffer() {
        if (data == nullptr) return;
        SecureWipe(data, size);
        delete[] data;
    }
    std::uint8_t* Get() const { return data; }
    std::uint32_t Size() const { return size; }

private:
    std::uint32_t size;
    std::uint8_t* data;
};
