#pragma once

#include "card/card_app.h"

// Model 100: the chip whose probe reply names application 0x40.
class CXOJ110APP : public CAbstractICAPP {
public:
    // atr may be null (the query library's form).
    CXOJ110APP(int handle, const unsigned char* atr = nullptr, int atrLen = 0);

    int GetCardState(unsigned char* state) override;
    int WriteKeys(const unsigned char* adminKey, int adminKeyLen, int adminRetries,
                  const unsigned char* userKey, int userKeyLen, int userRetries,
                  const unsigned char* transportKey, int transportKeyLen) override;
    int SetRetryNibble(unsigned char* record, int n) override;
    int CreateFileSystem() override;
    int ImportPrivateKey(int keyId, const PrivateKeyBlob* key) override;
    int DualBlockCommand1(const unsigned char* block1, unsigned char* reply,
                          const unsigned char* block2) override;
    int DualBlockCommand0(const unsigned char* block1, unsigned char* reply,
                          const unsigned char* block2) override;
    int GetCardSerial(unsigned char* out, unsigned int* len) override;

protected:
    int ReadStateReply(unsigned char* reply, unsigned int capacity);
};

// Model 200: the chip whose probe reply names application 0x50.
class CXOJ130APP : public CXOJ110APP {
public:
    CXOJ130APP(int handle, const unsigned char* atr = nullptr, int atrLen = 0);

    int GetCardState(unsigned char* state) override;
    int PrepareForFormat() override;
    int GetCardSerial(unsigned char* out, unsigned int* len) override;
};
