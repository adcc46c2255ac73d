// The token object, the card session and the query object against the simulated token, as the
// exports reach them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "card/app_result.h"
#include "device/ukey_device.h"
#include "device/ukey_result.h"
#include "invoicekey/auth_info.h"
#include "invoicekey/invoice.h"
#include "invoicekey/key_result.h"
#include "invoicekey/tool/provision.h"
#include "invoicekey/ukey_query.h"
#include "openssl_check.h"
#include "platform/environment.h"
#include "sim/hidden_area.h"
#include "sim/sdk_api.h"
#include "sim_token.h"
#include "softrsa/alg_util.h"

namespace fs = std::filesystem;
using keytest::CSimTokens;
using keytest::Issue;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The numeric fields all differ (7, 3, 5, 2, 100, 4), so a getter that reads the wrong one is
// caught.
KeyInfo Prepared() {
    KeyInfo k{};
    k.version = 7;
    k.pubKeyFlag = 'Y';
    k.authFileCount = 3;
    k.invCount = 5;
    k.upLoadInvCount = 2;
    k.maxInvCount = 100;
    k.cursor = 4;
    std::strcpy(k.lastUpLoadDate, "20260102030405");
    std::strcpy(k.firstInvDate, "20260103000000");
    // Fourteen digits and a 9 in the place of the terminator: a getter that runs to the NUL
    // instead of stopping after 14 characters would return the 9 as well.
    std::memcpy(k.lastInvDate, "202601040000009", 15);  // no NUL in the field
    return k;
}

// A record shorter than KeyInfo leaves the remaining fields zero, and a longer one is cut, so
// tests that care about the length look at the bytes themselves.
KeyInfo RecordOf(const Bytes& b) {
    KeyInfo k{};
    std::memcpy(&k, b.data(), std::min(b.size(), sizeof k));
    return k;
}

