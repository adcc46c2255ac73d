// The query library's base64 codec: any bytes survive encoding and decoding, and any text that
// decodes decodes the same again after re-encoding. Lengths never pass the capacity given.
#include <cstring>

#include "fuzz/fuzz_bytes.h"
#include "softrsa/alg_util.h"

namespace {

// Decode and Encode each size a buffer to the capacity, run the codec, check the reported length
// and trim the buffer to it. A flag chooses whether the input is text, decoded, encoded and
// decoded again, or raw bytes, encoded and decoded. Only the first call works at the fuzzer's
// capacity and may fail; the later ones get room enough, so there a failure is a finding.
bool Decode(const std::vector<std::uint8_t>& text, std::uint32_t capacity,
            std::vector<std::uint8_t>* out) {
    out->assign(capacity, 0);
    std::uint32_t n = capacity;
    const int rc = CAlgUtil::Instance()->Base64Decode(reinterpret_cast<const char*>(text.data()),
                                                      static_cast<std::uint32_t>(text.size()),
                                                      out->data(), &n);
    if (rc != 0) return false;
    FUZZ_CHECK(n <= capacity);
    out->resize(n);
    return true;
}

bool Encode(const std::vector<std::uint8_t>& data, std::uint32_t capacity,
            std::vector<std::uint8_t>* text) {
    text->assign(capacity, 0);
    std::uint32_t n = capacity;
    const int rc =
        CAlgUtil::Instance()->Base64Encode(data.data(), static_cast<std::uint32_t>(data.size()),
                                           reinterpret_cast<char*>(text->data()), &n);
    if (rc != 0) return false;
    FUZZ_CHECK(n <= capacity);
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    FUZZ_CHECK(n == (data.size() + 2) / 3 * 4);
    text->resize(n);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const std::uint32_t capacity = in.U16();
    const bool asText = in.Flag();
    const std::vector<std::uint8_t> bytes = in.Rest();
    std::vector<std::uint8_t> text, back, again;
    if (asText) {
        if (!Decode(bytes, capacity, &back)) return 0;
        if (back.empty()) return 0;
        // Four characters a byte is enough for any non-empty data: 1 byte needs 4 and gets 4, 3
        // bytes need 4 and get 12.
        FUZZ_CHECK(Encode(back, 4 * static_cast<std::uint32_t>(back.size()), &text));
        FUZZ_CHECK(Decode(text, static_cast<std::uint32_t>(back.size()), &again));
        FUZZ_CHECK(again == back);
    } else {
        if (!Encode(bytes, capacity, &text)) return 0;
        // Exactly the original size, so the decoder must manage without spare room.
        FUZZ_CHECK(Decode(text, static_cast<std::uint32_t>(bytes.size()), &back));
        FUZZ_CHECK(back == bytes);
    }
    return 0;
}
