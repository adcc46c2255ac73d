// The key store of the query library over the SDK stand-in set up from the fuzzer's bytes: the
// token object, its card session, the invoice ring and the authorisation files, in any order.
// Records handed out are what the hidden area holds and stay within the capacity given.
#include <cstdio>
#include <cstring>

#include "fuzz/fake_sdk_driver.h"
#include "invoicekey/auth_info.h"
#include "invoicekey/invoice.h"
#include "invoicekey/ukey.h"
#include "invoicekey/ukey_query.h"

namespace {

// Set once before the first input and kept for the whole process.
FakeSdkDriver* g_sdk = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseTestSettings();
    g_sdk = &FakeSdkDriver::Instance();
    return 0;
}

// Runs up to 12 operations on one token. Each step draws a byte string, a capacity and then the
// operation, even when the operation uses neither of the first two, so the input layout is the
// same for all cases. Output checks apply only to calls that return 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    FakeCard card(in);
    // Installed before the SDK is set up and removed only on return, so the closing call at the
    // end can still reach the card.
    ActiveCard active(card);
    g_sdk->Prepare(in);
    RawUKey& key = TheRawUKey();
    g_UKeyQuery.pKey = &key;
    RawKeyInvoice& ring = TheKeyInvoice();
    NewRawAuthInfo& auth = TheAuthInfo();
    // Larger than every limit checked below: capacities end at 4095 and authorisation files at
    // 51192 bytes.
    std::vector<std::uint8_t> buf(64 * 1024);
    for (int step = 0; step < 12 && in.Remaining() > 0; ++step) {
        const std::vector<std::uint8_t> a = in.LongChunk(2100);
        const int na = static_cast<int>(a.size());
        int len = static_cast<int>(in.U16() % 4096);
        // The calls overwrite len, so the capacity they were given is kept apart for the checks.
        const int capacity = len;
        switch (in.Pick(16)) {
            case 0:
                key.Open();
                break;
            case 1:
                key.Close();
                break;
            case 2: {
                std::uint8_t retries = 0xEE;
                // The length is cut to its low byte: 300 becomes 44, so this call may see only the
                // start of what VerifyPin gets.
                key.VerifyHideDiskPin(reinterpret_cast<const char*>(a.data()),
                                      static_cast<std::uint8_t>(na), &retries);
                key.VerifyPin(reinterpret_cast<const char*>(a.data()), na);
                break;
            }
            case 3: {
                const std::vector<std::uint8_t> b = in.Chunk();
                key.ChangePin(reinterpret_cast<const char*>(a.data()), na,
                              reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
                break;
            }
            case 4: {
                unsigned n = static_cast<unsigned>(capacity);
                if (key.SignData(a.data(), static_cast<unsigned>(na),
                                 reinterpret_cast<char*>(buf.data()), &n) == 0)
                    FUZZ_CHECK(n <= static_cast<unsigned>(capacity));
                break;
            }
            case 5:
                if (key.GetCertSerial(reinterpret_cast<char*>(buf.data()), &len) == 0)
                    FUZZ_CHECK(len >= 0 && len <= capacity);
                break;
            case 6:
                if (key.ReadCertificate(buf.data(), &len) == 0)
                    FUZZ_CHECK(len >= 0 && len <= capacity);
                break;
            case 7:
                if (key.GetPublicKey(buf.data(), &len) == 0)
                    FUZZ_CHECK(len >= 0 && len <= capacity);
                key.CheckKeyContainer();
                break;
            case 8: {
                // 0 to 65535, which covers the sectors Prepare fills except the new authorisation
                // slots from 1024000 up.
                const int sector = static_cast<int>(in.U16());
                unsigned n = static_cast<unsigned>(capacity);
                std::vector<std::uint8_t> stored;
                if (key.ReadRecord(sector, buf.data(), &n) == 0) {
                    FUZZ_CHECK(n <= static_cast<unsigned>(capacity));
                    if (g_sdk->StoredRecord(sector, &stored)) {
                        // A successful read must give the whole record, not a cut one. This check
                        // also has to come before the comparison, which could otherwise run past
                        // buf, as a stored record may be up to 1 MiB.
                        FUZZ_CHECK(n == stored.size());
                        FUZZ_CHECK(std::equal(stored.begin(), stored.end(), buf.begin()));
                    }
                }
                break;
            }
            case 9: {
                int payloadLength = 0;
                if (g_UKeyQuery.StoreInvoice(a.data(), static_cast<unsigned>(na), buf.data(),
                                             &payloadLength) == 0)
                    FUZZ_CHECK(payloadLength >= 0 &&
                               payloadLength <= static_cast<int>(invoicelayout::kMaxPayload));
                break;
            }
            case 10: {
                std::string keyText(a.begin(), a.end());
                // Brings the key to exactly 64 characters, cutting a longer one and filling a
                // shorter one with '0' digits. Input bytes may include a NUL, in which case the C
                // string ends sooner.
                keyText.resize(64, '0');
                ring.MarkUploaded(1 + static_cast<int>(in.Pick(2)), keyText.c_str(), nullptr);
                break;
            }
            case 11: {
                std::string keyText(a.begin(), a.end());
                keyText.resize(64, '0');
                // A call that succeeds without setting the length is caught, as -1 fails the
                // check.
                int outLen = -1;
                // Kinds 1 to 6 are tried. No capacity is passed, so buf has to hold the largest
                // payload.
                if (ring.GetInvoice(1 + static_cast<int>(in.Pick(6)), keyText.c_str(), nullptr,
                                    buf.data(), &outLen) == 0)
                    FUZZ_CHECK(outLen >= 0 &&
                               outLen <= static_cast<int>(invoicelayout::kMaxPayload));
                break;
            }
            case 12: {
                int count = 0;
                char text[32];
                // The fill tells an untouched buffer from a written one: on success the first byte
                // is still 0x5A, or a NUL stands within the first 15 bytes, which leaves room for
                // 14 characters.
                std::memset(text, 0x5A, sizeof text);
                if (ring.GetInvoiceInfo(1 + static_cast<int>(in.Pick(4)), &count, text) == 0)
                    FUZZ_CHECK(std::memchr(text, 0, 15) != nullptr || text[0] == 0x5A);
                break;
            }
            case 13:
                // The full 32-bit range is used, so negative numbers are tried too.
                auth.AddAuthFile(static_cast<int>(in.U32()), a.data(), static_cast<unsigned>(na));
                break;
            case 14: {
                int n = -1;
                // This call takes no capacity either; the 51192 limit is what keeps it inside buf.
                if (auth.GetAuthFile(static_cast<int>(in.U32()), buf.data(), &n) == 0)
                    FUZZ_CHECK(n >= 0 && n <= 51192);
                break;
            }
            default: {
                unsigned n = static_cast<unsigned>(capacity);
                // Storing is optional, so the read below meets a key stored just now, one left by
                // Prepare or an earlier step, or none.
                if (in.Flag()) auth.StorePublicKey(a.data(), static_cast<unsigned>(na));
                if (auth.GetPublicKey(buf.data(), &n) == 0)
                    FUZZ_CHECK(n <= static_cast<unsigned>(capacity) &&
                               n <= hidearea::kPublicKeyMax);
                auth.HasPublicKey();
                break;
            }
        }
    }
    // Closes the token so that the next input does not begin with an open one.
    key.Close();
    return 0;
}