// A file that cannot be opened gives a text of its own, so it does not pass for a backup that was
// created but holds nothing.
std::string ReadText(const std::string& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// Each test gets its own store and its own query object. The query reaches the token through the
// SDK, while Knob and the direct reads go through the token store, so a test can arm a fault or
// inspect sectors while the device is open.
class Token : public ::testing::Test {
protected:
    void Use(Issue issue, const KeyInfo& info = Prepared()) { tokens.Add("t", issue, info); }
    void Knob(const std::function<void(sim::TokenInfo&)>& f) {
        tokens.Change("t", [&](sim::Token& t) { f(t.info()); });
    }
    void Unplug() {
        Knob([](sim::TokenInfo& i) { i.connected = false; });
    }
    int Date(int (CUKeyQuery::*op)(char*, int*), std::string* text) {
        // Exactly the 14 characters of a date, with no room for a terminator: the getters report
        // the length instead of ending the text. The caller's text is replaced only when the
        // result is 0.
        char buf[14];
        int len = -1;
        const int rc = (query.*op)(buf, &len);
        if (rc == 0) text->assign(buf, static_cast<std::size_t>(len));
        return rc;
    }
    int Count(int (CUKeyQuery::*op)(int*), int* value) { return (query.*op)(value); }

    CSimTokens tokens;
    CUKeyQuery query;  // as the library holds it before its first OpenDevice
};

// Answers before the first OpenDevice, then null arguments on an open device. The query methods
// test their own state and answer kNotOpened, while StoreInvoice fails for want of a card session
// and answers kNoCard.
TEST_F(Token, StateRulesBeforeOpen) {
    Use(Issue::kSigner);
    int n = 0;
    char c = 0;
    std::string text;
    for (auto op : {&CUKeyQuery::GetInvCount, &CUKeyQuery::GetMaxInvCount,
                    &CUKeyQuery::GetAuthFileCount, &CUKeyQuery::GetUpLoadInvCount})
        EXPECT_EQ(Count(op, &n), queryresult::kNotOpened);
    for (auto op : {&CUKeyQuery::GetFirstInvDate, &CUKeyQuery::GetLastInvDate,
                    &CUKeyQuery::GetLastUpLoadDate}) {
        EXPECT_EQ(Date(op, &text), queryresult::kNotOpened);
        // The date getters test for a null buffer before they test the state, so the null argument
        // wins even on an object that was not opened.
        EXPECT_EQ((query.*op)(nullptr, &n), queryresult::kNullArgument);
    }
    EXPECT_EQ(query.GetKeyVersion(&c, &n), queryresult::kNotOpened);
    EXPECT_EQ(query.IsKeyContainerValid(), queryresult::kNotOpened);
    EXPECT_EQ(query.IsPubKeyExist(), queryresult::kNotOpened);
    EXPECT_EQ(query.SetWriteProtect(1), queryresult::kNotOpened);
    EXPECT_EQ(query.CloseDevice(), queryresult::kNotOpened);
    // The order is the other way round here: a null directory is reported as kNotOpened now and as
    // kNullArgument once the device is open, below.
    EXPECT_EQ(query.BackUpInv(nullptr, 0), queryresult::kNotOpened);
    // The largest payload a slot can hold: four sectors of 512 bytes less the four-byte slot
    // number and the four-byte length, 2048 - 8 = 2040.
    std::uint8_t payload[2040];
    const Bytes data = MakeInvoiceData("INV-1", "20260101000000", "x");
    EXPECT_EQ(query.StoreInvoice(data.data(), static_cast<unsigned>(data.size()), payload, &n),
              appresult::kNoCard);

    ASSERT_EQ(query.OpenDevice(), 0);
    EXPECT_EQ(query.BackUpInv(nullptr, 0), queryresult::kNullArgument);
    // A host passing a null pointer gets a code, not a crash.
    for (auto op : {&CUKeyQuery::GetInvCount, &CUKeyQuery::GetMaxInvCount,
                    &CUKeyQuery::GetAuthFileCount, &CUKeyQuery::GetUpLoadInvCount})
        EXPECT_EQ(Count(op, nullptr), queryresult::kNullArgument);
    char buf[14];
    for (auto op : {&CUKeyQuery::GetFirstInvDate, &CUKeyQuery::GetLastInvDate,
                    &CUKeyQuery::GetLastUpLoadDate})
        EXPECT_EQ((query.*op)(buf, nullptr), queryresult::kNullArgument);
    EXPECT_EQ(query.GetKeyVersion(nullptr, &n), queryresult::kNullArgument);
    EXPECT_EQ(query.GetKeyVersion(&c, nullptr), queryresult::kNullArgument);
    EXPECT_EQ(query.CloseDevice(), 0);
}

// The getters answer from the record that OpenDevice loaded into memory. The test shows this by
// changing the record through pKeyInfo, without touching the token, and later by asking again
// after the close.
TEST_F(Token, FieldQueriesAnswerThePreparedRecord) {
    Use(Issue::kSigner);
    ASSERT_EQ(query.OpenDevice(), 0);
    const KeyInfo k = Prepared();
    struct {
        int (CUKeyQuery::*op)(int*);
        int expected;
    } counts[] = {{&CUKeyQuery::GetInvCount, k.invCount},
                  {&CUKeyQuery::GetMaxInvCount, k.maxInvCount},
                  {&CUKeyQuery::GetAuthFileCount, k.authFileCount},
                  {&CUKeyQuery::GetUpLoadInvCount, k.upLoadInvCount}};
    for (const auto& c : counts) {
        // Starts at a value that no field holds, so a getter that answers 0 without writing its
        // result fails the comparison.
        int value = -1;
        EXPECT_EQ(Count(c.op, &value), 0);
        EXPECT_EQ(value, c.expected);
    }
    struct {
        int (CUKeyQuery::*op)(char*, int*);
        const char* expected;
    } dates[] = {{&CUKeyQuery::GetLastUpLoadDate, "20260102030405"},
                 {&CUKeyQuery::GetFirstInvDate, "20260103000000"},
                 {&CUKeyQuery::GetLastInvDate, "20260104000000"}};
    for (const auto& d : dates) {
        std::string text;
        EXPECT_EQ(Date(d.op, &text), 0);
        EXPECT_EQ(text, d.expected);
    }
    // The second byte is a guard: the version is a single raw byte, not text, and nothing may be
    // written behind it. The length is an output only, so the 40 set here is replaced by 1.
    char version[2] = {0, 0x55};
    int len = 40;
    ASSERT_EQ(query.GetKeyVersion(version, &len), 0);
    EXPECT_EQ(version[0], 7);
    EXPECT_EQ(version[1], 0x55);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(query.IsPubKeyExist(), 0);
    // The comparison is exact: only a capital 'Y' stands for a stored public key, and a small 'y'
    // counts as absent, just as 0 and 'N' do.
    for (int flag : {int{'y'}, 0, int{'N'}}) {
        query.pKeyInfo->pubKeyFlag = static_cast<std::uint8_t>(flag);
        EXPECT_EQ(query.IsPubKeyExist(), 1);
    }
    // A date that was not set yet is not an error: the getter answers 0 with length 0, and Date
    // then replaces the preset text.
    query.pKeyInfo->firstInvDate[0] = '\0';
    std::string text = "unchanged";
    EXPECT_EQ(Date(&CUKeyQuery::GetFirstInvDate, &text), 0);
    EXPECT_EQ(text, "");

    // After CloseDevice the answers still come from memory.
    ASSERT_EQ(query.CloseDevice(), 0);
    int value = 0;
    EXPECT_EQ(Count(&CUKeyQuery::GetInvCount, &value), 0);
    EXPECT_EQ(value, k.invCount);
    // Operations that need the token fail after the close, each with the code of its layer: the
    // device layer no longer knows the handle, and the card layer has no session.
    EXPECT_EQ(query.SetWriteProtect(1), UKEY_ERR_UNKNOWN_HANDLE);
    EXPECT_EQ(query.IsKeyContainerValid(), appresult::kNoCard);
    std::uint8_t payload[2040];
    const Bytes data = MakeInvoiceData("INV-1", "20260101000000", "x");
    EXPECT_EQ(query.StoreInvoice(data.data(), static_cast<unsigned>(data.size()), payload, &value),
              appresult::kNoCard);
    EXPECT_EQ(query.CloseDevice(), UKEY_ERR_UNKNOWN_HANDLE);  // the save finds no device
}

// The same check against a token with key and certificate, one without a certificate and one never
// personalised.
TEST_F(Token, KeyContainerValidity) {
    tokens.Add("a", Issue::kSigner, Prepared());
    tokens.Add("b", Issue::kKeyOnly, Prepared());
    tokens.Add("c", Issue::kBlank, Prepared());
    // Add leaves every token plugged in, and OpenDevice takes no name, so exactly one may be
    // connected when it runs.
    auto plugOnly = [&](const std::string& name) {
        for (const char* t : {"a", "b", "c"})
            tokens.Change(t, [&](sim::Token& k) { k.info().connected = name == t; });
    };
    plugOnly("a");
    ASSERT_EQ(query.OpenDevice(), 0);
    EXPECT_EQ(query.IsKeyContainerValid(), 0);
    ASSERT_EQ(query.CloseDevice(), 0);
    plugOnly("b");
    ASSERT_EQ(query.OpenDevice(), 0);
    EXPECT_EQ(query.IsKeyContainerValid(), keyresult::kContainerInvalid);
    char serial[64];
    int len = sizeof serial;
    // Reading the serial number meets the missing certificate too and gives the same code as the
    // check of the container.
    EXPECT_EQ(TheRawUKey().GetCertSerial(serial, &len), keyresult::kContainerInvalid);
    ASSERT_EQ(query.CloseDevice(), 0);
    // A chip never personalised has no container records.
    plugOnly("c");
    ASSERT_EQ(query.OpenDevice(), 0);
    const int rc = query.IsKeyContainerValid();
    // Only the distinction is fixed here: a container that cannot be read must not be reported as
    // valid, nor as one that was read and found incomplete.
    EXPECT_NE(rc, 0);
    EXPECT_NE(rc, keyresult::kContainerInvalid);
    ASSERT_EQ(query.CloseDevice(), 0);
}

TEST_F(Token, WriteProtectGetsTheLowByte) {
    Use(Issue::kSigner);
    ASSERT_EQ(query.OpenDevice(), 0);
    // 0x101 arrives as 0x01 and 0x2FE as 0xFE; values above 255 are cut, not refused. The result
    // is read from the token itself and not from the query object.
    ASSERT_EQ(query.SetWriteProtect(0x101), 0);
    EXPECT_EQ(tokens.Info("t").writeProtect, 1);
    ASSERT_EQ(query.SetWriteProtect(0x2FE), 0);
    EXPECT_EQ(tokens.Info("t").writeProtect, 0xFE);
    ASSERT_EQ(query.CloseDevice(), 0);
}

// The steps share one token and mostly one output file, so each expected text depends on the state
// the steps before it left; every fault is taken back before the next one is set.
TEST_F(Token, BackUpCopiesThePayloads) {
    KeyInfo k = Prepared();
    k.invCount = 3;
    k.upLoadInvCount = 1;
    Use(Issue::kSigner, k);
    // Slots 0 to 2 hold the counted invoices; slot 3 one that the record does not count.
    const std::string payloads[] = {"Yfirst invoice", "Nsecond", "Nthird", "Nuncounted"};
    tokens.Change("t", [&](sim::Token& t) {
        for (int s = 0; s < 4; ++s) {
            // A slot holds its own number at offset 0, the payload length at offset 4 and the
            // payload from offset 8. Slot s starts at sector 1000 + 4 * s, so slot 2 starts at
            // 1008.
            Bytes rec(hidearea::kInvoiceBytes, 0);
            const std::int32_t len = static_cast<std::int32_t>(payloads[s].size());
            std::memcpy(rec.data(), &s, 4);
            std::memcpy(rec.data() + 4, &len, 4);
            std::memcpy(rec.data() + 8, payloads[s].data(), payloads[s].size());
            ASSERT_EQ(t.WriteSectors(static_cast<std::uint32_t>(1000 + 4 * s), 4, rec.data()),
                      sim::StoreStatus::kOk);
        }
    });
    ASSERT_EQ(query.OpenDevice(), 0);
    const fs::path dir = fs::path(tokens.root()) / "backup";
    fs::create_directories(dir);
    // BackUpInv appends its file name straight to the text it is given, so the caller has to
    // supply the separator.
    const std::string inside = dir.string() + static_cast<char>(fs::path::preferred_separator);
    const std::string file = (dir / "invInfo.txt").string();
    // The second argument has no influence on the file: 12345 here and 0 in the next call give the
    // same content.
    ASSERT_EQ(query.BackUpInv(inside.c_str(), 12345), 0);
    EXPECT_EQ(ReadText(file), payloads[0] + payloads[1] + payloads[2]);
    // Without the separator the directory's name runs into the file name.
    ASSERT_EQ(query.BackUpInv(dir.string().c_str(), 0), 0);
    EXPECT_EQ(ReadText(dir.string() + "invInfo.txt"), payloads[0] + payloads[1] + payloads[2]);
    // Too long a directory, or one that does not exist: no file.
    const std::string longDir = inside + std::string(501 - inside.size(), 'd');
    // The directory is padded to 501 characters in all, counting the path of the temporary folder.
    EXPECT_EQ(query.BackUpInv(longDir.c_str(), 0), queryresult::kBackupFile);
    EXPECT_EQ(query.BackUpInv((inside + "missing/").c_str(), 0), queryresult::kBackupFile);
#ifndef _WIN32
    // A file system that takes nothing: the cut-short backup is a failure.
    const fs::path full = dir / "full";
    fs::create_directories(full);
    // The link carries the name that BackUpInv opens. /dev/full can be opened but refuses writes
    // as if the disk were full, so a successful open is not enough for the backup to answer 0.
    // With buffered output the error may show only when the data is flushed.
    fs::create_symlink("/dev/full", full / "invInfo.txt");
    EXPECT_EQ(query.BackUpInv((full.string() + "/").c_str(), 0), queryresult::kBackupFile);
#endif

    // A stored length beyond the slot: that slot is passed over, the later ones are kept, and
    // the result says the backup is incomplete.
    const Bytes slot1 = tokens.Sectors("t", 1004, 4);
    // Slot 1 covers sectors 1004 to 1007. The length becomes 2041, one more than the 2040 bytes
    // that fit behind the two leading fields; the payload bytes stay as they were.
    tokens.Change("t", [](sim::Token& t) {
        Bytes rec(hidearea::kInvoiceBytes, 0);
        ASSERT_EQ(t.ReadSectors(1004, 4, rec.data()), sim::StoreStatus::kOk);
        const std::int32_t len = 2041;
        std::memcpy(rec.data() + 4, &len, 4);
        ASSERT_EQ(t.WriteSectors(1004, 4, rec.data()), sim::StoreStatus::kOk);
    });
    EXPECT_EQ(query.BackUpInv(inside.c_str(), 0), queryresult::kBackupIncomplete);
    EXPECT_EQ(ReadText(file), payloads[0] + payloads[2]);
    // The saved sectors go back, so the following steps can count on slot 1 being readable again.
    tokens.Change("t", [&](sim::Token& t) {
        ASSERT_EQ(t.WriteSectors(1004, 4, slot1.data()), sim::StoreStatus::kOk);
    });

    // A read failing at slot 2: the device's code, the file holding what came before.
    Knob([](sim::TokenInfo& i) { i.readFailFrom = 1009; });
    // Sector 1009 is the second of slot 2, which covers 1008 to 1011, so slots 0 and 1 are read
    // whole. A failing device ends the backup at once, unlike a bad length, which costs only its
    // own slot.
    EXPECT_EQ(query.BackUpInv(inside.c_str(), 0), sim::sdkresult::kSectorFault);
    EXPECT_EQ(ReadText(file), payloads[0] + payloads[1]);
    Knob([](sim::TokenInfo& i) { i.readFailFrom = -1; });
    // Pulled at the second slot read (the presence test comes first).
    Knob([](sim::TokenInfo& i) {
        // Call 1 is the presence test, call 2 reads slot 0 and call 3 would read slot 1, so only
        // the first payload reaches the file.
        i.failCall = 3;
        i.callFault = sim::CallFault::kPull;
    });
    EXPECT_EQ(query.BackUpInv(inside.c_str(), 0), sim::sdkresult::kNoDevice);
    EXPECT_EQ(ReadText(file), payloads[0]);
    // The pull left the token disconnected. Plugging it in again raises plugCount, which makes it
    // a new connection and not the old one continued.
    Knob([](sim::TokenInfo& i) {
        i.failCall = -1;
        i.connected = true;
        ++i.plugCount;
    });

    // Closed: the first read fails with the device layer's code.
    ASSERT_EQ(query.OpenDevice(), 0);
    ASSERT_EQ(query.CloseDevice(), 0);
    // The object has been open before, so the answer is no longer kNotOpened: the record in memory
    // still counts three invoices, and it is the closed device that makes the call fail.
    EXPECT_EQ(query.BackUpInv(inside.c_str(), 0), UKEY_ERR_UNKNOWN_HANDLE);
    EXPECT_EQ(ReadText(file), "");
    // An empty ring as well: nothing to copy is not a token that could be read.
    query.pKeyInfo->invCount = 0;
    // With both counts at zero there is no slot to read, so the error can only come from the
    // presence test ahead of the copying.
    query.pKeyInfo->upLoadInvCount = 0;
    EXPECT_EQ(query.BackUpInv(inside.c_str(), 0), UKEY_ERR_UNKNOWN_HANDLE);
    EXPECT_EQ(ReadText(file), "");
}

// Checks the card's signature with the software RSA and, where it is available, with OpenSSL, so
// an error common to signing and verifying in one implementation would still show.
TEST_F(Token, SignDataVerifiesAgainstTheCardKey) {
    Use(Issue::kSigner);
    ASSERT_EQ(query.OpenDevice(), 0);
    RawUKey& key = TheRawUKey();
    unsigned char der[140];
    // One byte short: the call fails but stores the size it needs, 140, in derLen, and the second
    // call uses that value as it stands.
    int derLen = 139;
    EXPECT_EQ(key.GetPublicKey(der, &derLen), appresult::kBufferTooSmall);
    EXPECT_EQ(derLen, 140);
    ASSERT_EQ(key.GetPublicKey(der, &derLen), 0);
    // A DER sequence of 0x89 = 137 bytes behind a 3-byte head, 140 in all. The modulus takes 0x81
    // = 129 bytes, since a zero byte in front keeps its value positive. The last five bytes are
    // the exponent 65537.
    EXPECT_EQ(Bytes(der, der + 7), Bytes({0x30, 0x81, 0x89, 0x02, 0x81, 0x81, 0x00}));
    EXPECT_EQ(Bytes(der + 135, der + 140), Bytes({0x02, 0x03, 0x01, 0x00, 0x01}));

    const std::string message = "invoice content: 3 apples";
    char out[500];
    unsigned outLen = sizeof out;
    ASSERT_EQ(key.SignData(reinterpret_cast<const unsigned char*>(message.data()),
                           static_cast<unsigned>(message.size()), out, &outLen),
              0);
    // The 128-byte signature becomes 43 groups of four base64 characters, 172 in all. The
    // certificate's serial number follows directly, without a separator, and takes up the rest of
    // the length.
    ASSERT_GT(outLen, 172u);
    const std::string text(out, 172);
    const std::string serial(out + 172, outLen - 172);
    char expectedSerial[64];
    int serialLen = sizeof expectedSerial;
    ASSERT_EQ(key.GetCertSerial(expectedSerial, &serialLen), 0);
    EXPECT_EQ(serial, std::string(expectedSerial, static_cast<std::size_t>(serialLen)));

    // The software RSA, given the public key as base64 of its DER form.
    char keyText[200];
    std::uint32_t keyTextLen = sizeof keyText;
    // 140 bytes make 47 groups of four characters, 188 in all, which fits the 200 of keyText.
    ASSERT_EQ(CAlgUtil::Instance()->Base64Encode(der, 140, keyText, &keyTextLen), 0);
    std::uint8_t sig[130];
    std::uint32_t sigLen = sizeof sig;
    ASSERT_EQ(CAlgUtil::Instance()->Base64Decode(text.data(), 172, sig, &sigLen), 0);
    ASSERT_EQ(sigLen, 128u);
    const auto* data = reinterpret_cast<const std::uint8_t*>(message.data());
    EXPECT_EQ(
        CAlgUtil::Instance()->VerifySignature(
            keyText, keyTextLen, data, static_cast<std::uint32_t>(message.size()), sig, sigLen),
        0);
    // A single changed bit must make the check fail. It is flipped back afterwards, because the
    // OpenSSL check below uses the same bytes.
    sig[10] ^= 1;
    EXPECT_NE(
        CAlgUtil::Instance()->VerifySignature(
            keyText, keyTextLen, data, static_cast<std::uint32_t>(message.size()), sig, sigLen),
        0);
    sig[10] ^= 1;
    if (keytest::kHaveOpenSsl) {
        EXPECT_TRUE(
            keytest::OpenSslVerifiesSha1(Bytes(der, der + 140), message, Bytes(sig, sig + sigLen)));
        // OpenSSL writes the serial number in capital hex digits, so the card's text is raised to
        // capitals before the two are compared.
        std::string upper = serial;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(upper, keytest::OpenSslCertSerial(keytest::TestDataFile("app-cert.pem")));
    }

    // Too little room for the text, or for the serial behind it.
    outLen = 171;
    // Two limits with two codes: 171 is one less than the signature text needs. The 173 set next
    // has room for the text but leaves one character for the serial number. The length is also an
    // output, so it is set anew before each call.
    EXPECT_EQ(key.SignData(data, 3, out, &outLen), 10090);
    outLen = 173;
    EXPECT_EQ(key.SignData(data, 3, out, &outLen), appresult::kBufferTooSmall);
    ASSERT_EQ(query.CloseDevice(), 0);
}

// OpenDevice can fail at the PIN or at the record. Either way the record in memory still belongs
// to the token opened before, so CloseDevice must answer 0 without saving it.
TEST_F(Token, OpenFailuresLeaveTheStoredRecord) {
    // A record loaded from another token stays in memory; it must never reach this one.
    Use(Issue::kSigner);
    ASSERT_EQ(query.OpenDevice(), 0);
    ASSERT_EQ(query.CloseDevice(), 0);
    const KeyInfo previous = *TheRawUKey().GetKeyInfo();

    KeyInfo other = Prepared();
    // Differs from the count of 5 in the record left in memory, so a stale record written to this
    // token would show.
    other.invCount = 99;
    tokens.Add("u", Issue::kSigner, other);
    // With the first token unplugged, the next OpenDevice can find only the second one.
    tokens.Change("t", [](sim::Token& t) { t.info().connected = false; });
    tokens.Change("u", [](sim::Token& t) { t.info().hiddenPinRefused = true; });
    EXPECT_EQ(query.OpenDevice(), keyresult::kHidePinRefused);
    // No session was made: the card operations answer 52070.
    EXPECT_EQ(query.IsKeyContainerValid(), appresult::kNoCard);
    std::uint8_t payload[2040];
    int payloadLen = 0;
    const Bytes data = MakeInvoiceData("INV-1", "20260101000000", "x");
    EXPECT_EQ(
        query.StoreInvoice(data.data(), static_cast<unsigned>(data.size()), payload, &payloadLen),
        appresult::kNoCard);
    // A failed open leaves nothing to save, so this close succeeds, unlike a second close after a
    // successful session, which fails because its save finds no device.
    EXPECT_EQ(query.CloseDevice(), 0);
    EXPECT_EQ(RecordOf(tokens.StoredRecord("u")).invCount, 99);

    // A record of 80 bytes does not fit: 2060, memory as it was, nothing written back.
    tokens.Change("u", [](sim::Token& t) {
        t.info().hiddenPinRefused = false;
        const Bytes longRecord(80, 0x11);
        ASSERT_EQ(sim::WriteHiddenRecord(t, 4, longRecord.data(), 80), sim::StoreStatus::kOk);
    });
    EXPECT_EQ(query.OpenDevice(), UKEY_ERR_BUFFER_SIZE);
    // The whole record is compared byte for byte: a record that is too long must not leave even a
    // part of itself in memory.
    EXPECT_EQ(std::memcmp(TheRawUKey().GetKeyInfo(), &previous, sizeof previous), 0);
    EXPECT_EQ(query.CloseDevice(), 0);
    EXPECT_EQ(tokens.StoredRecord("u"), Bytes(80, 0x11));

    // A record of 40 bytes fills only the front of the record in memory.
    tokens.Change("u", [](sim::Token& t) {
        const Bytes shortRecord(40, 0);
        ASSERT_EQ(sim::WriteHiddenRecord(t, 4, shortRecord.data(), 40), sim::StoreStatus::kOk);
    });
    ASSERT_EQ(query.OpenDevice(), 0);
    EXPECT_EQ(TheRawUKey().GetKeyInfo()->invCount, 0);
    // Bytes 40 to 71 still come from the first token's record. A short record replaces only as
    // many bytes as it has, and the open does not clear the others.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(TheRawUKey().GetKeyInfo()) + 40,
                          reinterpret_cast<const char*>(&previous) + 40, 32),
              0);
    // Opening again while open ends the first session first.
    ASSERT_EQ(query.OpenDevice(), 0);
    EXPECT_EQ(query.IsKeyContainerValid(), 0);
    ASSERT_EQ(query.CloseDevice(), 0);
    // The close writes a full KeyInfo, so the 40-byte record on the token has grown to the full
    // size.
    EXPECT_EQ(tokens.StoredRecord("u").size(), sizeof(KeyInfo));
}

