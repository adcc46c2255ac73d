/*
 * Feeds messages to the SHA-1, MD5 and combined digests and checks the results, the handling of
 * split input and what a failed call leaves behind. A digest object gathers data over calls whose
 * flag is not 1; a call with flag 1 adds its own data, writes the result and makes the object
 * ready for a new message. The tests reuse one object for several messages, so leftover state
 * would show up as a wrong digest. Types absent from the smaller build are expected to be null or
 * are skipped.
 */
#include <gtest/gtest.h>

#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/digest.h"
#include "test_util.h"

namespace {

// Passes ownership to the caller and gives null for a type the build does not have.
std::unique_ptr<IAlgDigest> NewDigest(std::int32_t type) {
    return std::unique_ptr<IAlgDigest>(CQMBAlgorithmFactory::GetInstance()->CreateDigest(type));
}

// Closes the current message, adding the last piece, and returns the digest as hex. A failed call
// returns an empty string, which cannot equal a real digest, so callers that compare notice the
// failure without asking for the code.
std::string Finish(IAlgDigest& d, const Bytes& last, std::int32_t* rc = nullptr) {
    // Larger than the longest digest, 36 bytes. The length goes in as capacity and comes back as
    // the exact size, which decides how many bytes are turned into hex.
    std::uint8_t out[64];
    std::uint32_t len = sizeof out;
    // An empty piece is passed as null with length 0. That is accepted on a final call, although
    // an absorbing call refuses it.
    const std::int32_t r = d.Digest(last.empty() ? nullptr : last.data(),
                                    static_cast<std::uint32_t>(last.size()), out, &len, 1);
    if (rc != nullptr) *rc = r;
    return r == algresult::kOk ? ToHex(out, len) : std::string();
}

// The digest is uppercase hex: 40 digits for SHA-1, 32 for MD5 and 72 for the combined type, whose
// value is the MD5 followed by the SHA-1 of the same message.
struct Vector {
    std::int32_t type;
    std::string message;
    const char* digest;
};

// FIPS 180 (SHA-1) and RFC 1321 (MD5) examples.
const Vector kVectors[] = {
    {algtype::kDigestSha1, "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {algtype::kDigestSha1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    {algtype::kDigestSha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
    {algtype::kDigestMd5, "", "D41D8CD98F00B204E9800998ECF8427E"},
    {algtype::kDigestMd5, "a", "0CC175B9C0F1B6A831C399E269772661"},
    {algtype::kDigestMd5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
    {algtype::kDigestMd5, "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {algtype::kDigestMd5, "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {algtype::kDigestMd5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {algtype::kDigestMd5,
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
    {algtype::kDigestMd5Sha1, "abc",
     "900150983CD24FB0D6963F7D28E17F72A9993E364706816ABA3E25717850C26C9CD0D89D"},
    {algtype::kDigestMd5Sha1, "",
     "D41D8CD98F00B204E9800998ECF8427EDA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
};

TEST(Digest, PublishedVectorsWholeAndByteByByte) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.message);
        auto d = NewDigest(v.type);
        if (!kFull && v.type != algtype::kDigestSha1) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        // The byte-wise pass below uses the same object, so it gives the right digest only if this
        // final call has reset the state.
        EXPECT_EQ(Finish(*d, Text(v.message)), v.digest);
        for (char c : v.message) {
            const std::uint8_t b = static_cast<std::uint8_t>(c);
            ASSERT_EQ(d->Digest(&b, 1, nullptr, nullptr, 0), algresult::kOk);
        }
        // All the data is already absorbed, so the message is closed with nothing to add. For an
        // empty message the loop did not run and this is a second empty digest.
        EXPECT_EQ(Finish(*d, {}), v.digest);
    }
}

TEST(Digest, MillionAs) {
    CAlgSha1Digest sha1;
    const Bytes chunk(1000, 'a');
    // 999 chunks of 1000 bytes are absorbed here and the last one goes in with the final call,
    // which makes 1,000,000. Flag 2 is used to show that it absorbs just as 0 does.
    for (int i = 0; i < 999; ++i)
        ASSERT_EQ(sha1.Digest(chunk.data(), 1000, nullptr, nullptr, 2), 0);
    EXPECT_EQ(Finish(sha1, chunk), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

TEST(Digest, BlockBoundaryLengthsAgreeWhateverTheSplit) {
    for (std::int32_t type : {algtype::kDigestSha1, algtype::kDigestMd5}) {
        auto d = NewDigest(type);
        if (d == nullptr) continue;
        // Both digests work on 64-byte blocks and append one marker byte and an 8-byte length. A
        // tail of 55 bytes just fits (55 + 1 + 8 = 64), while 56 needs another block; 119 and 120
        // are the same pair one block later.
        for (std::size_t n : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u}) {
            Bytes m(n);
            for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i);
            const std::string whole = Finish(*d, m);
            // The split is 3, n - 4 and 1 bytes, so for 55 it is 3, 51 and 1. The middle piece
            // starts inside a partly filled block, and the last byte arrives with the final call.
            ASSERT_EQ(d->Digest(m.data(), 3, nullptr, nullptr, 0), algresult::kOk);
            ASSERT_EQ(
                d->Digest(m.data() + 3, static_cast<std::uint32_t>(n - 3 - 1), nullptr, nullptr, 0),
                algresult::kOk);
            EXPECT_EQ(Finish(*d, Bytes(m.end() - 1, m.end())), whole) << type << "/" << n;
        }
    }
}

TEST(Digest, CallingRules) {
    for (std::int32_t type : {algtype::kDigestSha1, algtype::kDigestMd5, algtype::kDigestMd5Sha1}) {
        SCOPED_TRACE(type);
        auto d = NewDigest(type);
        if (d == nullptr) continue;
        std::int32_t length = 0;
        d->GetDigestLength(&length);
        const auto size = static_cast<std::uint32_t>(length);
        // These reference values come from the object itself, so the steps below can tell which
        // message it still holds after a failure.
        const std::string empty = Finish(*d, {});
        const std::string abc = Finish(*d, Text("abc"));
        const Bytes a = Text("a");
        // Absorbing calls need data.
        EXPECT_EQ(d->Digest(a.data(), 0, nullptr, nullptr, 0), algresult::kBadArgument);
        EXPECT_EQ(d->Digest(nullptr, 1, nullptr, nullptr, 0), algresult::kBadArgument);
        // Still the empty digest, so neither refused call added a byte. It also closes the
        // message, and the next step starts clean.
        EXPECT_EQ(Finish(*d, {}), empty);
        // Any flag but 1 only absorbs; a longer output is accepted and set to the exact length.
        ASSERT_EQ(d->Digest(Text("ab").data(), 2, nullptr, nullptr, 2), algresult::kOk);
        std::uint8_t out[64];
        std::uint32_t len = sizeof out;
        ASSERT_EQ(d->Digest(Text("c").data(), 1, out, &len, 1), algresult::kOk);
        EXPECT_EQ(len, size);
        EXPECT_EQ(ToHex(out, len), abc);
        // A final call with a short output fails.
        ASSERT_EQ(d->Digest(Text("ab").data(), 2, nullptr, nullptr, 0), algresult::kOk);
        // One byte short. The message \"ab\" is pending at this point, and the \"zz\" of the
        // failing calls must not be added to it.
        len = size - 1;
        EXPECT_EQ(d->Digest(Text("zz").data(), 2, out, &len, 1), algresult::kBadArgument);
        EXPECT_EQ(d->Digest(Text("zz").data(), 2, nullptr, &len, 1), algresult::kBadArgument);
        // The next call passes null for the length, so this value is not read by it.
        len = size;
        EXPECT_EQ(d->Digest(Text("c").data(), 1, nullptr, nullptr, 1), algresult::kBadArgument);
        if (type == algtype::kDigestMd5Sha1) {
            // The combined digest loses the message on the output check.
            EXPECT_EQ(Finish(*d, {}), empty);
        } else {
            // SHA-1 and MD5 keep what was fed, nothing of the failed calls.
            EXPECT_EQ(Finish(*d, Text("c")), abc);
        }
    }
}

TEST(Digest, UpdateAndFinal) {
    CAlgSha1Digest sha1;
    const Bytes abc = Text("abc");
    std::uint8_t out[20] = {};
    // One byte less than SHA-1 needs. The failure must leave both the length and the zeroed output
    // as they were, hence the 40 zero digits.
    std::uint32_t len = 19;
    EXPECT_EQ(sha1.UpdateAndFinal(abc.data(), 3, out, &len), algresult::kBadArgument);
    EXPECT_EQ(len, 19u);
    EXPECT_EQ(ToHex(out, 20), std::string(40, '0'));
    len = 20;
    // Unlike a final call to Digest, this one refuses an empty message. None of the failed calls
    // may leave data behind, or the digest of \"abc\" below would be wrong.
    EXPECT_EQ(sha1.UpdateAndFinal(nullptr, 3, out, &len), algresult::kBadArgument);
    EXPECT_EQ(sha1.UpdateAndFinal(abc.data(), 0, out, &len), algresult::kBadArgument);
    ASSERT_EQ(sha1.UpdateAndFinal(abc.data(), 3, out, &len), algresult::kOk);
    EXPECT_EQ(len, 20u);
    EXPECT_EQ(ToHex(out, 20), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

}  // namespace
