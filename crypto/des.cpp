#include "crypto/des.h"

#include "crypto/alg_codes.h"
#include "crypto/wipe.h"

namespace {

// Tables of the standard: entry i names the source bit (1 = most significant) of output bit i + 1.
constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr std::uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr std::uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                   26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                   51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// S1 to S8, each indexed by row * 16 + column.
constexpr std::uint8_t kSbox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

constexpr std::uint8_t kRightShifts[16] = {1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1, 1};

// The two words of a round key laid out for the round function: the 6-bit groups 0, 2, 4, 6 at
// bits 26, 18, 10, 2 of even, the groups 7, 1, 3, 5 at the same places of odd.
struct KeyWords {
    std::uint32_t even, odd;
};

// Tables derived from the standard's at compile time, so that each step of a block is a few
// lookups instead of a walk over bits.
struct Tables {
    std::uint32_t sp[8][64];       // S-box i followed by P, indexed by the raw 6-bit group
    std::uint32_t pc1[16][16][2];  // key nibble k (0 = most significant) -> its bits of C and D
    KeyWords pc2[8][128];          // 7-bit chunk j of C (j < 4) or of D -> its round-key bits
};

constexpr Tables MakeTables() {
    Tables t{};
    for (int i = 0; i < 8; ++i) {
        for (unsigned g = 0; g < 64; ++g) {
            const unsigned row = ((g >> 4) & 2) | (g & 1);
            const std::uint32_t s = std::uint32_t{kSbox[i][row * 16 + ((g >> 1) & 0xF)]}
                                    << (28 - 4 * i);
            std::uint32_t p = 0;
            for (int o = 0; o < 32; ++o) p |= ((s >> (32 - kP[o])) & 1) << (31 - o);
            t.sp[i][g] = p;
        }
    }
    for (int o = 0; o < 56; ++o) {
        const int source = kPc1[o] - 1;
        for (unsigned v = 0; v < 16; ++v) {
            if ((v >> (3 - source % 4)) & 1) {
                if (o < 28) {
                    t.pc1[source / 4][v][0] |= std::uint32_t{1} << (27 - o);
                } else {
                    t.pc1[source / 4][v][1] |= std::uint32_t{1} << (55 - o);
                }
            }
        }
    }
    constexpr int kEvenShift[8] = {26, 18, 18, 10, 10, 2, 2, 26};
    for (int o = 0; o < 48; ++o) {
        const int source = kPc2[o] - 1;  // 0..27 in C, 28..55 in D
        const int group = o / 6;
        const std::uint32_t bit = std::uint32_t{1} << (kEvenShift[group] + 5 - o % 6);
        const int chunk = source / 7;
        for (unsigned v = 0; v < 128; ++v) {
            if ((v >> (6 - source % 7)) & 1) {
                if (group % 2 == 0) {
                    t.pc2[chunk][v].even |= bit;
                } else {
                    t.pc2[chunk][v].odd |= bit;
                }
            }
        }
    }
    return t;
}

constexpr Tables kTables = MakeTables();

inline std::uint32_t Rotr32(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Exchanges the bits of b selected by m with those of a n places higher: the steps of the
// initial and final permutations.
inline void SwapBits(std::uint32_t& a, std::uint32_t& b, int n, std::uint32_t m) {
    const std::uint32_t t = ((a >> n) ^ b) & m;
    b ^= t;
    a ^= t << n;
}

// The chunks of the key halves are taken as they are used, so that no array of them is left
// in the frame.
inline KeyWords RoundKey(std::uint32_t c, std::uint32_t d) {
    const KeyWords(&t)[8][128] = kTables.pc2;
    KeyWords k{0, 0};
    for (int j = 0; j < 4; ++j) {
        const KeyWords& fromC = t[j][(c >> (21 - 7 * j)) & 0x7F];
        const KeyWords& fromD = t[4 + j][(d >> (21 - 7 * j)) & 0x7F];
        k.even |= fromC.even | fromD.even;
        k.odd |= fromC.odd | fromD.odd;
    }
    return k;
}

// The expansion E takes overlapping 6-bit groups; rotating the half right by 1 puts the even
// groups at bits 26, 18, 10 and 2, and rotating by 4 more the odd ones.
inline std::uint32_t Feistel(std::uint32_t r, KeyWords k) {
    const std::uint32_t(&sp)[8][64] = kTables.sp;
    const std::uint32_t u = Rotr32(r, 1) ^ k.even;
    const std::uint32_t v = Rotr32(r, 5) ^ k.odd;
    return sp[0][u >> 26] | sp[2][(u >> 18) & 0x3F] | sp[4][(u >> 10) & 0x3F] |
           sp[6][(u >> 2) & 0x3F] | sp[7][v >> 26] | sp[1][(v >> 18) & 0x3F] |
           sp[3][(v >> 10) & 0x3F] | sp[5][(v >> 2) & 0x3F];
}

inline std::uint32_t Rotl28(std::uint32_t x, int n) {
    return ((x << n) | (x >> (28 - n))) & 0xFFFFFFF;
}

inline std::uint32_t Rotr28(std::uint32_t x, int n) {
    return ((x >> n) | (x << (28 - n))) & 0xFFFFFFF;
}

inline std::uint32_t LoadBe(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

inline void StoreBe(std::uint8_t* p, std::uint32_t x) {
    p[0] = static_cast<std::uint8_t>(x >> 24);
    p[1] = static_cast<std::uint8_t>(x >> 16);
    p[2] = static_cast<std::uint8_t>(x >> 8);
    p[3] = static_cast<std::uint8_t>(x);
}

std::int32_t DesBlock(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key,
                      bool decrypt) {
    if (in == nullptr || out == nullptr || key == nullptr) return algresult::kBadArgument;
    std::uint32_t l = LoadBe(in);
    std::uint32_t r = LoadBe(in + 4);

    // Permuted choice 1; the parity bits have no entry in the tables.
    std::uint32_t c = 0;
    std::uint32_t d = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t(&hi)[2] = kTables.pc1[2 * i][key[i] >> 4];
        const std::uint32_t(&lo)[2] = kTables.pc1[2 * i + 1][key[i] & 0xF];
        c |= hi[0] | lo[0];
        d |= hi[1] | lo[1];
    }

    SwapBits(l, r, 4, 0x0F0F0F0F);
    SwapBits(l, r, 16, 0x0000FFFF);
    SwapBits(r, l, 2, 0x33333333);
    SwapBits(r, l, 8, 0x00FF00FF);
    SwapBits(l, r, 1, 0x55555555);

    // Each round key is made as its round comes: encryption rotates the halves left before
    // taking it, decryption takes it first and then rotates right. The last one holds 48 bits
    // of the key and is wiped with the halves.
    KeyWords k{0, 0};
    for (int round = 0; round < 16; ++round) {
        if (decrypt) {
            k = RoundKey(c, d);
            c = Rotr28(c, kRightShifts[round]);
            d = Rotr28(d, kRightShifts[round]);
        } else {
            c = Rotl28(c, kShifts[round]);
            d = Rotl28(d, kShifts[round]);
            k = RoundKey(c, d);
        }
        const std::uint32_t next = l ^ Feistel(r, k);
        l = r;
        r = next;
    }

    // The halves change places after the last round, then the final permutation undoes the
    // initial one.
    SwapBits(r, l, 1, 0x55555555);
    SwapBits(l, r, 8, 0x00FF00FF);
    SwapBits(l, r, 2, 0x33333333);
    SwapBits(r, l, 16, 0x0000FFFF);
    SwapBits(r, l, 4, 0x0F0F0F0F);
    StoreBe(out, r);
    StoreBe(out + 4, l);
    SecureWipe(&k, sizeof k);
    SecureWipe(&c, sizeof c);
    SecureWipe(&d, sizeof d);
    return algresult::kOk;
}

}  // namespace

CAlgDes::CAlgDes() : CAlgAbstractSymEncrypt(8, 8, algtype::kDes) {}

std::int32_t CAlgDes::Decrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    return DesBlock(in, out, key, true);
}

std::int32_t CAlgDes::Encrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    return DesBlock(in, out, key, false);
}