// A token object that shows which device it holds.
class CHandleProbe : public RawUKey {
public:
    // Reads a member that RawUKey shares with derived classes only.
    std::int32_t Handle() const { return deviceHandle; }
};

TEST_F(Token, OpenAgainClosesTheDeviceItHeld) {
    Use(Issue::kSigner);
    // An object of its own, apart from the one behind the query, so the handles can be followed
    // through Open and Close directly.
    CHandleProbe key;
    ASSERT_EQ(key.Open(), 0);
    const std::int32_t first = key.Handle();
    ASSERT_EQ(key.Open(), 0);
    // The two handles must differ, or the check that the first is dead would in fact be asking
    // about the live device.
    ASSERT_NE(key.Handle(), first);
    std::uint8_t sector[512];
    // The first handle is refused because the second Open closed its device; otherwise each
    // repeated open would leave one more device open.
    EXPECT_EQ(UKeyReadSectors(UKeyHandleFrom32(first), 4, 1, sector), UKEY_ERR_UNKNOWN_HANDLE);
    EXPECT_EQ(UKeyReadSectors(UKeyHandleFrom32(key.Handle()), 4, 1, sector), 0);
    EXPECT_EQ(key.CheckKeyContainer(), 0);
    ASSERT_EQ(key.Close(), 0);
}

