// The card application of one deliverable over a card that answers from the fuzzer's bytes:
// PIN, file, state and RSA commands in any order, and formatting. Files read are the card's own
// bytes, lengths stay within the capacity given, retry counts are 0 to 15 or 255.
#include <cstring>
#include <memory>

#include "card/card_models.h"
#include "fuzz/fake_card.h"

// The first bytes of the input choose the card model, the handle and the answer to reset; the rest
// drives up to sixteen operations on that one object, so what one command leaves behind meets the
// next. Commands end at the FakeCard that ActiveCard makes current. The card is declared before
// the guard and the application and is therefore destroyed after both. A failed operation only has
// to return; data handed out on success is checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    FakeCard card(in);
    ActiveCard active(card);
    const int handle = static_cast<int>(in.Pick(3));
    const std::vector<std::uint8_t> atr = in.Bytes(in.Pick(51));
    // With the flag set, the pointer is null while atrLen may still be up to 50, so the
    // constructors also meet a length with no bytes behind it.
    const unsigned char* atrBytes = atr.empty() || in.Flag() ? nullptr : atr.data();
    const int atrLen = static_cast<int>(atr.size());
    std::unique_ptr<CAbstractICAPP> app;
    if (in.Flag())
        app = std::make_unique<CXOJ130APP>(handle, atrBytes, atrLen);
    else
        app = std::make_unique<CXOJ110APP>(handle, atrBytes, atrLen);
    unsigned char buf[4096];
    for (int step = 0; step < 16 && in.Remaining() > 0; ++step) {
        const std::vector<std::uint8_t> a = in.Chunk();
        const std::vector<std::uint8_t> b = in.Chunk();
        const int na = static_cast<int>(a.size());
        const int nb = static_cast<int>(b.size());
        // The remainder runs from 0 to 4096, so the whole buffer is a possible capacity. The calls
        // overwrite len, hence the copy kept in capacity.
        int len = static_cast<int>(in.U16() % (sizeof buf + 1));
        const int capacity = len;
        int retries = kNoRetries;
        switch (in.Pick(14)) {
            case 0:
                app->VerifyPin(in.Byte(), a.data(), na, &retries);
                break;
            case 1:
                app->ChangePin(in.Byte(), a.data(), na, b.data(), nb, &retries);
                break;
            case 2:
                app->UnblockPin(in.Byte(), a.data(), na, b.data(), nb, &retries);
                break;
            case 3: {
                const int fid = static_cast<int>(in.U16());
                if (app->ReadFile(fid, buf, &len) == 0) {
                    // A successful read must leave two bytes of the capacity unused: with 100
                    // given, at most 98 may be reported.
                    FUZZ_CHECK(len >= 0 && len + 2 <= capacity);
                    // The comparison starts at offset 2, as the data handed out begins after the
                    // first two bytes of the file.
                    FUZZ_CHECK(card.SelectedHolds(2, buf, static_cast<std::size_t>(len)));
                }
                break;
            }
            case 4:
                app->WriteFile(static_cast<int>(in.U16()), a.data(), na);
                break;
            case 5: {
                // Not one of the accepted states, so a success that sets nothing is caught.
                unsigned char state = 0xEE;
                if (app->GetCardState(&state) == 0)
                    FUZZ_CHECK(state == 0 || state == 1 || state == 2 || state == 4 || state == 8);
                break;
            }
            case 6: {
                unsigned n = static_cast<unsigned>(capacity);
                // With a null out the call is a length query: the 1 to 20 range still holds, the
                // capacity does not apply.
                unsigned char* out = in.Flag() ? buf : nullptr;
                // From the answer to reset, or as the model-100 chip gives it.
                if (app->GetCardSerial(out, &n) == 0)
                    FUZZ_CHECK(n >= 1 && n <= 20 && (!out || n <= static_cast<unsigned>(capacity)));
                break;
            }
            case 7:
                if (app->Sign(static_cast<int>(in.Pick(4)), in.Byte(), a.data(), na, buf, &len) ==
                    0)
                    FUZZ_CHECK(len >= 0 && len <= capacity);
                break;
            case 8:
                app->VerifySignature(static_cast<int>(in.Pick(4)), in.Byte(), a.data(), na,
                                     b.data(), nb);
                break;
            case 9:
                if (app->PrivateKeyDecrypt(in.Byte(), a.data(), na, buf, &len) == 0)
                    FUZZ_CHECK(len >= 0 && len <= capacity);
                // The decryption may have changed len, so the encryption gets the full capacity
                // again.
                len = capacity;
                if (app->PublicKeyEncrypt(in.Byte(), a.data(), na, buf, &len) == 0)
                    FUZZ_CHECK(len >= 0 && len <= capacity);
                break;
            case 10: {
                // Only a key that was exported is imported again, under a number drawn afresh, so
                // it can land in another place than it came from.
                PublicKeyBlob key = {};
                if (app->ExportPublicKey(in.Byte(), &key) == 0)
                    app->ImportPublicKey(in.Byte(), &key);
                app->GenerateKeyPair(in.Byte(), in.Byte());
                break;
            }
            case 11: {
                unsigned n = static_cast<unsigned>(capacity);
                if (app->GetATR(in.Flag() ? buf : nullptr, &n) == 0)
                    FUZZ_CHECK(n <= static_cast<unsigned>(capacity));
                break;
            }
            case 12: {
                // The string may contain zero bytes, but through c_str SetLabel sees only what
                // precedes the first one.
                const std::string label(a.begin(), a.end());
                app->SetLabel(label.c_str());
                app->EnsureState();
                break;
            }
            default:
                app->Format(a.data(), na, in.Pick(9), b.data(), nb, in.Pick(9));
                break;
        }
        // Only the three PIN commands pass retries on; after the other operations this checks the
        // untouched preset.
        CheckRetryCount(retries);
    }
    return 0;
}
