/*
 * Computes SHA-1 over a message that may arrive in pieces. Update counts the bits, gathers bytes
 * in block and passes full 64-byte blocks to Transform, which folds them into the five words of h.
 * Final appends the padding and the bit count through Update and writes h out as 20 bytes. Digest
 * can be called repeatedly on one object because its final step runs Init again.
 */
#include <cstring>

#include "crypto/digest.h"
#include "crypto/digest_internal.h"
#include "crypto/wipe.h"

CAlgSha1Digest::CAlgSha1Digest() : CAlgAbstractDigest(algtype::kDigestSha1, 20) {
    Init();
}

// h and block carry traces of the hashed message, which may be a PIN, so they are cleared before
// the memory is released.
CAlgSha1Digest::~CAlgSha1Digest() {
    SecureWipe(h, sizeof h);
    SecureWipe(block, sizeof block);
}

// Sets the standard SHA-1 starting values and a zero bit count. The zero count also makes the next
// Update fill block from its start.
void CAlgSha1Digest::Init() {
    h[0] = 0x67452301;
    h[1] = 0xEFCDAB89;
    h[2] = 0x98BADCFE;
    h[3] = 0x10325476;
    h[4] = 0xC3D2E1F0;
    countLow = 0;
    countHigh = 0;
    // Not needed for a correct digest, as the fill position is 0 again; it removes the tail of the
    // previous message.
    SecureWipe(block, sizeof block);
}

namespace {

// Step t of the compression: e receives the new working value and b its rotation; the caller
// passes the five variables in turn, so none is moved. From step 16 on the schedule word is made
// in place in a ring of 16.
template <int t>
inline void Step(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t& e, std::uint32_t* w) {
    if constexpr (t >= 16) {
        // Modulo 16 the indices mean t-3, t-8, t-14 and t-16. Step 16 reads w[13], w[8], w[2] and
        // w[0] and overwrites w[0], which no later step needs in its old form.
        w[t & 15] = Rotl32(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    }
    std::uint32_t f;
    std::uint32_t k;
    if constexpr (t < 20) {
        // Takes the bit of c where b has a 1 and the bit of d where b has a 0, without needing the
        // complement of b.
        f = d ^ (b & (c ^ d));
        k = 0x5A827999;
    } else if constexpr (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
    } else if constexpr (t < 60) {
        // Bitwise majority: a result bit is 1 when at least two of b, c and d have it set.
        f = (b & c) | (d & (b | c));
        k = 0x8F1BBCDC;
    } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
    }
    // The sum wraps modulo 2^32 as SHA-1 requires. It reads b through f, so it must come before b
    // is rotated.
    e += Rotl32(a, 5) + f + k + w[t & 15];
    b = Rotl32(b, 30);
}

}  // namespace

