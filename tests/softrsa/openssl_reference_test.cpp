// Checks against OpenSSL as an independent reference (native build only).
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/alg_codes.h"
#include "softrsa/alg_util.h"
#include "softrsa/bignum.h"
#include "softrsa/pem_encode.h"
#include "softrsa/soft_rsa.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Number = std::vector<Digit>;
using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// A request for no bytes skips the generator and gives an empty vector, which the signature test
// uses as an empty message.
Bytes RandomBytes(size_t n) {
    Bytes b(n);
    if (n > 0) RAND_bytes(b.data(), static_cast<int>(n));
    return b;
}

// The result lies in 0 to bound - 1, so callers add 1 where they need a count. bound must not be
// zero, since it is the divisor.
uint32_t RandomBelow(uint32_t bound) {
    uint32_t v = 0;
    RAND_bytes(reinterpret_cast<uint8_t*>(&v), sizeof(v));
    return v % bound;
}

// A random number of exactly `digits` significant digits, digit edge values mixed in.
Number RandomNumber(unsigned digits, unsigned room) {
    // digits must not exceed room, because the loop writes without a check. The digits above stay
    // zero, so routines also meet operands with leading zero digits.
    Number a(room, 0);
    for (unsigned i = 0; i < digits; ++i) {
        // One draw in five gives a zero digit, one gives all ones, and three give random bits.
        // Uniform digits alone would hardly ever hit the extremes, where carries and borrows run
        // through several digits.
        switch (RandomBelow(5)) {
            case 0:
                a[i] = 0;
                break;
            case 1:
                a[i] = 0xFFFFFFFFu;
                break;
            default:
                RAND_bytes(reinterpret_cast<uint8_t*>(&a[i]), sizeof(Digit));
        }
    }
    // A zero on top would shorten the number, so it becomes a value from 1 to 0xFFFFFFFE. With
    // digits of at least 1 the result is therefore non-zero, and the division tests rely on that
    // for their divisors.
    if (digits > 0 && a[digits - 1] == 0) a[digits - 1] = 1 + RandomBelow(0xFFFFFFFEu);
    return a;
}

// Passes the value to OpenSSL as big-endian bytes, the form BN_bin2bn reads, so the digit layout
// does not matter to it. The returned pointer owns the BIGNUM; as a temporary it lives until the
// end of the calling statement.
BnPtr ToBn(const Number& a) {
    Bytes bytes(4 * a.size());
    BigToBytes(bytes.data(), static_cast<unsigned>(bytes.size()), a.data(),
               static_cast<unsigned>(a.size()));
    return BnPtr(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr), BN_free);
}

// The number's lowest `digits` digits as big-endian bytes, for comparison with OpenSSL.
Bytes Be(const Digit* a, unsigned digits) {
    Bytes bytes(4 * digits);
    BigToBytes(bytes.data(), static_cast<unsigned>(bytes.size()), a, digits);
    return bytes;
}

// Pads with leading zeros to the same width as the digit version, so results compare byte by byte.
// BN_bn2binpad returns -1 when the number does not fit, which fails the check instead of cutting
// the value.
Bytes Be(const BIGNUM* bn, unsigned digits) {
    Bytes bytes(4 * digits);
    EXPECT_GE(BN_bn2binpad(bn, bytes.data(), static_cast<int>(bytes.size())), 0);
    return bytes;
}

// OpenSSL writes results into an existing BIGNUM, so each test creates one first. The pointer
// frees it on leaving the scope.
BnPtr NewBn() {
    return BnPtr(BN_new(), BN_free);
}

// Runs the same random operands through these routines and through OpenSSL, then compares both
// results as fixed-width bytes.
class BigNumberVsOpenSsl : public ::testing::Test {
protected:
    // Scratch space that the BN functions borrow for temporaries. The fixture is built anew for
    // each test, so no two tests share it.
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx{BN_CTX_new(), BN_CTX_free};
};

