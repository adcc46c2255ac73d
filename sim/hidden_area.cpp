#include "sim/hidden_area.h"

#include <cstdint>
#include <cstring>

namespace sim {
namespace {

// Counted in 64 bits: a length near 4 GiB must not wrap to one sector.
std::uint32_t RecordSectors(std::uint32_t len) {
    return static_cast<std::uint32_t>((std::uint64_t{len} + 3) / kSectorSize + 1);
}

}  // namespace

StoreStatus WriteHiddenRecord(Token& token, std::uint32_t sector, const std::uint8_t* data,
                              std::uint32_t len) {
    if (len && !data) return StoreStatus::kBadArgument;
    std::vector<std::uint8_t> image(std::size_t{RecordSectors(len)} * kSectorSize, 0);
    for (int i = 0; i < 4; ++i)
        image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(len >> (8 * i));
    if (len) std::memcpy(image.data() + 4, data, len);
    return token.WriteSectors(sector, RecordSectors(len), image.data());
}

StoreStatus ReadHiddenRecord(Token& token, std::uint32_t sector, std::vector<std::uint8_t>* data) {
    std::uint8_t first[kSectorSize];
    StoreStatus status = token.ReadSectors(sector, 1, first);
    if (status != StoreStatus::kOk) return status;
    const std::uint32_t len = std::uint32_t{first[0]} | std::uint32_t{first[1]} << 8 |
                              std::uint32_t{first[2]} << 16 | std::uint32_t{first[3]} << 24;
    const std::uint32_t sectors = RecordSectors(len);
    if (std::uint64_t{sector} + sectors > token.info().sectorCount ||
        sectors > SIZE_MAX / kSectorSize)
        return StoreStatus::kBadArgument;
    std::vector<std::uint8_t> image(std::size_t{sectors} * kSectorSize);
    status = token.ReadSectors(sector, sectors, image.data());
    if (status != StoreStatus::kOk) return status;
    data->assign(image.begin() + 4, image.begin() + 4 + len);
    return StoreStatus::kOk;
}

}  // namespace sim
