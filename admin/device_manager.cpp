#include "admin/device_manager.h"

#include <cstring>
#include <new>

#include "admin/admin_result.h"
#include "admin/named_locks.h"
#include "admin/reader_entry.h"
#include "card/card_factory.h"
#include "card/card_transport.h"
#include "card/channel_result.h"

namespace {

constexpr unsigned kUnchanged = 0xFFFFFFFFu;
constexpr unsigned kStateDone = 4;
constexpr unsigned kStateBlocked = 8;
constexpr unsigned kStateUserKey = 16;
constexpr unsigned kStateOtherKey = 32;
constexpr int kEnumTypes[] = {400, 410};
constexpr std::size_t kEnumBuffer = 2600;
constexpr std::size_t kAtrBuffer = 50;

// Built at load in every process that links the control, which opens the shared table.
CDeviceManager g_deviceManager;

using Lock = std::unique_ptr<IMutexLock>;

// Waits for "quiromutex"; a null lock (no memory) lets the operation go on without it.
Lock TakeDeviceLock() {
    return Lock(CNamedMutexFactory::GetInstance()->CreateLock(adminnames::kDeviceMutex));
}

}  // namespace

CDeviceManager& CDeviceManager::Instance() {
    return g_deviceManager;
}

CDeviceManager::CDeviceManager()
    : factory(&CSmartCardFactory::Instance()),
      nullCard(factory->CreateNullCard()),
      cards(nullCard.get()),
      table(new (std::nothrow)
                CDeviceShareTable(adminnames::kDeviceTable, adminnames::kDeviceSlots)) {
    tableUsable = table && table->Open() == sharetableresult::kOk;
}

CDeviceManager::~CDeviceManager() = default;

int CDeviceManager::CheckTable() const {
    return tableUsable ? adminresult::kOk : adminresult::kNoTable;
}

int CDeviceManager::ListDevices(int* ids, int* count) {
    const int checked = CheckTable();
    return checked != adminresult::kOk ? checked : table->ListUsed(ids, count);
}

// Only names that end inside the buffer are taken: the reader's count is not trusted further.
int CDeviceManager::RegisterDevices(int type, const char* names, std::size_t size, unsigned count) {
    const int checked = CheckTable();
    if (checked != adminresult::kOk) return checked;
    std::size_t offset = 0;
    for (unsigned i = 0; i < count && offset < size; ++i) {
        const char* name = names + offset;
        const void* end = std::memchr(name, 0, size - offset);
        if (!end) break;
        const int result = table->Register(type, name);
        if (result != sharetableresult::kOk) return result;
        offset = static_cast<std::size_t>(static_cast<const char*>(end) - names) + 1;
    }
    return adminresult::kOk;
}

int CDeviceManager::EnumDevice(int* ids, int* count) {
    const Lock lock = TakeDeviceLock();
    int result = CheckTable();
    if (result != adminresult::kOk) return result;
    table->ClearUsedFlags();
    char buffer[kEnumBuffer];
    for (int type : kEnumTypes) {
        unsigned length = kEnumBuffer;
        unsigned found = 0;
        std::memset(buffer, 0, sizeof buffer);
        result = ReaderEnumDevices(type, buffer, &length, &found);
        // The names are walked in the whole zeroed buffer: libraries differ in what they report
        // as the length (with or without the last NUL), and the zeroing ends every name.
        if (result == adminresult::kOk)
            result = RegisterDevices(type, buffer, sizeof buffer, found);
        if (result != adminresult::kOk) return result;
    }
    table->PurgeAbsent();
    return ListDevices(ids, count);
}

int CDeviceManager::Open(unsigned devNo, int* handle) {
    if (devNo < 1 || devNo > static_cast<unsigned>(adminnames::kDeviceSlots))
        return adminresult::kBadDeviceNumber;
    int result = CheckTable();
    if (result != adminresult::kOk) return result;
    DeviceShareSlot slot;
    result = table->GetSlot(devNo, &slot);
    if (result != sharetableresult::kOk) return result;
    result = ReaderOpen(slot.deviceType, slot.deviceName, handle);
    if (result != adminresult::kOk) return result;
    result = Connect(devNo, *handle, slot);
    if (result != adminresult::kOk) Close(handle);
    return result;
}

