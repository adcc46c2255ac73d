#pragma once

#include <memory>
#include <vector>

#include "card/atr_struct.h"
#include "card/card_keys.h"
#include "card/csp_app.h"

class CRVQ110SmartCard;
class IAlgEncodeMethod;

// Everything of the card application that does not depend on the card model. The models create
// the channel, set the container count and fill the file table.
class CAbstractICAPP : public ICSPICApp {
public:
    // atr may be null: the query library's applications read the answer to reset afresh.
    CAbstractICAPP(int handle, const unsigned char* atr, int atrLen);
    ~CAbstractICAPP() override;

    int UnblockPin(int pinRef, const unsigned char* adminKey, int adminKeyLen,
                   const unsigned char* newKey, int newKeyLen, int* retries) override;
    int ChangePin(int pinRef, const unsigned char* oldKey, int oldKeyLen,
                  const unsigned char* newKey, int newKeyLen, int* retries) override;
    int VerifyPin(int keyRef, const unsigned char* key, int keyLen, int* retries) override;
    int GenRandom(unsigned char* buf, int len) override;
    int GetHandle() override;
    int SetLabel(const char* label) override;
    int EnsureState() override;
    int GetATR(unsigned char* buf, unsigned int* len) override;
    int WriteFile(int fid, const unsigned char* data, int len) override;
    int Format(const unsigned char* adminKey, int adminKeyLen, int adminRetries,
               const unsigned char* userKey, int userKeyLen, int userRetries) override;
    int PrivateKeyDecrypt(int keyId, const unsigned char* in, int inLen, unsigned char* out,
                          int* outLen) override;
    int PublicKeyEncrypt(int keyId, const unsigned char* in, int inLen, unsigned char* out,
                         int* outLen) override;
    int Sign(int hashType, int keyId, const unsigned char* digest, int digestLen,
             unsigned char* out, int* outLen) override;
    int VerifySignature(int hashType, int keyId, const unsigned char* digest, int digestLen,
                        const unsigned char* sig, int sigLen) override;
    int ExportPublicKey(int keyId, PublicKeyBlob* out) override;
    int GenerateKeyPair(int pubKeyId, int privKeyId) override;
    int ReadFile(int fid, unsigned char* out, int* len) override;
    int ImportPublicKey(int keyId, const PublicKeyBlob* key) override;
    unsigned int GetContainerCount() override;
    KeyConFileInfo* GetKeyConFileInfo(unsigned int index) override;
    ATRStruct* GetATRStruct() override;
    int GetCardSerial(unsigned char* out, unsigned int* len) override;
    int GetModel() override;

    // Personalisation steps of the card models.
    virtual int WriteKeys(const unsigned char* adminKey, int adminKeyLen, int adminRetries,
                          const unsigned char* userKey, int userKeyLen, int userRetries,
                          const unsigned char* transportKey, int transportKeyLen) = 0;
    // record: the 10-character header text followed by the 8 record bytes.
    virtual int SetRetryNibble(unsigned char* record, int n) = 0;
    virtual int CreateFileSystem() = 0;
    virtual int PrepareForFormat();

protected:
    // Wipes the card keys and the key material when an operation that loaded them ends. Every
    // operation that needs the material loads it before its first command, so that missing
    // material sends nothing to the card.
    class KeyUse {
    public:
        explicit KeyUse(CAbstractICAPP* owner);
        KeyUse(const KeyUse&) = delete;
        KeyUse& operator=(const KeyUse&) = delete;
        ~KeyUse();

    private:
        CAbstractICAPP* app;
    };

    // Loads the key material and, where the answer to reset is read afresh, resets the card
    // once, before the operation's first command: a reset later on would drop the card's
    // security state.
    int BeginKeyUse();
    int RefreshOperationAtr();
    void SetChannel(std::unique_ptr<CRVQ110SmartCard> channel);
    void InitKeyConFileInfo();
    int DeriveCardKeys();
    int DeriveTransportKey(unsigned char* out, unsigned int* len);
    void ClearCardKeys();
    int SelectMF();
    int SendEndCommand();
    int SendReversedData(const char* hexHeader, const unsigned char* data, int len);
    int SendEncodedBlock(IAlgEncodeMethod* encoder, const char* command, int keyId,
                         const unsigned char* in, int inLen, unsigned char* out, int* outLen);
    int Reinitialise();
    int ResetCard();  // GetATR without a buffer
    // The card serial, from a fresh answer to reset where the deliverable reads it afresh.
    int CardSerial(unsigned char* serial8);
    // A fresh answer to reset parsed into atr.
    int RefreshAtr();
    // The serial of a fresh answer to reset; the model-100 chip is asked for its own serial
    // when the answer carries the placeholder.
    int ReadCardSerial(unsigned char* out, unsigned int* len, bool askChipForPlaceholder);

    std::unique_ptr<CRVQ110SmartCard> channel;
    int handle;
    ATRStruct atr;
    unsigned int containerCount = 0;
    unsigned char MainTransferKey[20];
    unsigned char MainMFKey[20];
    unsigned char MainTSKey[20];
    char EndCommand[512];
    char changePinPrefix[512];
    std::vector<KeyConFileInfo> keyConFileInfo;
    CRVQ110SmartCard* checksumChannel = nullptr;
    CardKeyMaterial keyMaterial;
    bool inKeyUse = false;  // an operation that uses the card keys is running
    bool atrFresh = false;  // the answer to reset was read in the running operation
};