// The record is saved before the session is ended. When the save fails, the session and the
// changes in memory remain, so the caller can close again without losing them.
TEST_F(Token, CloseKeepsTheSessionWhenTheSaveFails) {
    Use(Issue::kSigner);
    ASSERT_EQ(query.OpenDevice(), 0);
    // Prepared sets the cursor to 4, so this change gives the close something to save.
    query.pKeyInfo->cursor = 3;
    // Sector 4 is where the key information record lies, so the fault hits the save.
    Knob([](sim::TokenInfo& i) { i.writeFailFrom = 4; });
    EXPECT_EQ(query.CloseDevice(), sim::sdkresult::kSectorFault);
    EXPECT_EQ(query.IsKeyContainerValid(), 0);  // still open
    EXPECT_EQ(RecordOf(tokens.StoredRecord("t")).cursor, Prepared().cursor);
    Knob([](sim::TokenInfo& i) { i.writeFailFrom = -1; });
    // The same session, with the fault gone: the cursor value kept in memory now reaches the
    // token.
    ASSERT_EQ(query.CloseDevice(), 0);
    EXPECT_EQ(RecordOf(tokens.StoredRecord("t")).cursor, 3);
}

// Once the token is pulled, even the getters that answer from memory after a normal close report
// the missing device, so a host does not take old numbers for those of a token in place.
TEST_F(Token, PulledTokenAnswers11010) {
    Use(Issue::kSigner);
    ASSERT_EQ(query.OpenDevice(), 0);
    const Bytes stored = tokens.StoredRecord("t");
    // A change that exists in memory only. It must not reach the token through the failing close,
    // and it must be gone after the next open.
    query.pKeyInfo->invCount = 1234;
    Unplug();
    int n = 0;
    char buf[14];
    // A braced list is evaluated from left to right, so CloseDevice runs last and the calls before
    // it still find the session that was open when the token was pulled.
    const int results[] = {query.GetInvCount(&n),
                           query.GetMaxInvCount(&n),
                           query.GetAuthFileCount(&n),
                           query.GetUpLoadInvCount(&n),
                           query.GetFirstInvDate(buf, &n),
                           query.GetLastInvDate(buf, &n),
                           query.GetLastUpLoadDate(buf, &n),
                           query.GetKeyVersion(buf, &n),
                           query.IsPubKeyExist(),
                           query.IsKeyContainerValid(),
                           query.SetWriteProtect(1),
                           query.BackUpInv("", 0),
                           query.CloseDevice()};
    for (int rc : results) EXPECT_EQ(rc, queryresult::kNoDevice);
    EXPECT_EQ(tokens.StoredRecord("t"), stored);
    // Plugged in again, the token opens afresh with its own record.
    Knob([](sim::TokenInfo& i) {
        i.connected = true;
        ++i.plugCount;
    });
    EXPECT_EQ(query.OpenDevice(), 0);
    // The count is 5 again: the open reads the token's record and replaces the 1234 left in
    // memory.
    EXPECT_EQ(query.pKeyInfo->invCount, Prepared().invCount);
    EXPECT_EQ(query.CloseDevice(), 0);
}

