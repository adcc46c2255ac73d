#include "invoicekey/ukey.h"

#include <climits>
#include <cstring>
#include <new>

#include "card/app_result.h"
#include "device/ukey_device.h"
#include "device/ukey_result.h"
#include "invoicekey/key_result.h"
#include "invoicekey/secret_setting.h"
#include "softrsa/alg_util.h"
#include "softrsa/softrsa_codes.h"

int UKey::Open() {
    // A session still open (or a device left open by a failed open) is ended first.
    session.reset();
    if (deviceHandle != -1) UKeyCloseDevice(UKeyHandleFrom32(deviceHandle));
    keyInfoLoaded = false;

    UKeyHandle handle = nullptr;
    int rc = UKeyOpenDevice(&handle);
    if (rc != 0) return rc;
    UKeyHandleTo32(handle, &deviceHandle);

    std::uint8_t nTryTime = 10;
    {
        const CSecretSetting pin(kHideDiskPinSetting, kHideDiskPinDefault);
        if (pin.Length() == 0 || pin.Length() > UCHAR_MAX) return keyresult::kHidePinRefused;
        rc = UKeyVerifyHideDiskPin(handle, pin.Text(), static_cast<std::uint8_t>(pin.Length()),
                                   &nTryTime);
    }
    if (rc != 0) return keyresult::kHidePinRefused;

    // Without a session every card operation answers 52070.
    session.reset(new (std::nothrow) CSmartCardSession(deviceHandle));

    rc = LoadKeyInfo();
    keyInfoLoaded = rc == 0;
    return rc;
}

int UKey::Close() {
    int rc = PreClose();
    if (rc != 0) return rc;
    // A record never read from this device must not replace the one stored on it.
    if (keyInfoLoaded) {
        rc = SaveOnClose();
        if (rc != 0) return rc;
    }
    return EndSession();
}

int UKey::EndSession() {
    session.reset();
    return UKeyCloseDevice(UKeyHandleFrom32(deviceHandle));
}

int UKey::VerifyPin(const char* pin, int len) {
    return session ? session->VerifyPin(pin, len) : appresult::kNoCard;
}

int UKey::ChangePin(const char* oldPin, int oldLen, const char* newPin, int newLen) {
    return session ? session->ChangePin(oldPin, oldLen, newPin, newLen) : appresult::kNoCard;
}

int UKey::Sign(const unsigned char* in, int inLen, unsigned char* out, int* outLen) {
    return session ? session->Sign(in, inLen, out, outLen) : appresult::kNoCard;
}

int UKey::IsDeviceAbsent() {
    int bExist = 0;
    UKeyDetectDevice(&bExist);
    return bExist == 0 ? 1 : 0;
}

int UKey::GenRandom(unsigned char* buf, int len) {
    return session ? session->GenRandom(buf, len) : appresult::kNoCard;
}

int UKey::GetCertSerial(char* out, int* len) {
    return session ? session->GetCertSerial(out, len) : appresult::kNoCard;
}

int UKey::ReadCertificate(unsigned char* buf, int* len) {
    return session ? session->ReadCertificate(buf, len) : appresult::kNoCard;
}

int UKey::GetPublicKey(unsigned char* out, int* len) {
    return session ? session->GetPublicKey(out, len) : appresult::kNoCard;
}

int UKey::GetCardSerial(unsigned char* out, int* len) {
    return session ? session->GetCardSerial(out, len) : appresult::kNoCard;
}

int UKey::CheckKeyContainer() {
    return session ? session->CheckKeyContainer() : appresult::kNoCard;
}

int UKey::SignData(const unsigned char* data, unsigned len, char* out, unsigned* outLen) {
    if (!out || !outLen) return softrsaresult::kBase64BadArgument;
    unsigned char szTmpData[30];
    std::uint32_t nTemDataLen = sizeof szTmpData;
    int rc = CAlgUtil::Instance()->Sha1(data, len, szTmpData, &nTemDataLen);
    if (rc != 0) return rc;

    unsigned char szTmpSign[200];
    int nTemSignLen = sizeof szTmpSign;
    rc = Sign(szTmpData, static_cast<int>(nTemDataLen), szTmpSign, &nTemSignLen);
    if (rc != 0) return rc;

    const unsigned capacity = *outLen;
    rc = CAlgUtil::Instance()->Base64Encode(szTmpSign, static_cast<std::uint32_t>(nTemSignLen), out,
                                            outLen);
    if (rc != 0) return rc;

    // The serial follows the text in whatever room the text left.
    const unsigned room = capacity - *outLen;
    int nCertSerialLen = room > INT_MAX ? INT_MAX : static_cast<int>(room);
    rc = GetCertSerial(out + *outLen, &nCertSerialLen);
    if (rc != 0) return rc;
    *outLen += static_cast<unsigned>(nCertSerialLen);
    return 0;
}

int UKey::ReadRecord(int sector, void* buf, unsigned* len) {
    return UKeyReadRecord(UKeyHandleFrom32(deviceHandle), sector, buf, len);
}

int UKey::WriteRecord(int sector, const void* data, unsigned len) {
    return UKeyWriteRecord(UKeyHandleFrom32(deviceHandle), sector, data, len);
}

int UKey::VerifyHideDiskPin(const char* pin, std::uint8_t len, std::uint8_t* retries) {
    return UKeyVerifyHideDiskPin(UKeyHandleFrom32(deviceHandle), pin, len, retries);
}

int UKey::ReadSectors(int start, int count, void* buf) {
    return UKeyReadSectors(UKeyHandleFrom32(deviceHandle), start, count, buf);
}

int UKey::WriteSectors(int start, int count, const void* data) {
    return UKeyWriteSectors(UKeyHandleFrom32(deviceHandle), start, count, data);
}

int UKey::SetWriteProtect(std::uint8_t on) {
    return UKeySetWriteProtect(UKeyHandleFrom32(deviceHandle), on);
}

// Unloading neither saves the record nor closes the token.
RawUKey::~RawUKey() = default;

int RawUKey::SaveKeyInfo() {
    return WriteRecord(hidearea::kKeyInfoSector, &keyInfo, sizeof keyInfo);
}

int RawUKey::LoadKeyInfo() {
    unsigned len = sizeof keyInfo;
    return ReadRecord(hidearea::kKeyInfoSector, &keyInfo, &len);
}

RawUKey& TheRawUKey() {
    static RawUKey key;
    return key;
}

int SaveKeyInfoOrRevert(UKey& key, const KeyInfo& before) {
    const int rc = key.SaveKeyInfo();
    if (rc != 0) *key.GetKeyInfo() = before;
    return rc;
}
