// Allocation failures. This program replaces the nothrow allocation functions, through which the
// crypto code makes every object and working buffer, so that a chosen one of them fails; the
// leak checker of the native build confirms that nothing stays allocated on those paths.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/alg_helpers.h"
#include "crypto/des.h"
#include "crypto/digest.h"
#include "crypto/modes.h"
#include "crypto/padding.h"
#include "crypto/pin_hasher.h"
#include "test_util.h"

namespace {

// 0: no failure; n: the n-th nothrow allocation from now fails.
int failCountdown = 0;

// Shared by the single and array forms, so nth counts both in one sequence. Armed with 2, the
// first call lowers it to 1 and passes, and the second reaches 0 and fails. At 0 the short circuit
// stops further counting.
bool FailThisOne() {
    return failCountdown != 0 && --failCountdown == 0;
}

// Arms the failure of the nth nothrow allocation for its own lifetime.
class FailingAllocation {
public:
    explicit FailingAllocation(int nth) { failCountdown = nth; }
    // Disarms a countdown that was never used up, so that it cannot fail an allocation in a later
    // step.
    ~FailingAllocation() { failCountdown = 0; }
    // Meaningful only for an nth of at least 1 and while the object lives, because 0 is also the
    // disarmed state.
    bool Happened() const { return failCountdown == 0; }
};

}  // namespace

