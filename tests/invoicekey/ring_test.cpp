// The invoice ring over an in-memory hidden area: slots, counters, dates, searches and faults.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "invoicekey/invoice.h"
#include "invoicekey/key_result.h"
#include "memory_key.h"

using keytest::Bytes;
using keytest::CMemoryKey;
using keytest::Invoice;
using keytest::NumberKey;

namespace {

std::string Number(int n) {
    return "INV-" + std::to_string(n);
}
// Dates that sort as the invoice numbers do.
std::string Date(int n) {
    char text[15];
    std::snprintf(text, sizeof text, "2026%06d0000", n);
    return text;
}
int SlotSector(int slot) {
    return hidearea::kInvoiceFirst + hidearea::kInvoiceSectors * slot;
}

bool operator==(const KeyInfo& a, const KeyInfo& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class Ring : public ::testing::Test {
protected:
    void SetUp() override { Reset(3); }

    void Reset(int slots) {
        KeyInfo k{};
        k.version = 1;
        k.maxInvCount = slots;
        key.SetKeyInfo(k);
    }
    KeyInfo& Info() { return *key.GetKeyInfo(); }

    int Add(int n) {
        const Bytes data = Invoice(Number(n), Date(n), "content of invoice " + std::to_string(n));
        payloadLen = 0;
        return ring.AddInvoice(data.data(), static_cast<unsigned>(data.size()), payload,
                               &payloadLen);
    }
    int MarkOne(int n, const std::string& upTime = "20260201000000") {
        const std::string k = NumberKey(Number(n)) + upTime;
        return ring.MarkUploaded(2, k.c_str(), nullptr);
    }
    int MarkRange(const std::string& start, const std::string& end,
                  const std::string& upTime = "20260301000000") {
        const std::string k = start + end + upTime;
        return ring.MarkUploaded(1, k.c_str(), nullptr);
    }
    int Get(int type, const std::string& k = std::string(30, ' ')) {
        outLen = -1;
        return ring.GetInvoice(type, k.c_str(), nullptr, out, &outLen);
    }
    InvoiceRecord Slot(int s) {
        InvoiceRecord rec;
        const Bytes b = key.Sectors(SlotSector(s), hidearea::kInvoiceSectors);
        std::memcpy(&rec, b.data(), sizeof rec);
        return rec;
    }
    static std::string NumberIn(const InvoiceRecord& r) {
        return std::string(reinterpret_cast<const char*>(r.payload + 1), 30);
    }
    static std::string NumberIn(const std::uint8_t* payload) {
        return std::string(reinterpret_cast<const char*>(payload + 1), 30);
    }
    // Writes invoice n into a slot as the ring would, without the ring.
    void PutInvoice(int n, char flag, int slot) {
        InvoiceRecord rec{};
        const Bytes data = Invoice(Number(n), Date(n), "x");
        rec.slot = slot;
        rec.payloadLen = static_cast<std::int32_t>(1 + data.size());
        rec.payload[0] = static_cast<std::uint8_t>(flag);
        std::memcpy(rec.payload + 1, data.data(), data.size());
        const auto* p = reinterpret_cast<const std::uint8_t*>(&rec);
        key.PutSectors(SlotSector(slot), Bytes(p, p + sizeof rec));
    }

    CMemoryKey key;
    RawKeyInvoice ring{key};
    std::uint8_t payload[2040];
    int payloadLen = 0;
    std::uint8_t out[2040];
    int outLen = 0;
};

TEST_F(Ring, FirstInvoiceGoesToSlotZero) {
    ASSERT_EQ(Add(0), 0);
    const InvoiceRecord rec = Slot(0);
    EXPECT_EQ(rec.slot, 0);
    ASSERT_EQ(rec.payloadLen, payloadLen);
    const Bytes data = Invoice(Number(0), Date(0), "content of invoice 0");
    const std::string sig = std::string(172, 'S') + "#" + std::to_string(data.size() - 48);
    EXPECT_EQ(payloadLen, static_cast<int>(1 + data.size() + sig.size()));
    EXPECT_EQ(rec.payload[0], 'N');
    EXPECT_EQ(Bytes(rec.payload + 1, rec.payload + 1 + data.size()), data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.payload) + 1 + data.size(), sig.size()),
              sig);
    EXPECT_EQ(Bytes(payload, payload + payloadLen), Bytes(rec.payload, rec.payload + payloadLen));
    const KeyInfo stored = key.StoredKeyInfo();
    EXPECT_EQ(stored.invCount, 1);
    EXPECT_STREQ(stored.firstInvDate, Date(0).c_str());
    EXPECT_STREQ(stored.lastInvDate, Date(0).c_str());
    EXPECT_TRUE(stored == Info());
}

