#include "device/hide_disk_record.h"

HideDiskRecord::Layout HideDiskRecord::LayoutFor(std::uint32_t dataLen, unsigned sectorSize) {
    // 64-bit so that lengths near 4 GiB do not wrap to a one-sector record.
    const std::uint64_t total = std::uint64_t{dataLen} + kHeaderSize;
    Layout layout{};
    layout.sectors = (total - 1) / sectorSize + 1;
    const unsigned room = sectorSize - kHeaderSize;
    layout.firstBytes = dataLen < room ? dataLen : room;
    layout.lastBytes = static_cast<unsigned>(total - (layout.sectors - 1) * sectorSize);
    return layout;
}

void HideDiskRecord::PutLength(unsigned char* sector, std::uint32_t dataLen) {
    for (unsigned i = 0; i < kHeaderSize; ++i)
        sector[i] = static_cast<unsigned char>(dataLen >> (8 * i));
}

std::uint32_t HideDiskRecord::GetLength(const unsigned char* sector) {
    std::uint32_t dataLen = 0;
    for (unsigned i = 0; i < kHeaderSize; ++i) dataLen |= std::uint32_t{sector[i]} << (8 * i);
    return dataLen;
}
