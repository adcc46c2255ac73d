#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "invoicekey/key_info.h"
#include "invoicekey/ukey.h"

// One slot of the invoice ring: 4 sectors from sector 1000 + 4 * slot.
struct InvoiceRecord {
    std::int32_t slot;        // invoice number mod maxInvCount; negative: no invoice
    std::int32_t payloadLen;  // the payload: upload flag, invoice data, signature text
    std::uint8_t payload[2040];
};
static_assert(sizeof(InvoiceRecord) == hidearea::kInvoiceBytes, "one slot");

namespace invoicelayout {
constexpr unsigned kMaxPayload = sizeof(InvoiceRecord::payload);
constexpr unsigned kHead = 48;  // number, date, 4 bytes not interpreted; then the signed part
constexpr unsigned kMaxData = 1837;
constexpr unsigned kNumberLength = 30;
constexpr unsigned kDateOffset = 30;  // in the invoice data
constexpr std::uint8_t kNotUploaded = 'N';
constexpr std::uint8_t kUploaded = 'Y';
}  // namespace invoicelayout

// The signed invoices of the token's hidden area.
class IInvoice {
public:
    // Signs and stores data; the payload (at most 2040 bytes) is assembled in payload.
    virtual int AddInvoice(const std::uint8_t* data, unsigned len, std::uint8_t* payload,
                           int* payloadLength) = 0;
    // Type 1: key = start, end and upload time (14 characters each); type 2: key = invoice
    // number (30 bytes) and upload time.
    virtual int MarkUploaded(int type, const char* key, const void* unused) = 0;
    // Types: 1 by number, 2 oldest, 3 newest, 4 first later than a date, 5 next, 6 previous.
    // output must hold 2040 bytes.
    virtual int GetInvoice(int type, const char* key, const void* unused, std::uint8_t* output,
                           int* outputLength) = 0;
    virtual int Reserved(const void*, const void*, const void*) = 0;
    // Type 1: invoices not yet uploaded; 2, 3, 4: last invoice, last upload and first pending
    // invoice date into text (15 bytes with the NUL).
    virtual int GetInvoiceInfo(int type, int* count, char* text) = 0;

protected:
    ~IInvoice() = default;
};

class AbstractInvoice : public IInvoice {
protected:
    explicit AbstractInvoice(UKey& key) : key(key) {}
    ~AbstractInvoice() = default;
    UKey& key;
};

// The ring over the token object's key information record.
class RawKeyInvoice : public AbstractInvoice {
public:
    explicit RawKeyInvoice(UKey& key);

    int AddInvoice(const std::uint8_t* data, unsigned len, std::uint8_t* payload,
                   int* payloadLength) override;
    int MarkUploaded(int type, const char* key, const void* unused) override;
    int GetInvoice(int type, const char* key, const void* unused, std::uint8_t* output,
                   int* outputLength) override;
    int Reserved(const void*, const void*, const void*) override { return 0; }
    int GetInvoiceInfo(int type, int* count, char* text) override;

    // 0 when the key information record describes a ring the slot arithmetic can work on, else
    // keyresult::kNotFound.
    int CheckRing() const;
    // Hands sink the payload of each invoice the record counts as stored, in slot order; a
    // non-zero answer of sink ends the copy and is returned, as is a read error. A counted slot
    // that holds no readable invoice, or the invoice of an add that failed, is passed over and
    // clears *complete.
    int CopyStored(const std::function<int(const std::uint8_t*, std::size_t)>& sink,
                   bool* complete);

private:
    std::int64_t Oldest() const;
    bool IsKept(std::int64_t n) const;
    // Whether invoice n, read as rec, is what an add that failed left in its slot, or waits for
    // its upload.
    bool IsLeftByFailedAdd(std::int64_t n, const InvoiceRecord& rec) const;
    bool IsPending(std::int64_t n, const InvoiceRecord& rec) const;
    int ReadInvoice(std::int64_t n, InvoiceRecord* rec);
    int WriteInvoice(std::int64_t n, const InvoiceRecord& rec);
    // The newest kept invoice for which match(record) holds, reading 100 slots per call.
    template <typename Match>
    int FindNewest(Match match, InvoiceRecord* rec, std::int64_t* idx);
    int FindByNumber(const char* number, InvoiceRecord* rec, std::int64_t* idx);
    int FindFirstAfter(const char* date, std::int64_t* idx);
    // After an invoice was marked: firstInvDate follows the next pending one.
    int AdvanceFirstPending(std::int64_t marked);
    int MarkRange(const char* key);
    int MarkOne(const char* key);

    KeyInfo* info;
};

// The ring of the library's token object, built on first use.
RawKeyInvoice& TheKeyInvoice();
