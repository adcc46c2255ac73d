// Not a test: our software RSA beside a peer library's (tools/bench runs it), on the reference
// key of the tests.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/harness.h"
#include "bench/peer.h"
#include "softrsa/alg_util.h"
#include "softrsa/bignum_support.h"
#include "softrsa/soft_rsa.h"
#include "softrsa_vectors.h"

namespace {

// HexBytes is asked for the same length that is copied, so the vector has to hold at least that
// many bytes, and field must have room for them.
void Fill(std::uint8_t* field, const char* hex, std::size_t length) {
    const std::vector<std::uint8_t> bytes = HexBytes(hex, length);
    std::memcpy(field, bytes.data(), length);
}

}  // namespace

int main() {
    const RsaSignatureCase& signed100 = kRsaSignatures[4];
    const std::vector<std::uint8_t> data = HexBytes(signed100.data, signed100.dataLen);
    const std::vector<std::uint8_t> signature = HexBytes(signed100.signature, 128);

    PeerRsaKey peerKey;
    Fill(peerKey.n, kRsaModulus, 128);
    Fill(peerKey.d, kRsaPrivateExponent, 128);
    // The order p, q, dP, dQ, qInv is also that of the strings in kRsaCrtLarger and of privFields
    // below. A swap in one list alone would leave the two sides with different keys.
    std::uint8_t* crtFields[5] = {peerKey.p, peerKey.q, peerKey.dP, peerKey.dQ, peerKey.qInv};
    for (int i = 0; i < 5; ++i) Fill(crtFields[i], kRsaCrtLarger[i], 64);
    // The peer's operations below take no key argument, so the key has to be loaded before the
    // first of them runs.
    PeerRsaLoad(peerKey);

    PublicKeyBlob blob = {};
    blob.keyType = CAlgAbstractRSACrypt::kRSACryptType;
    blob.bits = 1024;
    std::memcpy(blob.modulus, peerKey.n, 128);
    blob.exponent = 65537;
    SoftRSAPrivateKey priv = {};
    std::memcpy(priv.modulus, peerKey.n, 128);
    std::uint8_t* privFields[5] = {priv.prime1, priv.prime2, priv.exponent1, priv.exponent2,
                                   priv.coefficient};
    for (int i = 0; i < 5; ++i) std::memcpy(privFields[i], crtFields[i], 64);
    priv.modulusBytes = 128;

    // Both RSA cases write to this one pair of buffers, so comparing them makes sense only right
    // after ours and the peer's have run for the same case.
    static std::uint8_t ours[128], theirs[128];
    auto oursPublic = [&] {
        CAlgSoftRSACrypt rsa(128);
        rsa.PublicDecrypt(signature.data(), ours, &blob);
    };
    auto oursPrivate = [&] {
        std::uint32_t len = 0;
        RsaPrivateBlock(ours, &len, signature.data(), 128, &priv);
    };
    auto oursVerify = [&] {
        // sizeof counts the terminating zero byte, which is not base64 text, hence the minus 1.
        // This works only while kRsaKeyText is an array and not a pointer.
        const std::int32_t rc = CAlgUtil::Instance()->VerifySignature(
            kRsaKeyText, sizeof kRsaKeyText - 1, data.data(),
            static_cast<std::uint32_t>(data.size()), signature.data(), 128);
        if (rc != 0) std::printf("our verification failed: %d\n", rc);
    };
    auto peerPublic = [&] { PeerRsaPublic(signature.data(), theirs); };
    auto peerPrivate = [&] { PeerRsaPrivate(signature.data(), theirs); };
    auto peerVerify = [&] {
        if (!PeerVerifySha1(data.data(), data.size(), signature.data())) {
            std::printf("the peer's verification failed\n");
        }
    };
    const std::vector<BenchCase> cases = {
        {"RSA-1024 public", "", oursPublic, peerPublic, nullptr},
        {"RSA-1024 CRT private", "", oursPrivate, peerPrivate, nullptr},
        // Ours also decodes the base64 key text.
        {"VerifySignature", "300 B", oursVerify, peerVerify, nullptr}};
    // Run once before timing. Only the first two cases leave a 128-byte result to compare; the
    // verification case prints its own failures. The bound goes by position, so these two must
    // stay in front.
    for (int i = 0; i < 2; ++i) {
        cases[i].ours();
        cases[i].peer();
        if (std::memcmp(ours, theirs, 128) != 0)
            std::printf("%s: ours and the peer's differ\n", cases[i].operation.c_str());
    }

    RunBenchCases(PeerName(), cases);
    return 0;
}
