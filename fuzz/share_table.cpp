// The shared device table on its own, with another process writing any bytes into the block
// between operations: slots handed out are terminated and bounded, device numbers in range.
#include <cstdlib>

#include "fuzz/hostile_table.h"

namespace {

// Both objects are built once and serve every input, so state in the block can carry over unless a
// run resets it.
HostileTableWriter* g_writer = nullptr;
CDeviceShareTable* g_table = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The named block lives in this folder only.
    setenv("TMPDIR", PrivateFolder().c_str(), 1);
    // The table is opened before the writer, and the writer is not tried when that fails. Aborting
    // here prevents runs in which the operations would have no block to work on.
    g_table = new CDeviceShareTable(adminnames::kDeviceTable, adminnames::kDeviceSlots);
    g_writer = new HostileTableWriter;
    if (g_table->Open() != 0 || !g_writer->Open()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    // Without this call, a failure could depend on what earlier inputs left behind and would not
    // repeat from its own input.
    g_writer->Clear();
    for (int step = 0; step < 16 && in.Remaining() > 0; ++step) {
        g_writer->Write(in);
        const unsigned devNo = in.Pick(13);
        switch (in.Pick(7)) {
            case 0: {
                DeviceShareSlot slot;
                // The fill contains no zero byte, so the memchr below finds a terminator only if
                // GetSlot wrote one.
                std::memset(&slot, 0xA5, sizeof slot);
                if (g_table->GetSlot(devNo, &slot) == 0) {
                    // devNo is deliberately not limited beforehand: 0 is not a valid device
                    // number, so a GetSlot that succeeds for it fails this check.
                    FUZZ_CHECK(devNo >= 1 && devNo <= adminnames::kDeviceSlots);
                    FUZZ_CHECK(std::memchr(slot.deviceName, 0, sizeof slot.deviceName) != nullptr);
                    FUZZ_CHECK(slot.atrLen <= sizeof slot.atr);
                }
                break;
            }
            case 1: {
                int ids[adminnames::kDeviceSlots + 1];
                // Starting at -1 makes a success that never sets count fail the range check.
                int count = -1;
                if (g_table->ListUsed(ids, &count) == 0) {
                    FUZZ_CHECK(count >= 0 && count <= adminnames::kDeviceSlots);
                    for (int i = 0; i < count; ++i) {
                        FUZZ_CHECK(ids[i] >= 1 && ids[i] <= adminnames::kDeviceSlots);
                        // Strictly rising numbers also rule out a device listed twice.
                        if (i > 0) FUZZ_CHECK(ids[i] > ids[i - 1]);
                    }
                }
                break;
            }
            case 2: {
                const std::string path = in.Text();
                // The results of the changing operations are ignored, since refusal is a fair
                // answer; their effects show up in later GetSlot and ListUsed steps.
                g_table->Register(static_cast<int>(in.Byte()), path.c_str());
                break;
            }
            case 3: {
                const std::vector<std::uint8_t> atr = in.Bytes(in.Pick(60));
                g_table->SetAtr(devNo, atr.data(), static_cast<unsigned>(atr.size()),
                                static_cast<int>(in.U32()));
                break;
            }
            case 4:
                g_table->SetState(devNo, in.Byte());
                break;
            case 5:
                g_table->ClearUsedFlags();
                break;
            default:
                g_table->PurgeAbsent();
                break;
        }
    }
    return 0;
}