int CDeviceManager::Connect(unsigned devNo, int handle, const DeviceShareSlot& slot) {
    unsigned char atr[kAtrBuffer] = {};
    unsigned atrLength = slot.atrLen;  // at most 50: the table's copy is bounded
    if (atrLength != 0) {
        std::memcpy(atr, slot.atr, atrLength);
    } else {
        AtrRecord record{};
        int result = ResetCardToRecord(handle, &record);
        if (result != adminresult::kOk) return result;
        result = CheckTable();
        if (result == adminresult::kOk)
            result = table->SetAtr(devNo, record.atr, record.atrLen, record.atrFlag);
        if (result != sharetableresult::kOk) return result;
        atrLength = record.atrLen;
        std::memcpy(atr, record.atr, atrLength);
    }
    IAbstractCSPSmartCard* card = factory->CreateCard(handle, atr, static_cast<int>(atrLength));
    if (!card) return adminresult::kNoCardObject;
    // A card left behind by a failed close under the same handle value would leak on replacement.
    if (cards.Exists(handle) == 1) cards.Remove(handle);
    const int added = cards.Add(card);
    if (added != elementlist::kOk) delete card;
    return added;
}

int CDeviceManager::Close(int* handle) {
    if (!handle) return adminresult::kBadArgument;
    const int result = ReaderClose(*handle);
    if (result != adminresult::kOk) return result;
    if (cards.Exists(*handle) != 1) return adminresult::kNoCard;
    cards.Remove(*handle);
    *handle = 0;
    return adminresult::kOk;
}

int CDeviceManager::CloseAndReturn(int result, int handle) {
    Close(&handle);
    return result;
}

template <typename CardOperation>
int CDeviceManager::RunLocked(unsigned devNo, const Outcome& outcome, CardOperation operation) {
    const Lock lock = TakeDeviceLock();
    int handle = 0;
    const int opened = Open(devNo, &handle);
    if (opened != adminresult::kOk) return opened;
    // The list answers the null card for a missing one; none at all only when memory ran out.
    IAbstractCSPSmartCard* card = cards.Get(handle);
    const int result = card ? operation(card) : adminresult::kNoCard;
    if (result != adminresult::kOk) {
        const unsigned state = result == channelresult::kPinBlocked     ? outcome.onBlocked
                               : result == channelresult::kVerifyFailed ? outcome.onWrong
                                                                        : kUnchanged;
        if (state != kUnchanged) table->SetState(devNo, state);
        return CloseAndReturn(result, handle);
    }
    const int updated = table->SetState(devNo, outcome.onSuccess);
    if (updated != sharetableresult::kOk) return CloseAndReturn(updated, handle);
    Close(&handle);
    return adminresult::kOk;
}

int CDeviceManager::SetLabel(unsigned devNo, const char* label) {
    return RunLocked(devNo, {kStateDone, kUnchanged, kUnchanged},
                     [&](IAbstractCSPSmartCard* card) { return card->SetLabel(label); });
}

int CDeviceManager::VerifyKey(unsigned devNo, const std::uint8_t* key, int keyLength, int keyId,
                              int* retries) {
    const unsigned onSuccess = keyId == 1 ? kStateUserKey : kStateOtherKey;
    return RunLocked(devNo, {onSuccess, kStateBlocked, kStateDone},
                     [&](IAbstractCSPSmartCard* card) {
                         return card->VerifyPin(keyId, key, keyLength, retries);
                     });
}

int CDeviceManager::UnlockPin(unsigned devNo, const std::uint8_t* adminKey, int adminKeyLength,
                              const std::uint8_t* newKey, int newKeyLength, int pinId,
                              int* retries) {
    return RunLocked(
        devNo, {kStateDone, kStateBlocked, kUnchanged}, [&](IAbstractCSPSmartCard* card) {
            return card->UnblockPin(pinId, adminKey, adminKeyLength, newKey, newKeyLength, retries);
        });
}

int CDeviceManager::ReadAtr(unsigned devNo, std::uint8_t* buffer, unsigned* length) {
    return RunLocked(devNo, {kStateDone, kUnchanged, kUnchanged},
                     [&](IAbstractCSPSmartCard* card) { return card->GetATR(buffer, length); });
}

int CDeviceManager::FormatCard(unsigned devNo, const std::uint8_t* adminKey, int adminKeyLength,
                               int adminRetries, const std::uint8_t* userKey, int userKeyLength,
                               int userRetries) {
    return RunLocked(devNo, {kStateDone, kUnchanged, kUnchanged}, [&](IAbstractCSPSmartCard* card) {
        return card->Format(adminKey, adminKeyLength, adminRetries, userKey, userKeyLength,
                            userRetries);
    });
}