void CAlgSha1Digest::Transform(const std::uint8_t* data) {
    std::uint32_t w[16];
    for (int t = 0; t < 16; ++t) {
        // SHA-1 reads words big-endian, so the bytes 61 62 63 80 give 0x61626380 on any host.
        w[t] = (std::uint32_t{data[4 * t]} << 24) | (std::uint32_t{data[4 * t + 1]} << 16) |
               (std::uint32_t{data[4 * t + 2]} << 8) | data[4 * t + 3];
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // The argument list shifts by one place per step and repeats after five. The variable passed
    // as e, which has just been given the new value, is passed as a in the next step. A call out
    // of this order corrupts the digest.
    Step<0>(a, b, c, d, e, w);
    Step<1>(e, a, b, c, d, w);
    Step<2>(d, e, a, b, c, w);
    Step<3>(c, d, e, a, b, w);
    Step<4>(b, c, d, e, a, w);
    Step<5>(a, b, c, d, e, w);
    Step<6>(e, a, b, c, d, w);
    Step<7>(d, e, a, b, c, w);
    Step<8>(c, d, e, a, b, w);
    Step<9>(b, c, d, e, a, w);
    Step<10>(a, b, c, d, e, w);
    Step<11>(e, a, b, c, d, w);
    Step<12>(d, e, a, b, c, w);
    Step<13>(c, d, e, a, b, w);
    Step<14>(b, c, d, e, a, w);
    Step<15>(a, b, c, d, e, w);
    Step<16>(e, a, b, c, d, w);
    Step<17>(d, e, a, b, c, w);
    Step<18>(c, d, e, a, b, w);
    Step<19>(b, c, d, e, a, w);
    Step<20>(a, b, c, d, e, w);
    Step<21>(e, a, b, c, d, w);
    Step<22>(d, e, a, b, c, w);
    Step<23>(c, d, e, a, b, w);
    Step<24>(b, c, d, e, a, w);
    Step<25>(a, b, c, d, e, w);
    Step<26>(e, a, b, c, d, w);
    Step<27>(d, e, a, b, c, w);
    Step<28>(c, d, e, a, b, w);
    Step<29>(b, c, d, e, a, w);
    Step<30>(a, b, c, d, e, w);
    Step<31>(e, a, b, c, d, w);
    Step<32>(d, e, a, b, c, w);
    Step<33>(c, d, e, a, b, w);
    Step<34>(b, c, d, e, a, w);
    Step<35>(a, b, c, d, e, w);
    Step<36>(e, a, b, c, d, w);
    Step<37>(d, e, a, b, c, w);
    Step<38>(c, d, e, a, b, w);
    Step<39>(b, c, d, e, a, w);
    Step<40>(a, b, c, d, e, w);
    Step<41>(e, a, b, c, d, w);
    Step<42>(d, e, a, b, c, w);
    Step<43>(c, d, e, a, b, w);
    Step<44>(b, c, d, e, a, w);
    Step<45>(a, b, c, d, e, w);
    Step<46>(e, a, b, c, d, w);
    Step<47>(d, e, a, b, c, w);
    Step<48>(c, d, e, a, b, w);
    Step<49>(b, c, d, e, a, w);
    Step<50>(a, b, c, d, e, w);
    Step<51>(e, a, b, c, d, w);
    Step<52>(d, e, a, b, c, w);
    Step<53>(c, d, e, a, b, w);
    Step<54>(b, c, d, e, a, w);
    Step<55>(a, b, c, d, e, w);
    Step<56>(e, a, b, c, d, w);
    Step<57>(d, e, a, b, c, w);
    Step<58>(c, d, e, a, b, w);
    Step<59>(b, c, d, e, a, w);
    Step<60>(a, b, c, d, e, w);
    Step<61>(e, a, b, c, d, w);
    Step<62>(d, e, a, b, c, w);
    Step<63>(c, d, e, a, b, w);
    Step<64>(b, c, d, e, a, w);
    Step<65>(a, b, c, d, e, w);
    Step<66>(e, a, b, c, d, w);
    Step<67>(d, e, a, b, c, w);
    Step<68>(c, d, e, a, b, w);
    Step<69>(b, c, d, e, a, w);
    Step<70>(a, b, c, d, e, w);
    Step<71>(e, a, b, c, d, w);
    Step<72>(d, e, a, b, c, w);
    Step<73>(c, d, e, a, b, w);
    Step<74>(b, c, d, e, a, w);
    Step<75>(a, b, c, d, e, w);
    Step<76>(e, a, b, c, d, w);
    Step<77>(d, e, a, b, c, w);
    Step<78>(c, d, e, a, b, w);
    Step<79>(b, c, d, e, a, w);
    // 80 is a multiple of five, so the variables are back in their starting roles and a belongs to
    // h[0] again.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    // The schedule is computed from the message block and would otherwise stay on the stack.
    SecureWipe(w, sizeof w);
}

void CAlgSha1Digest::Update(const std::uint8_t* data, std::uint32_t len) {
    if (data == nullptr || len == 0) return;
    // The low count is in bits; shifted by three it gives bytes, and the low six bits of that are
    // the bytes already waiting in block.
    std::uint32_t fill = (countLow >> 3) & 63;
    const std::uint32_t before = countLow;
    countLow += len << 3;
    // The two halves form a 64-bit count. The comparison detects a carry out of the low half, and
    // len >> 29 supplies the bits lost by len << 3: for 0x20000000 bytes the low half gains 0 and
    // the high half 1.
    countHigh += (countLow < before ? 1 : 0) + (len >> 29);
    std::uint32_t i = 0;
    // Written as differences, so that no sum wraps for lengths near 2^32.
    if (len >= 64 - fill) {
        // Completes the waiting block first. With fill 60 and len 70, 4 bytes complete it, one
        // block is then hashed straight from data, and 2 bytes remain.
        i = 64 - fill;
        std::memcpy(block + fill, data, i);
        Transform(block);
        for (; len - i >= 64; i += 64) Transform(data + i);
        fill = 0;
    }
    // Keeps the rest, always fewer than 64 - fill bytes, for the next Update or for Final.
    std::memcpy(block + fill, data + i, len - i);
}

// Changes h and the count, so the object needs Init before it takes another message.
void CAlgSha1Digest::Final(std::uint8_t* out) {
    std::uint8_t count[8];
    // The count is saved big-endian before any padding, because Update adds the padding bytes to
    // the count as well.
    for (int i = 0; i < 4; ++i) {
        count[i] = static_cast<std::uint8_t>(countHigh >> (24 - 8 * i));
        count[4 + i] = static_cast<std::uint8_t>(countLow >> (24 - 8 * i));
    }
    static const std::uint8_t kPad[64] = {0x80};
    const std::uint32_t fill = (countLow >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving room for the 8 count bytes. Fill 3 takes 53 bytes; fill
    // 60 takes 60 and spills into a second block. The longest case, fill 56, takes 64, the full
    // size of kPad.
    Update(kPad, fill < 56 ? 56 - fill : 120 - fill);
    Update(count, 8);
    // Each word goes out high byte first: out[0] is the top byte of h[0] and out[19] the low byte
    // of h[4].
    for (int i = 0; i < 20; ++i) out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
}

std::int32_t CAlgSha1Digest::Digest(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                                    std::uint32_t* outLen, std::int32_t finalFlag) {
    return DigestFrame(
        data, len, out, outLen, finalFlag, 20,
        [this](const std::uint8_t* p, std::uint32_t n) { Update(p, n); },
        [this](std::uint8_t* o) {
            // Init follows at once so that the next Digest call starts a new message.
            Final(o);
            Init();
        });
}

std::int32_t CAlgSha1Digest::UpdateAndFinal(const std::uint8_t* data, std::uint32_t len,
                                            std::uint8_t* out, std::uint32_t* outLen) {
    // All checks come before Update, so a refused call leaves a message in progress as it was.
    if (data == nullptr || out == nullptr || len == 0 || outLen == nullptr || *outLen < 20) {
        return algresult::kBadArgument;
    }
    Update(data, len);
    Final(out);
    *outLen = 20;
    return algresult::kOk;
}
