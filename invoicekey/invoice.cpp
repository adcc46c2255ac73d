#include "invoicekey/invoice.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "invoicekey/key_result.h"

using namespace invoicelayout;

namespace {

constexpr std::int64_t kBlockSlots = 100;
constexpr int kSignatureCapacity = 500;

bool HoldsInvoice(const InvoiceRecord& r) {
    return r.slot >= 0 && (r.payload[0] == kUploaded || r.payload[0] == kNotUploaded);
}

const char* NumberOf(const InvoiceRecord& r) {
    return reinterpret_cast<const char*>(r.payload + 1);
}

const char* DateOf(const InvoiceRecord& r) {
    return reinterpret_cast<const char*>(r.payload + 1 + kDateOffset);
}

// Dates are compared as texts, never parsed.
int CompareDates(const char* a, const char* b) {
    return std::strncmp(a, b, kDateLength);
}

// A 14-character time of the caller, in a zeroed buffer of its own.
struct CTimeText {
    explicit CTimeText(const char* from) { std::memcpy(text, from, kDateLength); }
    char text[kDateLength + 1] = {};
};

}  // namespace

RawKeyInvoice::RawKeyInvoice(UKey& key) : AbstractInvoice(key), info(key.GetKeyInfo()) {}

RawKeyInvoice& TheKeyInvoice() {
    static RawKeyInvoice ring(TheRawUKey());
    return ring;
}

// A ring without slots, one reaching into the authorisation area, a negative count or more
// uploads than invoices would send the slot arithmetic or the counters astray: no slot is touched
// then.
int RawKeyInvoice::CheckRing() const {
    const bool usable = info->maxInvCount > 0 && info->maxInvCount <= hidearea::kMaxInvCountLimit &&
                        info->invCount >= 0 && info->invCount < INT_MAX &&
                        info->upLoadInvCount >= 0 && info->upLoadInvCount <= info->invCount;
    return usable ? keyresult::kOk : keyresult::kNotFound;
}

int RawKeyInvoice::CopyStored(const std::function<int(const std::uint8_t*, std::size_t)>& sink,
                              bool* complete) {
    *complete = true;
    const int rc = CheckRing();
    if (rc != 0) return rc;
    const std::int64_t oldest = Oldest();
    const std::int64_t used = std::min<std::int64_t>(info->invCount, info->maxInvCount);
    InvoiceRecord rec;
    // An empty ring still reads its first slot, so that a token that cannot be read (closed,
    // pulled) is told apart from one that holds nothing.
    if (used == 0) return ReadInvoice(0, &rec);
    for (std::int64_t slot = 0; slot < used; ++slot) {
        // The kept invoice this slot holds.
        const std::int64_t n =
            oldest + (slot - oldest % info->maxInvCount + info->maxInvCount) % info->maxInvCount;
        const int read = ReadInvoice(n, &rec);
        if (read != 0) return read;
        const bool stored = (rec.payload[0] == kUploaded || IsPending(n, rec)) &&
                            rec.payloadLen >= 0 &&
                            static_cast<unsigned>(rec.payloadLen) <= kMaxPayload;
        if (!stored) {
            *complete = false;
            continue;
        }
        const int written = sink(rec.payload, static_cast<std::size_t>(rec.payloadLen));
        if (written != 0) return written;
    }
    return 0;
}

std::int64_t RawKeyInvoice::Oldest() const {
    return std::max<std::int64_t>(0, std::int64_t{info->invCount} - info->maxInvCount);
}

// An add writes its slot before the record counts it, and only over an uploaded invoice: a slot
// read as not uploaded where the record counts invoice n as uploaded holds what an add that failed
// left there. It is no invoice: it waits for nothing, is never marked, and may be overwritten.
bool RawKeyInvoice::IsLeftByFailedAdd(std::int64_t n, const InvoiceRecord& rec) const {
    return rec.payload[0] == kNotUploaded && n < info->upLoadInvCount;
}