// A new invoice is first written to its slot and then counted by saving the record. Until that
// save succeeds, the slot's content does not count, so an interruption leaves the earlier invoices
// and the old record valid.
TEST_F(Token, StoreInvoiceFaultsKeepTheToken) {
    KeyInfo k = Prepared();
    k.invCount = k.upLoadInvCount = 0;
    k.maxInvCount = 3;
    Use(Issue::kSigner, k);
    ASSERT_EQ(query.OpenDevice(), 0);
    std::uint8_t payload[2040];
    int payloadLen = 0;
    auto store = [&](int n) {
        const Bytes data =
            MakeInvoiceData("INV-" + std::to_string(n), "2026010" + std::to_string(n) + "000000",
                            "item " + std::to_string(n));
        return query.StoreInvoice(data.data(), static_cast<unsigned>(data.size()), payload,
                                  &payloadLen);
    };
    std::string stored;
    ASSERT_EQ(store(0), 0);
    stored.append(reinterpret_cast<const char*>(payload), static_cast<std::size_t>(payloadLen));
    ASSERT_EQ(store(1), 0);
    stored.append(reinterpret_cast<const char*>(payload), static_cast<std::size_t>(payloadLen));
    const Bytes record = tokens.StoredRecord("t");
    // Sectors 1000 to 1007 are slots 0 and 1, the two invoices that every failed store below must
    // leave untouched.
    const Bytes kept = tokens.Sectors("t", 1000, 8);
    const std::string dir = tokens.root() + "/";
    // The record's save refused after the slot was written, or the slot torn: the backup holds
    // the two counted invoices and nothing of the third.
    for (std::int64_t sector : {4, 1008, 1010, 1011}) {
        // Sector 4 is the record. The others are the first, third and last sector of slot 2, which
        // covers 1008 to 1011, so the slot write breaks off at different places.
        SCOPED_TRACE(sector);
        Knob([&](sim::TokenInfo& i) { i.writeFailFrom = sector; });
        EXPECT_EQ(store(2), sim::sdkresult::kSectorFault);
        EXPECT_EQ(tokens.StoredRecord("t"), record);
        EXPECT_EQ(tokens.Sectors("t", 1000, 8), kept);
        // The count in memory has to go back as well; if it stayed at 3, the next save would count
        // an invoice that was not stored.
        EXPECT_EQ(query.pKeyInfo->invCount, 2);
        Knob([&](sim::TokenInfo& i) { i.writeFailFrom = -1; });
        EXPECT_EQ(query.BackUpInv(dir.c_str(), 0), 0);
        EXPECT_EQ(ReadText(dir + "invInfo.txt"), stored);
    }
    Knob([](sim::TokenInfo& i) { i.writeFailFrom = -1; });
    Unplug();
    // Any failure code will do here; what matters is that neither the token nor the memory counts
    // the third invoice.
    EXPECT_NE(store(2), 0);
    EXPECT_EQ(tokens.StoredRecord("t"), record);
    EXPECT_EQ(query.pKeyInfo->invCount, 2);
    Knob([](sim::TokenInfo& i) {
        i.connected = true;
        ++i.plugCount;
    });
    ASSERT_EQ(query.OpenDevice(), 0);
    ASSERT_EQ(store(2), 0);
    EXPECT_EQ(RecordOf(tokens.StoredRecord("t")).invCount, 3);
    // The first byte of a payload is its upload mark, 'N' until the invoice is marked as uploaded.
    EXPECT_EQ(payload[0], 'N');
    ASSERT_EQ(query.CloseDevice(), 0);
}