TEST_F(BigNumberVsOpenSsl, MultiplyAndDivide) {
    for (int round = 0; round < 400; ++round) {
        // Sizes run from 1 to 33 digits, up to 1056 bits, which is one digit beyond a 1024-bit
        // number.
        const unsigned n = 1 + RandomBelow(33);
        Number b = RandomNumber(1 + RandomBelow(n), n), c = RandomNumber(1 + RandomBelow(n), n);
        Number product(2 * n);
        BigMul(product.data(), b.data(), c.data(), n);
        BnPtr expected = NewBn();
        BN_mul(expected.get(), ToBn(b).get(), ToBn(c).get(), ctx.get());
        ASSERT_EQ(Be(product.data(), 2 * n), Be(expected.get(), 2 * n));

        // Dividends up to 66 digits, divisors up to 33, longer divisors included.
        const unsigned cDigits = 1 + RandomBelow(66), dDigits = 1 + RandomBelow(33);
        Number dividend = RandomNumber(1 + RandomBelow(cDigits), cDigits);
        Number divisor = RandomNumber(1 + RandomBelow(dDigits), dDigits);
        Number q(cDigits), r(dDigits);
        BigDivMod(q.data(), r.data(), dividend.data(), cDigits, divisor.data(), dDigits);
        BnPtr bq = NewBn(), br = NewBn();
        BN_div(bq.get(), br.get(), ToBn(dividend).get(), ToBn(divisor).get(), ctx.get());
        // The quotient can be as long as the dividend, while the remainder is below the divisor,
        // so each is compared at its own width.
        ASSERT_EQ(Be(q.data(), cDigits), Be(bq.get(), cDigits));
        ASSERT_EQ(Be(r.data(), dDigits), Be(br.get(), dDigits));
    }
}

TEST_F(BigNumberVsOpenSsl, AddSubtractCompare) {
    for (int round = 0; round < 300; ++round) {
        const unsigned n = 1 + RandomBelow(33);
        Number b = RandomNumber(n, n), c = RandomNumber(1 + RandomBelow(n), n), a(n);
        const Digit carry = BigAdd(a.data(), b.data(), c.data(), n);
        BnPtr sum = NewBn();
        BN_add(sum.get(), ToBn(b).get(), ToBn(c).get());
        // One digit more than the operands leaves room for the carry. With n = 1 that is 8 bytes:
        // the first four hold the carry digit, whose value 0 or 1 sits in byte 3, and the rest
        // must equal the sum.
        Bytes wide = Be(sum.get(), n + 1);
        ASSERT_EQ(wide[3], carry);
        ASSERT_EQ(Bytes(wide.begin() + 4, wide.end()), Be(a.data(), n));

        const int order = BN_cmp(ToBn(b).get(), ToBn(c).get());
        // Both functions answer -1, 0 or 1, so the values themselves can be compared and not just
        // their signs.
        ASSERT_EQ(BigCompare(b.data(), c.data(), n), order);
        // With b below c BigSub wraps around, whereas BN_sub gives a negative number, so the bytes
        // would not be comparable.
        if (order >= 0) {
            ASSERT_EQ(BigSub(a.data(), b.data(), c.data(), n), 0u);
            BnPtr diff = NewBn();
            BN_sub(diff.get(), ToBn(b).get(), ToBn(c).get());
            ASSERT_EQ(Be(a.data(), n), Be(diff.get(), n));
        }
    }
}

