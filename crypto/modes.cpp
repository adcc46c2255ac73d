/*
 * Encrypts, decrypts and authenticates messages block by block, in ECB or CBC, on top of a block
 * cipher and an optional padding. Encryption first copies the message into a work buffer, padded
 * if asked, and then sends each block from there to out; decryption runs straight from in to out
 * and takes the padding off last. CBC also carries chain, the last ciphertext block, from block to
 * block and from call to call, until a successful call with its flag at kYes puts the saved IV
 * back.
 */
#include "crypto/modes.h"

#include <cstring>

#include "crypto/alg_codes.h"
#include "crypto/work_buffer.h"

// work must hold n + blockSize bytes, which is also the limit given to the padding. With 8-byte
// blocks and PKCS#7, 20 bytes become 24 and 24 become 32; without padding, 20 bytes are refused
// and 24 are copied as they are.
std::int32_t CAlgEncryptMode::PrepareMessage(const std::uint8_t* in, std::uint32_t n,
                                             std::uint8_t* work, std::uint32_t* m,
                                             std::int32_t padFlag) {
    const auto b = static_cast<std::uint32_t>(blockSize);
    if (padFlag == algtype::kYes) {
        if (padding == nullptr) return algresult::kBadArgument;
        std::uint32_t cap = n + b;
        const std::int32_t rc = padding->Pad(in, n, work, &cap);
        if (rc != algresult::kOk) return rc;
        // A padding of another block size than the cipher's leaves no whole blocks.
        if (cap % b != 0) return algresult::kNotBlockMultiple;
        *m = cap;
        return algresult::kOk;
    }
    if (n % b != 0) return algresult::kNotBlockMultiple;
    std::memcpy(work, in, n);
    *m = n;
    return algresult::kOk;
}

std::int32_t CAlgEncryptMode::CheckDecrypt(const std::uint8_t* in, std::uint32_t n,
                                           const std::uint8_t* out, const std::uint32_t* outLen,
                                           const std::uint8_t* key) const {
    if (in == nullptr || n == 0 || out == nullptr || outLen == nullptr || *outLen == 0 ||
        key == nullptr || !HasCipher()) {
        return algresult::kBadArgument;
    }
    if (n % static_cast<std::uint32_t>(blockSize) != 0) return algresult::kNotBlockMultiple;
    // All n bytes are written before the padding comes off.
    if (*outLen < n) return algresult::kBufferTooSmall;
    return algresult::kOk;
}

// Callers set *outLen to the whole decrypted length first, as that is what Unpad is given to work
// from. With the flag off that length stands.
std::int32_t CAlgEncryptMode::FinishDecrypt(const std::uint8_t* out, std::uint32_t* outLen,
                                            std::int32_t unpadFlag) {
    if (unpadFlag != algtype::kYes) return algresult::kOk;
    if (padding == nullptr) return algresult::kBadArgument;
    return padding->Unpad(out, outLen);
}

CAlgECBEncrypt::CAlgECBEncrypt(IAlgDataPadding* padding, IAlgSymEncrypt* cipher)
    : CAlgEncryptMode(padding, cipher, algtype::kModeEcb) {}

std::int32_t CAlgECBEncrypt::Mac(const std::uint8_t*, std::uint32_t, std::uint8_t*, std::uint32_t*,
                                 const std::uint8_t*, std::int32_t) {
    // ECB carries nothing from block to block, so there is no final chain value to give out as a
    // MAC.
    return algresult::kBadArgument;
}

std::int32_t CAlgECBEncrypt::Encrypt(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                     std::uint32_t* outLen, const std::uint8_t* key,
                                     std::int32_t padFlag) {
    if (in == nullptr || inLen == 0 || out == nullptr || key == nullptr || outLen == nullptr ||
        *outLen < inLen || !HasCipher()) {
        return algresult::kBadArgument;
    }
    const auto b = static_cast<std::uint32_t>(blockSize);
    // Leaves room for one block of padding beyond the message, computed in 64 bits so that a
    // length near the 32-bit limit does not wrap. Since in is read in full before out is written,
    // the two may overlap.
    CWorkBuffer work(std::uint64_t{inLen} + b);
    if (work.Get() == nullptr) return algresult::kNoMemory;
    std::uint32_t m = 0;
    const std::int32_t rc = PrepareMessage(in, inLen, work.Get(), &m, padFlag);
    if (rc != algresult::kOk) return rc;
    // The first length test saw only inLen: 16 bytes with a 16-byte output pass it, but grow to 24
    // under PKCS#7 with 8-byte blocks and stop here, before out is touched.
    if (m > *outLen) return algresult::kBufferTooSmall;
    *outLen = m;
    for (std::uint32_t i = 0; i < m; i += b) {
        const std::int32_t brc = cipher->Encrypt(work.Get() + i, out + i, key);
        if (brc != algresult::kOk) return brc;
    }
    return algresult::kOk;
}

