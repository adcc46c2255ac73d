#pragma once

#include "crypto/alg_interfaces.h"

// Every block on its own. Mac is not offered (kBadArgument).
class CAlgECBEncrypt : public CAlgEncryptMode {
public:
    CAlgECBEncrypt(IAlgDataPadding* padding, IAlgSymEncrypt* cipher);
    std::int32_t Mac(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                     std::uint32_t* outLen, const std::uint8_t* key,
                     std::int32_t finalFlag) override;
    std::int32_t Decrypt(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                         std::uint32_t* outLen, const std::uint8_t* key,
                         std::int32_t unpadFlag) override;
    std::int32_t Encrypt(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                         std::uint32_t* outLen, const std::uint8_t* key,
                         std::int32_t padFlag) override;
};

// Cipher block chaining from an initial vector. The chaining value carries over from call to
// call, so a message may be passed in pieces (whole blocks with the flag 0, the last piece with
// the flag 1); a successful call with the flag 1 returns to the initial vector. Encrypt, Decrypt
// and Mac share the one chaining value. Mac gives the last ciphertext block.
class CAlgCBCEncrypt : public CAlgEncryptMode {
public:
    // iv: blockSize bytes; a null iv stands for a zero initial vector.
    CAlgCBCEncrypt(IAlgDataPadding* padding, IAlgSymEncrypt* cipher, const std::uint8_t* iv);
    ~CAlgCBCEncrypt() override;
    std::int32_t Mac(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                     std::uint32_t* outLen, const std::uint8_t* key,
                     std::int32_t finalFlag) override;
    std::int32_t Decrypt(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                         std::uint32_t* outLen, const std::uint8_t* key,
                         std::int32_t unpadFlag) override;
    std::int32_t Encrypt(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                         std::uint32_t* outLen, const std::uint8_t* key,
                         std::int32_t padFlag) override;

    std::int32_t EncryptBlock(const std::uint8_t* in, std::int32_t b, std::uint8_t* out,
                              const std::uint8_t* key);
    std::int32_t DecryptBlock(const std::uint8_t* in, std::int32_t b, std::uint8_t* out,
                              const std::uint8_t* key);
    std::int32_t EncryptAll(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                            std::uint32_t* outLen, const std::uint8_t* key, std::int32_t padFlag);
    std::int32_t DecryptAll(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                            std::uint32_t* outLen, const std::uint8_t* key, std::int32_t unpadFlag);

private:
    void ResetChain();

    std::uint8_t chain[kMaxBlockSize];
    std::uint8_t savedIv[kMaxBlockSize];
};