TEST_F(Ring, DataAndPayloadBounds) {
    // With a 200-character signature and its "#len" tail, 1834 bytes of data make a payload of
    // exactly 2040 bytes.
    key.signatureLength = 200;
    struct Case {
        unsigned len;
        int rc;
        int signs;
    } cases[] = {{47, keyresult::kTooLong, 0},
                 {1838, keyresult::kTooLong, 0},
                 {1837, keyresult::kTooLong, 1},
                 {1834, 0, 1},
                 {48, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        Reset(5);
        key.signCalls = 0;
        const KeyInfo before = Info();
        Bytes data = Invoice(Number(1), Date(1), "");
        data.resize(c.len, 'c');
        EXPECT_EQ(ring.AddInvoice(data.data(), c.len, payload, &payloadLen), c.rc);
        EXPECT_EQ(key.signCalls, c.signs);
        if (c.rc != 0) {
            EXPECT_TRUE(key.writes.empty());
            EXPECT_TRUE(Info() == before);
        } else {
            EXPECT_LE(payloadLen, 2040);
        }
    }
}

TEST_F(Ring, UnusableRingTouchesNoSlot) {
    // Slots, invoices, uploads: no slots, too many, more uploads than invoices, a negative or a
    // counter at the top of its range (marking would overflow it).
    const struct {
        int slots, invCount, upLoadInvCount;
    } cases[] = {{0, 2, 0},
                 {-1, 2, 0},
                 {hidearea::kMaxInvCountLimit + 1, 2, 0},
                 {3, 2, 3},
                 {3, 2, -1},
                 {3, 2, INT_MAX},
                 {3, INT_MAX - 1, INT_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + " " + std::to_string(c.invCount) + " " +
                     std::to_string(c.upLoadInvCount));
        Reset(c.slots);
        PutInvoice(1, 'N', 1);
        Info().invCount = c.invCount;
        Info().upLoadInvCount = c.upLoadInvCount;
        const KeyInfo before = Info();
        key.reads.clear();
        key.writes.clear();
        EXPECT_EQ(Add(2), keyresult::kNotFound);
        EXPECT_EQ(Get(3), keyresult::kNotFound);
        EXPECT_EQ(MarkOne(1), keyresult::kNotFound);
        EXPECT_EQ(MarkRange(Date(0), Date(9)), keyresult::kNotFound);
        bool complete = false;
        EXPECT_EQ(ring.CopyStored([](const std::uint8_t*, std::size_t) { return 0; }, &complete),
                  keyresult::kNotFound);
        EXPECT_TRUE(key.reads.empty());
        EXPECT_TRUE(key.writes.empty());
        EXPECT_EQ(key.signCalls, 0);
        EXPECT_TRUE(Info() == before);
    }
    Reset(hidearea::kMaxInvCountLimit);
    EXPECT_EQ(Add(0), 0);
}

TEST_F(Ring, WrapsBlocksAndIsReleasedByMarking) {
    for (int n = 0; n < 3; ++n) ASSERT_EQ(Add(n), 0);
    key.writes.clear();
    key.reads.clear();
    EXPECT_EQ(Add(3), keyresult::kPending);
    EXPECT_TRUE(key.writes.empty());
    ASSERT_EQ(key.reads.size(), 1u);
    EXPECT_EQ(key.reads[0], std::make_pair(SlotSector(0), 4));
    EXPECT_EQ(NumberIn(Slot(0)), NumberKey(Number(0)));
    EXPECT_EQ(Info().invCount, 3);

    ASSERT_EQ(MarkOne(0), 0);
    ASSERT_EQ(Add(3), 0);
    EXPECT_EQ(Slot(0).slot, 0);
    EXPECT_EQ(NumberIn(Slot(0)), NumberKey(Number(3)));
    EXPECT_EQ(key.StoredKeyInfo().invCount, 4);

    // The oldest kept invoice (1) follows an overwritten one: it can be marked, so the ring
    // keeps turning.
    EXPECT_EQ(Add(4), keyresult::kPending);
    ASSERT_EQ(MarkOne(1), 0);
    ASSERT_EQ(Add(4), 0);
    EXPECT_EQ(NumberIn(Slot(1)), NumberKey(Number(4)));
    EXPECT_EQ(MarkOne(3), keyresult::kPending);  // invoice 2 is still pending
    ASSERT_EQ(MarkRange(Date(0), Date(4)), 0);   // marks 2 and 3
    EXPECT_EQ(Info().upLoadInvCount, 4);
    EXPECT_STREQ(Info().firstInvDate, Date(4).c_str());
    int count = -1;
    ASSERT_EQ(ring.GetInvoiceInfo(1, &count, nullptr), 0);
    EXPECT_EQ(count, 1);
}

TEST_F(Ring, MarkingOneInvoice) {
    for (int n = 0; n < 3; ++n) ASSERT_EQ(Add(n), 0);
    EXPECT_EQ(MarkOne(1), keyresult::kPending);
    EXPECT_EQ(MarkOne(7), keyresult::kNotFound);
    ASSERT_EQ(MarkOne(0, "20260115101010"), 0);
    const KeyInfo stored = key.StoredKeyInfo();
    EXPECT_EQ(stored.upLoadInvCount, 1);
    EXPECT_STREQ(stored.lastUpLoadDate, "20260115101010");
    EXPECT_STREQ(stored.firstInvDate, Date(1).c_str());
    EXPECT_EQ(Slot(0).payload[0], 'Y');

    key.writes.clear();
    EXPECT_EQ(MarkOne(0, "20261231000000"), 0);
    EXPECT_TRUE(key.writes.empty());
    EXPECT_STREQ(Info().lastUpLoadDate, "20260115101010");
}

TEST_F(Ring, MarkingADateRange) {
    EXPECT_EQ(MarkRange(Date(0), Date(5)), keyresult::kNotFound);  // empty ring
    for (int n = 0; n < 3; ++n) ASSERT_EQ(Add(n), 0);
    EXPECT_EQ(ring.MarkUploaded(3, "x", nullptr), keyresult::kBadType);
    EXPECT_EQ(MarkRange(Date(2), Date(5)), keyresult::kNotFound);  // nothing later than start
    // The range starts after invoice 0, which is still pending.
    EXPECT_EQ(MarkRange(Date(0), Date(5)), keyresult::kBadType);
    ASSERT_EQ(MarkRange("20251231000000", Date(2)), 0);  // 0 and 1, not 2
    EXPECT_EQ(Slot(0).payload[0], 'Y');
    EXPECT_EQ(Slot(1).payload[0], 'Y');
    EXPECT_EQ(Slot(2).payload[0], 'N');
    KeyInfo stored = key.StoredKeyInfo();
    EXPECT_EQ(stored.upLoadInvCount, 2);
    EXPECT_STREQ(stored.firstInvDate, Date(2).c_str());
    EXPECT_STREQ(stored.lastUpLoadDate, "20260301000000");

    // Only uploaded invoices in the range: nothing written, the upload time in memory only.
    key.writes.clear();
    ASSERT_EQ(MarkRange("20251231000000", Date(2), "20260401000000"), 0);
    EXPECT_TRUE(key.writes.empty());
    EXPECT_STREQ(Info().lastUpLoadDate, "20260401000000");
    EXPECT_STREQ(key.StoredKeyInfo().lastUpLoadDate, "20260301000000");
}

TEST_F(Ring, ReadingInvoices) {
    EXPECT_EQ(Get(3), keyresult::kNotFound);
    ASSERT_EQ(Add(0), 0);
    ASSERT_EQ(Add(1), 0);
    ASSERT_EQ(Get(1, NumberKey(Number(1))), 0);
    EXPECT_EQ(Info().cursor, 1);
    ASSERT_EQ(Get(6), 0);  // not yet full: invoice 0 is reachable backwards
    EXPECT_EQ(NumberIn(out), NumberKey(Number(0)));
    EXPECT_EQ(outLen, Slot(0).payloadLen);
    ASSERT_EQ(Add(2), 0);  // saves the cursor 0
    // Full: stepping back from invoice 1 stops short of the oldest (kept quirk).
    ASSERT_EQ(Get(1, NumberKey(Number(1))), 0);
    EXPECT_EQ(Get(6), keyresult::kNotFound);
    ASSERT_EQ(Get(3), 0);
    EXPECT_EQ(NumberIn(out), NumberKey(Number(2)));
    EXPECT_EQ(Get(5), keyresult::kNotFound);
    ASSERT_EQ(Get(4, Date(0)), 0);
    EXPECT_EQ(NumberIn(out), NumberKey(Number(1)));
    ASSERT_EQ(Get(2), 0);
    EXPECT_EQ(NumberIn(out), NumberKey(Number(0)));
    ASSERT_EQ(Get(5), 0);
    EXPECT_EQ(Info().cursor, 1);
    EXPECT_EQ(Get(9), keyresult::kBadType);
    EXPECT_EQ(key.StoredKeyInfo().cursor, 0);  // the cursor reaches the token with a save

    // Wrapped: 1 is the oldest kept; stepping back from 2 stops short of it.
    ASSERT_EQ(MarkOne(0), 0);
    ASSERT_EQ(Add(3), 0);
    ASSERT_EQ(Get(1, NumberKey(Number(2))), 0);
    EXPECT_EQ(Get(6), keyresult::kNotFound);
    ASSERT_EQ(Get(2), 0);
    EXPECT_EQ(NumberIn(out), NumberKey(Number(1)));
    EXPECT_EQ(Get(1, NumberKey(Number(0))), keyresult::kNotFound);  // overwritten

    // A stored length that does not fit the slot is not copied.
    InvoiceRecord rec = Slot(0);
    rec.payloadLen = 3000;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&rec);
    key.PutSectors(SlotSector(0), Bytes(p, p + sizeof rec));
    EXPECT_EQ(Get(3), keyresult::kNotFound);
}

