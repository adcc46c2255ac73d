// Each operation of the query object interrupted at every SDK call it makes: the call refused,
// carried out with its answer lost, or the token pulled from that call on. Afterwards the token,
// opened again without faults, holds its record exactly as before or as after the operation,
// every kept invoice once, and a backup of exactly those invoices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "invoicekey/invoice.h"
#include "invoicekey/tool/provision.h"
#include "invoicekey/ukey_query.h"
#include "sim_token.h"

namespace fs = std::filesystem;
using keytest::CSimTokens;
using keytest::Issue;

namespace {

using Bytes = std::vector<std::uint8_t>;

bool Same(const KeyInfo& a, const KeyInfo& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Bytes ReadAll(const std::string& path) {
    Bytes out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    std::uint8_t buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

Bytes InvoiceData(int n) {
    return MakeInvoiceData("INV-" + std::to_string(n), "2026020" + std::to_string(n) + "120000",
                           "sweep item " + std::to_string(n));
}

// Public, so the operations' table can reach it.
class Sweep : public ::testing::Test {
public:
    // The token as every point starts from it: three invoices stored through the card, the first
    // marked uploaded, the token closed.
    void SetUp() override {
        KeyInfo k{};
        k.version = 1;
        k.maxInvCount = 5;
        tokens.Add("t", Issue::kSigner, k);
        ASSERT_EQ(query.OpenDevice(), 0);
        for (int n = 0; n < 3; ++n) {
            ASSERT_EQ(Store(n), 0);
            kept.emplace_back(payload, payload + payloadLen);
        }
        std::string key = "INV-0";
        key.resize(invoicelayout::kNumberLength, ' ');
        key += "20260210000000";
        ASSERT_EQ(TheKeyInvoice().MarkUploaded(2, key.c_str(), nullptr), 0);
        kept[0][0] = invoicelayout::kUploaded;
        ASSERT_EQ(query.CloseDevice(), 0);
        tokenDir = fs::path(tokens.root()) / "store" / "t";
        snapshot = fs::path(tokens.root()) / "snapshot";
        fs::copy(tokenDir, snapshot, fs::copy_options::recursive);
        backupDir = tokens.root() + "/";
    }

    int Store(int n) {
        const Bytes data = InvoiceData(n);
        return query.StoreInvoice(data.data(), static_cast<unsigned>(data.size()), payload,
                                  &payloadLen);
    }

    // Every run starts from the token object closed and the token's files as after SetUp.
    void Restore() {
        query.CloseDevice();
        std::error_code ec;
        fs::remove_all(tokenDir, ec);
        ASSERT_FALSE(ec) << ec.message();
        fs::copy(snapshot, tokenDir, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    void Arm(std::int64_t call, sim::CallFault fault) {
        tokens.Change("t", [&](sim::Token& t) {
            t.info().failCall = call;
            t.info().callFault = fault;
            t.info().callCount = 0;
        });
    }

    // Knob off and the token plugged in again if it was pulled; the calls it counted.
    std::uint32_t Disarm() {
        std::uint32_t calls = 0;
        tokens.Change("t", [&](sim::Token& t) {
            calls = t.info().callCount;
            t.info().failCall = -1;
            if (!t.info().connected) {
                t.info().connected = true;
                ++t.info().plugCount;
            }
        });
        return calls;
    }

    KeyInfo Stored() {
        KeyInfo k{};
        const Bytes b = tokens.StoredRecord("t");
        std::memcpy(&k, b.data(), std::min(b.size(), sizeof k));
        return k;
    }

    Bytes Joined(const std::vector<Bytes>& invoices) {
        Bytes all;
        for (const Bytes& p : invoices) all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    // The backup right now: its result, and the file when it succeeded.
    bool BacksUp(const std::vector<Bytes>& invoices) {
        return query.BackUpInv(backupDir.c_str(), 0) == 0 &&
               ReadAll(backupDir + "invInfo.txt") == Joined(invoices);
    }

    // The token opened without faults holds the record before or after, each of its kept
    // invoices once in its slot, and backs up exactly those. Whether it is after.
    bool CheckToken(const KeyInfo& before, const KeyInfo& after,
                    const std::vector<Bytes>& invoicesAfter) {
        EXPECT_EQ(query.OpenDevice(), 0);
        const KeyInfo stored = Stored();
        const bool isAfter = Same(stored, after);
        EXPECT_TRUE(isAfter || Same(stored, before)) << "record neither before nor after";
        EXPECT_TRUE(Same(*query.pKeyInfo, stored));
        const std::vector<Bytes>& invoices = isAfter ? invoicesAfter : kept;
        EXPECT_EQ(static_cast<std::size_t>(stored.invCount), invoices.size());
        for (std::size_t n = 0; n < invoices.size(); ++n) {
            InvoiceRecord rec;
            const Bytes b = tokens.Sectors("t", static_cast<std::uint32_t>(1000 + 4 * n), 4);
            std::memcpy(&rec, b.data(), sizeof rec);
            EXPECT_EQ(rec.slot, static_cast<std::int32_t>(n));
            EXPECT_EQ(Bytes(rec.payload,
                            rec.payload + std::min<std::size_t>(
                                              static_cast<std::size_t>(std::max(rec.payloadLen, 0)),
                                              sizeof rec.payload)),
                      invoices[n])
                << "invoice " << n;
        }
        EXPECT_TRUE(BacksUp(invoices));
        return isAfter;
    }

    void TearDown() override { query.CloseDevice(); }

    CSimTokens tokens;
    CUKeyQuery query;
    std::vector<Bytes> kept;
    std::uint8_t payload[invoicelayout::kMaxPayload];
    int payloadLen = 0;
    fs::path tokenDir, snapshot;
    std::string backupDir;
};

// One operation: what it needs before it runs, the operation, and whether a run that answered 0
// really did its work (checked right after it, before the token is plugged in again).
struct Operation {
    const char* name;
    std::function<void(Sweep&)> prepare;
    std::function<int(Sweep&)> run;
};

TEST_F(Sweep, EveryCallOfEveryOperationInterrupted) {
    const Bytes newPayload = [&] {
        // The invoice the add stores: the card's signature is the same in every run.
        Restore();
        EXPECT_EQ(query.OpenDevice(), 0);
        EXPECT_EQ(Store(3), 0);
        return Bytes(payload, payload + payloadLen);
    }();
    std::vector<Bytes> withNew = kept;
    withNew.push_back(newPayload);

    auto open = [](Sweep& s) { ASSERT_EQ(s.query.OpenDevice(), 0); };
    const Operation operations[] = {
        {"OpenDevice", [](Sweep&) {}, [](Sweep& s) { return s.query.OpenDevice(); }},
        {"StoreInvoice", open, [](Sweep& s) { return s.Store(3); }},
        {"BackUpInv", open, [](Sweep& s) { return s.query.BackUpInv(s.backupDir.c_str(), 0); }},
        {"SetWriteProtect", open, [](Sweep& s) { return s.query.SetWriteProtect(1); }},
        // The cursor moved, so the close has a record to save.
        {"CloseDevice",
         [](Sweep& s) {
             ASSERT_EQ(s.query.OpenDevice(), 0);
             std::uint8_t out[invoicelayout::kMaxPayload];
             int len = 0;
             ASSERT_EQ(TheKeyInvoice().GetInvoice(3, nullptr, nullptr, out, &len), 0);
         },
         [](Sweep& s) { return s.query.CloseDevice(); }},
    };
    const struct {
        const char* name;
        sim::CallFault fault;
    } faults[] = {{"refused", sim::CallFault::kRefuse},
                  {"answer lost", sim::CallFault::kLoseAnswer},
                  {"pulled", sim::CallFault::kPull}};

    int points = 0;
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        // A clean run counts the calls and gives the record after the operation.
        Restore();
        const KeyInfo before = Stored();
        op.prepare(*this);
        Arm(0, sim::CallFault::kRefuse);
        ASSERT_EQ(op.run(*this), 0);
        const std::uint32_t calls = Disarm();
        const KeyInfo after = Stored();
        const bool adds = std::string(op.name) == "StoreInvoice";
        const std::vector<Bytes>& invoicesAfter = adds ? withNew : kept;
        ASSERT_GT(calls, 0u);
        std::printf("%s: %u SDK calls\n", op.name, calls);

        for (const auto& f : faults) {
            for (std::uint32_t n = 1; n <= calls; ++n) {
                SCOPED_TRACE(std::string(f.name) + " at call " + std::to_string(n));
                Restore();
                op.prepare(*this);
                Arm(n, f.fault);
                const int rc = op.run(*this);
                // A result of 0 must mean the work is done.
                bool done = true;
                // An open that answers 0 has loaded the record; unless the token was pulled
                // after the last call whose result it tests, the device serves sector reads.
                if (rc == 0 && std::string(op.name) == "OpenDevice")
                    done = Same(*query.pKeyInfo, Stored()) &&
                           (f.fault == sim::CallFault::kPull || BacksUp(kept));
                if (rc == 0 && std::string(op.name) == "BackUpInv")
                    done = ReadAll(backupDir + "invInfo.txt") == Joined(kept);
                const std::uint32_t counted = Disarm();
                EXPECT_GE(counted, n);
                if (rc == 0 && std::string(op.name) == "SetWriteProtect")
                    done = tokens.Info("t").writeProtect == 1;
                const bool isAfter = CheckToken(before, after, invoicesAfter);
                if (rc == 0 && !Same(before, after)) done = done && isAfter;
                EXPECT_TRUE(done) << "result 0 for an operation that did not complete";
                ++points;
                if (HasFailure()) return;
            }
        }
    }
    std::printf("%d points\n", points);
}

}  // namespace
