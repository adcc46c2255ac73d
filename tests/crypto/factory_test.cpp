/*
 * Checks which objects the algorithm factory makes, the types and sizes they report, and that it
 * returns null for a type it does not know or the build does not have. The factory is one shared
 * object, but what it creates belongs to the caller, so the tests wrap each result in a
 * unique_ptr. The objects answer through an output pointer and a result code, and the null
 * pointers tried are refused. The last test builds modes on top of a cipher and a padding and
 * checks that these stay the caller's property.
 */
#include <gtest/gtest.h>

#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/alg_random.h"
#include "test_util.h"

namespace {

// Shortens the calls below; the pointer belongs to the factory class and is not deleted here.
CQMBAlgorithmFactory* Factory() {
    return CQMBAlgorithmFactory::GetInstance();
}

TEST(Factory, IsOneObject) {
    EXPECT_EQ(Factory(), CQMBAlgorithmFactory::GetInstance());
}

TEST(Factory, CipherTypesAndSizes) {
    struct {
        std::int32_t type;
        // True for a type that the smaller build must offer as well. Where it is false, that build
        // has to return null.
        bool tollvane;
        std::int32_t block, key;
    } const cases[] = {{algtype::kDes, true, 8, 8},
                       {algtype::k3Des, false, 8, 16},
                       {algtype::kAes, false, 16, 16}};
    for (const auto& c : cases) {
        std::unique_ptr<IAlgSymEncrypt> cipher(Factory()->CreateSymEncrypt(c.type));
        if (!kFull && !c.tollvane) {
            EXPECT_EQ(cipher, nullptr) << c.type;
            continue;
        }
        ASSERT_NE(cipher, nullptr) << c.type;
        // Starts at a value no getter is expected to give, so a first call that reports success
        // without writing is noticed.
        std::int32_t v = -1;
        EXPECT_EQ(cipher->GetAlgorithmType(&v), algresult::kOk);
        EXPECT_EQ(v, c.type);
        EXPECT_EQ(cipher->GetBlockSize(&v), algresult::kOk);
        EXPECT_EQ(v, c.block);
        EXPECT_EQ(cipher->GetKeySize(&v), algresult::kOk);
        EXPECT_EQ(v, c.key);
        EXPECT_EQ(cipher->GetBlockSize(nullptr), algresult::kBadArgument);
        EXPECT_EQ(cipher->GetKeySize(nullptr), algresult::kBadArgument);
        EXPECT_EQ(cipher->GetAlgorithmType(nullptr), algresult::kBadArgument);
    }
    // The values just outside the range of cipher types. With no object made there is nothing to
    // delete, so the results are compared directly.
    EXPECT_EQ(Factory()->CreateSymEncrypt(0), nullptr);
    EXPECT_EQ(Factory()->CreateSymEncrypt(4), nullptr);
    // Both objects are alive at once, so equal addresses can only mean a shared object. The type
    // must exist in either build: two nulls would be equal and fail the check.
    std::unique_ptr<IAlgSymEncrypt> a(Factory()->CreateSymEncrypt(1));
    std::unique_ptr<IAlgSymEncrypt> b(Factory()->CreateSymEncrypt(1));
    EXPECT_NE(a.get(), b.get());
}

TEST(Factory, PaddingTypesAndBlockSizes) {
    struct {
        // The asked size is what goes to the factory, and the block column below is what the
        // object must report. The first padding type ignores the request and reports 8 for both 16
        // and 0. PKCS#7 uses the asked size and accepts up to 255, because each padding byte holds
        // the padding length.
        std::int32_t type, asked;
        bool tollvane;
        std::int32_t block;  // 0: no object
    } const cases[] = {
        {algtype::kPaddingDidAv, 16, true, 8},
        {algtype::kPaddingDidAv, 0, true, 8},
        {algtype::kPaddingPkcs7, 16, false, 16},
        {algtype::kPaddingPkcs7, 8, false, 8},
        {algtype::kPaddingPkcs7, 255, false, 255},
        {algtype::kPaddingPkcs7, 0, false, 0},
        {algtype::kPaddingPkcs7, 256, false, 0},
        {3, 8, true, 0},
        {0, 8, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.asked);
        std::unique_ptr<IAlgDataPadding> p(Factory()->CreateDataPadding(c.type, c.asked));
        // Rows with block 0 expect null in both builds, so their tollvane value has no effect.
        if (c.block == 0 || (!kFull && !c.tollvane)) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        std::int32_t v = -1;
        EXPECT_EQ(p->GetBlockSize(&v), algresult::kOk);
        EXPECT_EQ(v, c.block);
        EXPECT_EQ(p->GetPaddingType(&v), algresult::kOk);
        EXPECT_EQ(v, c.type);
        EXPECT_EQ(p->GetPaddingType(nullptr), algresult::kBadArgument);
    }
}

TEST(Factory, DigestTypesAndLengths) {
    struct {
        std::int32_t type;
        bool tollvane;
        // The combined type reports 36, the 16 bytes of MD5 plus the 20 of SHA-1.
        std::int32_t length;
    } const cases[] = {{algtype::kDigestSha1, true, 20},
                       {algtype::kDigestMd5, false, 16},
                       {algtype::kDigestMd5Sha1, false, 36}};
    for (const auto& c : cases) {
        std::unique_ptr<IAlgDigest> d(Factory()->CreateDigest(c.type));
        if (!kFull && !c.tollvane) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        std::int32_t v = -1;
        EXPECT_EQ(d->GetDigestType(&v), algresult::kOk);
        EXPECT_EQ(v, c.type);
        EXPECT_EQ(d->GetDigestLength(&v), algresult::kOk);
        EXPECT_EQ(v, c.length);
        EXPECT_EQ(d->GetDigestLength(nullptr), algresult::kBadArgument);
    }
    EXPECT_EQ(Factory()->CreateDigest(0), nullptr);
    EXPECT_EQ(Factory()->CreateDigest(4), nullptr);
}

TEST(Factory, EncodeMethods) {
    std::int32_t v = -1;
    std::unique_ptr<IAlgEncodeMethod> reverse(Factory()->CreateReverseData());
    ASSERT_NE(reverse, nullptr);
    EXPECT_EQ(reverse->GetMethodType(&v), algresult::kOk);
    EXPECT_EQ(v, algtype::kEncodeReverse);
    EXPECT_EQ(reverse->GetBlockLength(&v), algresult::kOk);
    // Reversal works on input of any length, so it has no block length and reports 0.
    EXPECT_EQ(v, 0);
    // The first argument is the hash type, the second the block length, which must come back
    // unchanged from GetBlockLength.
    std::unique_ptr<IAlgEncodeMethod> sign(Factory()->CreateEncodeMethodSign(1, 128));
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->GetMethodType(&v), algresult::kOk);
    EXPECT_EQ(v, algtype::kEncodeSign);
    EXPECT_EQ(sign->GetBlockLength(&v), algresult::kOk);
    EXPECT_EQ(v, 128);
    EXPECT_EQ(sign->GetBlockLength(nullptr), algresult::kBadArgument);
    // The type-2 encoder and the random source are tested only in the full build; nothing is
    // asserted about them in the smaller one.
    if constexpr (kFull) {
        std::unique_ptr<IAlgEncodeMethod> enc(Factory()->CreateEncodeMethodEncrypt(64));
        ASSERT_NE(enc, nullptr);
        EXPECT_EQ(enc->GetMethodType(&v), algresult::kOk);
        EXPECT_EQ(v, algtype::kEncodeEncrypt);
        EXPECT_EQ(enc->GetBlockLength(&v), algresult::kOk);
        EXPECT_EQ(v, 64);
        std::unique_ptr<CAlgRandom> random(Factory()->CreateRandom());
        EXPECT_NE(random, nullptr);
    }
}

