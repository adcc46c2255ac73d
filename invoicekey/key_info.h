#pragma once

#include <cstddef>
#include <cstdint>

// The key information record, stored as the hidden-area record of sector 4. Integers are
// little-endian (the host's order on every target); dates are 14 characters and a NUL.
struct KeyInfo {
    std::uint8_t version;  // 0 and 100: authorisation files in the old layout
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
static_assert(offsetof(KeyInfo, pubKeyFlag) == 1 && offsetof(KeyInfo, authFileCount) == 4 &&
                  offsetof(KeyInfo, invCount) == 8 && offsetof(KeyInfo, upLoadInvCount) == 12 &&
                  offsetof(KeyInfo, maxInvCount) == 16 && offsetof(KeyInfo, cursor) == 20 &&
                  offsetof(KeyInfo, lastUpLoadDate) == 24 &&
                  offsetof(KeyInfo, firstInvDate) == 39 && offsetof(KeyInfo, lastInvDate) == 54 &&
                  offsetof(KeyInfo, reserved2) == 69,
              "KeyInfo field offsets");

// Characters of a date text; its field has one more byte for the NUL.
constexpr std::size_t kDateLength = 14;

// The hidden area, in 512-byte sectors.
namespace hidearea {

constexpr int kSectorSize = 512;
constexpr int kPublicKeySector = 3;
constexpr unsigned kPublicKeyMax = 508;  // the record must stay inside sector 3
constexpr int kKeyInfoSector = 4;

constexpr int kInvoiceFirst = 1000;
constexpr int kInvoiceSectors = 4;
constexpr int kInvoiceBytes = kInvoiceSectors * kSectorSize;

constexpr int kOldAuthFirst = 100;
constexpr int kOldAuthSectors = 20;
constexpr int kOldAuthSlots = 41;
constexpr int kNewAuthFirst = 1024000;
constexpr int kNewAuthSectors = 100;
constexpr int kNewAuthSlots = 2001;

// The invoice ring must end below the new authorisation area.
constexpr int kMaxInvCountLimit = (kNewAuthFirst - kInvoiceFirst) / kInvoiceSectors;
static_assert(kMaxInvCountLimit == 255750, "ring bound");

}  // namespace hidearea

// Writes the 14 characters at text into a date field, then its NUL.
void PutDate(char field[kDateLength + 1], const char* text);
// The length of a date field's text: up to its NUL, at most 14.
std::size_t DateLength(const char field[kDateLength + 1]);
