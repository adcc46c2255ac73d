// The signing server's base64 codec: any bytes survive encoding and decoding; any UTF-16 text
// decodes, and what it decodes to survives a second round.
#include <string>

#include "certsign/base64.h"
#include "fuzz/fuzz_bytes.h"

namespace {

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const bool asText = in.Flag();
    const std::vector<std::uint8_t> bytes = in.Rest();
    std::string text;
    std::vector<BYTE> back;
    if (asText) {
        // Two bytes a code unit: the codec must look at the low byte only.
        std::wstring wide;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            wide += static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);
        std::vector<BYTE> decoded;
        FUZZ_CHECK(certsign::Base64Decode(wide.data(), wide.size(), &decoded));
        FUZZ_CHECK(decoded.size() <= wide.size() / 4 * 3 + 2);
        FUZZ_CHECK(certsign::Base64Encode(decoded.data(), decoded.size(), &text));
        const std::wstring again = Wide(text);
        FUZZ_CHECK(certsign::Base64Decode(again.data(), again.size(), &back));
        FUZZ_CHECK(back == decoded);
    } else {
        FUZZ_CHECK(certsign::Base64Encode(bytes.data(), bytes.size(), &text));
        FUZZ_CHECK(text.size() == (bytes.size() + 2) / 3 * 4);
        const std::wstring wide = Wide(text);
        FUZZ_CHECK(certsign::Base64Decode(wide.data(), wide.size(), &back));
        FUZZ_CHECK(back == bytes);
    }
    return 0;
}