TEST(Factory, ModesForwardToTheirObjects) {
    // The cipher and the padding are declared before the modes, so they are destroyed after them.
    // The modes keep using both objects but do not own them.
    std::unique_ptr<IAlgSymEncrypt> des(Factory()->CreateSymEncrypt(algtype::kDes));
    std::unique_ptr<IAlgDataPadding> pad(Factory()->CreateDataPadding(algtype::kPaddingDidAv, 8));
    const std::uint8_t iv[8] = {};
    std::unique_ptr<CAlgEncryptMode> cbc(Factory()->CreateCBCEncrypt(pad.get(), des.get(), iv));
    std::unique_ptr<CAlgEncryptMode> ecb(Factory()->CreateECBEncrypt(pad.get(), des.get()));
    ASSERT_NE(cbc, nullptr);
    ASSERT_NE(ecb, nullptr);
    std::int32_t v = -1;
    EXPECT_EQ(cbc->GetModeType(&v), algresult::kOk);
    EXPECT_EQ(v, algtype::kModeCbc);
    EXPECT_EQ(ecb->GetModeType(&v), algresult::kOk);
    EXPECT_EQ(v, algtype::kModeEcb);
    // ECB has no cipher or padding details of its own: the type and the key size of 8 come from
    // the DES object, and the padding type from the padding object.
    EXPECT_EQ(ecb->GetAlgorithmType(&v), algresult::kOk);
    EXPECT_EQ(v, algtype::kDes);
    EXPECT_EQ(ecb->GetKeySize(&v), algresult::kOk);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(ecb->GetPaddingType(&v), algresult::kOk);
    EXPECT_EQ(v, algtype::kPaddingDidAv);
    EXPECT_EQ(ecb->GetModeType(nullptr), algresult::kBadArgument);
    // The length is input and output at once. Padding always adds at least one byte, so 8 bytes,
    // already a full block, grow to 16.
    std::uint32_t len = 8;
    EXPECT_EQ(cbc->GetPaddedLength(&len), algresult::kOk);
    EXPECT_EQ(len, 16u);
    // A length of 0 is refused and not rounded up to one block.
    len = 0;
    EXPECT_EQ(cbc->GetPaddedLength(&len), algresult::kBadArgument);
    EXPECT_EQ(cbc->GetPaddedLength(nullptr), algresult::kBadArgument);
    // A mode needs a cipher, and CBC an initial vector.
    EXPECT_EQ(Factory()->CreateECBEncrypt(pad.get(), nullptr), nullptr);
    EXPECT_EQ(Factory()->CreateCBCEncrypt(pad.get(), des.get(), nullptr), nullptr);
    // Deleting the modes leaves padding and cipher usable.
    cbc.reset();
    ecb.reset();
    EXPECT_EQ(des->GetBlockSize(&v), algresult::kOk);
    EXPECT_EQ(pad->GetBlockSize(&v), algresult::kOk);
}

}  // namespace
