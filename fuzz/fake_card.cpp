/*
 * Plays a smart card whose status words, files and replies are all drawn from the fuzzer's input.
 * Answer draws a status word first, then lets a SELECT create or find a file, a READ BINARY serve
 * the selected one, and other commands return arbitrary bytes. The comparison methods later look
 * in those same files for the bytes a caller was handed. Since every draw consumes shared input,
 * changing the order of draws changes what a saved input means.
 */
#include "fuzz/fake_card.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

FakeCard* FakeCard::active = nullptr;

namespace {

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& plain) {
    uLongf n = compressBound(static_cast<uLong>(plain.size()));
    std::vector<std::uint8_t> out(n);
    if (compress(out.data(), &n, plain.data(), static_cast<uLong>(plain.size())) != Z_OK) return {};
    out.resize(n);
    return out;
}

// zlib's own reading of the whole of data, as the independent reference.
bool Inflate(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>* out) {
    // Data that inflates to more than 64 KiB counts as not inflating. On failure out keeps this
    // size, so inflates must be consulted before inflated.
    out->assign(1 << 16, 0);
    uLongf n = static_cast<uLongf>(out->size());
    if (uncompress(out->data(), &n, data.data(), static_cast<uLong>(data.size())) != Z_OK)
        return false;
    out->resize(n);
    return true;
}

}  // namespace

// Half of the 16 picks give 9000, and so does an exhausted input, which reads as 0.
int FakeCard::StatusWord() {
    switch (in.Pick(16)) {
        case 8:
        case 9:
            return 0x6100 | in.Byte();
        case 10:
        case 11:
            return 0x6C00 | in.Byte();
        case 12:
        case 13:
            return 0x63C0 | (in.Byte() & 0x0F);
        case 14: {
            static const int kOthers[] = {0x6983, 0x6A82, 0x6200, 0x6982, 0x6B00, 0x6700};
            return kOthers[in.Pick(6)];
        }
        case 15:
            return static_cast<int>(in.U16());
        default:
            return 0x9000;
    }
}

FakeCard::File FakeCard::MakeFile() {
    File f;
    const unsigned kind = in.Pick(4);
    if (kind == 0) {
        f.image = in.LongChunk(2048);
        return f;
    }
    f.prefixed = true;
    f.data = in.LongChunk(2048);
    if (kind >= 2) {
        f.data = Compress(f.data);
        if (kind == 3 && !f.data.empty()) {
            const std::size_t at = in.U16() % f.data.size();
            // The low bit forced on makes the mask nonzero, so the byte really changes.
            f.data[at] ^= static_cast<std::uint8_t>(in.Byte() | 1);
        }
    }
    // Worked out after the corruption, so the reference describes the bytes as served.
    f.inflates = Inflate(f.data, &f.inflated);
    const std::size_t n = f.data.size();
    // 300 data bytes give the prefix 01 2C.
    f.image = {static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    f.image.insert(f.image.end(), f.data.begin(), f.data.end());
    return f;
}

int FakeCard::Answer(const std::uint8_t* apdu, unsigned len, std::vector<std::uint8_t>* reply) {
    // The transport contract: one command of 1 to 255 bytes.
    FUZZ_CHECK(apdu != nullptr && len >= 1 && len <= 255);
    reply->clear();
    const int sw = StatusWord();
    const std::uint8_t ins = len >= 2 ? apdu[1] : 0;
    if (ins == 0xA4 && len >= 7 && apdu[4] == 2) {
        const int fid = apdu[5] << 8 | apdu[6];
        auto it = files.find(fid);
        // The file is made even when the status word reports failure, and a later SELECT of the
        // same identifier finds the same contents. Map nodes stay put, so selected survives later
        // insertions.
        if (it == files.end()) it = files.emplace(fid, MakeFile()).first;
        if (sw == 0x9000 || (sw >> 8) == 0x61) selected = &it->second;
        return sw;
    }
    if (ins == 0xB0 && len == 5 && sw == 0x9000) {
        const std::size_t offset = apdu[2] << 8 | apdu[3];
        // A length byte of 0 asks for 256 bytes.
        const std::size_t le = apdu[4] ? apdu[4] : 256;
        reply->assign(le, 0);
        // With a 10-byte image, offset 8 and le 4, the reply is the last two bytes and two zeros.
        if (selected && offset < selected->image.size()) {
            const std::size_t n = std::min(le, selected->image.size() - offset);
            std::memcpy(reply->data(), selected->image.data() + offset, n);
        }
        return sw;
    }
    *reply = in.Bytes(in.Pick(4) == 0 ? in.U16() % 300 : in.Byte());
    return sw;
}

bool FakeCard::HoldsData(const std::uint8_t* p, std::size_t n) const {
    return std::any_of(files.begin(), files.end(), [&](const auto& f) {
        return f.second.prefixed && f.second.data.size() == n &&
               std::equal(p, p + n, f.second.data.begin());
    });
}

bool FakeCard::HoldsInflated(const std::uint8_t* p, std::size_t n) const {
    return std::any_of(files.begin(), files.end(), [&](const auto& f) {
        return f.second.inflates && f.second.inflated.size() == n &&
               std::equal(p, p + n, f.second.inflated.begin());
    });
}

// With nothing selected every position counts as zero, matching what Answer serves then.
bool FakeCard::SelectedHolds(std::size_t offset, const std::uint8_t* p, std::size_t n) const {
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = offset + i;
        const std::uint8_t held = selected && at < selected->image.size() ? selected->image[at] : 0;
        if (p[i] != held) return false;
    }
    return true;
}
