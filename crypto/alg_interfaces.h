#pragma once

#include <cstdint>

// The five abstract algorithm types and their partial bases. Conventions: every operation
// returns a result code of crypto/alg_codes.h; an output length is in-out (capacity in, produced
// length out); a getter with a null pointer answers kBadArgument. No object keeps a pointer to a
// caller's buffer, and no object keeps a key.

// Block cipher. The key is passed on every call; in and out may be the same buffer.
class IAlgSymEncrypt {
public:
    virtual std::int32_t Decrypt(const std::uint8_t* in, std::uint8_t* out,
                                 const std::uint8_t* key) = 0;
    virtual std::int32_t Encrypt(const std::uint8_t* in, std::uint8_t* out,
                                 const std::uint8_t* key) = 0;
    virtual std::int32_t GetBlockSize(std::int32_t* blockSize) = 0;
    virtual std::int32_t GetKeySize(std::int32_t* keySize) = 0;
    virtual std::int32_t GetAlgorithmType(std::int32_t* type) = 0;
    virtual ~IAlgSymEncrypt() = default;
};

class CAlgAbstractSymEncrypt : public IAlgSymEncrypt {
public:
    std::int32_t GetBlockSize(std::int32_t* value) override;
    std::int32_t GetKeySize(std::int32_t* value) override;
    std::int32_t GetAlgorithmType(std::int32_t* value) override;
    ~CAlgAbstractSymEncrypt() override = default;

protected:
    CAlgAbstractSymEncrypt(std::int32_t blockSize, std::int32_t keySize, std::int32_t algorithmType)
        : blockSize(blockSize), keySize(keySize), algorithmType(algorithmType) {}

    std::int32_t blockSize;
    std::int32_t keySize;
    std::int32_t algorithmType;
};

// Block padding.
class IAlgDataPadding {
public:
    virtual std::int32_t GetPaddedLength(std::uint32_t* length) = 0;
    virtual std::int32_t GetBlockSize(std::int32_t* blockSize) = 0;
    // Shortens *length to the message without its padding; data is not changed.
    virtual std::int32_t Unpad(const std::uint8_t* data, std::uint32_t* length) = 0;
    virtual std::int32_t GetPaddingType(std::int32_t* type) = 0;
    virtual std::int32_t Pad(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                             std::uint32_t* outLen) = 0;
    virtual ~IAlgDataPadding() = default;
};

class CAlgAbstractDataPadding : public IAlgDataPadding {
public:
    std::int32_t GetPaddedLength(std::uint32_t* length) override;
    std::int32_t GetBlockSize(std::int32_t* value) override;
    std::int32_t GetPaddingType(std::int32_t* value) override;

protected:
    CAlgAbstractDataPadding(std::int32_t paddingType, std::int32_t blockSize)
        : paddingType(paddingType), blockSize(blockSize) {}

    std::int32_t paddingType;
    std::int32_t blockSize;
};

// Incremental message digest: data is absorbed on every call; a call with the final flag 1
// also writes the digest and starts a new message.
class IAlgDigest {
public:
    virtual std::int32_t Digest(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                                std::uint32_t* outLen, std::int32_t finalFlag) = 0;
    virtual std::int32_t GetDigestType(std::int32_t* type) = 0;
    virtual std::int32_t GetDigestLength(std::int32_t* length) = 0;
    virtual ~IAlgDigest() = default;
};

class CAlgAbstractDigest : public IAlgDigest {
public:
    std::int32_t GetDigestType(std::int32_t* value) override;
    std::int32_t GetDigestLength(std::int32_t* value) override;

protected:
    CAlgAbstractDigest(std::int32_t digestType, std::int32_t digestLength)
        : digestType(digestType), digestLength(digestLength) {}

    std::int32_t digestType;
    std::int32_t digestLength;
};

// Block encoding (PKCS#1 v1.5 blocks, byte reversal).
class IAlgEncodeMethod {
public:
    virtual std::int32_t GetBlockLength(std::int32_t* length) = 0;
    virtual std::int32_t GetMethodType(std::int32_t* type) = 0;
    virtual std::int32_t Decode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                std::uint32_t* outLen) = 0;
    virtual std::int32_t Encode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                std::uint32_t* outLen) = 0;
    virtual ~IAlgEncodeMethod() = default;
};

class CAlgAbstractEncodeMethod : public IAlgEncodeMethod {
public:
    std::int32_t GetBlockLength(std::int32_t* value) override;
    std::int32_t GetMethodType(std::int32_t* value) override;

protected:
    CAlgAbstractEncodeMethod() = default;

    std::int32_t methodType = 0;
    std::int32_t blockLength = 0;
};

// A block cipher mode over a padding and a cipher, neither of them owned: the caller keeps both
// alive for the life of the mode and deletes them itself.
class CAlgEncryptMode {
public:
    // Message authentication code (CBC only).
    virtual std::int32_t Mac(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                             std::uint32_t* outLen, const std::uint8_t* key,
                             std::int32_t finalFlag) = 0;
    virtual std::int32_t GetPaddedLength(std::uint32_t* length);
    virtual std::int32_t GetAlgorithmType(std::int32_t* type);
    virtual std::int32_t GetPaddingType(std::int32_t* type);
    virtual std::int32_t GetKeySize(std::int32_t* keySize);
    virtual std::int32_t GetModeType(std::int32_t* type);
    virtual std::int32_t Decrypt(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                 std::uint32_t* outLen, const std::uint8_t* key,
                                 std::int32_t unpadFlag) = 0;
    virtual std::int32_t Encrypt(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                 std::uint32_t* outLen, const std::uint8_t* key,
                                 std::int32_t padFlag) = 0;
    virtual ~CAlgEncryptMode() = default;

    // Largest cipher block a mode handles.
    static constexpr std::int32_t kMaxBlockSize = 512;

protected:
    CAlgEncryptMode(IAlgDataPadding* padding, IAlgSymEncrypt* cipher, std::int32_t modeType);

    // A mode without a usable cipher (none, or an unusable block size) refuses every operation.
    bool HasCipher() const { return cipher != nullptr && blockSize > 0; }
    // Copies the message into work (room for n + blockSize bytes), padded when padFlag is 1, and
    // gives its length in *m.
    std::int32_t PrepareMessage(const std::uint8_t* in, std::uint32_t n, std::uint8_t* work,
                                std::uint32_t* m, std::int32_t padFlag);
    // Argument, length and capacity checks of a decryption.
    std::int32_t CheckDecrypt(const std::uint8_t* in, std::uint32_t n, const std::uint8_t* out,
                              const std::uint32_t* outLen, const std::uint8_t* key) const;
    // Removes the padding after a decryption when unpadFlag is 1.
    std::int32_t FinishDecrypt(const std::uint8_t* out, std::uint32_t* outLen,
                               std::int32_t unpadFlag);

    std::int32_t blockSize = 0;
    std::int32_t modeType;
    IAlgDataPadding* padding;
    IAlgSymEncrypt* cipher;
};
