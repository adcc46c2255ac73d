#pragma once

#include <memory>

#include "crypto/alg_interfaces.h"

// SHA-1, 20 bytes.
class CAlgSha1Digest : public CAlgAbstractDigest {
public:
    CAlgSha1Digest();
    ~CAlgSha1Digest() override;
    std::int32_t Digest(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                        std::uint32_t* outLen, std::int32_t finalFlag) override;
    // Absorbs data and writes the digest without starting a new message: the object must be
    // re-initialised (a final Digest call does it) before it hashes another message.
    std::int32_t UpdateAndFinal(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                                std::uint32_t* outLen);

private:
    void Init();
    void Update(const std::uint8_t* data, std::uint32_t len);
    void Final(std::uint8_t* out);
    void Transform(const std::uint8_t* block);

    std::uint32_t countLow = 0;
    std::uint32_t countHigh = 0;
    std::uint32_t h[5] = {};
    std::uint8_t block[64] = {};
};

// MD5, 16 bytes. Skelwick only.
class CAlgMd5Digest : public CAlgAbstractDigest {
public:
    CAlgMd5Digest();
    ~CAlgMd5Digest() override;
    std::int32_t Digest(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                        std::uint32_t* outLen, std::int32_t finalFlag) override;

private:
    void Init();
    void Update(const std::uint8_t* data, std::uint32_t len);
    void Final(std::uint8_t* out);
    void Transform(const std::uint8_t* block);

    std::uint32_t state[4] = {};
    std::uint32_t count[2] = {};
    std::uint8_t buffer[64] = {};
};

// MD5 digest followed by the SHA-1 digest of the same message, 36 bytes. A final call whose
// output is too small loses the message. Without its inner digests (allocation failed) it answers
// kBadArgument to every call. Skelwick only.
class CAlgMd5Sha1Digest : public CAlgAbstractDigest {
public:
    CAlgMd5Sha1Digest();
    ~CAlgMd5Sha1Digest() override;
    std::int32_t Digest(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                        std::uint32_t* outLen, std::int32_t finalFlag) override;
    std::int32_t GetDigestType(std::int32_t* value) override;
    std::int32_t GetDigestLength(std::int32_t* value) override;

private:
    bool Complete() const { return md5 != nullptr && sha1 != nullptr; }

    std::unique_ptr<IAlgDigest> md5;
    std::unique_ptr<IAlgDigest> sha1;
};