// A ring of 3 slots on the token: filled, blocked by its oldest pending invoice, released by
// marking it, wrapped; each stored payload carries the card's signature of its content.
TEST_F(Token, RingOfThreeWrapsOnTheToken) {
    KeyInfo k = Prepared();
    k.invCount = k.upLoadInvCount = k.cursor = 0;
    // Invoice n goes to slot n % 3, so invoice 3 needs slot 0 again and invoice 4 needs slot 1.
    k.maxInvCount = 3;
    Use(Issue::kSigner, k);
    ASSERT_EQ(query.OpenDevice(), 0);
    std::uint8_t payload[2040];
    int payloadLen = 0;
    auto data = [](int n) {
        return MakeInvoiceData("INV-" + std::to_string(n), "2026010" + std::to_string(n) + "000000",
                               "item " + std::to_string(n));
    };
    auto store = [&](int n) {
        const Bytes d = data(n);
        return query.StoreInvoice(d.data(), static_cast<unsigned>(d.size()), payload, &payloadLen);
    };
    auto mark = [](int n, const char* upTime) {
        std::string key = "INV-" + std::to_string(n);
        // The key has fixed positions: the invoice number padded with spaces to 30 characters,
        // then the 14-digit upload time.
        key.resize(30, ' ');
        key += upTime;
        return TheKeyInvoice().MarkUploaded(2, key.c_str(), nullptr);
    };
    auto slot = [&](int s) {
        InvoiceRecord rec;
        const Bytes b = tokens.Sectors("t", static_cast<std::uint32_t>(1000 + 4 * s), 4);
        std::memcpy(&rec, b.data(), sizeof rec);
        return rec;
    };

    for (int n = 0; n < 3; ++n) ASSERT_EQ(store(n), 0);
    const Bytes slot0 = tokens.Sectors("t", 1000, 4);
    // Slot 0 still holds invoice 0, which is not uploaded. The store is refused before anything is
    // written, so neither the slot nor the count changes.
    EXPECT_EQ(store(3), keyresult::kPending);
    EXPECT_EQ(tokens.Sectors("t", 1000, 4), slot0);
    EXPECT_EQ(RecordOf(tokens.StoredRecord("t")).invCount, 3);

    ASSERT_EQ(mark(0, "20260110000000"), 0);
    // Marking the oldest invoice frees its slot, so the store that was just refused now goes
    // through and overwrites slot 0.
    ASSERT_EQ(store(3), 0);
    InvoiceRecord rec = slot(0);
    EXPECT_EQ(rec.slot, 0);
    ASSERT_EQ(rec.payloadLen, payloadLen);
    EXPECT_EQ(Bytes(rec.payload, rec.payload + payloadLen), Bytes(payload, payload + payloadLen));
    const Bytes d3 = data(3);
    // The payload is the mark byte, then the invoice data unchanged, then the signature text;
    // hence the offset of 1 here and of 1 + d3.size() for the signature below.
    EXPECT_EQ(Bytes(rec.payload + 1, rec.payload + 1 + d3.size()), d3);

    // The signature text behind the data verifies against the card's public key.
    unsigned char der[140];
    int derLen = sizeof der;
    ASSERT_EQ(TheRawUKey().GetPublicKey(der, &derLen), 0);
    char keyText[200];
    std::uint32_t keyTextLen = sizeof keyText;
    ASSERT_EQ(CAlgUtil::Instance()->Base64Encode(der, 140, keyText, &keyTextLen), 0);
    std::uint8_t sig[130];
    std::uint32_t sigLen = sizeof sig;
    ASSERT_EQ(CAlgUtil::Instance()->Base64Decode(
                  reinterpret_cast<const char*>(rec.payload + 1 + d3.size()), 172, sig, &sigLen),
              0);
    // The signature covers the data from offset 48 on, so the verification has to leave out the
    // same leading bytes.
    EXPECT_EQ(CAlgUtil::Instance()->VerifySignature(keyText, keyTextLen, d3.data() + 48,
                                                    static_cast<std::uint32_t>(d3.size() - 48), sig,
                                                    sigLen),
              0);

    // Wrapped: the oldest kept invoice (1) follows an overwritten one and can still be marked.
    EXPECT_EQ(store(4), keyresult::kPending);
    // Invoice 4 needs slot 1, where invoice 1 is still pending, so this one has to be marked
    // before the store can succeed.
    ASSERT_EQ(mark(1, "20260111000000"), 0);
    ASSERT_EQ(store(4), 0);
    EXPECT_EQ(slot(1).slot, 1);
    std::uint8_t out[2040];
    int outLen = 0;
    ASSERT_EQ(TheKeyInvoice().GetInvoice(2, nullptr, nullptr, out, &outLen), 0);
    const Bytes d2 = data(2);
    // Invoice 2 has not been overwritten and is returned whole. Its number fills the 30 bytes
    // behind the mark byte.
    EXPECT_EQ(Bytes(out + 1, out + 31), Bytes(d2.begin(), d2.begin() + 30));
    const KeyInfo stored = RecordOf(tokens.StoredRecord("t"));
    // The counts run on past the size of the ring: five invoices were stored and two uploaded, and
    // the three left are what the ring holds. The first date is that of invoice 2, the oldest
    // still kept.
    EXPECT_EQ(stored.invCount, 5);
    EXPECT_EQ(stored.upLoadInvCount, 2);
    EXPECT_STREQ(stored.firstInvDate, "20260102000000");
    EXPECT_STREQ(stored.lastInvDate, "20260104000000");
    EXPECT_STREQ(stored.lastUpLoadDate, "20260111000000");
    ASSERT_EQ(query.CloseDevice(), 0);
    EXPECT_EQ(RecordOf(tokens.StoredRecord("t")).cursor, 2);  // saved by the close
}