TEST_F(Ring, Summary) {
    int count = -1;
    char text[15];
    ASSERT_EQ(ring.GetInvoiceInfo(1, &count, text), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ring.GetInvoiceInfo(2, &count, text), keyresult::kNotFound);
    ASSERT_EQ(Add(0), 0);
    ASSERT_EQ(Add(1), 0);
    ASSERT_EQ(ring.GetInvoiceInfo(2, &count, text), 0);
    EXPECT_STREQ(text, Date(1).c_str());
    EXPECT_EQ(ring.GetInvoiceInfo(3, &count, text), keyresult::kNotFound);
    ASSERT_EQ(ring.GetInvoiceInfo(4, &count, text), 0);
    EXPECT_STREQ(text, Date(0).c_str());
    EXPECT_EQ(ring.GetInvoiceInfo(5, &count, text), keyresult::kBadType);
    ASSERT_EQ(MarkOne(0, "20260110000000"), 0);
    ASSERT_EQ(MarkOne(1, "20260111000000"), 0);
    ASSERT_EQ(ring.GetInvoiceInfo(3, &count, text), 0);
    EXPECT_STREQ(text, "20260111000000");
    EXPECT_EQ(ring.GetInvoiceInfo(4, &count, text), keyresult::kNotFound);
}

// Slots are searched 100 per device call, never past the ring, and only kept invoices match.
TEST_F(Ring, SearchesStayOnKeptInvoices) {
    constexpr int kSlots = 150;
    Reset(kSlots);
    // Wrapped: invoices 10 .. 159 kept; slots 0 .. 9 hold 150 .. 159. A stale copy of invoice
    // 3 sits just past the ring.
    for (int n = 10; n < 160; ++n) PutInvoice(n, n < 150 ? 'Y' : 'N', n % kSlots);
    PutInvoice(3, 'N', kSlots);
    Info().invCount = 160;
    Info().upLoadInvCount = 150;
    Info().cursor = 40;
    for (int n : {155, 12, 149}) {
        SCOPED_TRACE(n);
        key.reads.clear();
        ASSERT_EQ(Get(1, NumberKey(Number(n))), 0);
        EXPECT_EQ(NumberIn(out), NumberKey(Number(n)));
        EXPECT_EQ(Info().cursor, n);
        for (const auto& r : key.reads) {
            EXPECT_GE(r.first, SlotSector(0));
            EXPECT_LE(r.first + r.second, SlotSector(kSlots));
            EXPECT_LE(r.second, 400);
        }
    }
    EXPECT_EQ(Get(1, NumberKey(Number(3))), keyresult::kNotFound);
    EXPECT_EQ(Get(1, NumberKey(Number(5))), keyresult::kNotFound);  // overwritten by 155
    ASSERT_EQ(Get(4, Date(151)), 0);
    EXPECT_EQ(NumberIn(out), NumberKey(Number(152)));
    ASSERT_EQ(Get(4, "20000101000000"), 0);  // all are later: the oldest kept
    EXPECT_EQ(NumberIn(out), NumberKey(Number(10)));

    // Not wrapped: 20 invoices; a slot past them holds no kept invoice.
    Reset(kSlots);
    for (int n = 0; n < 20; ++n) PutInvoice(n, 'N', n);
    PutInvoice(30, 'N', 30);
    Info().invCount = 20;
    key.reads.clear();
    EXPECT_EQ(Get(1, NumberKey(Number(30))), keyresult::kNotFound);
    for (const auto& r : key.reads) EXPECT_LE(r.first + r.second, SlotSector(20));
}

