#include "fuzz/fake_sdk_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/load_ukey_dll.h"
#include "platform/dynlib.h"

namespace {

constexpr int kSector = 512;
constexpr int kMaxBody = 1021;  // a 1024-byte frame less its head

// The chip behind SendAPDUCmd: the active card's reply and status word, now and then under a
// length field that lies.
void Respond(const unsigned char* apdu, int len, unsigned char* body, int* bodyLen) {
    *bodyLen = 0;
    FakeCard* card = FakeCard::active;
    // Answer stops the run on a length outside 1 to 255, so such commands get an empty body here
    // instead.
    if (!card || len <= 0 || len > 255) return;
    std::vector<std::uint8_t> reply;
    const int sw = card->Answer(apdu, static_cast<unsigned>(len), &reply);
    // Two bytes are kept back for the status word, so the body never passes kMaxBody.
    const std::size_t n = std::min<std::size_t>(reply.size(), kMaxBody - 2);
    if (n) std::memcpy(body, reply.data(), n);
    body[n] = static_cast<unsigned char>(sw >> 8);
    body[n + 1] = static_cast<unsigned char>(sw);
    *bodyLen = static_cast<int>(n + 2);
    // Only the reported length changes, to anything up to 65535; the bytes in body stay as they
    // are. Once the input is used up, this branch is taken and reports 0.
    if (card->Input().Pick(32) == 0) *bodyLen = static_cast<int>(card->Input().U16());
}

}  // namespace

template <typename Fn>
void FakeSdkDriver::Bind(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(platform::FindLibrarySymbol(lib, name));
    // One missing symbol leaves ready false for good, whatever is bound afterwards.
    ready = ready && fn != nullptr;
}

FakeSdkDriver::FakeSdkDriver() : lib(platform::LoadLibraryByName(kUKeySdkDllName)) {
    // Must precede the Bind calls, which can only clear the flag.
    ready = lib != nullptr;
    Bind(reset, "FakeSdkReset");
    Bind(failCall, "FakeSdkFailCall");
    Bind(setResults, "FakeSdkSetResults");
    Bind(setRetries, "FakeSdkSetRetries");
    Bind(setResponder, "FakeSdkSetResponder");
    Bind(queue, "FakeSdkQueueResponse");
    Bind(peek, "FakeSdkPeekSector");
    Bind(callCount, "FakeSdkCallCount");
    Bind(written, "FakeSdkSectorWritten");
    Bind(writeSectors, "WriteHideDisk");
}

FakeSdkDriver& FakeSdkDriver::Instance() {
    // Never deleted, so the function pointers stay usable while the process exits.
    static FakeSdkDriver* driver = new FakeSdkDriver;
    if (!driver->ready) {
        std::fprintf(stderr, "the SDK stand-in is not beside the program\n");
        std::abort();
    }
    return *driver;
}

std::array<std::uint8_t, 512> FakeSdkDriver::Sector(int n) const {
    std::array<std::uint8_t, 512> out{};
    if (written(n)) peek(n, out.data());
    return out;
}

// A sector never written reads as zeros and so yields an empty record and true, not false.
bool FakeSdkDriver::StoredRecord(int sector, std::vector<std::uint8_t>* record) const {
    std::array<std::uint8_t, 512> first = Sector(sector);
    // The length is little-endian: 48 00 00 00 means 72 bytes.
    const std::uint32_t len =
        first[0] | first[1] << 8 | first[2] << 16 | static_cast<std::uint32_t>(first[3]) << 24;
    // The limit bounds the loop below and keeps len + 4 from wrapping.
    if (len > 1 << 20) return false;
    std::vector<std::uint8_t> image;
    // The prefix counts too: 508 data bytes fill one sector, 509 need a second.
    for (int i = 0; image.size() < len + 4u; ++i) {
        const std::array<std::uint8_t, 512> s = Sector(sector + i);
        image.insert(image.end(), s.begin(), s.end());
    }
    record->assign(image.begin() + 4, image.begin() + 4 + len);
    return true;
}

void FakeSdkDriver::PutRecord(int sector, const std::vector<std::uint8_t>& data,
                              std::uint32_t length) {
    // Whole sectors, at least one: 507 bytes take one sector, while 508 take two, the second all
    // zeros.
    std::vector<unsigned char> image(((4 + data.size()) / kSector + 1) * kSector, 0);
    // The length written is the caller's and need not match data.
    for (int i = 0; i < 4; ++i) image[i] = static_cast<unsigned char>(length >> (8 * i));
    if (!data.empty()) std::memcpy(image.data() + 4, data.data(), data.size());
    writeSectors(nullptr, sector, static_cast<int>(image.size() / kSector), image.data());
}

void FakeSdkDriver::Prepare(FuzzBytes& in) {
    reset();
    setResponder(&Respond);
    setResults(in.Pick(8) == 0 ? static_cast<int>(in.Byte()) : 0,
               in.Pick(8) == 0 ? static_cast<int>(in.Byte()) : 0);
    setRetries(in.Byte());
    // Hidden-area contents first: the SDK's own writes are calls too.
    const unsigned records = in.Pick(8);
    for (unsigned i = 0; i < records; ++i) {
        std::vector<std::uint8_t> data;
        int sector = 0;
        switch (in.Pick(6)) {
            case 0:
                sector = 4;  // the key information record
                data = in.Bytes(72);
                break;
            case 1:
                sector = 3;  // the public-key record
                data = in.LongChunk(600);
                break;
            case 2:
                // Sectors 100 to 900 in steps of 20.
                sector = 100 + 20 * static_cast<int>(in.Pick(41));  // old authorisation slot
                data = in.LongChunk(1200);
                break;
            case 3:
                sector = 1024000 + 100 * static_cast<int>(in.Pick(8));  // new authorisation slot
                data = in.LongChunk(1200);
                break;
            case 4:
                // An invoice slot as raw sectors: its own slot and length fields.
                sector = 1000 + 4 * static_cast<int>(in.Pick(16));
                data = in.LongChunk(2048);
                // Pads with zeros to exactly the four sectors written next.
                data.resize(4 * kSector);
                writeSectors(nullptr, sector, 4, data.data());
                // Skips PutRecord, which would put a length prefix before the slot's own fields.
                continue;
            default:
                sector = static_cast<int>(in.U16());
                data = in.LongChunk(1200);
                break;
        }
        // One record in eight may claim any 32-bit length; StoredRecord refuses those above 1 MiB.
        const bool lying = in.Pick(8) == 0;
        PutRecord(sector, data, lying ? in.U32() : static_cast<std::uint32_t>(data.size()));
    }
    // Raw response frames ahead of the chip's (GET RESPONSE chains, lying length fields).
    const unsigned frames = in.Pick(4);
    for (unsigned i = 0; i < frames; ++i) {
        std::vector<std::uint8_t> frame = in.LongChunk(1024);
        if (!frame.empty()) queue(frame.data(), static_cast<int>(frame.size()));
    }
    const unsigned failures = in.Pick(4);
    // Counted from the calls already made, so the record writes above are not the ones to fail.
    // Adding 1 keeps the injected result from being 0.
    for (unsigned i = 0; i < failures; ++i)
        failCall(callCount() + static_cast<int>(in.Pick(64)), in.Byte() + 1);
}