// The authorisation store on a token in the old layout: its first use moves the files to the
// new area far up the hidden area and marks the move in the version byte.
TEST_F(Token, AuthStoreMovesOldFilesOnTheToken) {
    KeyInfo k = Prepared();
    // Version 100 marks the old layout here, and the move raises it to 101. The count of 0 and the
    // flag 'N' let the test see both change.
    k.version = 100;
    k.authFileCount = 0;
    k.pubKeyFlag = 'N';
    Use(Issue::kSigner, k);
    ASSERT_EQ(query.OpenDevice(), 0);
    // Together with eight bytes for id and length, b takes 10,240 bytes or exactly 20 sectors, and
    // c takes 51,200 bytes or exactly 100, so an error of one at a sector's end would show.
    const Bytes a(300, 0xA1), b(10232, 0xB2), c(51192, 0xC3);
    {
        // Writes in the old layout, and has to do so before the new store is used for the first
        // time, as that use is what moves the files.
        RawAuthInfo old(TheRawUKey());
        ASSERT_EQ(old.AddAuthFile(11, a.data(), static_cast<unsigned>(a.size())), 0);
        ASSERT_EQ(old.AddAuthFile(22, b.data(), static_cast<unsigned>(b.size())), 0);
    }
    NewRawAuthInfo& store = TheAuthInfo();
    // The move happens inside this call, before the new file is added, so the count of 3 takes in
    // the two moved files.
    ASSERT_EQ(store.AddAuthFile(33, c.data(), static_cast<unsigned>(c.size())), 0);
    KeyInfo stored = RecordOf(tokens.StoredRecord("t"));
    EXPECT_EQ(stored.version, 101);
    EXPECT_EQ(stored.authFileCount, 3);
    // Large enough for the biggest file used here, and static to keep some 50 KB off the stack.
    static std::uint8_t buf[51192];
    const std::pair<int, const Bytes*> files[] = {{11, &a}, {22, &b}, {33, &c}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        int len = -1;
        ASSERT_EQ(store.GetAuthFile(f.first, buf, &len), 0);
        EXPECT_EQ(Bytes(buf, buf + len), *f.second);
    }
    // New slot 1 (sector 1,024,100) holds file 22: id, length, data.
    const Bytes head = tokens.Sectors("t", 1024100, 1);
    std::int32_t id = 0, length = 0;
    std::memcpy(&id, head.data(), 4);
    std::memcpy(&length, head.data() + 4, 4);
    EXPECT_EQ(id, 22);
    EXPECT_EQ(length, 10232);
    int len = -1;
    EXPECT_EQ(store.GetAuthFile(44, buf, &len), keyresult::kNotFound);

    // The public-key record and the flag that IsPubKeyExist answers from.
    EXPECT_EQ(query.IsPubKeyExist(), 1);
    const Bytes pub(140, 0x5A);
    // Storing the key sets the flag in memory, which IsPubKeyExist reads, and on the token, which
    // is checked below through the stored record.
    ASSERT_EQ(store.StorePublicKey(pub.data(), static_cast<unsigned>(pub.size())), 0);
    EXPECT_EQ(query.IsPubKeyExist(), 0);
    std::uint8_t pubBuf[508];
    // The room in the buffer on entry and the length of the key on return, 140 here.
    unsigned pubLen = sizeof pubBuf;
    ASSERT_EQ(store.GetPublicKey(pubBuf, &pubLen), 0);
    EXPECT_EQ(Bytes(pubBuf, pubBuf + pubLen), pub);
    stored = RecordOf(tokens.StoredRecord("t"));
    EXPECT_EQ(stored.pubKeyFlag, 'Y');
    int count = -1;
    // The public key is not an authorisation file, so the count stays at 3.
    ASSERT_EQ(query.GetAuthFileCount(&count), 0);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(query.CloseDevice(), 0);
}

}  // namespace

