#include "invoicekey/ukey_query.h"

#include <cstdio>
#include <cstring>

#include "card/app_result.h"
#include "invoicekey/invoice.h"
#include "invoicekey/key_result.h"
#include "invoicekey/secret_setting.h"

namespace {

constexpr char kBackupFormat[] = "%sinvInfo.txt";
constexpr std::size_t kPathSize = 512;

}  // namespace

CUKeyQuery g_UKeyQuery;

int CUKeyQuery::CheckState() {
    if (!pKey || !pKeyInfo) return queryresult::kNotOpened;
    if (pKey->IsDeviceAbsent() != 0) return queryresult::kNoDevice;
    return 0;
}

void CUKeyQuery::FetchKeyInfo() {
    if (!pKeyInfo) pKeyInfo = pKey->GetKeyInfo();
}

int CUKeyQuery::OpenDevice() {
    pKey = &TheRawUKey();
    const int rc = pKey->Open();
    FetchKeyInfo();
    return rc;
}

int CUKeyQuery::CloseDevice() {
    const int rc = CheckState();
    return rc != 0 ? rc : pKey->Close();
}

int CUKeyQuery::GetCounter(const std::int32_t KeyInfo::*field, int* count) {
    const int rc = CheckState();
    if (rc != 0) return rc;
    if (!count) return queryresult::kNullArgument;
    *count = pKeyInfo->*field;
    return 0;
}

int CUKeyQuery::GetInvCount(int* count) {
    return GetCounter(&KeyInfo::invCount, count);
}
int CUKeyQuery::GetMaxInvCount(int* count) {
    return GetCounter(&KeyInfo::maxInvCount, count);
}
int CUKeyQuery::GetAuthFileCount(int* count) {
    return GetCounter(&KeyInfo::authFileCount, count);
}
int CUKeyQuery::GetUpLoadInvCount(int* count) {
    return GetCounter(&KeyInfo::upLoadInvCount, count);
}

int CUKeyQuery::GetKeyVersion(char* version, int* length) {
    const int rc = CheckState();
    if (rc != 0) return rc;
    if (!version || !length) return queryresult::kNullArgument;
    *version = static_cast<char>(pKeyInfo->version);
    *length = 1;
    return 0;
}

int CUKeyQuery::IsPubKeyExist() {
    const int rc = CheckState();
    if (rc != 0) return rc;
    return pKeyInfo->pubKeyFlag == 'Y' ? 0 : 1;
}

int CUKeyQuery::GetDate(const char (KeyInfo::*field)[kDateLength + 1], char* buffer, int* length) {
    if (!buffer) return queryresult::kNullArgument;
    const int rc = CheckState();
    if (rc != 0) return rc;
    if (!length) return queryresult::kNullArgument;
    // At most 14 characters, also when a stored field lacks its NUL.
    const std::size_t n = DateLength(pKeyInfo->*field);
    *length = static_cast<int>(n);
    std::memcpy(buffer, pKeyInfo->*field, n);
    return 0;
}

int CUKeyQuery::GetLastUpLoadDate(char* buffer, int* length) {
    return GetDate(&KeyInfo::lastUpLoadDate, buffer, length);
}
int CUKeyQuery::GetFirstInvDate(char* buffer, int* length) {
    return GetDate(&KeyInfo::firstInvDate, buffer, length);
}
int CUKeyQuery::GetLastInvDate(char* buffer, int* length) {
    return GetDate(&KeyInfo::lastInvDate, buffer, length);
}

int CUKeyQuery::IsKeyContainerValid() {
    const int rc = CheckState();
    return rc != 0 ? rc : pKey->CheckKeyContainer();
}

int CUKeyQuery::SetWriteProtect(int flag) {
    const int rc = CheckState();
    return rc != 0 ? rc : pKey->SetWriteProtect(static_cast<std::uint8_t>(flag & 0xFF));
}

int CUKeyQuery::BackUpInv(const char* directory, int) {
    int rc = CheckState();
    if (rc != 0) return rc;
    if (!directory) return queryresult::kNullArgument;
    char fileDir[kPathSize] = {};
    // A directory too long for the path buffer would name another file.
    const int n = std::snprintf(fileDir, sizeof fileDir, kBackupFormat, directory);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof fileDir) return queryresult::kBackupFile;
    RawKeyInvoice& ring = TheKeyInvoice();
    rc = ring.CheckRing();
    if (rc != 0) return rc;
    std::FILE* file = std::fopen(fileDir, "w+b");
    if (!file) return queryresult::kBackupFile;

    // Only what the key information record counts is copied, so an invoice that a failed add
    // left in its slot never reaches the backup.
    bool complete = true;
    rc = ring.CopyStored(
        [file](const std::uint8_t* payload, std::size_t len) {
            return std::fwrite(payload, 1, len, file) == len ? 0 : queryresult::kBackupFile;
        },
        &complete);
    // A backup cut short by the file system is no backup.
    if (std::fclose(file) != 0 && rc == 0) rc = queryresult::kBackupFile;
    if (rc == 0 && !complete) rc = queryresult::kBackupIncomplete;
    return rc;
}

int CUKeyQuery::StoreInvoice(const std::uint8_t* data, unsigned len, std::uint8_t* payload,
                             int* payloadLength) {
    // Without an open token object there is no card to verify the PIN with.
    if (!pKey) return appresult::kNoCard;
    {
        const CSecretSetting pin(kUserPinSetting, kUserPinDefault);
        const int rc = pKey->VerifyPin(pin.Text(), pin.Length());
        if (rc != 0) return rc;
    }
    return TheKeyInvoice().AddInvoice(data, len, payload, payloadLength);
}
