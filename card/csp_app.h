#pragma once

#include "card/key_blobs.h"

class ATRStruct;

// The card application: the chip's command set for PINs, files and on-card RSA, one object per
// card object (per device handle). Result codes are those of card/app_result.h unless an
// operation says otherwise. keyId is a key id of KeyConFileInfo; only its low byte reaches the
// card. hashType: 1 SHA-1, 2 MD5, 3 raw data.
class ICSPICApp {
public:
    virtual ~ICSPICApp() = default;
    virtual int UnblockPin(int pinRef, const unsigned char* adminKey, int adminKeyLen,
                           const unsigned char* newKey, int newKeyLen, int* retries) = 0;
    virtual int ChangePin(int pinRef, const unsigned char* oldKey, int oldKeyLen,
                          const unsigned char* newKey, int newKeyLen, int* retries) = 0;
    virtual int VerifyPin(int keyRef, const unsigned char* key, int keyLen, int* retries) = 0;
    virtual int GenRandom(unsigned char* buf, int len) = 0;
    virtual int GetHandle() = 0;
    virtual int SetLabel(const char* label) = 0;
    virtual int EnsureState() = 0;
    // Resets the card; with a null buf or len, or *len 0, the answer to reset is discarded.
    virtual int GetATR(unsigned char* buf, unsigned int* len) = 0;
    virtual int DualBlockCommand1(const unsigned char* block1, unsigned char* reply,
                                  const unsigned char* block2) = 0;
    virtual int DualBlockCommand0(const unsigned char* block1, unsigned char* reply,
                                  const unsigned char* block2) = 0;
    // Length-prefixed transparent files: 2-byte big-endian length, then the data.
    virtual int WriteFile(int fid, const unsigned char* data, int len) = 0;
    virtual int Format(const unsigned char* adminKey, int adminKeyLen, int adminRetries,
                       const unsigned char* userKey, int userKeyLen, int userRetries) = 0;
    virtual int PrivateKeyDecrypt(int keyId, const unsigned char* in, int inLen, unsigned char* out,
                                  int* outLen) = 0;
    virtual int PublicKeyEncrypt(int keyId, const unsigned char* in, int inLen, unsigned char* out,
                                 int* outLen) = 0;
    virtual int Sign(int hashType, int keyId, const unsigned char* digest, int digestLen,
                     unsigned char* out, int* outLen) = 0;
    virtual int VerifySignature(int hashType, int keyId, const unsigned char* digest, int digestLen,
                                const unsigned char* sig, int sigLen) = 0;
    virtual int ExportPublicKey(int keyId, PublicKeyBlob* out) = 0;
    virtual int GenerateKeyPair(int pubKeyId, int privKeyId) = 0;
    virtual int ReadFile(int fid, unsigned char* out, int* len) = 0;
    virtual int ImportPublicKey(int keyId, const PublicKeyBlob* key) = 0;
    virtual int ImportPrivateKey(int keyId, const PrivateKeyBlob* key) = 0;
    virtual unsigned int GetContainerCount() = 0;
    // Null when index is not below GetContainerCount.
    virtual KeyConFileInfo* GetKeyConFileInfo(unsigned int index) = 0;
    // One of 0, 1, 2, 4, 8.
    virtual int GetCardState(unsigned char* state) = 0;
    virtual ATRStruct* GetATRStruct() = 0;
    // The 8-byte card serial of a fresh answer to reset (len: capacity in, length out; a null
    // out asks for the length).
    virtual int GetCardSerial(unsigned char* out, unsigned int* len) = 0;
    virtual int GetModel() = 0;  // 100 or 200
};
