#pragma once

#include <cstdint>
#include <memory>

#include "card/key_blobs.h"
#include "card/key_container.h"

#include "card/element_list.h"

class ICSPICApp;

// What GetCardInfo reports about a card.
struct CardInfo {
    std::uint16_t version;   // from historical byte 11: high byte h >> 6, low byte (h >> 4) & 3
    std::uint16_t version2;  // always 0x0100
    std::uint8_t state;      // card state; 4 is a personalised card
    char label[128];         // only for state 4
    std::int32_t labelLen;   // 128 in, label length out; only for state 4
    std::uint8_t serial[32];
    std::int32_t serialLen;  // 32 in, 8 out
    std::int32_t readerType;
};
static_assert(sizeof(CardInfo) == 180, "CardInfo keeps its natural 180-byte layout");

// The face of one token's chip for the rest of the system. Containers are numbered from 1, key
// specs are 1 or 2. Result codes of card/app_result.h; channel and transport codes pass through.
class IAbstractCSPSmartCard {
public:
    virtual int AllContainersNamed(int* result) = 0;
    virtual int ReadCertificate(int container, int keySpec, unsigned char* buf, int* len) = 0;
    virtual int WriteCertificate(int container, int keySpec, const unsigned char* cert,
                                 int len) = 0;
    virtual int ClearKeyFlag(int container, int keySpec) = 0;
    virtual int ImportPrivateKey(int container, int keySpec, const PrivateKeyBlob* key) = 0;
    virtual int ImportPublicKey(int container, int keySpec, const PublicKeyBlob* key) = 0;
    virtual int VerifySignature(int container, int hashType, int keySpec,
                                const unsigned char* digest, int digestLen,
                                const unsigned char* sig, int sigLen) = 0;
    virtual int Sign(int container, int hashType, int keySpec, const unsigned char* digest,
                     int digestLen, unsigned char* out, int* outLen) = 0;
    virtual int PrivateKeyDecrypt(int container, int keySpec, const unsigned char* in, int inLen,
                                  unsigned char* out, int* outLen) = 0;
    virtual int PublicKeyEncrypt(int container, int keySpec, const unsigned char* in, int inLen,
                                 unsigned char* out, int* outLen) = 0;
    virtual int ExportPublicKey(int container, int keySpec, PublicKeyBlob* out) = 0;
    virtual int GenerateKeyPair(int container, int keySpec) = 0;
    virtual int ClearContainer(int container) = 0;
    virtual int GetContainerInfo(int container, ConInfo* out) = 0;
    virtual int ContainerNoOperation(int* container) = 0;
    // Finds the container of that name, or names the first unnamed one.
    virtual int OpenContainer(const char* name, int* container) = 0;
    // Every container name followed by a NUL; *len is the capacity in, the bytes written out
    // (52410 with the needed length when they do not fit).
    virtual int EnumContainers(char* buf, int* len) = 0;
    virtual int Format(const unsigned char* adminKey, int adminKeyLen, int adminRetries,
                       const unsigned char* userKey, int userKeyLen, int userRetries) = 0;
    virtual int GenRandom(unsigned char* buf, int len) = 0;
    virtual int UnblockPin(int pinRef, const unsigned char* adminKey, int adminKeyLen,
                           const unsigned char* newKey, int newKeyLen, int* retries) = 0;
    virtual int ChangePin(int pinRef, const unsigned char* oldKey, int oldLen,
                          const unsigned char* newKey, int newLen, int* retries) = 0;
    virtual int VerifyPin(int pinRef, const unsigned char* key, int keyLen, int* retries) = 0;
    // Rebuilds the card's file system with this label and empties every container record.
    virtual int SetLabel(const char* label) = 0;
    virtual int EnsureState() = 0;
    virtual int GetATR(unsigned char* buf, unsigned int* len) = 0;
    virtual int DualBlockCommand1(const unsigned char* block1, unsigned char* resp,
                                  const unsigned char* block2) = 0;
    virtual int DualBlockCommand0(const unsigned char* block1, unsigned char* resp,
                                  const unsigned char* block2) = 0;
    virtual int GetHandle() = 0;
    virtual int GetCardInfo(CardInfo* out) = 0;
    virtual int ContainerExists(const char* name, int* exists) = 0;
    // The serial text of a container's certificate, without a NUL.
    virtual int GetCertSerial(int containerNo, int keySpec, char* out, int* len) = 0;
    // The 8-byte card serial (a null out asks for the length).
    virtual int GetCardSerial(unsigned char* out, int* len) = 0;
    virtual ~IAbstractCSPSmartCard() = default;
};

// A card application joined with the key containers that it reads from the card afresh for
// every container operation.
class CCSPSmartCard : public IAbstractCSPSmartCard {
public:
    explicit CCSPSmartCard(ICSPICApp* app);  // takes ownership of app; no I/O
    ~CCSPSmartCard() override;

