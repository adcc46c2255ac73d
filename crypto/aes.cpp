#include "crypto/aes.h"

#include <array>

#include "crypto/alg_codes.h"
#include "crypto/wipe.h"

namespace {

// Product in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1, bit by bit.
constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
    std::uint8_t p = 0;
    while (b != 0) {
        if (b & 1) p ^= a;
        a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return p;
}

constexpr std::uint8_t Rotl8(std::uint8_t x, int n) {
    return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

// The S-box of the standard: multiplicative inverse followed by the affine map. The inverse
// comes from walking the powers of the generator 3 alongside those of its inverse, 255 steps in
// all, so that every compiler evaluates the table within its constant-evaluation budget.
constexpr std::array<std::uint8_t, 256> MakeSbox() {
    std::array<std::uint8_t, 256> s{};
    s[0] = 0x63;
    std::uint8_t p = 1;
    std::uint8_t q = 1;
    do {
        p = static_cast<std::uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));
        q = static_cast<std::uint8_t>(q ^ (q << 1));
        q = static_cast<std::uint8_t>(q ^ (q << 2));
        q = static_cast<std::uint8_t>(q ^ (q << 4));
        if (q & 0x80) q ^= 0x09;
        s[p] = static_cast<std::uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^
                                         0x63);
    } while (p != 1);
    return s;
}

constexpr std::array<std::uint8_t, 256> MakeInvSbox(const std::array<std::uint8_t, 256>& s) {
    std::array<std::uint8_t, 256> inv{};
    for (int x = 0; x < 256; ++x) inv[s[x]] = static_cast<std::uint8_t>(x);
    return inv;
}

constexpr std::array<std::uint8_t, 256> kSbox = MakeSbox();
constexpr std::array<std::uint8_t, 256> kInvSbox = MakeInvSbox(kSbox);
static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xED && kInvSbox[0x63] == 0x00);

constexpr std::uint32_t kRcon[10] = {0x01000000, 0x02000000, 0x04000000, 0x08000000, 0x10000000,
                                     0x20000000, 0x40000000, 0x80000000, 0x1B000000, 0x36000000};

constexpr int kNk = 4;
constexpr int kNr = kNk + 6;

std::uint32_t SubWord(std::uint32_t w) {
    return (std::uint32_t{kSbox[w >> 24]} << 24) | (std::uint32_t{kSbox[(w >> 16) & 0xFF]} << 16) |
           (std::uint32_t{kSbox[(w >> 8) & 0xFF]} << 8) | kSbox[w & 0xFF];
}

// FIPS-197 KeyExpansion: 4 * (nk + 7) words, room for up to 60.
void ExpandKey(const std::uint8_t* key, int nk, std::uint32_t* w) {
    for (int i = 0; i < nk; ++i) {
        w[i] = (std::uint32_t{key[4 * i]} << 24) | (std::uint32_t{key[4 * i + 1]} << 16) |
               (std::uint32_t{key[4 * i + 2]} << 8) | key[4 * i + 3];
    }
    for (int i = nk; i < 4 * (nk + 7); ++i) {
        std::uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ kRcon[i / nk - 1];
        } else if (nk > 6 && i % nk == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
}

using State = std::uint8_t[4][4];  // [row][column]

void AddRoundKey(State& s, const std::uint32_t* w, int round) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            s[r][c] ^= static_cast<std::uint8_t>(w[4 * round + c] >> (24 - 8 * r));
        }
    }
}

void SubBytes(State& s, const std::array<std::uint8_t, 256>& box) {
    for (auto& row : s) {
        for (auto& v : row) v = box[v];
    }
}

// Rotates row r left by r positions (right by r when inverse).
void ShiftRows(State& s, bool inverse) {
    for (int r = 1; r < 4; ++r) {
        std::uint8_t t[4];
        for (int c = 0; c < 4; ++c) t[c] = s[r][(inverse ? c - r + 4 : c + r) % 4];
        for (int c = 0; c < 4; ++c) s[r][c] = t[c];
    }
}

// Multiplies each column by the circulant matrix whose first row is m.
void MixColumns(State& s, const std::uint8_t (&m)[4]) {
    for (int c = 0; c < 4; ++c) {
        std::uint8_t col[4];
        for (int r = 0; r < 4; ++r) col[r] = s[r][c];
        for (int r = 0; r < 4; ++r) {
            std::uint8_t v = 0;
            for (int j = 0; j < 4; ++j) v ^= Mul(col[j], m[(j - r + 4) % 4]);
            s[r][c] = v;
        }
    }
}

constexpr std::uint8_t kMix[4] = {0x02, 0x03, 0x01, 0x01};
constexpr std::uint8_t kInvMix[4] = {0x0E, 0x0B, 0x0D, 0x09};

std::int32_t AesBlock(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key,
                      bool decrypt) {
    if (in == nullptr || out == nullptr || key == nullptr) return algresult::kBadArgument;
    State s;
    for (int i = 0; i < 16; ++i) s[i % 4][i / 4] = in[i];
    std::uint32_t w[60];
    ExpandKey(key, kNk, w);
    if (!decrypt) {
        AddRoundKey(s, w, 0);
        for (int round = 1; round < kNr; ++round) {
            SubBytes(s, kSbox);
            ShiftRows(s, false);
            MixColumns(s, kMix);
            AddRoundKey(s, w, round);
        }
        SubBytes(s, kSbox);
        ShiftRows(s, false);
        AddRoundKey(s, w, kNr);
    } else {
        AddRoundKey(s, w, kNr);
        for (int round = kNr - 1; round >= 1; --round) {
            ShiftRows(s, true);
            SubBytes(s, kInvSbox);
            AddRoundKey(s, w, round);
            MixColumns(s, kInvMix);
        }
        ShiftRows(s, true);
        SubBytes(s, kInvSbox);
        AddRoundKey(s, w, 0);
    }
    for (int i = 0; i < 16; ++i) out[i] = s[i % 4][i / 4];
    SecureWipe(w, sizeof w);
    SecureWipe(s, sizeof s);
    return algresult::kOk;
}

}  // namespace

CAlgAes::CAlgAes() : CAlgAbstractSymEncrypt(16, 16, algtype::kAes) {}

std::int32_t CAlgAes::Decrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    return AesBlock(in, out, key, true);
}

std::int32_t CAlgAes::Encrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) {
    return AesBlock(in, out, key, false);
}
