#include <cstring>

#include "crypto/digest.h"
#include "crypto/digest_internal.h"
#include "crypto/wipe.h"

CAlgSha1Digest::CAlgSha1Digest() : CAlgAbstractDigest(algtype::kDigestSha1, 20) {
    Init();
}

CAlgSha1Digest::~CAlgSha1Digest() {
    SecureWipe(h, sizeof h);
    SecureWipe(block, sizeof block);
}

void CAlgSha1Digest::Init() {
    h[0] = 0x67452301;
    h[1] = 0xEFCDAB89;
    h[2] = 0x98BADCFE;
    h[3] = 0x10325476;
    h[4] = 0xC3D2E1F0;
    countLow = 0;
    countHigh = 0;
    SecureWipe(block, sizeof block);
}

void CAlgSha1Digest::Transform(const std::uint8_t* data) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = (std::uint32_t{data[4 * t]} << 24) | (std::uint32_t{data[4 * t + 1]} << 16) |
               (std::uint32_t{data[4 * t + 2]} << 8) | data[4 * t + 3];
    }
    for (int t = 16; t < 80; ++t) w[t] = Rotl32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f;
        std::uint32_t k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t temp = Rotl32(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = Rotl32(b, 30);
        b = a;
        a = temp;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    SecureWipe(w, sizeof w);
}

void CAlgSha1Digest::Update(const std::uint8_t* data, std::uint32_t len) {
    if (data == nullptr || len == 0) return;
    std::uint32_t fill = (countLow >> 3) & 63;
    const std::uint32_t before = countLow;
    countLow += len << 3;
    countHigh += (countLow < before ? 1 : 0) + (len >> 29);
    std::uint32_t i = 0;
    // Written as differences, so that no sum wraps for lengths near 2^32.
    if (len >= 64 - fill) {
        i = 64 - fill;
        std::memcpy(block + fill, data, i);
        Transform(block);
        for (; len - i >= 64; i += 64) Transform(data + i);
        fill = 0;
    }
    std::memcpy(block + fill, data + i, len - i);
}

void CAlgSha1Digest::Final(std::uint8_t* out) {
    std::uint8_t count[8];
    for (int i = 0; i < 4; ++i) {
        count[i] = static_cast<std::uint8_t>(countHigh >> (24 - 8 * i));
        count[4 + i] = static_cast<std::uint8_t>(countLow >> (24 - 8 * i));
    }
    static const std::uint8_t kPad[64] = {0x80};
    const std::uint32_t fill = (countLow >> 3) & 63;
    Update(kPad, fill < 56 ? 56 - fill : 120 - fill);
    Update(count, 8);
    for (int i = 0; i < 20; ++i) out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
}

std::int32_t CAlgSha1Digest::Digest(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                                    std::uint32_t* outLen, std::int32_t finalFlag) {
    return DigestFrame(
        data, len, out, outLen, finalFlag, 20,
        [this](const std::uint8_t* p, std::uint32_t n) { Update(p, n); },
        [this](std::uint8_t* o) {
            Final(o);
            Init();
        });
}

std::int32_t CAlgSha1Digest::UpdateAndFinal(const std::uint8_t* data, std::uint32_t len,
                                            std::uint8_t* out, std::uint32_t* outLen) {
    if (data == nullptr || out == nullptr || len == 0 || outLen == nullptr || *outLen < 20) {
        return algresult::kBadArgument;
    }
    Update(data, len);
    Final(out);
    *outLen = 20;
    return algresult::kOk;
}