    int AllContainersNamed(int* result) override;
    int ReadCertificate(int container, int keySpec, unsigned char* buf, int* len) override;
    int WriteCertificate(int container, int keySpec, const unsigned char* cert, int len) override;
    int ClearKeyFlag(int container, int keySpec) override;
    int ImportPrivateKey(int container, int keySpec, const PrivateKeyBlob* key) override;
    int ImportPublicKey(int container, int keySpec, const PublicKeyBlob* key) override;
    int VerifySignature(int container, int hashType, int keySpec, const unsigned char* digest,
                        int digestLen, const unsigned char* sig, int sigLen) override;
    int Sign(int container, int hashType, int keySpec, const unsigned char* digest, int digestLen,
             unsigned char* out, int* outLen) override;
    int PrivateKeyDecrypt(int container, int keySpec, const unsigned char* in, int inLen,
                          unsigned char* out, int* outLen) override;
    int PublicKeyEncrypt(int container, int keySpec, const unsigned char* in, int inLen,
                         unsigned char* out, int* outLen) override;
    int ExportPublicKey(int container, int keySpec, PublicKeyBlob* out) override;
    int GenerateKeyPair(int container, int keySpec) override;
    int ClearContainer(int container) override;
    int GetContainerInfo(int container, ConInfo* out) override;
    int ContainerNoOperation(int* container) override;
    int OpenContainer(const char* name, int* container) override;
    int EnumContainers(char* buf, int* len) override;
    int Format(const unsigned char* adminKey, int adminKeyLen, int adminRetries,
               const unsigned char* userKey, int userKeyLen, int userRetries) override;
    int GenRandom(unsigned char* buf, int len) override;
    int UnblockPin(int pinRef, const unsigned char* adminKey, int adminKeyLen,
                   const unsigned char* newKey, int newKeyLen, int* retries) override;
    int ChangePin(int pinRef, const unsigned char* oldKey, int oldLen, const unsigned char* newKey,
                  int newLen, int* retries) override;
    int VerifyPin(int pinRef, const unsigned char* key, int keyLen, int* retries) override;
    int SetLabel(const char* label) override;
    int EnsureState() override;
    int GetATR(unsigned char* buf, unsigned int* len) override;
    int DualBlockCommand1(const unsigned char* block1, unsigned char* resp,
                          const unsigned char* block2) override;
    int DualBlockCommand0(const unsigned char* block1, unsigned char* resp,
                          const unsigned char* block2) override;
    int GetHandle() override;
    int GetCardInfo(CardInfo* out) override;
    int ContainerExists(const char* name, int* exists) override;
    int GetCertSerial(int containerNo, int keySpec, char* out, int* len) override;
    int GetCardSerial(unsigned char* out, int* len) override;

private:
    template <class Operation>
    int WithContainer(int container, Operation operation);
    int LoadContainers();
    int LoadContainer(unsigned int index);
    // Every name into a buffer of the room callers give each container.
    int EnumerateNames(std::unique_ptr<char[]>* names, int* len);
    int FindContainer(const char* name, int* container);
    int ClaimFreeContainer(const char* name, int* container);
    int ResetContainerRecords();

    // The application comes last: when building the list fails, the caller still owns it.
    CNullKeyContainer nullContainer;
    CElementList<IAbstractKeyContainer, unsigned int> containers;
    std::unique_ptr<ICSPICApp> app;
};

// Stands in the card lists for a handle without a card: every operation answers 52070, except
// AllContainersNamed (0, *result = 0) and GetHandle (0).
class CNullCSPSmartCard : public IAbstractCSPSmartCard {
public:
    int AllContainersNamed(int* result) override;
    int ReadCertificate(int, int, unsigned char*, int*) override;
    int WriteCertificate(int, int, const unsigned char*, int) override;
    int ClearKeyFlag(int, int) override;
    int ImportPrivateKey(int, int, const PrivateKeyBlob*) override;
    int ImportPublicKey(int, int, const PublicKeyBlob*) override;
    int VerifySignature(int, int, int, const unsigned char*, int, const unsigned char*,
                        int) override;
    int Sign(int, int, int, const unsigned char*, int, unsigned char*, int*) override;
    int PrivateKeyDecrypt(int, int, const unsigned char*, int, unsigned char*, int*) override;
    int PublicKeyEncrypt(int, int, const unsigned char*, int, unsigned char*, int*) override;
    int ExportPublicKey(int, int, PublicKeyBlob*) override;
    int GenerateKeyPair(int, int) override;
    int ClearContainer(int) override;
    int GetContainerInfo(int, ConInfo*) override;
    int ContainerNoOperation(int*) override;
    int OpenContainer(const char*, int*) override;
    int EnumContainers(char*, int*) override;
    int Format(const unsigned char*, int, int, const unsigned char*, int, int) override;
    int GenRandom(unsigned char*, int) override;
    int UnblockPin(int, const unsigned char*, int, const unsigned char*, int, int*) override;
    int ChangePin(int, const unsigned char*, int, const unsigned char*, int, int*) override;
    int VerifyPin(int, const unsigned char*, int, int*) override;
    int SetLabel(const char*) override;
    int EnsureState() override;
    int GetATR(unsigned char*, unsigned int*) override;
    int DualBlockCommand1(const unsigned char*, unsigned char*, const unsigned char*) override;
    int DualBlockCommand0(const unsigned char*, unsigned char*, const unsigned char*) override;
    int GetHandle() override;
    int GetCardInfo(CardInfo*) override;
    int ContainerExists(const char*, int*) override;
    int GetCertSerial(int, int, char*, int*) override;
    int GetCardSerial(unsigned char*, int*) override;
};
