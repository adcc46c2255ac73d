#pragma once

#include <cstdint>

#include "invoicekey/key_info.h"
#include "invoicekey/ukey.h"

// What the exports answer, from the token object and the key information record that
// OpenDevice loaded. Both pointers stay set from the first OpenDevice on.
class CUKeyQuery {
public:
    int OpenDevice();
    int CloseDevice();
    int GetKeyVersion(char* version, int* length);
    int IsKeyContainerValid();
    int IsPubKeyExist();
    int GetInvCount(int* count);
    int GetMaxInvCount(int* count);
    int GetAuthFileCount(int* count);
    int GetUpLoadInvCount(int* count);
    int GetLastUpLoadDate(char* buffer, int* length);
    int GetFirstInvDate(char* buffer, int* length);
    int GetLastInvDate(char* buffer, int* length);
    int BackUpInv(const char* directory, int reserved);
    int SetWriteProtect(int flag);
    // Verifies the user PIN, then adds the invoice to the ring (no export reaches it).
    int StoreInvoice(const std::uint8_t* data, unsigned len, std::uint8_t* payload,
                     int* payloadLength);

    int CheckState();
    void FetchKeyInfo();

    UKey* pKey = nullptr;
    KeyInfo* pKeyInfo = nullptr;

private:
    int GetCounter(const std::int32_t KeyInfo::*field, int* count);
    int GetDate(const char (KeyInfo::*field)[kDateLength + 1], char* buffer, int* length);
};

extern CUKeyQuery g_UKeyQuery;
