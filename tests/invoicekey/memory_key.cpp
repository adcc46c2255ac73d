#include "memory_key.h"

#include <algorithm>
#include <cstring>

#include "device/ukey_result.h"
#include "invoicekey/tool/provision.h"

namespace keytest {

namespace {
constexpr int kSector = hidearea::kSectorSize;
}

int CMemoryKey::ReadSectors(int start, int count, void* buf) {
    reads.emplace_back(start, count);
    auto* out = static_cast<std::uint8_t*>(buf);
    for (int i = 0; i < count; ++i) {
        if (start + i == readFailAt) return kSectorFault;
        auto it = sectors.find(start + i);
        if (it == sectors.end())
            std::memset(out + i * kSector, 0, kSector);
        else
            std::memcpy(out + i * kSector, it->second.data(), kSector);
    }
    return 0;
}

int CMemoryKey::WriteSectors(int start, int count, const void* data) {
    writes.emplace_back(start, count);
    const auto* in = static_cast<const std::uint8_t*>(data);
    for (int i = 0; i < count; ++i) {
        if (start + i == writeFailAt) return kSectorFault;
        sectors[start + i].assign(in + i * kSector, in + (i + 1) * kSector);
    }
    return 0;
}

// The record form of the hidden area: the length, the data, zeros to the end of a sector.
int CMemoryKey::WriteRecord(int sector, const void* data, unsigned len) {
    Bytes image(4 + len);
    std::memcpy(image.data(), &len, 4);
    if (len) std::memcpy(image.data() + 4, data, len);
    image.resize((image.size() + kSector - 1) / kSector * kSector, 0);
    return WriteSectors(sector, static_cast<int>(image.size() / kSector), image.data());
}

int CMemoryKey::ReadRecord(int sector, void* buf, unsigned* len) {
    Bytes first(kSector);
    int rc = ReadSectors(sector, 1, first.data());
    if (rc != 0) return rc;
    std::uint32_t stored = 0;
    std::memcpy(&stored, first.data(), 4);
    if (stored > *len) {
        *len = stored;
        return UKEY_ERR_BUFFER_SIZE;
    }
    const int count = static_cast<int>((stored + 4 + kSector - 1) / kSector);
    Bytes image(static_cast<std::size_t>(count) * kSector);
    rc = ReadSectors(sector, count, image.data());
    if (rc != 0) return rc;
    std::memcpy(buf, image.data() + 4, stored);
    *len = stored;
    return 0;
}

int CMemoryKey::SignData(const unsigned char*, unsigned len, char* out, unsigned* outLen) {
    ++signCalls;
    std::string text(signatureLength, 'S');
    text += "#" + std::to_string(len);
    if (text.size() > *outLen) return 52410;
    std::memcpy(out, text.data(), text.size());
    *outLen = static_cast<unsigned>(text.size());
    return 0;
}

Bytes CMemoryKey::Sectors(int start, int count) const {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        auto it = sectors.find(start + i);
        if (it == sectors.end())
            out.insert(out.end(), kSector, 0);
        else
            out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
}

void CMemoryKey::PutSectors(int start, const Bytes& data) {
    Bytes padded = data;
    padded.resize((padded.size() + kSector - 1) / kSector * kSector, 0);
    for (std::size_t i = 0; i < padded.size() / kSector; ++i)
        sectors[start + static_cast<int>(i)].assign(padded.begin() + i * kSector,
                                                    padded.begin() + (i + 1) * kSector);
}

KeyInfo CMemoryKey::StoredKeyInfo() const {
    const Bytes image = Sectors(hidearea::kKeyInfoSector, 1);
    KeyInfo info{};
    std::memcpy(&info, image.data() + 4, sizeof info);
    return info;
}

void CMemoryKey::SetKeyInfo(const KeyInfo& info) {
    *GetKeyInfo() = info;
    WriteRecord(hidearea::kKeyInfoSector, &info, sizeof info);
    writes.clear();
}

Bytes Invoice(const std::string& number, const std::string& date, const std::string& content) {
    return MakeInvoiceData(number, date, content);
}

std::string NumberKey(const std::string& number) {
    std::string key = number;
    key.resize(30, ' ');
    return key;
}

}  // namespace keytest
