#pragma once

#include <cstring>

#include "admin/device_manager.h"
#include "admin/device_share_table.h"
#include "fuzz/fuzz_bytes.h"
#include "platform/shared_memory.h"

// Another process's view of the shared device table that writes whatever the fuzzer says into
// it: whole slots, or single fields (lengths, names without their NUL, states).
class HostileTableWriter {
public:
    bool Open() {
        const platform::SharedMemoryResult rc = memory.Open(adminnames::kDeviceTable, kSize);
        return rc == platform::SharedMemoryResult::kCreated ||
               rc == platform::SharedMemoryResult::kOpened;
    }
    // Each input starts from an empty table, so that a crash replays alone.
    void Clear() { std::memset(memory.view(), 0, kSize); }
    void Write(FuzzBytes& in) {
        auto* slots = static_cast<DeviceShareSlot*>(memory.view());
        const unsigned writes = in.Pick(4);
        for (unsigned i = 0; i < writes; ++i) {
            DeviceShareSlot& slot = slots[in.Pick(adminnames::kDeviceSlots)];
            switch (in.Pick(5)) {
                case 0: {
                    const std::vector<std::uint8_t> raw = in.Bytes(sizeof slot);
                    if (!raw.empty()) std::memcpy(&slot, raw.data(), raw.size());
                    break;
                }
                case 1:
                    std::memset(slot.deviceName, 'A' + in.Pick(26), sizeof slot.deviceName);
                    break;
                case 2:
                    slot.atrLen = in.Byte();
                    break;
                case 3:
                    slot.used = static_cast<std::int32_t>(in.U32());
                    slot.state = static_cast<std::int32_t>(in.U32());
                    break;
                default:
                    std::memset(&slot, 0, sizeof slot);
                    break;
            }
        }
    }

    static constexpr std::size_t kSize = adminnames::kDeviceSlots * sizeof(DeviceShareSlot);

private:
    platform::SharedMemory memory;
};