bool RawKeyInvoice::IsPending(std::int64_t n, const InvoiceRecord& rec) const {
    return rec.payload[0] == kNotUploaded && !IsLeftByFailedAdd(n, rec);
}

bool RawKeyInvoice::IsKept(std::int64_t n) const {
    return n >= Oldest() && n < info->invCount;
}

int RawKeyInvoice::ReadInvoice(std::int64_t n, InvoiceRecord* rec) {
    const int slot = static_cast<int>(n % info->maxInvCount);
    return key.ReadSectors(hidearea::kInvoiceFirst + hidearea::kInvoiceSectors * slot,
                           hidearea::kInvoiceSectors, rec);
}

int RawKeyInvoice::WriteInvoice(std::int64_t n, const InvoiceRecord& rec) {
    const int slot = static_cast<int>(n % info->maxInvCount);
    return key.WriteSectors(hidearea::kInvoiceFirst + hidearea::kInvoiceSectors * slot,
                            hidearea::kInvoiceSectors, &rec);
}

int RawKeyInvoice::AddInvoice(const std::uint8_t* data, unsigned len, std::uint8_t* payload,
                              int* payloadLength) {
    if (!data || !payload || !payloadLength || len < kHead || len > kMaxData)
        return keyresult::kTooLong;
    int rc = CheckRing();
    if (rc != 0) return rc;

    char szSignData[kSignatureCapacity];
    unsigned nSignLen = sizeof szSignData;
    rc = key.SignData(data + kHead, len - kHead, szSignData, &nSignLen);
    if (rc != 0) return rc;
    const unsigned total = 1 + len + nSignLen;
    if (total > kMaxPayload) return keyresult::kTooLong;
    payload[0] = kNotUploaded;
    std::memcpy(payload + 1, data, len);
    std::memcpy(payload + 1 + len, szSignData, nSignLen);
    *payloadLength = static_cast<int>(total);

    InvoiceRecord inv{};
    inv.payloadLen = static_cast<std::int32_t>(total);
    std::memcpy(inv.payload, payload, total);
    const std::int64_t number = info->invCount;
    if (number >= info->maxInvCount) {
        // The slot holds the oldest kept invoice, which must have been uploaded.
        InvoiceRecord old;
        rc = ReadInvoice(number, &old);
        if (rc != 0) return rc;
        if (IsPending(number - info->maxInvCount, old)) return keyresult::kPending;
    }
    inv.slot = static_cast<std::int32_t>(number % info->maxInvCount);
    rc = WriteInvoice(number, inv);
    if (rc != 0) return rc;

    const KeyInfo before = *info;
    const char* date = reinterpret_cast<const char*>(data + kDateOffset);
    if (info->invCount == info->upLoadInvCount) PutDate(info->firstInvDate, date);
    info->invCount += 1;
    PutDate(info->lastInvDate, date);
    return SaveKeyInfoOrRevert(key, before);
}

int RawKeyInvoice::MarkUploaded(int type, const char* szKey, const void*) {
    if (type != 1 && type != 2) return keyresult::kBadType;
    if (!szKey) return keyresult::kTooLong;
    const int rc = CheckRing();
    if (rc != 0) return rc;
    return type == 1 ? MarkRange(szKey) : MarkOne(szKey);
}

int RawKeyInvoice::AdvanceFirstPending(std::int64_t marked) {
    if (std::int64_t{info->invCount} - info->upLoadInvCount <= 0) return 0;
    if (marked + 1 >= info->invCount) return keyresult::kNotFound;
    InvoiceRecord next;
    const int rc = ReadInvoice(marked + 1, &next);
    if (rc != 0) return rc;
    PutDate(info->firstInvDate, DateOf(next));
    return 0;
}

