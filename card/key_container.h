#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "card/key_blobs.h"

class ICSPICApp;
class IDataCompress;

// The record of one key container, stored little-endian in its information file.
struct ConInfo {
    std::int32_t inUse;  // 1 once named, 0 after Clear
    std::uint32_t reserved;
    char name[100];  // NUL-terminated, at most 99 characters
    std::int32_t keyFlag1;
    std::int32_t keyFlag2;
    std::int32_t certFlag2;  // key spec 2 comes first in the stored record
    std::int32_t certFlag1;
};
static_assert(sizeof(ConInfo) == 124, "ConInfo is a fixed 124-byte record");
static_assert(offsetof(ConInfo, name) == 8 && offsetof(ConInfo, keyFlag1) == 108 &&
                  offsetof(ConInfo, certFlag2) == 116 && offsetof(ConInfo, certFlag1) == 120,
              "ConInfo field offsets are those of the stored record");

// One of the card's RSA key slots: up to two key pairs (key spec 1 and 2), their certificates,
// a name and the certificates' serial numbers. Result codes of card/app_result.h.
class IAbstractKeyContainer {
public:
    virtual int ReadCertificate(int keySpec, unsigned char* buf, int* len) = 0;
    virtual int WriteCertificate(int keySpec, const unsigned char* cert, int certLen) = 0;
    virtual int ImportPrivateKey(int keySpec, const PrivateKeyBlob* key) = 0;
    virtual int ImportPublicKey(int keySpec, const PublicKeyBlob* key) = 0;
    virtual int NoOperation() = 0;
    virtual int Load() = 0;
    virtual int SetName(const char* name) = 0;
    virtual const char* GetName() = 0;
    virtual int ExportPublicKey(int keySpec, PublicKeyBlob* out) = 0;
    virtual unsigned int GetNumber() = 0;
    virtual int VerifySignature(int hashType, int keySpec, const unsigned char* digest,
                                int digestLen, const unsigned char* sig, int sigLen) = 0;
    virtual int Sign(int hashType, int keySpec, const unsigned char* digest, int digestLen,
                     unsigned char* out, int* outLen) = 0;
    virtual int PrivateKeyDecrypt(int keySpec, const unsigned char* in, int inLen,
                                  unsigned char* out, int* outLen) = 0;
    virtual int PublicKeyEncrypt(int keySpec, const unsigned char* in, int inLen,
                                 unsigned char* out, int* outLen) = 0;
    virtual int Save() = 0;
    virtual int ClearKeyFlag(int keySpec) = 0;
    virtual int Clear() = 0;
    virtual int GenerateKeyPair(int keySpec) = 0;
    virtual int GetContainerInfo(ConInfo* out) = 0;
    // The serial text of the key spec's certificate, without a NUL (len: capacity in, length
    // out; a null out asks for the length).
    virtual int GetCertSerial(int keySpec, char* out, int* len) = 0;
    virtual ~IAbstractKeyContainer() = default;
};

// The container on the card. Its maps of the record are replaced by indexed access that refuses
// key specs other than 1 and 2.
class CICCKeyContainer : public IAbstractKeyContainer {
public:
    static constexpr int kSerialTextSize = 50;

    // Takes ownership of compressor.
    CICCKeyContainer(ICSPICApp* app, unsigned int index, IDataCompress* compressor);
    ~CICCKeyContainer() override;

    int ReadCertificate(int keySpec, unsigned char* buf, int* len) override;
    int WriteCertificate(int keySpec, const unsigned char* cert, int certLen) override;
    int ImportPrivateKey(int keySpec, const PrivateKeyBlob* key) override;
    int ImportPublicKey(int keySpec, const PublicKeyBlob* key) override;
    int NoOperation() override;
    int Load() override;
    int SetName(const char* name) override;
    const char* GetName() override;
    int ExportPublicKey(int keySpec, PublicKeyBlob* out) override;
    unsigned int GetNumber() override;
    int VerifySignature(int hashType, int keySpec, const unsigned char* digest, int digestLen,
                        const unsigned char* sig, int sigLen) override;
    int Sign(int hashType, int keySpec, const unsigned char* digest, int digestLen,
             unsigned char* out, int* outLen) override;
    int PrivateKeyDecrypt(int keySpec, const unsigned char* in, int inLen, unsigned char* out,
                          int* outLen) override;
    int PublicKeyEncrypt(int keySpec, const unsigned char* in, int inLen, unsigned char* out,
                         int* outLen) override;
    int Save() override;
    int ClearKeyFlag(int keySpec) override;
    int Clear() override;
    int GenerateKeyPair(int keySpec) override;
    int GetContainerInfo(ConInfo* out) override;
    int GetCertSerial(int keySpec, char* out, int* len) override;

private:
    std::int32_t* KeyFlag(int keySpec);
    std::int32_t* CertFlag(int keySpec);
    char* CertSerialOf(int keySpec);
    int ExtractCertSerial(const unsigned char* cert, int certLen, char* out, int* outLen);

    std::unique_ptr<IDataCompress> compressor;
    unsigned int number;
    ICSPICApp* app;
    KeyConFileInfo* fileInfo;
    ConInfo info;
    char certSerials[2][kSerialTextSize];
};

// Stands in for a missing container: every operation answers 52390.
class CNullKeyContainer : public IAbstractKeyContainer {
public:
    int ReadCertificate(int, unsigned char*, int*) override;
    int WriteCertificate(int, const unsigned char*, int) override;
    int ImportPrivateKey(int, const PrivateKeyBlob*) override;
    int ImportPublicKey(int, const PublicKeyBlob*) override;
    int NoOperation() override;
    int Load() override;
    int SetName(const char*) override;
    const char* GetName() override;  // ""
    int ExportPublicKey(int, PublicKeyBlob*) override;
    unsigned int GetNumber() override;  // 52390
    int VerifySignature(int, int, const unsigned char*, int, const unsigned char*, int) override;
    int Sign(int, int, const unsigned char*, int, unsigned char*, int*) override;
    int PrivateKeyDecrypt(int, const unsigned char*, int, unsigned char*, int*) override;
    int PublicKeyEncrypt(int, const unsigned char*, int, unsigned char*, int*) override;
    int Save() override;
    int ClearKeyFlag(int) override;
    int Clear() override;
    int GenerateKeyPair(int) override;
    int GetContainerInfo(ConInfo*) override;
    int GetCertSerial(int, char*, int*) override;
};

class CKeyContainerFactory {
public:
    static CKeyContainerFactory& Instance();
    // Null when index is not below the application's container count or memory runs out; the
    // caller deletes what it gets.
    IAbstractKeyContainer* Create(ICSPICApp* app, unsigned int index);
    IAbstractKeyContainer* CreateNull();
};
