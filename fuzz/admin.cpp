// The administration entry points over the reader stand-in of the reader tests, loaded by the
// reader library's name: devices, answers to reset and card replies come from the fuzzer's
// bytes, and another process rewrites the shared device table between the calls.
#include <cstdlib>
#include <cstring>

#include "admin/admin_entry.h"
#include "admin/fake_reader.h"
#include "fuzz/fake_card.h"
#include "fuzz/hostile_table.h"
#include "platform/dynlib.h"

namespace {

HostileTableWriter* g_writer = nullptr;
FakeReaderState* g_reader = nullptr;

// The responder signature has no room for a card, so it is taken from FakeCard::active; a command
// sent while no card is active fails the check. On entry *responseLength is the capacity of
// response, on return the length reported.
std::int32_t Respond(const std::uint8_t* command, std::int32_t length, std::uint8_t* response,
                     std::uint8_t* responseLength) {
    FakeCard* card = FakeCard::active;
    FUZZ_CHECK(card != nullptr && length > 0);
    std::vector<std::uint8_t> reply;
    const int sw = card->Answer(command, static_cast<unsigned>(length), &reply);
    // The library never writes past the capacity; the length it reports may claim more.
    const std::size_t n = std::min<std::size_t>(reply.size(), *responseLength);
    // With a capacity of 200, a reply of 300 bytes copies 200 and reports 255. An empty reply
    // skips the copy because the data pointer of an empty vector may be null, which memcpy must
    // not be given.
    if (n) std::memcpy(response, reply.data(), n);
    *responseLength = static_cast<std::uint8_t>(reply.size() > 255 ? 255 : reply.size());
    return sw;
}

// The reader library's answers for the next call: devices, handles, the answer to reset.
void SetUpReader(FuzzBytes& in) {
    // Apart from the chosen zero, the byte's 0 to 255 is moved up to 1 to 256, so a handle of 0
    // comes only from the first branch.
    g_reader->openHandle = in.Pick(8) == 0 ? 0 : static_cast<std::int32_t>(1 + in.Byte());
    g_reader->closeResult = in.Pick(8) == 0 ? in.Byte() : 0;
    // The reader library answers a card reset with the card's status word.
    g_reader->cardResetResult = in.Pick(8) == 0 ? (in.Flag() ? 0x6200 : in.Byte()) : 0x9000;
    g_reader->readerResetResult = 0x9000;
    const std::vector<std::uint8_t> atr = in.Bytes(in.Pick(60));
    // Cleared first so that a short answer is not followed by bytes of the round before, which a
    // reported length larger than the copy would expose.
    std::memset(g_reader->atr, 0, sizeof g_reader->atr);
    if (!atr.empty()) std::memcpy(g_reader->atr, atr.data(), atr.size());
    g_reader->atrLength = in.Pick(8) == 0 ? in.Byte() : static_cast<std::uint8_t>(atr.size());
    // Without the flag the enumeration answer of the previous round stays in force; in the first
    // round that is the zeroed state.
    if (in.Flag()) {
        const std::vector<std::uint8_t> names = in.LongChunk(sizeof g_reader->enumNames);
        std::memset(g_reader->enumNames, 0, sizeof g_reader->enumNames);
        if (!names.empty()) std::memcpy(g_reader->enumNames, names.data(), names.size());
        g_reader->enumLength =
            in.Pick(8) == 0 ? in.U16() : static_cast<std::uint32_t>(names.size());
        // Drawn apart from the names, so the count, 0 to 11, need not match what the name bytes
        // hold.
        g_reader->enumCount = in.Pick(12);
        g_reader->enumResult = in.Pick(8) == 0 ? in.Byte() : 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseTestSettings();
    // Set before the library is loaded and the table writer opens, so that a path either derives
    // from TMPDIR falls in the private folder.
    setenv("TMPDIR", PrivateFolder().c_str(), 1);
    platform::LibraryHandle lib = platform::LoadLibraryByName("CSPKVXReader.dll");
    auto state =
        reinterpret_cast<FakeReaderStateFn>(platform::FindLibrarySymbol(lib, "FakeReader_State"));
    g_writer = new HostileTableWriter;
    if (!state || !g_writer->Open()) std::abort();
    g_reader = state();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    FakeCard card(in);
    ActiveCard active(card);
    // The reader state and the table outlive an input. Clearing both makes the outcome depend on
    // this input alone, so a saved one replays the same way.
    std::memset(g_reader, 0, sizeof *g_reader);
    // Has to follow the memset, which wipes the pointer too.
    g_reader->responder = &Respond;
    g_writer->Clear();
    for (int step = 0; step < 8 && in.Remaining() > 0; ++step) {
        SetUpReader(in);
        g_writer->Write(in);
        // 0 to 12, so numbers on both sides of the 1 to 10 that enumeration may report are tried
        // as well.
        const int devNo = static_cast<int>(in.Pick(13));
        const std::vector<std::uint8_t> a = in.Chunk();
        const std::vector<std::uint8_t> b = in.Chunk();
        const char* pa = reinterpret_cast<const char*>(a.data());
        const char* pb = reinterpret_cast<const char*>(b.data());
        switch (in.Pick(4)) {
            case 0: {
                int ids[10];
                // A success that leaves count unset fails the range check below.
                int count = -1;
                if (AdminEnumDevice(ids, &count) == 0) {
                    FUZZ_CHECK(count >= 0 && count <= 10);
                    for (int i = 0; i < count; ++i) {
                        FUZZ_CHECK(ids[i] >= 1 && ids[i] <= 10);
                        // Strictly ascending, which also rules out a device listed twice.
                        if (i > 0) FUZZ_CHECK(ids[i] > ids[i - 1]);
                    }
                }
                break;
            }
            case 1: {
                char text[40];
                // 0x5A is the letter Z, neither a hexadecimal digit nor zero, so a digit or
                // terminator that was not written shows up in the checks.
                std::memset(text, 0x5A, sizeof text);
                unsigned length = in.Pick(sizeof text + 1);
                const unsigned capacity = length;
                char* out = in.Flag() ? text : nullptr;
                if (AdminGetDevUID(devNo, out, &length) == 0) {
                    // Sixteen digits and the terminator. A null out must report 17 as well, but
                    // only a real buffer is held to the capacity.
                    FUZZ_CHECK(length == 17);
                    if (out) {
                        FUZZ_CHECK(length <= capacity && text[16] == 0);
                        for (int i = 0; i < 16; ++i)
                            FUZZ_CHECK((text[i] >= '0' && text[i] <= '9') ||
                                       (text[i] >= 'A' && text[i] <= 'F'));
                    }
                }
                break;
            }
            case 2: {
                const std::string label = in.Text();
                AdminFormatCard(devNo, label.c_str(), pa, static_cast<int>(a.size()), in.Pick(9),
                                pb, static_cast<int>(b.size()), in.Pick(9));
                break;
            }
            default: {
                int retries = kNoRetries;
                AdminUnlockPin(devNo, pa, static_cast<int>(a.size()), pb,
                               static_cast<int>(b.size()), &retries);
                // Runs whatever the call returned, so the preset has to be a value the check
                // accepts when the entry sets no count.
                CheckRetryCount(retries);
                break;
            }
        }
    }
    return 0;
}
