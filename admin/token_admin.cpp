#include "admin/token_admin.h"

#include <cstring>
#include <memory>

#include "admin/admin_entry.h"
#include "admin/admin_result.h"
#include "admin/device_manager.h"
#include "admin/device_share_table.h"
#include "admin/named_locks.h"
#include "admin/reader_entry.h"
#include "card/atr_struct.h"
#include "card/card_keys.h"
#include "card/card_transport.h"
#include "crypto/alg_helpers.h"
#include "crypto/pin_hasher.h"

namespace {

constexpr const char* kPlaceholderSerial = "0001020304050607";
constexpr std::uint8_t kReadChipSerial[5] = {0x49, 0xA6, 0x3A, 0xA6, 0x37};
constexpr unsigned kSerialSize = 8;
constexpr std::size_t kTextArea = 50;
constexpr int kMinPin = 6;
constexpr int kMaxPin = 20;
constexpr std::size_t kMaxLabel = 127;
constexpr unsigned kMaxRetries = 7;
constexpr int kUserPinId = 1;
constexpr int kTransportKeyId = 2;
constexpr int kKeySize = 8;
constexpr int kStatusOk = 0x9000;

bool PinLengthOk(const char* pin, int length) {
    return pin && length >= kMinPin && length <= kMaxPin;
}

using PinKey = SecretBytes<kKeySize>;

// The PIN keys of the two PINs of a job: the first 8 bytes of SHA-1 of each PIN. A key that the
// hasher could not make stops the job, rather than going to the card as zeros.
int HashPins(const char* firstPin, int firstLength, PinKey* firstKey, const char* secondPin,
             int secondLength, PinKey* secondKey) {
    CPinHasher* hasher = CPinHasher::GetInstance();
    const int result =
        hasher->HashPin(reinterpret_cast<const std::uint8_t*>(firstPin),
                        static_cast<std::uint32_t>(firstLength), firstKey->bytes, kKeySize);
    if (result != adminresult::kOk) return result;
    return hasher->HashPin(reinterpret_cast<const std::uint8_t*>(secondPin),
                           static_cast<std::uint32_t>(secondLength), secondKey->bytes, kKeySize);
}

bool IsPlaceholder(const std::uint8_t* serial) {
    char text[2 * kSerialSize + 1];
    BytesToHex(kSerialSize, serial, text);
    return std::strcmp(text, kPlaceholderSerial) == 0;
}

}  // namespace

void BytesToHex(unsigned count, const std::uint8_t* bytes, char* text) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (unsigned i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    text[2 * count] = 0;
}

CTokenAdmin& CTokenAdmin::Instance() {
    static CTokenAdmin admin;
    return admin;
}

int CTokenAdmin::EnumDevice(int* ids, int* count) {
    if (!count) return adminresult::kBadArgument;
    return CDeviceManager::Instance().EnumDevice(ids, count);
}

int CTokenAdmin::GetDevUID(unsigned devNo, char* text, unsigned* length) {
    if (!length) return adminresult::kBadArgument;
    std::uint8_t serial[kTextArea] = {};
    unsigned serialLength = sizeof serial;
    int result = ReadAtrSerial(devNo, serial, &serialLength);
    if (result != adminresult::kOk) return result;
    char hex[kTextArea] = {};
    if (IsPlaceholder(serial)) {
        // Such a chip tells its own 8-byte serial; any other answer is no serial.
        std::uint8_t response[kTextArea] = {};
        unsigned responseLength = sizeof response;
        result =
            SendApdu(devNo, kReadChipSerial, sizeof kReadChipSerial, response, &responseLength);
        if (result != adminresult::kOk || responseLength != kSerialSize)
            return adminresult::kChipSerialFailed;
        BytesToHex(kSerialSize, response, hex);
    } else {
        BytesToHex(kSerialSize, serial, hex);
    }
    const unsigned needed = static_cast<unsigned>(std::strlen(hex)) + 1;
    const unsigned capacity = *length;
    *length = needed;
    if (!text) return adminresult::kOk;
    if (capacity < needed) return adminresult::kBufferTooSmall;
    std::memcpy(text, hex, needed);
    return adminresult::kOk;
}

int CTokenAdmin::FormatCard(unsigned devNo, const char* label, const char* adminPin,
                            int adminPinLength, int adminRetries, const char* userPin,
                            int userPinLength, int userRetries) {
    if (!label || strnlen(label, kMaxLabel + 1) > kMaxLabel ||
        !PinLengthOk(adminPin, adminPinLength) || !PinLengthOk(userPin, userPinLength) ||
        static_cast<unsigned>(adminRetries) > kMaxRetries ||
        static_cast<unsigned>(userRetries) > kMaxRetries)
        return adminresult::kBadArgument;
    PinKey adminKey;
    PinKey userKey;
    int result = HashPins(adminPin, adminPinLength, &adminKey, userPin, userPinLength, &userKey);
    if (result != adminresult::kOk) return result;
    // A refused transport key does not stop formatting: the card's own formatting decides.
    VerifyTransportKey(devNo);
    CDeviceManager& devices = CDeviceManager::Instance();
    result = devices.SetLabel(devNo, label);
    if (result != adminresult::kOk) return result;
    return devices.FormatCard(devNo, adminKey.bytes, kKeySize, adminRetries, userKey.bytes,
                              kKeySize, userRetries);
}