// Only the nothrow form is counted. Ordinary new, as used by the test framework, containers and
// make_unique, never consumes the countdown.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (FailThisOne()) return nullptr;
    try {
        // Forwarding to the throwing form keeps the memory compatible with the ordinary operator
        // delete. Its exception must be turned into null here, since this function is noexcept.
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (FailThisOne()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

const Bytes kKey = Hex("0123456789ABCDEF0123456789ABCDEF");
const Bytes kIv(16, 0);

TEST(AllocationFailure, CombinedDigestWithoutAnInnerDigestRefusesEverything) {
    if constexpr (!kFull) {
        GTEST_SKIP() << "Tollvane has no combined digest";
    } else {
        for (int nth : {1, 2}) {  // MD5, then SHA-1
            SCOPED_TRACE(nth);
            std::unique_ptr<CAlgMd5Sha1Digest> d;
            {
                FailingAllocation fail(nth);
                // make_unique allocates the object itself with throwing new, so nth counts only
                // the nothrow allocations made inside the constructor.
                d = std::make_unique<CAlgMd5Sha1Digest>();
                ASSERT_TRUE(fail.Happened());
            }
            const Bytes abc = Text("abc");
            std::uint8_t out[36] = {};
            std::uint32_t len = sizeof out;
            std::int32_t v = -1;
            // The failure is disarmed by now, so each refusal below comes from the missing inner
            // digest and not from another failed allocation.
            EXPECT_EQ(d->Digest(abc.data(), 3, nullptr, nullptr, 0), algresult::kBadArgument);
            EXPECT_EQ(d->Digest(abc.data(), 3, out, &len, 1), algresult::kBadArgument);
            EXPECT_EQ(d->Digest(nullptr, 0, out, &len, 1), algresult::kBadArgument);
            EXPECT_EQ(d->GetDigestType(&v), algresult::kBadArgument);
            EXPECT_EQ(d->GetDigestLength(&v), algresult::kBadArgument);
            // A refusal must leave the caller's length, value and buffer as they were. The 36
            // bytes of the buffer hold an MD5 of 16 and a SHA-1 of 20, hence 72 hex digits.
            EXPECT_EQ(len, sizeof out);
            EXPECT_EQ(v, -1);
            EXPECT_EQ(ToHex(out, sizeof out), std::string(72, '0'));
        }
    }
}

TEST(AllocationFailure, TripleDesWithoutItsInnerDes) {
    if constexpr (!kFull) {
        GTEST_SKIP() << "Tollvane has no triple DES";
    } else {
        std::unique_ptr<CAlg3Des> triple;
        {
            FailingAllocation fail(1);
            triple = std::make_unique<CAlg3Des>();
            ASSERT_TRUE(fail.Happened());
        }
        const Bytes in(8, 0x42);
        // The 0xEE filler makes any write by the refused operations visible.
        Bytes out(8, 0xEE);
        EXPECT_EQ(triple->Encrypt(in.data(), out.data(), kKey.data()), algresult::kNoMemory);
        EXPECT_EQ(triple->Decrypt(in.data(), out.data(), kKey.data()), algresult::kNoMemory);
        EXPECT_EQ(out, Bytes(8, 0xEE));
    }
}

TEST(AllocationFailure, ModesWithoutAWorkingBuffer) {
    CAlgDes des;
    CAlgDidAvPadding pad;
    CAlgECBEncrypt ecb(&pad, &des);
    CAlgCBCEncrypt cbc(&pad, &des, kIv.data());
    const Bytes m = Text("sixteen bytes!!!");
    std::uint8_t fresh[8];
    std::uint32_t len = sizeof fresh;
    // Taken before any failure as the reference for the last check. It also shows that the same
    // call succeeds when memory is available.
    ASSERT_EQ(cbc.Mac(m.data(), 16, fresh, &len, kKey.data(), 1), algresult::kOk);
    struct {
        const char* name;
        CAlgEncryptMode* mode;
        bool mac;
        int nth;  // Mac: its own buffer, then that of the encryption under it
    } const cases[] = {
        {"ECB encrypt", &ecb, false, 1},
        {"CBC encrypt", &cbc, false, 1},
        {"CBC MAC", &cbc, true, 1},
        {"CBC MAC, inner", &cbc, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(32, 0xEE);
        // The length is both input and output, so it is set anew for each case. 32 bytes exceed
        // the 16 of the message, which leaves room for padding.
        len = 32;
        std::int32_t rc;
        {
            FailingAllocation fail(c.nth);
            rc = c.mac ? c.mode->Mac(m.data(), 16, out.data(), &len, kKey.data(), 1)
                       : c.mode->Encrypt(m.data(), 16, out.data(), &len, kKey.data(), 1);
            // Proves that the operation really reached its nth allocation. Without it, a case
            // whose allocations had changed could pass for another reason.
            EXPECT_TRUE(fail.Happened());
        }
        EXPECT_EQ(rc, algresult::kNoMemory);
        EXPECT_EQ(len, 32u);
        EXPECT_EQ(out, Bytes(32, 0xEE));
    }
    // No block was chained: the MAC still starts from the initial vector.
    std::uint8_t mac[8];
    len = sizeof mac;
    // Uses the same cbc object that went through the failed runs. Had one of them left a chained
    // block behind, this value would differ from the first.
    ASSERT_EQ(cbc.Mac(m.data(), 16, mac, &len, kKey.data(), 1), algresult::kOk);
    EXPECT_EQ(ToHex(mac, 8), ToHex(fresh, 8));
}

TEST(AllocationFailure, HelpersUseNoMissingObject) {
    const Bytes m = Text("abc");
    // Cipher, padding and mode come first, then the working buffers of the operation.
    struct {
        bool mac;
        int nth;
        std::int32_t rc;
    } const cases[] = {
        {false, 1, algresult::kBadArgument}, {false, 2, algresult::kBadArgument},
        {false, 3, algresult::kBadArgument}, {false, 4, algresult::kNoMemory},
        {true, 1, algresult::kBadArgument},  {true, 2, algresult::kBadArgument},
        {true, 3, algresult::kBadArgument},  {true, 4, algresult::kNoMemory},
        {true, 5, algresult::kNoMemory},
    };
    // A failure among the first three allocations leaves an object missing and gives kBadArgument,
    // while a later one hits a working buffer and gives kNoMemory. CbcMac has a fifth case because
    // its encryption takes a second buffer.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mac ? "CbcMac " : "EcbEncrypt ") << c.nth);
        std::uint8_t out[16] = {};
        std::uint32_t len = sizeof out;
        std::int32_t rc;
        {
            FailingAllocation fail(c.nth);
            rc = c.mac ? CbcMac(algtype::kDes, algtype::kPaddingDidAv, m.data(), 3, out, &len,
                                kKey.data(), kIv.data())
                       : EcbEncrypt(algtype::kDes, algtype::kPaddingDidAv, m.data(), 3, out, &len,
                                    kKey.data());
            EXPECT_TRUE(fail.Happened());
        }
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(len, sizeof out);
    }
    if constexpr (kFull) {
        for (int nth : {1, 2, 3}) {
            SCOPED_TRACE(nth);
            CAlgHolder<IAlgSymEncrypt> cipher;
            CAlgHolder<IAlgDataPadding> padding;
            CAlgHolder<CAlgEncryptMode> mode;
            std::int32_t rc;
            {
                FailingAllocation fail(nth);
                rc = CreateModeObjects(algtype::kModeCbc, algtype::kDes, algtype::kPaddingDidAv,
                                       cipher, padding, mode, kIv.data());
                EXPECT_TRUE(fail.Happened());
            }
            EXPECT_EQ(rc, algresult::kBadArgument);
            // All three holders must be empty even when only the last object failed: with nth at
            // 3, the cipher and the padding had already been created.
            EXPECT_EQ(cipher.Get(), nullptr);
            EXPECT_EQ(padding.Get(), nullptr);
            EXPECT_EQ(mode.Get(), nullptr);
        }
        const Bytes block(8, 0x41);
        Bytes out(8, 0xEE);
        std::int32_t rc;
        {
            FailingAllocation fail(1);
            rc = SymEncryptBlock(algtype::kDes, block.data(), out.data(), kKey.data());
            EXPECT_TRUE(fail.Happened());
        }
        // The single allocation that fails is that of the cipher object, so the code is
        // kBadArgument, as for a missing object in the helpers above.
        EXPECT_EQ(rc, algresult::kBadArgument);
        EXPECT_EQ(out, Bytes(8, 0xEE));
    }
}

TEST(AllocationFailure, PinHasherWithoutItsDigest) {
    const Bytes pin = Text("123456");
    std::uint8_t out[8] = {};
    std::int32_t rc;
    {
        FailingAllocation fail(1);
        // GetInstance runs with the failure already armed, so a nothrow allocation added there
        // would fail in place of the one in HashPin.
        rc = CPinHasher::GetInstance()->HashPin(pin.data(), 6, out, 8);
        EXPECT_TRUE(fail.Happened());
    }
    // Unlike the helpers, the hasher reports a missing object as kNoMemory. The 8 output bytes
    // stay zero, which gives 16 hex digits.
    EXPECT_EQ(rc, algresult::kNoMemory);
    EXPECT_EQ(ToHex(out, 8), std::string(16, '0'));
}

}  // namespace
