// A token object whose hidden area lives in memory, with fault knobs and a record of every
// sector call, so the ring and the authorisation store can be driven without a device.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "invoicekey/ukey.h"

namespace keytest {

using Bytes = std::vector<std::uint8_t>;

constexpr int kSectorFault = 4242;

class CMemoryKey : public RawUKey {
public:
    int ReadSectors(int start, int count, void* buf) override;
    int WriteSectors(int start, int count, const void* data) override;
    int ReadRecord(int sector, void* buf, unsigned* len) override;
    int WriteRecord(int sector, const void* data, unsigned len) override;
    int SignData(const unsigned char* data, unsigned len, char* out, unsigned* outLen) override;
    int VerifyPin(const char*, int) override { return 0; }
    int IsDeviceAbsent() override { return 0; }

    // The stored sectors from start, count of them (zeros where nothing was written).
    Bytes Sectors(int start, int count) const;
    void PutSectors(int start, const Bytes& data);
    // The key information record as stored at sector 4.
    KeyInfo StoredKeyInfo() const;
    // Writes info as the stored record and as the one in memory.
    void SetKeyInfo(const KeyInfo& info);

    // A read or write that covers this sector fails there (the sectors before it are moved).
    int readFailAt = -1;
    int writeFailAt = -1;
    // The signature text SignData answers with: "S" repeated, then "#" and the data length.
    unsigned signatureLength = 172;
    std::vector<std::pair<int, int>> reads, writes;  // (start, count) of each sector call
    int signCalls = 0;

private:
    std::map<int, Bytes> sectors;
};

// An invoice of the fixed head: number, date, 4 bytes, content.
Bytes Invoice(const std::string& number, const std::string& date, const std::string& content);
// The 30-byte number field of an invoice number, as Invoice fills it.
std::string NumberKey(const std::string& number);

}  // namespace keytest