// A failing write at any step of adding keeps the stored record and every kept invoice.
TEST_F(Ring, FailingWritesKeepStoredState) {
    for (int failAt : {SlotSector(2), SlotSector(2) + 3, hidearea::kKeyInfoSector}) {
        SCOPED_TRACE(failAt);
        Reset(3);
        ASSERT_EQ(Add(0), 0);
        ASSERT_EQ(Add(1), 0);
        const KeyInfo before = key.StoredKeyInfo();
        const Bytes kept = key.Sectors(SlotSector(0), 8);
        key.writeFailAt = failAt;
        EXPECT_EQ(Add(2), keytest::kSectorFault);
        key.writeFailAt = -1;
        EXPECT_TRUE(key.StoredKeyInfo() == before);
        EXPECT_TRUE(Info() == before);
        EXPECT_EQ(key.Sectors(SlotSector(0), 8), kept);
        ASSERT_EQ(Add(2), 0);
        EXPECT_EQ(key.StoredKeyInfo().invCount, 3);
    }
    // A failing read of the slot to overwrite: nothing written.
    ASSERT_EQ(MarkOne(0), 0);
    key.readFailAt = SlotSector(0);
    key.writes.clear();
    EXPECT_EQ(Add(3), keytest::kSectorFault);
    EXPECT_TRUE(key.writes.empty());
}