int CTokenAdmin::UnlockPin(unsigned devNo, const char* adminPin, int adminPinLength,
                           const char* newPin, int newPinLength, int* retries) {
    if (!PinLengthOk(adminPin, adminPinLength) || !PinLengthOk(newPin, newPinLength) || !retries)
        return adminresult::kBadArgument;
    PinKey adminKey;
    PinKey newKey;
    int result = HashPins(adminPin, adminPinLength, &adminKey, newPin, newPinLength, &newKey);
    if (result != adminresult::kOk) return result;
    CDeviceManager& devices = CDeviceManager::Instance();
    result = devices.UnlockPin(devNo, adminKey.bytes, kKeySize, newKey.bytes, kKeySize, kUserPinId,
                               retries);
    // A refused unblock leaves the card reset for whoever comes next.
    if (result != adminresult::kOk) devices.ReadAtr(devNo, nullptr, nullptr);
    return result;
}

int CTokenAdmin::ReadAtrSerial(unsigned devNo, std::uint8_t* serial, unsigned* length) {
    if (!serial || !length) return adminresult::kBadArgument;
    std::uint8_t atr[ATRStruct::kMaxAtr] = {};
    unsigned atrLength = sizeof atr;
    int result = CDeviceManager::Instance().ReadAtr(devNo, atr, &atrLength);
    if (result != adminresult::kOk) return result;
    ATRStruct parsed;
    result = parsed.Parse(atr, atrLength);
    if (result != adminresult::kOk) return result;
    int serialLength = static_cast<int>(*length);
    result = parsed.GetSerial(serial, &serialLength);
    if (result == adminresult::kOk) *length = static_cast<unsigned>(serialLength);
    return result;
}

int CTokenAdmin::VerifyTransportKey(unsigned devNo) {
    std::uint8_t serial[512] = {};
    unsigned serialLength = sizeof serial;
    int result = ReadAtrSerial(devNo, serial, &serialLength);
    if (result != adminresult::kOk) return result;
    if (!IsPlaceholder(serial)) return adminresult::kOk;
    // The transport master key comes from the card key material of the settings file.
    CardKeyMaterial material;
    result = material.Load();
    if (result != adminresult::kOk) return result;
    SecretBytes<kKeySize> transportKey;
    result = DesEncrypt(serial, transportKey.bytes, material.transportMasterKey);
    material.Wipe();
    if (result != adminresult::kOk) return result;
    int retries = 0;
    return CDeviceManager::Instance().VerifyKey(devNo, transportKey.bytes, kKeySize,
                                                kTransportKeyId, &retries);
}

int CTokenAdmin::SendApdu(unsigned devNo, const std::uint8_t* command, int commandLength,
                          std::uint8_t* response, unsigned* responseLength) {
    const std::unique_ptr<IMutexLock> lock(
        CNamedMutexFactory::GetInstance()->CreateLock(adminnames::kDeviceMutex));
    CDeviceShareTable table(adminnames::kDeviceTable, adminnames::kDeviceSlots);
    int result = table.Open();
    if (result != sharetableresult::kOk) return result;
    DeviceShareSlot slot;
    result = table.GetSlot(devNo, &slot);
    if (result != sharetableresult::kOk) return result;
    int handle = 0;
    result = ReaderOpen(slot.deviceType, slot.deviceName, &handle);
    if (result != adminresult::kOk) return result;
    result = TransmitToCard(handle, command, commandLength, response, responseLength);
    ReaderClose(handle);
    return result == kStatusOk ? adminresult::kOk : adminresult::kApduFailed;
}

int PLATFORM_STDCALL AdminEnumDevice(int ids[10], int* count) {
    return CTokenAdmin::Instance().EnumDevice(ids, count);
}

int PLATFORM_STDCALL AdminGetDevUID(int devNo, char* text, unsigned* length) {
    return CTokenAdmin::Instance().GetDevUID(static_cast<unsigned>(devNo), text, length);
}

int PLATFORM_STDCALL AdminFormatCard(int devNo, const char* label, const char* adminPin,
                                     int adminPinLength, int adminRetries, const char* userPin,
                                     int userPinLength, int userRetries) {
    return CTokenAdmin::Instance().FormatCard(static_cast<unsigned>(devNo), label, adminPin,
                                              adminPinLength, adminRetries, userPin, userPinLength,
                                              userRetries);
}

int PLATFORM_STDCALL AdminUnlockPin(int devNo, const char* adminPin, int adminPinLength,
                                    const char* newPin, int newPinLength, int* retries) {
    return CTokenAdmin::Instance().UnlockPin(static_cast<unsigned>(devNo), adminPin, adminPinLength,
                                             newPin, newPinLength, retries);
}
