// What an issuing system puts on a token's hidden area: the length-prefixed records and the key
// information record, with the sector map the query library reads them by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/token_store.h"

namespace sim {

constexpr std::uint32_t kPublicKeySector = 3;
constexpr std::uint32_t kKeyInfoSector = 4;
constexpr std::uint32_t kOldAuthFirst = 100, kOldAuthSlot = 20, kOldAuthSlots = 41;
constexpr std::uint32_t kInvoiceFirst = 1000, kInvoiceSlot = 4;
constexpr std::uint32_t kNewAuthFirst = 1024000, kNewAuthSlot = 100, kNewAuthSlots = 2001;
constexpr std::int32_t kMaxInvCountLimit = 255750;  // the ring must end below the new auth files

// The key information record at sector 4; integers little-endian, dates 14 characters and a NUL.
struct KeyInfo {
    std::uint8_t version;
    std::uint8_t pubKeyFlag;
    std::uint8_t reserved1[2];
    std::int32_t authFileCount;
    std::int32_t invCount;
    std::int32_t upLoadInvCount;
    std::int32_t maxInvCount;
    std::int32_t cursor;
    char lastUpLoadDate[15];
    char firstInvDate[15];
    char lastInvDate[15];
    std::uint8_t reserved2[3];
};
static_assert(sizeof(KeyInfo) == 72, "KeyInfo is 72 bytes on the token");
static_assert(offsetof(KeyInfo, maxInvCount) == 16 && offsetof(KeyInfo, lastUpLoadDate) == 24 &&
                  offsetof(KeyInfo, firstInvDate) == 39 && offsetof(KeyInfo, lastInvDate) == 54,
              "KeyInfo layout");

// A record of L bytes from sector N: L as 4 bytes little-endian, the data, zeros to the end of
// the last of the (L + 3) / 512 + 1 sectors.
StoreStatus WriteHiddenRecord(Token& token, std::uint32_t sector, const std::uint8_t* data,
                              std::uint32_t len);
// kBadArgument when the stored length runs past the hidden area.
StoreStatus ReadHiddenRecord(Token& token, std::uint32_t sector, std::vector<std::uint8_t>* data);

}  // namespace sim