int RawKeyInvoice::MarkRange(const char* szKey) {
    if (info->invCount == 0) return keyresult::kNotFound;
    const CTimeText szStarttime(szKey), szEndtime(szKey + kDateLength),
        szUptime(szKey + 2 * kDateLength);
    std::int64_t idx = 0;
    int rc = FindFirstAfter(szStarttime.text, &idx);
    if (rc != 0) return rc;
    InvoiceRecord rec;
    // The invoice before the oldest kept one is gone: nothing to wait for then.
    if (idx > 0 && IsKept(idx - 1)) {
        rc = ReadInvoice(idx - 1, &rec);
        if (rc != 0) return rc;
        if (IsPending(idx - 1, rec)) return keyresult::kBadType;
    }
    PutDate(info->lastUpLoadDate, szUptime.text);
    for (std::int64_t i = idx; i < info->invCount; ++i) {
        rc = ReadInvoice(i, &rec);
        if (rc != 0) return rc;
        if (IsLeftByFailedAdd(i, rec)) continue;
        if (CompareDates(DateOf(rec), szEndtime.text) >= 0) break;
        if (rec.payload[0] == kUploaded) continue;
        rec.payload[0] = kUploaded;
        rc = WriteInvoice(i, rec);
        if (rc != 0) return rc;
        info->upLoadInvCount += 1;
        rc = AdvanceFirstPending(i);
        if (rc != 0) return rc;
        rc = key.SaveKeyInfo();
        if (rc != 0) return rc;
    }
    return 0;
}

int RawKeyInvoice::MarkOne(const char* szKey) {
    InvoiceRecord rec;
    std::int64_t idx = 0;
    int rc = FindByNumber(szKey, &rec, &idx);
    if (rc != 0) return rc;
    if (IsLeftByFailedAdd(idx, rec)) return keyresult::kNotFound;
    if (rec.payload[0] == kUploaded) return 0;
    if (idx > 0 && IsKept(idx - 1)) {
        InvoiceRecord prev;
        rc = ReadInvoice(idx - 1, &prev);
        if (rc != 0) return rc;
        if (IsPending(idx - 1, prev)) return keyresult::kPending;
    }
    rec.payload[0] = kUploaded;
    rc = WriteInvoice(idx, rec);
    if (rc != 0) return rc;
    info->upLoadInvCount += 1;
    rc = AdvanceFirstPending(idx);
    if (rc != 0) return rc;
    const CTimeText szUptime(szKey + kNumberLength);
    PutDate(info->lastUpLoadDate, szUptime.text);
    return key.SaveKeyInfo();
}

int RawKeyInvoice::GetInvoice(int type, const char* szKey, const void*, std::uint8_t* output,
                              int* outputLength) {
    if (info->invCount == 0) return keyresult::kNotFound;
    int rc = CheckRing();
    if (rc != 0) return rc;
    if (!output || !outputLength || ((type == 1 || type == 4) && !szKey))
        return keyresult::kTooLong;
    InvoiceRecord rec;
    std::int64_t idx = 0;
    bool haveRecord = false;
    switch (type) {
        case 1:
            rc = FindByNumber(szKey, &rec, &idx);
            haveRecord = true;
            break;
        case 2:
            idx = Oldest();
            break;
        case 3:
            idx = info->invCount - 1;
            break;
        case 4:
            rc = FindFirstAfter(CTimeText(szKey).text, &idx);
            break;
        case 5:
            idx = std::int64_t{info->cursor} + 1;
            if (!IsKept(idx)) rc = keyresult::kNotFound;
            break;
        case 6:
            // Stops one short of the oldest kept invoice once the ring is full, as it always did.
            idx = std::int64_t{info->cursor} - 1;
            if (idx <= std::int64_t{info->invCount} - info->maxInvCount || !IsKept(idx))
                rc = keyresult::kNotFound;
            break;
        default:
            return keyresult::kBadType;
    }
    if (rc != 0) return rc;
    if (!haveRecord) {
        rc = ReadInvoice(idx, &rec);
        if (rc != 0) return rc;
    }
    if (rec.payloadLen < 0 || static_cast<unsigned>(rec.payloadLen) > kMaxPayload)
        return keyresult::kNotFound;
    *outputLength = rec.payloadLen;
    std::memcpy(output, rec.payload, static_cast<std::size_t>(rec.payloadLen));
    info->cursor = static_cast<std::int32_t>(idx);
    return 0;
}

