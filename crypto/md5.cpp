/*
 * Computes MD5 over data that arrives in pieces, and a 36-byte digest made of MD5 followed by
 * SHA-1. Update collects bytes into 64-byte blocks for Transform, which folds them into state;
 * Final pads, appends the length and writes the result. Digest drives them through DigestFrame and
 * calls Init after Final, so one object serves message after message. The combined digest passes
 * the same data to two inner digests and joins their outputs.
 */
#include <cstring>

#include "crypto/alg_factory.h"
#include "crypto/digest.h"
#include "crypto/digest_internal.h"
#include "crypto/wipe.h"

namespace {

constexpr std::uint32_t kT[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr std::uint32_t kDigestLength = 16;
constexpr std::uint32_t kMd5Sha1Length = 36;

}  // namespace

CAlgMd5Digest::CAlgMd5Digest() : CAlgAbstractDigest(algtype::kDigestMd5, kDigestLength) {
    Init();
}

CAlgMd5Digest::~CAlgMd5Digest() {
    SecureWipe(state, sizeof state);
    SecureWipe(buffer, sizeof buffer);
}

void CAlgMd5Digest::Init() {
    state[0] = 0x67452301;
    state[1] = 0xEFCDAB89;
    state[2] = 0x98BADCFE;
    state[3] = 0x10325476;
    count[0] = 0;
    count[1] = 0;
}

void CAlgMd5Digest::Transform(const std::uint8_t* data) {
    std::uint32_t x[16];
    // Words are read low byte first whatever the host's byte order: bytes 01 02 03 04 give
    // 0x04030201.
    for (int i = 0; i < 16; ++i) {
        x[i] = data[4 * i] | (std::uint32_t{data[4 * i + 1]} << 8) |
               (std::uint32_t{data[4 * i + 2]} << 16) | (std::uint32_t{data[4 * i + 3]} << 24);
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f;
        int g;
        // Each round visits the sixteen message words in another order: steps 16, 17 and 18 take
        // words 1, 6 and 11, and step 32 starts at word 5.
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                g = i;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                g = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
                break;
        }
        const std::uint32_t next = b + Rotl32(a + f + x[g] + kT[i], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    SecureWipe(x, sizeof x);
}

void CAlgMd5Digest::Update(const std::uint8_t* data, std::uint32_t len) {
    if (data == nullptr || len == 0) return;
    std::uint32_t index = (count[0] >> 3) & 0x3F;
    // count is a 64-bit count of bits in two words, low word first. A sum smaller than what was
    // added has wrapped, so it carries; the three bits that len << 3 drops are added next. For len
    // = 0x20000000 the low word gains 0 and the high word 1.
    if ((count[0] += len << 3) < (len << 3)) ++count[1];
    count[1] += len >> 29;
    const std::uint32_t partLen = 64 - index;
    std::uint32_t i = 0;
    if (len >= partLen) {
        std::memcpy(buffer + index, data, partLen);
        Transform(buffer);
        // With 60 bytes waiting and 200 arriving, 4 fill the buffer, three blocks are taken
        // straight from data and 4 bytes stay behind. Comparing len - i rather than i + 64 keeps
        // the test from overflowing.
        for (i = partLen; len - i >= 64; i += 64) Transform(data + i);
        index = 0;
    }
    std::memcpy(buffer + index, data + i, len - i);
}

void CAlgMd5Digest::Final(std::uint8_t* out) {
    std::uint8_t bits[8];
    // The length is taken down before the padding, since Update counts the padding bytes too.
    for (int i = 0; i < 8; ++i) bits[i] = static_cast<std::uint8_t>(count[i / 4] >> (8 * (i % 4)));
    static const std::uint8_t kPad[64] = {0x80};
    const std::uint32_t index = (count[0] >> 3) & 0x3F;
    // Padding is at least one byte and ends at 56 modulo 64, so the 8 length bytes complete a
    // block: 3 waiting bytes get 53, while 56 waiting bytes get 64, the whole of kPad.
    Update(kPad, index < 56 ? 56 - index : 120 - index);
    Update(bits, 8);
    for (std::uint32_t i = 0; i < kDigestLength; ++i) {
        out[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
    }
    // The context is cleared before it starts again.
    SecureWipe(state, sizeof state);
    SecureWipe(count, sizeof count);
    SecureWipe(buffer, sizeof buffer);
}

std::int32_t CAlgMd5Digest::Digest(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                                   std::uint32_t* outLen, std::int32_t finalFlag) {
    return DigestFrame(
        data, len, out, outLen, finalFlag, kDigestLength,
        [this](const std::uint8_t* p, std::uint32_t n) { Update(p, n); },
        [this](std::uint8_t* o) {
            Final(o);
            // Final leaves state and count wiped, so without Init the next message would not start
            // from the MD5 initial values.
            Init();
        });
}

CAlgMd5Sha1Digest::CAlgMd5Sha1Digest()
    : CAlgAbstractDigest(algtype::kDigestMd5Sha1, kMd5Sha1Length),
      md5(CQMBAlgorithmFactory::GetInstance()->CreateDigest(algtype::kDigestMd5)),
      sha1(CQMBAlgorithmFactory::GetInstance()->CreateDigest(algtype::kDigestSha1)) {}

CAlgMd5Sha1Digest::~CAlgMd5Sha1Digest() {
    md5.reset();
    sha1.reset();
}

std::int32_t CAlgMd5Sha1Digest::Digest(const std::uint8_t* data, std::uint32_t len,
                                       std::uint8_t* out, std::uint32_t* outLen,
                                       std::int32_t finalFlag) {
    if (!Complete()) return algresult::kBadArgument;
    std::uint8_t both[kMd5Sha1Length];
    std::uint32_t md5Len = kDigestLength;
    // Both inner digests get the same calls. MD5 goes first, and if it refuses a non-final call
    // without data, SHA-1 has not been fed either, so the two stay in step.
    std::int32_t rc = md5->Digest(data, len, both, &md5Len, finalFlag);
    if (rc != algresult::kOk) return rc;
    std::uint32_t sha1Len = kMd5Sha1Length - kDigestLength;
    rc = sha1->Digest(data, len, both + kDigestLength, &sha1Len, finalFlag);
    if (rc != algresult::kOk) return rc;
    if (finalFlag != algtype::kYes) return algresult::kOk;
    // Both inner digests have already started a new message: a short output loses this one.
    if (out == nullptr || outLen == nullptr || *outLen < kMd5Sha1Length) {
        rc = algresult::kBadArgument;
    } else {
        std::memcpy(out, both, kMd5Sha1Length);
        *outLen = kMd5Sha1Length;
    }
    SecureWipe(both, sizeof both);
    return rc;
}

std::int32_t CAlgMd5Sha1Digest::GetDigestType(std::int32_t* value) {
    if (!Complete()) return algresult::kBadArgument;
    return CAlgAbstractDigest::GetDigestType(value);
}

std::int32_t CAlgMd5Sha1Digest::GetDigestLength(std::int32_t* value) {
    if (!Complete()) return algresult::kBadArgument;
    return CAlgAbstractDigest::GetDigestLength(value);
}
