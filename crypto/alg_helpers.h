#pragma once

#include <cstdint>

#include "crypto/alg_interfaces.h"

// One-call helpers: each builds its algorithm objects, runs one operation, destroys the objects
// and returns the operation's result code unchanged. A cipher or padding type that names no
// object gives kBadArgument.

// Owns (or merely refers to) one algorithm object; a new object replaces and deletes the one
// owned before, unless it is the same.
template <typename T>
class CAlgHolder {
public:
    CAlgHolder() = default;
    CAlgHolder(const CAlgHolder&) = delete;
    CAlgHolder& operator=(const CAlgHolder&) = delete;
    ~CAlgHolder() { Reset(nullptr); }

    void Reset(T* object, bool owns = true) {
        if (owned && object != ptr) delete ptr;
        ptr = object;
        owned = owns;
    }
    T* Get() const { return ptr; }

private:
    T* ptr = nullptr;
    bool owned = false;
};

// Single DES on one 8-byte block with an 8-byte key.
std::int32_t DesEncrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key);
std::int32_t DesDecrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key);

// One block under a new cipher of cipherType. Skelwick only.
std::int32_t SymEncryptBlock(std::int32_t cipherType, const std::uint8_t* in, std::uint8_t* out,
                             const std::uint8_t* key);
std::int32_t SymDecryptBlock(std::int32_t cipherType, const std::uint8_t* in, std::uint8_t* out,
                             const std::uint8_t* key);

// Padded ECB encryption. Tollvane always uses DES with padding type 2 and ignores both types.
std::int32_t EcbEncrypt(std::int32_t cipherType, std::int32_t paddingType, const std::uint8_t* in,
                        std::uint32_t len, std::uint8_t* out, std::uint32_t* outLen,
                        const std::uint8_t* key);

// Padded encryption in modeType (1 CBC from iv, any other value ECB, iv unused). Skelwick only.
std::int32_t ModeEncrypt(std::int32_t modeType, std::int32_t cipherType, std::int32_t paddingType,
                         const std::uint8_t* in, std::uint32_t len, std::uint8_t* out,
                         std::uint32_t* outLen, const std::uint8_t* key, const std::uint8_t* iv);

// The whole last CBC block of the padded message from iv; *outLen becomes the block size.
// Tollvane always uses DES with padding type 2 and ignores both types.
std::int32_t CbcMac(std::int32_t cipherType, std::int32_t paddingType, const std::uint8_t* in,
                    std::uint32_t len, std::uint8_t* out, std::uint32_t* outLen,
                    const std::uint8_t* key, const std::uint8_t* iv);

// Builds cipher, padding (for the cipher's block size) and mode into the holders. kBadArgument,
// with nothing left in the holders, when one of them cannot be made. Skelwick only.
std::int32_t CreateModeObjects(std::int32_t modeType, std::int32_t cipherType,
                               std::int32_t paddingType, CAlgHolder<IAlgSymEncrypt>& cipher,
                               CAlgHolder<IAlgDataPadding>& padding,
                               CAlgHolder<CAlgEncryptMode>& mode, const std::uint8_t* iv);
