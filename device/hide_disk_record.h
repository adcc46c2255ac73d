#pragma once

#include <cstdint>

// Bytes per hidden-area sector of the SDK-backed reader.
constexpr int kHideDiskSectorSize = 512;

// A length-prefixed record on consecutive hidden-area sectors: a 4-byte little-endian length,
// the data, and zero bytes up to the end of the last sector.
struct HideDiskRecord {
    static constexpr unsigned kHeaderSize = 4;

    // How a record of dataLen bytes lies on sectors of sectorSize bytes.
    struct Layout {
        std::uint64_t sectors;  // k: sectors that the header and the data need
        unsigned firstBytes;    // data bytes in the first sector
        unsigned lastBytes;     // data bytes in the last sector when it is not the first
        // Data offset of the middle sectors and of the last sector.
        std::uint64_t MiddleOffset(unsigned sectorSize) const { return sectorSize - kHeaderSize; }
        std::uint64_t LastOffset(unsigned sectorSize) const {
            return (sectors - 1) * sectorSize - kHeaderSize;
        }
    };

    static Layout LayoutFor(std::uint32_t dataLen, unsigned sectorSize);
    static void PutLength(unsigned char* sector, std::uint32_t dataLen);
    static std::uint32_t GetLength(const unsigned char* sector);
};
