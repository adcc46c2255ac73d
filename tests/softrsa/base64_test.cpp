/*
 * Checks the Base64 encoder and decoder through two entrances, the CAlgUtil singleton and the
 * g_PEMEncode object. Encode and Decode wrap the singleton for string comparisons, while the
 * argument and capacity tests call g_PEMEncode directly to see result codes and untouched buffers.
 * In both directions the length pointer brings the capacity in and takes the needed or produced
 * length out, so it is set afresh after a call that may have changed it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "softrsa/alg_util.h"
#include "softrsa/pem_encode.h"
#include "softrsa/softrsa_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reserves one group more than the whole groups in the data, which covers a partial last group: 4
// bytes give 4 * (1 + 1) = 8 characters. For multiples of three this is one group too many, and
// the reported length trims it.
std::string Encode(const std::string& data) {
    std::string text(4 * (data.size() / 3 + 1), '\0');
    uint32_t len = static_cast<uint32_t>(text.size());
    EXPECT_EQ(
        CAlgUtil::Instance()->Base64Encode(reinterpret_cast<const uint8_t*>(data.data()),
                                           static_cast<uint32_t>(data.size()), &text[0], &len),
        0);
    text.resize(len);
    return text;
}

// Four characters yield at most three bytes, so a buffer as long as the text is large enough. The
// text itself is printed when a decode fails, since several tests share this helper.
std::string Decode(const std::string& text) {
    std::string data(text.size(), '\0');
    uint32_t len = static_cast<uint32_t>(data.size());
    EXPECT_EQ(CAlgUtil::Instance()->Base64Decode(text.data(), static_cast<uint32_t>(text.size()),
                                                 reinterpret_cast<uint8_t*>(&data[0]), &len),
              0)
        << text;
    data.resize(len);
    return data;
}

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"f", "Zg=="},           {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},    {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"}};
    for (const auto& v : vectors) {
        EXPECT_EQ(Encode(v.first), v.second);
        EXPECT_EQ(Decode(v.second), v.first);
    }
}

// Each call has exactly one bad argument, so no other check can account for the refusal. The
// shared len doubles as a probe: it must still be 8 after all of them.
TEST(Base64, NullAndEmptyArguments) {
    uint8_t data[3] = {1, 2, 3};
    uint8_t out[8];
    uint32_t len = sizeof(out);
    EXPECT_EQ(g_PEMEncode.Encode(data, 0, out, &len), softrsaresult::kBase64BadArgument);
    EXPECT_EQ(g_PEMEncode.Encode(nullptr, 3, out, &len), softrsaresult::kBase64BadArgument);
    EXPECT_EQ(g_PEMEncode.Encode(data, 3, nullptr, &len), softrsaresult::kBase64BadArgument);
    EXPECT_EQ(g_PEMEncode.Encode(data, 3, out, nullptr), softrsaresult::kBase64BadArgument);
    const uint8_t text[] = "Zm9v";
    EXPECT_EQ(g_PEMEncode.Decode(text, 0, out, &len), softrsaresult::kBase64BadArgument);
    EXPECT_EQ(g_PEMEncode.Decode(nullptr, 4, out, &len), softrsaresult::kBase64BadArgument);
    EXPECT_EQ(g_PEMEncode.Decode(text, 4, nullptr, &len), softrsaresult::kBase64BadArgument);
    EXPECT_EQ(g_PEMEncode.Decode(text, 4, out, nullptr), softrsaresult::kBase64BadArgument);
    EXPECT_EQ(len, sizeof(out));
}

TEST(Base64, PartialGroupsAreRefused) {
    uint8_t out[8];
    // None of these counts is a multiple of four. With 5, even the complete first group "Zm9v"
    // does not help: the whole call is refused and the length stays as it was.
    for (uint32_t n : {1u, 2u, 3u, 5u, 7u}) {
        uint32_t len = sizeof(out);
        EXPECT_EQ(g_PEMEncode.Decode(reinterpret_cast<const uint8_t*>("Zm9vYmE="), n, out, &len),
                  softrsaresult::kBase64BadArgument)
            << n;
        EXPECT_EQ(len, sizeof(out));
    }
}

TEST(Base64, CapacityExactAndOneShort) {
    const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t text[12];
    for (uint32_t n = 1; n <= sizeof(data); ++n) {
        // Rounds up to whole groups: n = 4 gives 4 * (6 / 3) = 8 characters.
        const uint32_t needed = 4 * ((n + 2) / 3);
        // The 0xEE filling shows any write, and the extra element shows one just past the needed
        // length.
        Bytes out(needed + 1, 0xEE);
        uint32_t len = needed - 1;
        EXPECT_EQ(g_PEMEncode.Encode(data, n, out.data(), &len),
                  softrsaresult::kBase64EncodeTooSmall);
        // A refused call still reports the required length, so a caller can allocate that much and
        // try again.
        EXPECT_EQ(len, needed);
        EXPECT_EQ(out, Bytes(needed + 1, 0xEE)) << "nothing written";
        len = needed;
        ASSERT_EQ(g_PEMEncode.Encode(data, n, text, &len), 0);
        EXPECT_EQ(len, needed);

        Bytes back(n + 1, 0xEE);
        // For n = 1 this is a capacity of zero, which counts as too small and not as a bad
        // argument.
        uint32_t backLen = n - 1;
        EXPECT_EQ(g_PEMEncode.Decode(text, needed, back.data(), &backLen),
                  softrsaresult::kBase64DecodeTooSmall);
        EXPECT_EQ(backLen, n);
        EXPECT_EQ(back, Bytes(n + 1, 0xEE));
        backLen = n;
        ASSERT_EQ(g_PEMEncode.Decode(text, needed, back.data(), &backLen), 0);
        EXPECT_EQ(backLen, n);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + n), Bytes(data, data + n));
        EXPECT_EQ(back[n], 0xEE) << "no byte beyond the needed length";
    }
}

TEST(Base64, EncodeLengthNearTheThirtyTwoBitLimit) {
    // The length is refused before any byte is read, so a short buffer stands in for the data.
    const uint8_t data[3] = {1, 2, 3};
    uint8_t out[4];
    // 0xBFFFFFFD is 3 * 0x3FFFFFFF, so its text takes 4 * 0x3FFFFFFF = 0xFFFFFFFC characters. One
    // byte more starts another group and would need 2^32, which a 32-bit length cannot hold.
    const struct {
        uint32_t n;
        uint32_t needed;
    } cases[] = {{0xBFFFFFFDu, 0xFFFFFFFCu},   // largest input whose text length fits
                 {0xBFFFFFFEu, 0xFFFFFFFFu},   // one more would wrap: reported as the largest
                 {0xFFFFFFFFu, 0xFFFFFFFFu}};  // length, never as a small one
    for (const auto& k : cases) {
        uint32_t len = sizeof(out);
        EXPECT_EQ(g_PEMEncode.Encode(data, k.n, out, &len), softrsaresult::kBase64EncodeTooSmall);
        EXPECT_EQ(len, k.needed) << k.n;
    }
}

TEST(Base64, CharactersOutsideTheAlphabetCountAsZero) {
    // "A" is value 0 too, so these decode like the same text with "A" in their place.
    EXPECT_EQ(Decode("Zm 9"), Decode("ZmA9"));
    // In second place "=" is an ordinary zero character and does not end the group, so three bytes
    // still come out.
    EXPECT_EQ(Decode("Z=9v"), Decode("ZA9v"));
    EXPECT_EQ(Decode("Zm\x80\xff"), Decode("ZmAA"));
    // Padding shortens only the group it stands in: three bytes from the first and one from the
    // second.
    EXPECT_EQ(Decode("Zm9vZg=="), "foof");
    // Third character "=": one byte, whatever the fourth is.
    EXPECT_EQ(Decode("Zg=x"), "f");
    EXPECT_EQ(Decode("Zg=="), "f");
}

// The getters report success without touching their output, so a caller has to initialise the
// variable itself.
TEST(Base64, GettersAnswerZeroAndWriteNothing) {
    int32_t value = 77;
    EXPECT_EQ(g_PEMEncode.GetBlockLength(&value), 0);
    EXPECT_EQ(g_PEMEncode.GetMethodType(&value), 0);
    EXPECT_EQ(value, 77);
}

TEST(Base64, RandomRoundTrip) {
    // The fixed seed makes each run use the same bytes, so a failure can be repeated.
    uint32_t seed = 12345;
    // Steps of 7 move the remainder modulo 3 by one each time (1, 8, 15 leave 1, 2, 0), so all
    // three endings of the text occur.
    for (uint32_t n = 1; n < 200; n += 7) {
        std::string data(n, '\0');
        for (char& ch : data) {
            seed = seed * 1103515245u + 12345u;
            ch = static_cast<char>(seed >> 24);
        }
        EXPECT_EQ(Decode(Encode(data)), data);
    }
}

}  // namespace