std::int32_t CAlgECBEncrypt::Decrypt(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                     std::uint32_t* outLen, const std::uint8_t* key,
                                     std::int32_t unpadFlag) {
    const std::int32_t rc = CheckDecrypt(in, inLen, out, outLen, key);
    if (rc != algresult::kOk) return rc;
    *outLen = inLen;
    for (std::uint32_t i = 0; i < inLen; i += static_cast<std::uint32_t>(blockSize)) {
        const std::int32_t brc = cipher->Decrypt(in + i, out + i, key);
        if (brc != algresult::kOk) return brc;
    }
    return FinishDecrypt(out, outLen, unpadFlag);
}

CAlgCBCEncrypt::CAlgCBCEncrypt(IAlgDataPadding* padding, IAlgSymEncrypt* cipher,
                               const std::uint8_t* iv)
    : CAlgEncryptMode(padding, cipher, algtype::kModeCbc), chain(), savedIv() {
    // iv must supply blockSize bytes; they are copied, so the caller's buffer may go away
    // afterwards. A null iv leaves savedIv at zeros.
    if (iv != nullptr) std::memcpy(savedIv, iv, static_cast<std::size_t>(blockSize));
    ResetChain();
}

CAlgCBCEncrypt::~CAlgCBCEncrypt() {
    SecureWipe(chain, sizeof chain);
    SecureWipe(savedIv, sizeof savedIv);
}

void CAlgCBCEncrypt::ResetChain() {
    std::memcpy(chain, savedIv, sizeof chain);
}

std::int32_t CAlgCBCEncrypt::EncryptBlock(const std::uint8_t* in, std::int32_t b, std::uint8_t* out,
                                          const std::uint8_t* key) {
    if (b != blockSize || !HasCipher()) return algresult::kBadArgument;
    // The mix is built in temp, leaving in untouched. chain moves on only after the cipher
    // succeeds, so a failed block leaves it as it was.
    std::uint8_t temp[kMaxBlockSize];
    for (std::int32_t i = 0; i < b; ++i) temp[i] = chain[i] ^ in[i];
    const std::int32_t rc = cipher->Encrypt(temp, out, key);
    SecureWipe(temp, static_cast<std::size_t>(b));
    if (rc != algresult::kOk) return rc;
    std::memcpy(chain, out, static_cast<std::size_t>(b));
    return algresult::kOk;
}

std::int32_t CAlgCBCEncrypt::DecryptBlock(const std::uint8_t* in, std::int32_t b, std::uint8_t* out,
                                          const std::uint8_t* key) {
    if (b != blockSize || !HasCipher()) return algresult::kBadArgument;
    std::uint8_t copy[kMaxBlockSize];
    std::uint8_t temp[kMaxBlockSize];
    // The ciphertext is kept aside because out may be the same memory as in, and the next block
    // needs this ciphertext, not the plaintext, as its chain.
    std::memcpy(copy, in, static_cast<std::size_t>(b));
    const std::int32_t rc = cipher->Decrypt(copy, temp, key);
    if (rc == algresult::kOk) {
        for (std::int32_t i = 0; i < b; ++i) out[i] = temp[i] ^ chain[i];
        std::memcpy(chain, copy, static_cast<std::size_t>(b));
    }
    SecureWipe(temp, static_cast<std::size_t>(b));
    return rc;
}

