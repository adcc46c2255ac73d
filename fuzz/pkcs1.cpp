// PKCS#1 v1.5 blocks as an RSA operation leaves them: decoding of signature (type 1) and
// encryption (type 2) blocks of any length and content, and the round trip of what encodes.
#include <memory>

#include "crypto/alg_factory.h"
#include "crypto/pkcs1_internal.h"
#include "fuzz/fuzz_bytes.h"

namespace {

// A null method or an empty block is skipped, and a refused block counts as a pass. Only a
// successful decode has its length tested, against both the output capacity and the block.
void CheckDecode(IAlgEncodeMethod* method, const std::vector<std::uint8_t>& block,
                 std::uint32_t capacity) {
    if (!method || block.empty()) return;
    // The spare byte keeps out.data() a real address when capacity is 0, while n still tells
    // Decode the true limit.
    std::vector<std::uint8_t> out(capacity + 1, 0);
    std::uint32_t n = capacity;
    if (method->Decode(block.data(), static_cast<std::uint32_t>(block.size()), out.data(), &n) != 0)
        return;
    FUZZ_CHECK(n <= capacity);
    FUZZ_CHECK(n + kPkcs1Overhead <= block.size());
}

void CheckRoundTrip(IAlgEncodeMethod* method, const std::vector<std::uint8_t>& message) {
    if (!method || message.empty()) return;
    std::uint8_t block[512];
    std::uint32_t blockLen = sizeof block;
    if (method->Encode(message.data(), static_cast<std::uint32_t>(message.size()), block,
                       &blockLen) != 0)
        return;
    FUZZ_CHECK(blockLen <= sizeof block);
    // The 64 spare bytes let a result longer than the message reach the comparison below, instead
    // of being refused for lack of room.
    std::vector<std::uint8_t> back(message.size() + 64);
    std::uint32_t n = static_cast<std::uint32_t>(back.size());
    FUZZ_CHECK(method->Decode(block, blockLen, back.data(), &n) == 0);
    back.resize(n);
    FUZZ_CHECK(back == message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    CQMBAlgorithmFactory* factory = CQMBAlgorithmFactory::GetInstance();
    const int blockLength = static_cast<int>(in.U16() % 300);
    const int hashType = static_cast<int>(in.Pick(5));
    const std::uint32_t capacity = in.U16() % 600;
    const std::vector<std::uint8_t> bytes = in.Rest();

    std::uint32_t start = 0;
    // The expected type comes from the input's own second byte, so the type passed in varies with
    // the block; inputs shorter than two bytes use 0.
    const std::uint8_t type = bytes.size() > 1 ? bytes[1] : 0;
    if (FindBlockData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), blockLength, type,
                      &start) == 0) {
        // start may equal bytes.size(), which means a block with no data after its separator. The
        // byte just before start must be that zero separator.
        FUZZ_CHECK(start >= kPkcs1PadStart + kPkcs1MinPad + 1 && start <= bytes.size());
        FUZZ_CHECK(bytes[start - 1] == 0);
    }
    std::unique_ptr<IAlgEncodeMethod> sign(factory->CreateEncodeMethodSign(hashType, blockLength));
    std::unique_ptr<IAlgEncodeMethod> encrypt(factory->CreateEncodeMethodEncrypt(blockLength));
    CheckDecode(sign.get(), bytes, capacity);
    CheckDecode(encrypt.get(), bytes, capacity);
    // Type 2 carries any message; type 1 carries a digest of its hash type.
    CheckRoundTrip(encrypt.get(), bytes);
    // Hash type 1 is SHA-1, whose digest has 20 bytes, so the first 20 input bytes serve as one.
    if (hashType == 1 && bytes.size() >= 20)
        CheckRoundTrip(sign.get(), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20));
    return 0;
}