namespace {

// Writes a settings file with the test card keys and these PIN lines, and points the library at
// it while the object lives.
class CSettingsFile {
public:
    CSettingsFile(const std::string& root, const std::string& pinLines)
        : path((fs::path(root) / "token.conf").string()) {
        std::string text = ReadText(keytest::TestDataFile("card-keys.conf"));
        std::string kept;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t eol = text.find('\n', pos);
            // A last line without a line end still counts; pos then moves past the end of the text
            // and the loop stops.
            if (eol == std::string::npos) eol = text.size();
            const std::string line = text.substr(pos, eol - pos);
            // Only the card keys are taken over. Any PIN lines of the test file are dropped, so
            // the PINs in force are those in pinLines or the library's defaults.
            if (line.compare(0, 5, "card_") == 0) kept += line + "\n";
            pos = eol + 1;
        }
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // The fatal gtest assertions cannot be used in a constructor, so the failure is recorded
        // above and this test ends the work; TOKEN_SETTINGS then keeps its earlier value.
        if (!f) return;
        std::fputs((kept + pinLines).c_str(), f);
        std::fclose(f);
        // Set only after the file is closed, so the library cannot come upon a half-written one.
        platform::SetEnvironmentText("TOKEN_SETTINGS", path.c_str());
    }
    ~CSettingsFile() {
        // Goes back to the settings that CSimTokens chose. The file itself lies in the token
        // folder and is removed along with it.
        platform::SetEnvironmentText("TOKEN_SETTINGS",
                                     keytest::TestDataFile("card-keys.conf").c_str());
    }

private:
    std::string path;
};

// The settings are looked up again at each open, so one query object sees three different files in
// turn. The hidden area's PIN decides whether the open succeeds, and the user PIN matters only
// once an invoice is stored.
TEST_F(Token, PinsComeFromTheSettings) {
    KeyInfo k = Prepared();
    k.invCount = k.upLoadInvCount = 0;
    Use(Issue::kSigner, k);
    const std::string pin = "0123456789abcdefghijklmnopqrstuv";
    // From here on the token accepts only this PIN for its hidden area.
    tokens.Change("t", [&](sim::Token& t) { t.info().hiddenPin = pin; });
    {
        // Without the setting the default PIN is refused by this token.
        const CSettingsFile settings(tokens.root(), "");
        EXPECT_EQ(query.OpenDevice(), keyresult::kHidePinRefused);
    }
    std::uint8_t payload[2040];
    int len = 0;
    const Bytes data = MakeInvoiceData("INV-1", "20260101000000", "x");
    {
        // A user PIN that is not the card's: nothing is stored.
        const CSettingsFile settings(tokens.root(),
                                     "hide_disk_pin = " + pin + "\nuser_pin = 111111\n");
        // The hidden area's PIN is right, so the open succeeds although the user PIN is wrong;
        // that one comes into play when the card has to sign.
        ASSERT_EQ(query.OpenDevice(), 0);
        EXPECT_NE(
            query.StoreInvoice(data.data(), static_cast<unsigned>(data.size()), payload, &len), 0);
        EXPECT_EQ(query.pKeyInfo->invCount, 0);
    }
    // The earlier settings objects sit in blocks of their own because their destructor resets
    // TOKEN_SETTINGS; one that ended later would undo this file. No user PIN is given, so the
    // default is used, and the card accepts it.
    const CSettingsFile settings(tokens.root(), "hide_disk_pin = " + pin + "\n");
    // The device is still open from the block above; this call ends that session first and starts
    // one with the new settings.
    ASSERT_EQ(query.OpenDevice(), 0);
    ASSERT_EQ(query.StoreInvoice(data.data(), static_cast<unsigned>(data.size()), payload, &len),
              0);
    EXPECT_EQ(RecordOf(tokens.StoredRecord("t")).invCount, 1);
    ASSERT_EQ(query.CloseDevice(), 0);
}

}  // namespace