// Leaves chain at the last ciphertext block instead of resetting it: Mac reads it from there, and
// Encrypt decides on the reset.
std::int32_t CAlgCBCEncrypt::EncryptAll(const std::uint8_t* in, std::uint32_t inLen,
                                        std::uint8_t* out, std::uint32_t* outLen,
                                        const std::uint8_t* key, std::int32_t padFlag) {
    if (in == nullptr || inLen == 0 || out == nullptr || outLen == nullptr || *outLen == 0 ||
        key == nullptr || !HasCipher()) {
        return algresult::kBadArgument;
    }
    CWorkBuffer work(std::uint64_t{inLen} + static_cast<std::uint32_t>(blockSize));
    if (work.Get() == nullptr) return algresult::kNoMemory;
    std::uint32_t m = 0;
    const std::int32_t rc = PrepareMessage(in, inLen, work.Get(), &m, padFlag);
    if (rc != algresult::kOk) return rc;
    if (m > *outLen) return algresult::kBufferTooSmall;
    *outLen = m;
    for (std::uint32_t i = 0; i < m; i += static_cast<std::uint32_t>(blockSize)) {
        const std::int32_t brc = EncryptBlock(work.Get() + i, blockSize, out + i, key);
        if (brc != algresult::kOk) return brc;
    }
    return algresult::kOk;
}

std::int32_t CAlgCBCEncrypt::Encrypt(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                     std::uint32_t* outLen, const std::uint8_t* key,
                                     std::int32_t padFlag) {
    const std::int32_t rc = EncryptAll(in, inLen, out, outLen, key, padFlag);
    if (rc != algresult::kOk) return rc;
    // With the flag off the chain stays, so a long message can go in pieces: each a multiple of
    // the block size, except the last, which is padded and sent with kYes.
    if (padFlag == algtype::kYes) ResetChain();
    return algresult::kOk;
}

std::int32_t CAlgCBCEncrypt::DecryptAll(const std::uint8_t* in, std::uint32_t inLen,
                                        std::uint8_t* out, std::uint32_t* outLen,
                                        const std::uint8_t* key, std::int32_t unpadFlag) {
    std::int32_t rc = CheckDecrypt(in, inLen, out, outLen, key);
    if (rc != algresult::kOk) return rc;
    *outLen = inLen;
    for (std::uint32_t i = 0; i < inLen; i += static_cast<std::uint32_t>(blockSize)) {
        rc = DecryptBlock(in + i, blockSize, out + i, key);
        if (rc != algresult::kOk) return rc;
    }
    rc = FinishDecrypt(out, outLen, unpadFlag);
    if (rc != algresult::kOk) return rc;
    // Mirrors Encrypt: a message cut into pieces must be decrypted in order, with kYes on the last
    // piece only.
    if (unpadFlag == algtype::kYes) ResetChain();
    return algresult::kOk;
}

std::int32_t CAlgCBCEncrypt::Decrypt(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                     std::uint32_t* outLen, const std::uint8_t* key,
                                     std::int32_t unpadFlag) {
    return DecryptAll(in, inLen, out, outLen, key, unpadFlag);
}

std::int32_t CAlgCBCEncrypt::Mac(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                 std::uint32_t* outLen, const std::uint8_t* key,
                                 std::int32_t finalFlag) {
    if (in == nullptr || inLen == 0 || out == nullptr || outLen == nullptr || *outLen == 0 ||
        key == nullptr || !HasCipher()) {
        return algresult::kBadArgument;
    }
    const auto b = static_cast<std::uint32_t>(blockSize);
    {
        CWorkBuffer work(std::uint64_t{inLen} + b);
        if (work.Get() == nullptr) return algresult::kNoMemory;
        // The ciphertext goes to a buffer of its own and is dropped at the end of this scope; only
        // chain is kept.
        std::uint32_t cap = work.Size();
        const std::int32_t rc = EncryptAll(in, inLen, work.Get(), &cap, key, finalFlag);
        if (rc != algresult::kOk) return rc;
    }
    if (*outLen < b) return algresult::kBufferTooSmall;
    // For 20 bytes, 8-byte blocks and PKCS#7, three blocks are encrypted and the third is the MAC.
    // The copy must come before ResetChain, which overwrites chain. With the flag off, out gets
    // the running value.
    std::memcpy(out, chain, b);
    *outLen = b;
    if (finalFlag == algtype::kYes) ResetChain();
    return algresult::kOk;
}
