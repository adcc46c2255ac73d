#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shared_memory.h"

// Result codes of the shared device table.
namespace sharetableresult {
constexpr int kOk = 0;
constexpr int kCannotOpen = 20481;       // the shared block cannot be created or opened
constexpr int kCannotMap = 20482;        // the shared block cannot be mapped
constexpr int kBadDeviceNumber = 20484;  // device number 0 or above the slot count
constexpr int kBadArgument = 20485;      // null output or answer, answer above 50 bytes
constexpr int kBadState = 20486;         // state value not one of 0, 1, 2, 4, 8, 16, 32
constexpr int kNotInUse = 20488;         // the slot is not in use
}  // namespace sharetableresult

// One device of the table, as every process that maps the block sees it. Device number n is
// slot n-1. Bytes 272 to 327 have the layout of an AtrRecord.
struct DeviceShareSlot {
    std::int32_t used;        // 1 when the last (or current) enumeration saw the device
    std::int32_t deviceType;  // reader layer's device-type code
    char deviceName[260];     // device path, NUL-terminated; empty for a free slot
    std::int32_t state;       // outcome flags of the last operation
    std::uint8_t atr[50];     // cached answer to reset
    std::uint8_t atrLen;      // 0: nothing cached
    std::uint8_t reserved;
    std::int32_t atrFlag;  // flag word of the record the answer came from
};
static_assert(sizeof(DeviceShareSlot) == 328, "DeviceShareSlot is a fixed 328-byte record");
static_assert(offsetof(DeviceShareSlot, deviceName) == 8, "deviceName at offset 8");
static_assert(offsetof(DeviceShareSlot, state) == 268, "state at offset 268");
static_assert(offsetof(DeviceShareSlot, atr) == 272, "atr at offset 272");
static_assert(offsetof(DeviceShareSlot, atrLen) == 322, "atrLen at offset 322");
static_assert(offsetof(DeviceShareSlot, atrFlag) == 324, "atrFlag at offset 324");

class IDeviceShareTable {
public:
    virtual ~IDeviceShareTable() = default;
    virtual int Open() = 0;
    virtual int ClearUsedFlags() = 0;
    virtual int Register(int deviceType, const char* devicePath) = 0;
    virtual int PurgeAbsent() = 0;
    virtual int GetSlot(unsigned devNo, DeviceShareSlot* out) = 0;
    virtual int SetState(unsigned devNo, unsigned state) = 0;
    virtual int SetAtr(unsigned devNo, const std::uint8_t* atr, unsigned length, int flag) = 0;
    virtual int ListUsed(int* ids, int* count) = 0;
};

class CAbstractDeviceShareTable : public IDeviceShareTable {
protected:
    CAbstractDeviceShareTable(const char* tableName, int slots);

    char name[260] = {};
    DeviceShareSlot* view = nullptr;
    int slotCount;
};

// The table in the named shared block. The constructor touches no shared memory; the view is
// unmapped when the object is destroyed. Before Open succeeds every other operation gives 20481.
class CDeviceShareTable : public CAbstractDeviceShareTable {
public:
    CDeviceShareTable(const char* tableName, int slots);

    int Open() override;
    int ClearUsedFlags() override;
    // Marks the slot of that type and path as seen, or fills the first free one. A full table,
    // a null or empty path or one that does not fit deviceName leaves the device without a
    // number; 0.
    int Register(int deviceType, const char* devicePath) override;
    int PurgeAbsent() override;
    // A copy whose deviceName is terminated and whose atrLen is at most 50 (0 otherwise), whatever
    // another process left in the shared block.
    int GetSlot(unsigned devNo, DeviceShareSlot* out) override;
    int SetState(unsigned devNo, unsigned state) override;
    int SetAtr(unsigned devNo, const std::uint8_t* atr, unsigned length, int flag) override;
    int ListUsed(int* ids, int* count) override;

private:
    DeviceShareSlot* UsedSlot(unsigned devNo, int* result);

    platform::SharedMemory memory;
};
