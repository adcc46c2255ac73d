// Not a test: our ciphers, modes and digests beside a peer library's (tools/bench runs it).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/peer.h"
#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"

namespace {

// One key serves all the ciphers: DES has an 8-byte key and so needs only the first half. The
// halves differ, which keeps 3DES from collapsing into single DES.
constexpr std::uint8_t kKey[16] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1,
                                   0x0E, 0x32, 0x9D, 0x4A, 0x61, 0x1C, 0x85, 0xF7};
// Sized for the 16-byte AES block; the 8-byte block ciphers need only the first eight bytes.
constexpr std::uint8_t kIv[16] = {0xA5, 0x5A, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
                                  0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA};

// Working memory shared by all cases. The input stays fixed after construction, while both output
// buffers are overwritten by each case, so a comparison must directly follow the two calls it
// checks. The cases keep a plain pointer to this object, which must therefore outlive them.
struct Buffers {
    std::vector<std::uint8_t> in = std::vector<std::uint8_t>(kBenchLarge);
    std::vector<std::uint8_t> ours = std::vector<std::uint8_t>(kBenchLarge);
    std::vector<std::uint8_t> peer = std::vector<std::uint8_t>(kBenchLarge);
    Buffers() {
        // Gives the same bytes on each run: 7, 138, then 269 cut to 13, and so on. As 131 is odd,
        // the pattern repeats only after 256 bytes.
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
};

// Reports a case whose two sides disagree: its figures would compare different work.
void Compare(const std::string& what, const std::uint8_t* ours, const std::uint8_t* peer,
             std::size_t n) {
    // A difference is only printed; the case is still added and timed.
    if (std::memcmp(ours, peer, n) != 0)
        std::printf("%s: ours and the peer's differ\n", what.c_str());
}

struct Cipher {
    const char* name;
    std::int32_t type;
    PeerCipher peer;
};

// For each size, first runs both sides once and compares their output, then appends the timed
// cases. The closures it stores run later, after this function has returned, so they hold shared
// pointers to the modes and the cipher.
void AddCipherCases(std::vector<BenchCase>* cases, Buffers* b, const Cipher& c) {
    CQMBAlgorithmFactory* f = CQMBAlgorithmFactory::GetInstance();
    // The modes do not own their cipher: every case holds it.
    std::shared_ptr<IAlgSymEncrypt> owner(f->CreateSymEncrypt(c.type));
    IAlgSymEncrypt* cipher = owner.get();
    std::shared_ptr<CAlgEncryptMode> ecb(f->CreateECBEncrypt(nullptr, cipher));
    // Encryption and MAC get separate mode objects because each carries its chain from call to
    // call. No padding object is passed, as the comparison expects n bytes out for n bytes in.
    std::shared_ptr<CAlgEncryptMode> cbc(f->CreateCBCEncrypt(nullptr, cipher, kIv));
    std::shared_ptr<CAlgEncryptMode> mac(f->CreateCBCEncrypt(nullptr, cipher, kIv));
    for (std::size_t n : {kBenchSmall, kBenchLarge}) {
        const std::string size = BenchSizeName(n);
        // Capturing the owner by value is what keeps the cipher alive: each stored case copies
        // this closure, and the modes themselves hold only the raw pointer.
        auto ours = [b, n, owner](std::shared_ptr<CAlgEncryptMode> mode, bool isMac) {
            // The length goes in as the capacity of the output: 16 bytes are offered for a MAC,
            // the full n for encryption. It is set afresh on each call because the call can change
            // it.
            std::uint32_t len = static_cast<std::uint32_t>(isMac ? 16 : n);
            const std::int32_t rc = isMac
                                        ? mode->Mac(b->in.data(), static_cast<std::uint32_t>(n),
                                                    b->ours.data(), &len, kKey, 0)
                                        : mode->Encrypt(b->in.data(), static_cast<std::uint32_t>(n),
                                                        b->ours.data(), &len, kKey, 0);
            if (rc != 0) std::printf("our call failed: %d\n", rc);
        };
        // The flag is passed on to the peer, and each case registers both settings beside our
        // single figure.
        auto peerEcb = [b, n, c](bool rekey) {
            PeerEcb(c.peer, kKey, b->in.data(), b->peer.data(), n, rekey);
        };
        auto peerCbc = [b, n, c](bool rekey) {
            PeerCbc(c.peer, kKey, kIv, b->in.data(), b->peer.data(), n, rekey);
        };
        // Each CBC call must start from the initial vector: a call with a flag other than 1
        // leaves the chain where it ended, so the mode is made afresh for the check.
        ours(ecb, false);
        peerEcb(false);
        Compare(std::string(c.name) + " ECB", b->ours.data(), b->peer.data(), n);
        std::unique_ptr<CAlgEncryptMode> fresh(f->CreateCBCEncrypt(nullptr, cipher, kIv));
        ours(std::shared_ptr<CAlgEncryptMode>(std::move(fresh)), false);
        peerCbc(false);
        Compare(std::string(c.name) + " CBC", b->ours.data(), b->peer.data(), n);

        // Copies the closures and the mode pointer into the case. Only the buffers stay behind a
        // plain pointer.
        cases->push_back({std::string(c.name) + " ECB", size, [=] { ours(ecb, false); },
                          [=] { peerEcb(false); }, [=] { peerEcb(true); }});
        // The timed object is kept across calls, so only its first call starts from the initial
        // vector. That does not matter here, because timed output is not compared and the amount
        // of work stays the same.
        cases->push_back({std::string(c.name) + " CBC", size, [=] { ours(cbc, false); },
                          [=] { peerCbc(false); }, [=] { peerCbc(true); }});
        if (c.type != algtype::kAes) {
            // The peer's side is plain CBC encryption over the same n bytes, which chains the same
            // number of blocks. No output check is made for this pair.
            cases->push_back({std::string(c.name) + " CBC-MAC", size, [=] { ours(mac, true); },
                              [=] { peerCbc(false); }, [=] { peerCbc(true); }});
        }
    }
}

void AddDigestCases(std::vector<BenchCase>* cases, Buffers* b, const char* name, std::int32_t type,
                    void (*peer)(const std::uint8_t*, std::size_t, std::uint8_t*)) {
    // One digest object serves both sizes. That works because each call is a final one, after
    // which the next call starts a new message.
    std::shared_ptr<IAlgDigest> digest(CQMBAlgorithmFactory::GetInstance()->CreateDigest(type));
    for (std::size_t n : {kBenchSmall, kBenchLarge}) {
        auto ours = [b, n, digest] {
            // Room for the longer of the two digests used, SHA-1 with 20 bytes; MD5 fills 16.
            std::uint32_t len = 20;
            digest->Digest(b->in.data(), static_cast<std::uint32_t>(n), b->ours.data(), &len, 1);
        };
        auto theirs = [b, n, peer] { peer(b->in.data(), n, b->peer.data()); };
        ours();
        theirs();
        Compare(name, b->ours.data(), b->peer.data(), type == algtype::kDigestSha1 ? 20 : 16);
        // A digest has no key, so there is no rekeying variant to time.
        cases->push_back({name, BenchSizeName(n), ours, theirs, nullptr});
    }
}

}  // namespace

int main() {
    // Declared before the cases so that it is destroyed after them, since their closures point
    // into it. The output checks run while the cases are being added, before any timing starts.
    Buffers buffers;
    std::vector<BenchCase> cases;
    AddCipherCases(&cases, &buffers, {"DES", algtype::kDes, PeerCipher::kDes});
    AddCipherCases(&cases, &buffers, {"3DES", algtype::k3Des, PeerCipher::k3Des});
    AddDigestCases(&cases, &buffers, "SHA-1", algtype::kDigestSha1, PeerSha1);
    AddDigestCases(&cases, &buffers, "MD5", algtype::kDigestMd5, PeerMd5);
    AddCipherCases(&cases, &buffers, {"AES-128", algtype::kAes, PeerCipher::kAes128});
    RunBenchCases(PeerName(), cases);
    return 0;
}