int RawKeyInvoice::GetInvoiceInfo(int type, int* count, char* text) {
    if (type == 1) {
        if (!count) return keyresult::kTooLong;
        *count = static_cast<int>(std::int64_t{info->invCount} - info->upLoadInvCount);
        return 0;
    }
    if (info->invCount == 0) return keyresult::kNotFound;
    const char* field = nullptr;
    switch (type) {
        case 2:
            field = info->lastInvDate;
            break;
        case 3:
            if (info->upLoadInvCount == 0) return keyresult::kNotFound;
            field = info->lastUpLoadDate;
            break;
        case 4:
            if (info->invCount == info->upLoadInvCount) return keyresult::kNotFound;
            field = info->firstInvDate;
            break;
        default:
            return keyresult::kBadType;
    }
    if (!text) return keyresult::kTooLong;
    const std::size_t n = DateLength(field);
    std::memcpy(text, field, n);
    text[n] = '\0';
    return 0;
}

template <typename Match>
int RawKeyInvoice::FindNewest(Match match, InvoiceRecord* rec, std::int64_t* idx) {
    // 100 slots per device call; the ring is searched newest invoice first and only its kept
    // invoices are looked at.
    static InvoiceRecord block[kBlockSlots];
    const std::int64_t used = std::min<std::int64_t>(info->invCount, info->maxInvCount);
    std::int64_t first = -1;
    for (std::int64_t n = std::int64_t{info->invCount} - 1; n >= Oldest(); --n) {
        const std::int64_t slot = n % info->maxInvCount;
        const std::int64_t blockFirst = slot / kBlockSlots * kBlockSlots;
        if (blockFirst != first) {
            const std::int64_t count = std::min(kBlockSlots, used - blockFirst);
            const int rc = key.ReadSectors(
                static_cast<int>(hidearea::kInvoiceFirst + hidearea::kInvoiceSectors * blockFirst),
                static_cast<int>(hidearea::kInvoiceSectors * count), block);
            if (rc != 0) return rc;
            first = blockFirst;
        }
        const InvoiceRecord& r = block[slot - first];
        if (HoldsInvoice(r) && match(r)) {
            *rec = r;
            *idx = n;
            return 0;
        }
    }
    return keyresult::kNotFound;
}

int RawKeyInvoice::FindByNumber(const char* number, InvoiceRecord* rec, std::int64_t* idx) {
    if (info->invCount == 0) return keyresult::kNotFound;
    auto same = [number](const InvoiceRecord& r) {
        return std::memcmp(NumberOf(r), number, kNumberLength) == 0;
    };
    // A caller walking the invoices asks for the one at the cursor: one slot read.
    if (IsKept(info->cursor) && ReadInvoice(info->cursor, rec) == 0 && HoldsInvoice(*rec) &&
        same(*rec)) {
        *idx = info->cursor;
        return 0;
    }
    return FindNewest(same, rec, idx);
}

int RawKeyInvoice::FindFirstAfter(const char* date, std::int64_t* idx) {
    InvoiceRecord rec;
    int rc = ReadInvoice(std::int64_t{info->invCount} - 1, &rec);
    if (rc != 0) return rc;
    if (CompareDates(DateOf(rec), date) <= 0) return keyresult::kNotFound;
    std::int64_t found = 0;
    rc = FindNewest([date](const InvoiceRecord& r) { return CompareDates(DateOf(r), date) <= 0; },
                    &rec, &found);
    if (rc == keyresult::kNotFound) {
        *idx = Oldest();
        return 0;
    }
    if (rc != 0) return rc;
    *idx = found + 1;
    return 0;
}