// What the backup copied before the copy was bounded by the record: every slot from 0 on, up to
// the first one without a flag; the independent reference for a consistent ring.
Bytes ScanUntilNoFlag(const CMemoryKey& key) {
    Bytes all;
    for (int s = 0;; ++s) {
        InvoiceRecord rec;
        const Bytes b = key.Sectors(SlotSector(s), hidearea::kInvoiceSectors);
        std::memcpy(&rec, b.data(), sizeof rec);
        if (rec.payload[0] != 'Y' && rec.payload[0] != 'N') return all;
        all.insert(all.end(), rec.payload, rec.payload + rec.payloadLen);
    }
}

// The payloads CopyStored hands out, run together as the backup file holds them.
int Copied(RawKeyInvoice& ring, Bytes* out, bool* complete) {
    out->clear();
    return ring.CopyStored(
        [out](const std::uint8_t* p, std::size_t n) {
            out->insert(out->end(), p, p + n);
            return 0;
        },
        complete);
}

// A consistent ring is copied exactly as the scan up to the first slot without a flag did,
// before and after it wraps.
TEST_F(Ring, CopyOfAConsistentRingIsUnchanged) {
    Reset(3);
    Bytes copy;
    bool complete = false;
    ASSERT_EQ(Copied(ring, &copy, &complete), 0);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(copy.empty());
    // Empty, it still reads the first slot, and a token that cannot be read says so.
    EXPECT_EQ(key.reads.size(), 1u);
    key.readFailAt = SlotSector(0);
    EXPECT_NE(Copied(ring, &copy, &complete), 0);
    EXPECT_TRUE(copy.empty());
    key.readFailAt = -1;
    const char* upTimes[] = {"20260201000000", "20260202000000", "20260203000000"};
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        if (n >= 3) {
            ASSERT_EQ(MarkOne(n - 3, upTimes[n - 3]), 0);
        }
        ASSERT_EQ(Add(n), 0);
        key.reads.clear();
        ASSERT_EQ(Copied(ring, &copy, &complete), 0);
        EXPECT_TRUE(complete);
        EXPECT_EQ(copy, ScanUntilNoFlag(key));
        EXPECT_EQ(key.reads.size(), static_cast<std::size_t>(std::min(n + 1, 3)));
    }
    // Invoices 3, 4, 5 in slots 0, 1, 2.
    EXPECT_EQ(NumberIn(copy.data()), NumberKey(Number(3)));
}