TEST_F(BigNumberVsOpenSsl, ModularOperations) {
    for (int round = 0; round < 60; ++round) {
        const unsigned n = 1 + RandomBelow(33);
        Number d = RandomNumber(1 + RandomBelow(n), n);
        // RandomNumber gives no zero here, so this replaces a modulus of 1. Modulo 1 each residue
        // is zero and the comparisons would show nothing.
        if (BigCountDigits(d.data(), n) == 1 && d[0] < 2) d[0] = 3;
        // b and c are not reduced first and may exceed d, so the modular routines must cope with
        // operands above the modulus. d is not forced to be odd either.
        Number b = RandomNumber(1 + RandomBelow(n), n), c = RandomNumber(1 + RandomBelow(n), n);
        BnPtr bd = ToBn(d), bb = ToBn(b), bc = ToBn(c);

        Number a(n);
        BigModMul(a.data(), b.data(), c.data(), d.data(), n);
        BnPtr expected = NewBn();
        BN_mod_mul(expected.get(), bb.get(), bc.get(), bd.get(), ctx.get());
        ASSERT_EQ(Be(a.data(), n), Be(expected.get(), n));

        // The exponent has its own digit count, up to the size of the modulus, and its top digit
        // is non-zero.
        const unsigned eDigits = 1 + RandomBelow(n);
        Number e = RandomNumber(eDigits, eDigits);
        BigModPow(a.data(), b.data(), e.data(), eDigits, d.data(), n);
        BN_mod_exp(expected.get(), bb.get(), ToBn(e).get(), bd.get(), ctx.get());
        ASSERT_EQ(Be(a.data(), n), Be(expected.get(), n));

        BigGcd(a.data(), b.data(), c.data(), n);
        BN_gcd(expected.get(), bb.get(), bc.get(), ctx.get());
        ASSERT_EQ(Be(a.data(), n), Be(expected.get(), n));

        // The inverse of b mod d where one exists.
        BnPtr reduced = NewBn();
        // An inverse exists exactly when the greatest common divisor with the modulus is 1.
        // Reducing b first does not change that, and it gives BigModInverse an argument below the
        // modulus.
        BN_mod(reduced.get(), bb.get(), bd.get(), ctx.get());
        BN_gcd(expected.get(), reduced.get(), bd.get(), ctx.get());
        if (BN_is_one(expected.get()) && !BN_is_zero(reduced.get())) {
            Number br(n);
            const Bytes rb = Be(reduced.get(), n);
            // Brings the reduced value back into digits through the same big-endian form, so both
            // libraries invert the same number.
            BigFromBytes(br.data(), n, rb.data(), static_cast<unsigned>(rb.size()));
            BigModInverse(a.data(), br.data(), d.data(), n);
            // BN_mod_inverse returns null when it finds no inverse, so this also confirms the
            // condition tested above.
            ASSERT_NE(BN_mod_inverse(expected.get(), reduced.get(), bd.get(), ctx.get()), nullptr);
            ASSERT_EQ(Be(a.data(), n), Be(expected.get(), n));
        }
    }
}

// One OpenSSL key for the RSA checks.
class RsaVsOpenSsl : public ::testing::Test {
protected:
    // Key generation is slow, so it runs once for the suite. The 1024 bits fix the sizes used
    // below: 128 bytes for modulus and signature, 64 for each prime and each value reduced by one.
    static void SetUpTestSuite() { key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024}); }
    static void TearDownTestSuite() { EVP_PKEY_free(key); }

    // Reads one key component as exactly length big-endian bytes. With bn null on entry OpenSSL
    // allocates the number, so it has to be freed here. A component too large for length fails the
    // check instead of being cut.
    static Bytes Param(const char* name, size_t length) {
        BIGNUM* bn = nullptr;
        EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1) << name;
        Bytes out(length);
        EXPECT_EQ(BN_bn2binpad(bn, out.data(), static_cast<int>(length)), static_cast<int>(length));
        BN_free(bn);
        return out;
    }

    // Gives the public key as Base64 of its DER form, the text that VerifySignature takes.
    // i2d_PublicKey allocates the buffer because der starts as null, so OPENSSL_free must release
    // it once the text is made.
    static std::string KeyText() {
        unsigned char* der = nullptr;
        const int len = i2d_PublicKey(key, &der);
        // The outer header takes 3 bytes, the modulus 3 + 1 + 128 with its leading zero byte, and
        // the exponent 65537 takes 5, together 140. As Base64 that is 4 * 47 = 188 characters,
        // within the 200 reserved.
        EXPECT_EQ(len, 140);
        std::string text(200, '\0');
        uint32_t textLen = static_cast<uint32_t>(text.size());
        EXPECT_EQ(
            CAlgUtil::Instance()->Base64Encode(der, static_cast<uint32_t>(len), &text[0], &textLen),
            0);
        OPENSSL_free(der);
        text.resize(textLen);
        return text;
    }

    // Signs with SHA-1 and the default RSA padding of EVP, PKCS #1 v1.5. len brings in the
    // capacity and takes out the real size, which the caller checks.
    static Bytes Sign(const Bytes& data) {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(),
                                                                   EVP_MD_CTX_free);
        size_t len = 128;
        Bytes sig(len);
        EXPECT_EQ(EVP_DigestSignInit(md.get(), nullptr, EVP_sha1(), nullptr, key), 1);
        EXPECT_EQ(EVP_DigestSign(md.get(), sig.data(), &len, data.data(), data.size()), 1);
        sig.resize(len);
        return sig;
    }

    // Hands the three parts to the code under test and returns its result code unchanged, so tests
    // can tell the kinds of failure apart.
    static int32_t Verify(const std::string& text, const Bytes& data, const Bytes& sig) {
        return CAlgUtil::Instance()->VerifySignature(
            text.data(), static_cast<uint32_t>(text.size()), data.data(),
            static_cast<uint32_t>(data.size()), sig.data(), static_cast<uint32_t>(sig.size()));
    }

    // Shared by all tests of the suite, from SetUpTestSuite until TearDownTestSuite frees it.
    // Tests must not free or alter it.
    static EVP_PKEY* key;
};

