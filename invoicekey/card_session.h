#pragma once

#include "device/card_context.h"

// The card of one open token, seen through the fixed key container, key spec, hash type and
// PIN reference that the key store signs with.
class CSmartCardSession {
public:
    static constexpr int kContainer = 1;
    static constexpr int kKeySpec = 2;
    static constexpr int kHashType = 1;  // SHA-1 DigestInfo in a PKCS#1 v1.5 type 1 block
    static constexpr int kPinRef = 1;
    static constexpr int kPublicKeyDerSize = 140;

    // Attaches the card; a card that cannot be attached makes every operation answer 52070.
    explicit CSmartCardSession(int handle);
    ~CSmartCardSession();
    CSmartCardSession(const CSmartCardSession&) = delete;
    CSmartCardSession& operator=(const CSmartCardSession&) = delete;

    int VerifyPin(const char* pin, int len);
    int ChangePin(const char* oldPin, int oldLen, const char* newPin, int newLen);
    // 0 when container 1 is in use and holds a key and a certificate of key spec 2, else 10210.
    int CheckKeyContainer();
    int Sign(const unsigned char* in, int inLen, unsigned char* out, int* outLen);
    int GetCertSerial(char* out, int* len);
    int ReadCertificate(unsigned char* buf, int* len);
    int GenRandom(unsigned char* buf, int len);
    // The RSAPublicKey DER (140 bytes) of container 1's key spec 2 key; exponent always 65537.
    int GetPublicKey(unsigned char* out, int* len);
    int GetCardSerial(unsigned char* out, int* len);

private:
    int handle;
    CSmartCardContext context;
};
