#include "admin/device_share_table.h"

#include <cstring>

namespace {

constexpr std::size_t kNameSize = sizeof(DeviceShareSlot::deviceName);
constexpr std::size_t kAtrSize = sizeof(DeviceShareSlot::atr);
// Enough for any table this system makes, small enough that the block size cannot overflow.
constexpr int kMaxSlots = 1000;

// The slot's name read within its field: another process may have left it unterminated.
bool NameEquals(const DeviceShareSlot& slot, const char* path, std::size_t pathLength) {
    return std::memchr(slot.deviceName, 0, kNameSize) != nullptr &&
           std::strlen(slot.deviceName) == pathLength &&
           std::memcmp(slot.deviceName, path, pathLength) == 0;
}

}  // namespace

CAbstractDeviceShareTable::CAbstractDeviceShareTable(const char* tableName, int slots)
    : slotCount(slots) {
    if (tableName) std::strncpy(name, tableName, sizeof name - 1);
}

CDeviceShareTable::CDeviceShareTable(const char* tableName, int slots)
    : CAbstractDeviceShareTable(tableName, slots) {}

int CDeviceShareTable::Open() {
    if (view) return sharetableresult::kOk;
    if (name[0] == 0 || slotCount <= 0 || slotCount > kMaxSlots)
        return sharetableresult::kCannotOpen;
    const std::size_t size = static_cast<std::size_t>(slotCount) * sizeof(DeviceShareSlot);
    switch (memory.Open(name, size)) {
        case platform::SharedMemoryResult::kCreated:
            view = static_cast<DeviceShareSlot*>(memory.view());
            std::memset(view, 0, size);
            return sharetableresult::kOk;
        case platform::SharedMemoryResult::kOpened:
            view = static_cast<DeviceShareSlot*>(memory.view());
            return sharetableresult::kOk;
        case platform::SharedMemoryResult::kMapFailed:
            return sharetableresult::kCannotMap;
        default:
            return sharetableresult::kCannotOpen;
    }
}

int CDeviceShareTable::ClearUsedFlags() {
    if (!view) return sharetableresult::kCannotOpen;
    for (int i = 0; i < slotCount; ++i) view[i].used = 0;
    return sharetableresult::kOk;
}

int CDeviceShareTable::Register(int deviceType, const char* devicePath) {
    if (!view) return sharetableresult::kCannotOpen;
    if (!devicePath) return sharetableresult::kOk;
    // An empty name would mark the slot free while it is counted as used.
    const std::size_t length = strnlen(devicePath, kNameSize);
    if (length == 0 || length >= kNameSize) return sharetableresult::kOk;
    for (int i = 0; i < slotCount; ++i) {
        if (view[i].deviceType == deviceType && NameEquals(view[i], devicePath, length)) {
            view[i].used = 1;
            return sharetableresult::kOk;
        }
    }
    for (int i = 0; i < slotCount; ++i) {
        if (view[i].deviceName[0] == 0) {
            view[i].deviceType = deviceType;
            std::memcpy(view[i].deviceName, devicePath, length + 1);
            view[i].used = 1;
            return sharetableresult::kOk;
        }
    }
    return sharetableresult::kOk;
}

int CDeviceShareTable::PurgeAbsent() {
    if (!view) return sharetableresult::kCannotOpen;
    for (int i = 0; i < slotCount; ++i)
        if (view[i].used == 0) std::memset(&view[i], 0, sizeof view[i]);
    return sharetableresult::kOk;
}

DeviceShareSlot* CDeviceShareTable::UsedSlot(unsigned devNo, int* result) {
    if (!view) {
        *result = sharetableresult::kCannotOpen;
        return nullptr;
    }
    if (devNo == 0 || devNo > static_cast<unsigned>(slotCount)) {
        *result = sharetableresult::kBadDeviceNumber;
        return nullptr;
    }
    DeviceShareSlot* slot = &view[devNo - 1];
    *result = slot->used == 0 ? sharetableresult::kNotInUse : sharetableresult::kOk;
    return *result == sharetableresult::kOk ? slot : nullptr;
}

int CDeviceShareTable::GetSlot(unsigned devNo, DeviceShareSlot* out) {
    if (!out) return sharetableresult::kBadArgument;
    int result;
    const DeviceShareSlot* slot = UsedSlot(devNo, &result);
    if (!slot) return result;
    std::memcpy(out, slot, sizeof *out);
    out->deviceName[kNameSize - 1] = 0;
    if (out->atrLen > kAtrSize) out->atrLen = 0;
    return sharetableresult::kOk;
}

int CDeviceShareTable::SetState(unsigned devNo, unsigned state) {
    int result;
    DeviceShareSlot* slot = UsedSlot(devNo, &result);
    if (!slot) return result;
    switch (state) {
        case 0:
        case 1:
        case 2:
        case 4:
        case 8:
            slot->state = static_cast<std::int32_t>(state);
            return sharetableresult::kOk;
        case 16:
        case 32:
            slot->state = (slot->state & 0xF0) | static_cast<std::int32_t>(state);
            return sharetableresult::kOk;
        default:
            return sharetableresult::kBadState;
    }
}

int CDeviceShareTable::SetAtr(unsigned devNo, const std::uint8_t* atr, unsigned length, int flag) {
    if (!atr || length > kAtrSize) return sharetableresult::kBadArgument;
    int result;
    DeviceShareSlot* slot = UsedSlot(devNo, &result);
    if (!slot) return result;
    std::memcpy(slot->atr, atr, length);
    slot->atrLen = static_cast<std::uint8_t>(length);
    slot->atrFlag = flag;
    return sharetableresult::kOk;
}

int CDeviceShareTable::ListUsed(int* ids, int* count) {
    if (!count) return sharetableresult::kBadArgument;
    if (!view) return sharetableresult::kCannotOpen;
    int found = 0;
    for (int i = 0; i < slotCount; ++i)
        if (view[i].used == 1) {
            if (ids) ids[found] = i + 1;
            ++found;
        }
    *count = found;
    return sharetableresult::kOk;
}