EVP_PKEY* RsaVsOpenSsl::key = nullptr;

TEST_F(RsaVsOpenSsl, SignaturesVerifyAndAlterationsFail) {
    ASSERT_NE(key, nullptr);
    const std::string text = KeyText();
    for (int round = 0; round < 20; ++round) {
        // Lengths run from 0 to 499, so an empty message may occur. The last step below leaves it
        // out, since it has no byte to change.
        Bytes data = RandomBytes(RandomBelow(500));
        Bytes sig = Sign(data);
        ASSERT_EQ(sig.size(), 128u);
        EXPECT_EQ(Verify(text, data, sig), 0);
        Bytes badSig = sig;
        // The XOR value is 1 to 255 and never 0, so the byte is certain to change.
        badSig[RandomBelow(128)] ^= static_cast<uint8_t>(1 + RandomBelow(255));
        const int32_t rc = Verify(text, data, badSig);
        // Depending on the altered value, either the RSA step or the later comparison may refuse
        // it, so both codes are accepted.
        EXPECT_TRUE(rc == algresult::kSignatureMismatch || rc == algresult::kRsaFailed) << rc;
        if (!data.empty()) {
            data[RandomBelow(static_cast<uint32_t>(data.size()))] ^= 0x40;
            // The signature is the intact one here, so the RSA step succeeds and only the
            // comparison can fail.
            EXPECT_EQ(Verify(text, data, sig), algresult::kSignatureMismatch);
        }
    }
}

