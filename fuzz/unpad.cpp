// Both block paddings over any decrypted bytes: the length left never grows, and what pads
// unpads to itself.
#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "fuzz/fuzz_bytes.h"

namespace {

// Unpad may refuse arbitrary bytes, but anything Pad accepted must unpad again.
void Check(IAlgDataPadding* padding, const std::vector<std::uint8_t>& bytes) {
    if (!padding) return;
    std::uint32_t len = static_cast<std::uint32_t>(bytes.size());
    if (padding->Unpad(bytes.data(), &len) == 0) FUZZ_CHECK(len <= bytes.size());
    // 512 extra bytes exceed the largest block size tried, 299, so a whole block of padding fits.
    std::vector<std::uint8_t> padded(bytes.size() + 512);
    std::uint32_t n = static_cast<std::uint32_t>(padded.size());
    if (padding->Pad(bytes.data(), static_cast<std::uint32_t>(bytes.size()), padded.data(), &n) !=
        0)
        return;
    // Padding must add at least one byte even to data that already fills its blocks: with PKCS#7,
    // 16 bytes in 16-byte blocks become 32.
    FUZZ_CHECK(n <= padded.size() && n > bytes.size());
    FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), padded.begin()));
    std::uint32_t back = n;
    FUZZ_CHECK(padding->Unpad(padded.data(), &back) == 0);
    // Comparing lengths is enough, because the data in front was compared above and Unpad reports
    // only a length.
    FUZZ_CHECK(back == bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const int blockSize = static_cast<int>(in.U16() % 300);
    const std::vector<std::uint8_t> bytes = in.Rest();
    CQMBAlgorithmFactory* factory = CQMBAlgorithmFactory::GetInstance();
    for (int type : {algtype::kPaddingPkcs7, algtype::kPaddingDidAv}) {
        std::unique_ptr<IAlgDataPadding> padding(factory->CreateDataPadding(type, blockSize));
        Check(padding.get(), bytes);
    }
    return 0;
}
