// The compression wrapper over any stored bytes, checked against zlib read directly: what it
// hands out is what zlib makes of the same bytes, never more than the capacity.
#include <zlib.h>

#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/compress.h"
#include "fuzz/fuzz_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const std::uint32_t capacity = in.U16();
    const bool wrapped = in.Flag();
    std::vector<std::uint8_t> bytes = in.Rest();
    std::unique_ptr<IDataCompress> zip(
        CCompressFactory::GetInstance()->Create(algtype::kCompressZip));
    FUZZ_CHECK(zip != nullptr);
    if (wrapped) {
        // A real stream of the bytes, so that the success path is reached as often as the rest.
        uLongf n = compressBound(static_cast<uLong>(bytes.size()));
        std::vector<std::uint8_t> packed(n);
        FUZZ_CHECK(compress(packed.data(), &n, bytes.data(), static_cast<uLong>(bytes.size())) ==
                   Z_OK);
        packed.resize(n);
        std::uint32_t out = capacity;
        std::vector<std::uint8_t> plain(capacity + 1);
        if (zip->Decompress(packed.data(), static_cast<std::uint32_t>(n), plain.data(), &out) ==
            0) {
            plain.resize(out);
            FUZZ_CHECK(plain == bytes);
        } else {
            FUZZ_CHECK(bytes.size() > capacity);
        }
        return 0;
    }
    std::vector<std::uint8_t> plain(capacity + 1);
    std::uint32_t out = capacity;
    if (zip->Decompress(bytes.data(), static_cast<std::uint32_t>(bytes.size()), plain.data(),
                        &out) != 0)
        return 0;
    FUZZ_CHECK(out <= capacity);
    std::vector<std::uint8_t> reference(capacity + 1);
    uLongf refLen = capacity;
    FUZZ_CHECK(uncompress(reference.data(), &refLen, bytes.data(),
                          static_cast<uLong>(bytes.size())) == Z_OK);
    FUZZ_CHECK(refLen == out && std::equal(plain.begin(), plain.begin() + out, reference.begin()));
    return 0;
}