TEST_F(RsaVsOpenSsl, PrivateBlockMatchesTheRawPrivateOperation) {
    ASSERT_NE(key, nullptr);
    // Both structures describe the same key with the primes in opposite order, so one of them has
    // prime1 below prime2. The recombination of the two half-size results then meets a residue
    // modulo prime2 that can exceed prime1.
    SoftRSAPrivateKey larger = {}, smaller = {};
    const Bytes n = Param(OSSL_PKEY_PARAM_RSA_N, 128);
    const Bytes p = Param(OSSL_PKEY_PARAM_RSA_FACTOR1, 64),
                q = Param(OSSL_PKEY_PARAM_RSA_FACTOR2, 64);
    const Bytes dp = Param(OSSL_PKEY_PARAM_RSA_EXPONENT1, 64);
    const Bytes dq = Param(OSSL_PKEY_PARAM_RSA_EXPONENT2, 64);
    const Bytes qInv = Param(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, 64);
    // Each exponent belongs to its prime and must change places with it. The modulus is the same
    // in either order, so it is captured and not passed in.
    auto fill = [&n](SoftRSAPrivateKey& k, const Bytes& p1, const Bytes& p2, const Bytes& e1,
                     const Bytes& e2, const Bytes& co) {
        std::copy(n.begin(), n.end(), k.modulus);
        std::copy(p1.begin(), p1.end(), k.prime1);
        std::copy(p2.begin(), p2.end(), k.prime2);
        std::copy(e1.begin(), e1.end(), k.exponent1);
        std::copy(e2.begin(), e2.end(), k.exponent2);
        std::copy(co.begin(), co.end(), k.coefficient);
        k.modulusBytes = 128;
    };
    fill(larger, p, q, dp, dq, qInv);
    // The same key with the primes exchanged, and the coefficient for that order.
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    BnPtr bp(BN_bin2bn(p.data(), 64, nullptr), BN_free),
        bq(BN_bin2bn(q.data(), 64, nullptr), BN_free);
    // The coefficient is the inverse of the second prime modulo the first. After the exchange that
    // is p^-1 mod q, which the key does not store. A null first argument makes OpenSSL allocate
    // the result, and pInv owns it.
    BnPtr pInv(BN_mod_inverse(nullptr, bp.get(), bq.get(), ctx.get()), BN_free);
    Bytes pInvBytes(64);
    BN_bn2binpad(pInv.get(), pInvBytes.data(), 64);
    fill(smaller, q, p, dq, dp, pInvBytes);

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> pctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                     EVP_PKEY_CTX_free);
    ASSERT_EQ(EVP_PKEY_decrypt_init(pctx.get()), 1);
    // Without padding, EVP_PKEY_decrypt is the bare private-key operation, and its output keeps
    // all 128 bytes, leading zeros included.
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(pctx.get(), RSA_NO_PADDING), 1);
    for (int round = 0; round < 20; ++round) {
        Bytes input = RandomBytes(128);
        // A 1024-bit modulus has its top bit set, so clearing that bit in the input is enough to
        // make it smaller.
        input[0] &= 0x7F;  // below the modulus
        Bytes expected(128);
        size_t expectedLen = expected.size();
        ASSERT_EQ(EVP_PKEY_decrypt(pctx.get(), expected.data(), &expectedLen, input.data(), 128),
                  1);
        for (const SoftRSAPrivateKey* k : {&larger, &smaller}) {
            uint8_t out[128];
            // Unlike in the Base64 calls, this length is not read as a capacity: it starts at 0
            // and the call still succeeds with 128.
            uint32_t len = 0;
            ASSERT_EQ(RsaPrivateBlock(out, &len, input.data(), 128, k), 0);
            ASSERT_EQ(len, 128u);
            EXPECT_EQ(Bytes(out, out + 128), expected);
        }
    }
}

// Starts at 1 because the encoder refuses empty input. Consecutive lengths cover each of the three
// possible endings many times.
TEST(Base64VsOpenSsl, RandomData) {
    for (uint32_t n = 1; n < 400; ++n) {
        const Bytes data = RandomBytes(n);
        std::string ours(4 * (n / 3 + 1), '\0');
        uint32_t len = static_cast<uint32_t>(ours.size());
        ASSERT_EQ(g_PEMEncode.Encode(data.data(), n, reinterpret_cast<uint8_t*>(&ours[0]), &len),
                  0);
        ours.resize(len);
        // EVP_EncodeBlock writes a terminating zero after the text, hence the extra byte. The
        // length it returns leaves that zero out.
        std::string theirs(4 * (n / 3 + 1) + 1, '\0');
        const int theirLen = EVP_EncodeBlock(reinterpret_cast<uint8_t*>(&theirs[0]), data.data(),
                                             static_cast<int>(n));
        theirs.resize(static_cast<size_t>(theirLen));
        ASSERT_EQ(ours, theirs);

        Bytes back(n);
        // Exactly the needed capacity, so a decoder that counted the "=" positions as output would
        // refuse it.
        uint32_t backLen = n;
        ASSERT_EQ(g_PEMEncode.Decode(reinterpret_cast<const uint8_t*>(theirs.data()),
                                     static_cast<uint32_t>(theirs.size()), back.data(), &backLen),
                  0);
        ASSERT_EQ(back, data);
        // OpenSSL counts the bytes of the "=" positions too.
        Bytes viaOpenSsl(theirs.size());
        const int decoded =
            EVP_DecodeBlock(viaOpenSsl.data(), reinterpret_cast<const uint8_t*>(theirs.data()),
                            static_cast<int>(theirs.size()));
        // For n = 4 the text has 8 characters and OpenSSL reports 6 bytes, two of them from
        // padding. Cutting to backLen leaves the 4 real ones for comparison.
        ASSERT_EQ(static_cast<uint32_t>(decoded), 3 * ((n + 2) / 3));
        viaOpenSsl.resize(backLen);
        ASSERT_EQ(viaOpenSsl, back);
    }
}

}  // namespace