// An add that failed after its slot was written, or tore the slot, leaves nothing in the copy;
// before the wrap the slot lies past the counted ones, after it the slot reads as pending where
// the record counts an uploaded invoice.
TEST_F(Ring, CopyLeavesOutWhatAFailedAddWrote) {
    for (int failAt : {hidearea::kKeyInfoSector, SlotSector(2) + 2}) {
        SCOPED_TRACE(failAt);
        Reset(3);
        ASSERT_EQ(Add(0), 0);
        ASSERT_EQ(Add(1), 0);
        Bytes counted, copy;
        bool complete = false;
        ASSERT_EQ(Copied(ring, &counted, &complete), 0);
        key.writeFailAt = failAt;
        EXPECT_EQ(Add(2), keytest::kSectorFault);
        key.writeFailAt = -1;
        EXPECT_EQ(NumberIn(Slot(2)), NumberKey(Number(2)));  // written, or its first sectors
        ASSERT_EQ(Copied(ring, &copy, &complete), 0);
        EXPECT_TRUE(complete);
        EXPECT_EQ(copy, counted);

        // Wrapped: invoice 3 overwrites uploaded invoice 0 and is not counted.
        ASSERT_EQ(Add(2), 0);
        ASSERT_EQ(MarkOne(0), 0);
        key.writeFailAt = failAt == hidearea::kKeyInfoSector ? failAt : SlotSector(0) + 2;
        EXPECT_EQ(Add(3), keytest::kSectorFault);
        key.writeFailAt = -1;
        EXPECT_EQ(NumberIn(Slot(0)), NumberKey(Number(3)));
        ASSERT_EQ(Copied(ring, &copy, &complete), 0);
        EXPECT_FALSE(complete);
        Bytes kept;
        for (int s : {1, 2}) {
            const InvoiceRecord r = Slot(s);
            kept.insert(kept.end(), r.payload, r.payload + r.payloadLen);
        }
        EXPECT_EQ(copy, kept);

        // What the failed add left is no invoice: it waits for nothing, so the invoice after its
        // slot can be marked, its number is not found, a range over everything marks the counted
        // invoices only, and the add tried again takes the slot.
        EXPECT_EQ(MarkOne(1), 0);
        EXPECT_EQ(MarkOne(3), keyresult::kNotFound);
        EXPECT_EQ(MarkRange(Date(0), Date(9)), 0);
        EXPECT_EQ(Info().upLoadInvCount, 3);
        EXPECT_EQ(Slot(0).payload[0], 'N');
        ASSERT_EQ(Add(3), 0);
        ASSERT_EQ(Copied(ring, &copy, &complete), 0);
        EXPECT_TRUE(complete);
        EXPECT_EQ(copy, ScanUntilNoFlag(key));
    }
}

// A counted slot without a flag or with a length beyond the slot is passed over; the invoices
// after it are still copied, and a read error ends the copy with what was copied before it.
TEST_F(Ring, CopyPassesOverDamagedSlots) {
    Reset(5);
    for (int n = 0; n < 4; ++n) ASSERT_EQ(Add(n), 0);
    const struct {
        std::int32_t payloadLen;
        std::uint8_t flag;
    } damage[] = {{-1, 'N'}, {2041, 'N'}, {INT32_MIN, 'N'}, {20, 0}, {20, 'n'}};
    for (const auto& d : damage) {
        SCOPED_TRACE(d.payloadLen);
        const Bytes good = key.Sectors(SlotSector(1), hidearea::kInvoiceSectors);
        InvoiceRecord rec;
        std::memcpy(&rec, good.data(), sizeof rec);
        rec.payloadLen = d.payloadLen;
        rec.payload[0] = d.flag;
        const auto* p = reinterpret_cast<const std::uint8_t*>(&rec);
        key.PutSectors(SlotSector(1), Bytes(p, p + sizeof rec));
        Bytes copy;
        bool complete = true;
        ASSERT_EQ(Copied(ring, &copy, &complete), 0);
        EXPECT_FALSE(complete);
        ASSERT_EQ(copy.size(), 3 * static_cast<std::size_t>(payloadLen));
        EXPECT_EQ(NumberIn(copy.data()), NumberKey(Number(0)));
        EXPECT_EQ(NumberIn(copy.data() + payloadLen), NumberKey(Number(2)));
        EXPECT_EQ(NumberIn(copy.data() + 2 * payloadLen), NumberKey(Number(3)));
        key.PutSectors(SlotSector(1), good);
    }
    key.readFailAt = SlotSector(2) + 1;
    Bytes copy;
    bool complete = false;
    EXPECT_EQ(Copied(ring, &copy, &complete), keytest::kSectorFault);
    ASSERT_EQ(copy.size(), 2 * static_cast<std::size_t>(payloadLen));
    EXPECT_EQ(NumberIn(copy.data() + payloadLen), NumberKey(Number(1)));
    // The sink's answer ends the copy.
    key.readFailAt = -1;
    int calls = 0;
    EXPECT_EQ(ring.CopyStored(
                  [&calls](const std::uint8_t*, std::size_t) { return ++calls == 2 ? 77 : 0; },
                  &complete),
              77);
    EXPECT_EQ(calls, 2);
}

}  // namespace
