/*
 * Implements arithmetic on arrays of 32-bit digits, from byte conversion and shifts up to modular
 * powers, inverses and greatest common divisors. Modular products run through ModMulInto, which
 * multiplies with MulInto and reduces with DivModInto in a ModMulWork supplied by its caller.
 * BigModMul sets up that workspace for a single product, whereas BigModPow keeps one for its whole
 * loop. The multiplying and dividing routines work in local arrays, so their outputs may overlap
 * their inputs, and they wipe those arrays before returning. Keeping numbers within 33 digits and
 * dividends within 66 is the caller's duty.
 */
#include "softrsa/bignum.h"

#include <initializer_list>

#include "crypto/wipe.h"

namespace {

constexpr Digit kDigitMax = 0xFFFFFFFFu;
constexpr unsigned kDigitBits = 32;

// The top two bits of a digit, the exponent window of BigModPow.
Digit TopPair(Digit x) {
    return x >> (kDigitBits - 2);
}

}  // namespace

void FillBytes(uint8_t* dest, uint8_t value, unsigned length) {
    for (unsigned i = 0; i < length; ++i) dest[i] = value;
}

void CopyBytes(uint8_t* dest, const uint8_t* source, unsigned length) {
    for (unsigned i = 0; i < length; ++i) dest[i] = source[i];
}

// Reads big-endian bytes from the end, so the last byte lands in the lowest bits of a[0]. Bytes 01
// 02 03 04 05 give a[0] = 0x02030405 and a[1] = 0x01. Digits beyond the input become zero, and
// leading bytes that do not fit are dropped without notice.
void BigFromBytes(Digit* a, unsigned digits, const uint8_t* bytes, unsigned length) {
    unsigned j = length;
    for (unsigned i = 0; i < digits; ++i) {
        Digit t = 0;
        for (unsigned shift = 0; j > 0 && shift < kDigitBits; --j, shift += 8) {
            t |= static_cast<Digit>(bytes[j - 1]) << shift;
        }
        a[i] = t;
    }
}

// Writes the number right-aligned in exactly length bytes: a short value gets leading zeros, and
// digits that do not fit are cut off silently.
void BigToBytes(uint8_t* bytes, unsigned length, const Digit* a, unsigned digits) {
    unsigned j = length;
    for (unsigned i = 0; i < digits && j > 0; ++i) {
        const Digit t = a[i];
        for (unsigned shift = 0; j > 0 && shift < kDigitBits; --j, shift += 8) {
            bytes[j - 1] = static_cast<uint8_t>(t >> shift);
        }
    }
    for (; j > 0; --j) bytes[j - 1] = 0;
}

void BigCopy(Digit* a, const Digit* b, unsigned digits) {
    for (unsigned i = 0; i < digits; ++i) a[i] = b[i];
}

void BigSetZero(Digit* a, unsigned digits) {
    for (unsigned i = 0; i < digits; ++i) a[i] = 0;
}

void BigWipe(Digit* a, unsigned digits) {
    SecureWipe(a, digits * sizeof(Digit));
}

// Sets a to 2^k; k = 33 puts 2 into a[1]. An exponent past the end of the array leaves a at zero.
void BigSetPow2(Digit* a, unsigned k, unsigned digits) {
    BigSetZero(a, digits);
    if (k / kDigitBits < digits) a[k / kDigitBits] = Digit{1} << (k % kDigitBits);
}

Digit BigAdd(Digit* a, const Digit* b, const Digit* c, unsigned digits) {
    Digit carry = 0;
    for (unsigned i = 0; i < digits; ++i) {
        Digit t = b[i] + carry;
        // The two additions cannot both wrap: if b[i] + carry does, t is 0 and adding c[i] stays
        // in range. The carry therefore never exceeds 1.
        carry = t < carry ? 1 : 0;
        t += c[i];
        if (t < c[i]) carry = 1;
        a[i] = t;
    }
    return carry;
}

Digit BigShl(Digit* a, const Digit* b, unsigned k, unsigned digits) {
    if (k >= kDigitBits) return 0;
    Digit carry = 0;
    for (unsigned i = 0; i < digits; ++i) {
        const Digit t = b[i];
        a[i] = (t << k) | carry;
        // Shifting a digit by all 32 bits is undefined in C++, so k = 0 needs its own case.
        carry = k ? t >> (kDigitBits - k) : 0;
    }
    return carry;
}

// Goes from the top digit down, because the bits leaving a digit enter the one below it.
Digit BigShr(Digit* a, const Digit* b, unsigned k, unsigned digits) {
    if (k >= kDigitBits) return 0;
    Digit carry = 0;
    for (unsigned i = digits; i-- > 0;) {
        const Digit t = b[i];
        a[i] = (t >> k) | carry;
        carry = k ? t << (kDigitBits - k) : 0;
    }
    return carry;
}

int BigIsZero(const Digit* a, unsigned digits) {
    return BigCountDigits(a, digits) == 0 ? 1 : 0;
}

unsigned BigBitLength(const Digit* a, unsigned digits) {
    const unsigned n = BigCountDigits(a, digits);
    return n == 0 ? 0 : kDigitBits * (n - 1) + DigitBitLength(a[n - 1]);
}

namespace {

// The working numbers of modular multiplications. A routine that makes many holds one and wipes
// it once, when it is done.
struct ModMulWork {
    Digit product[kBigProductDigits];
    Digit quotient[kBigProductDigits];
    Digit cc[kBigDivWorkDigits];
    Digit dd[kBigDigits];
};

void WipeWork(ModMulWork* w) {
    BigWipe(w->product, kBigProductDigits);
    BigWipe(w->quotient, kBigProductDigits);
    BigWipe(w->cc, kBigDivWorkDigits);
    BigWipe(w->dd, kBigDigits);
}

// t = b * c over 2 * digits digits; t is neither b nor c.
void MulInto(Digit* t, const Digit* b, const Digit* c, unsigned digits) {
    BigSetZero(t, 2 * digits);
    const unsigned bDigits = BigCountDigits(b, digits);
    const unsigned cDigits = BigCountDigits(c, digits);
    for (unsigned i = 0; i < bDigits; ++i) {
        // Earlier rows have not reached t[i + cDigits], so the carry of this row lands on a zero
        // digit.
        t[i + cDigits] += BigMulAddDigit(&t[i], &t[i], b[i], c, cDigits);
    }
}

// BigDivMod in the caller's workspace cc (67 digits) and dd (33), which keep what they held.
void DivModInto(Digit* q, Digit* r, const Digit* c, unsigned cDigits, const Digit* d,
                unsigned dDigits, Digit* cc, Digit* dd) {
    const unsigned k = BigCountDigits(d, dDigits);
    if (k == 0) return;

    // Shifting both numbers until the divisor's top bit is set leaves the quotient unchanged and
    // makes the guesses below close. It also meets DigitDivWide's lower bound on the divisor.
    const unsigned shift = kDigitBits - DigitBitLength(d[k - 1]);
    // The remainder is read from k digits of cc at the end, so these must be zero even when the
    // dividend is the shorter number.
    BigSetZero(cc, k > cDigits + 1 ? k : cDigits + 1);
    cc[cDigits] = BigShl(cc, c, shift, cDigits);
    BigShl(dd, d, shift, k);
    const Digit top = dd[k - 1];

    BigSetZero(q, cDigits);
    // A divisor longer than the dividend leaves the quotient zero and skips the loop.
    for (int i = static_cast<int>(cDigits) - static_cast<int>(k); i >= 0; --i) {
        Digit* window = &cc[i];
        Digit ai;
        // Dividing by top + 1 guesses low, never high, so the subtraction below cannot go
        // negative. With top at 0xFFFFFFFF that sum would wrap to 0; dividing by 2^32 instead just
        // takes the upper digit. window[k] never exceeds top, as DigitDivWide requires.
        if (top == kDigitMax) {
            ai = window[k];
        } else {
            const Digit dividend[2] = {window[k - 1], window[k]};
            DigitDivWide(&ai, dividend, top + 1);
        }
        window[k] -= BigMulSubDigit(window, window, ai, dd, k);
        // Makes up for the low guess. Leaving the window below the divisor also keeps the upper
        // digit of the next window within top.
        while (window[k] != 0 || BigCompare(window, dd, k) >= 0) {
            window[k] -= BigSub(window, window, dd, k);
            ++ai;
        }
        q[i] = ai;
    }

    BigSetZero(r, dDigits);
    // The low k digits of cc hold the remainder, still scaled by the shift, which is undone here.
    BigShr(r, cc, shift, k);
}

void ModMulInto(Digit* a, const Digit* b, const Digit* c, const Digit* d, unsigned digits,
                ModMulWork* w) {
    MulInto(w->product, b, c, digits);
    DivModInto(w->quotient, a, w->product, 2 * digits, d, digits, w->cc, w->dd);
}

}  // namespace

void BigMul(Digit* a, const Digit* b, const Digit* c, unsigned digits) {
    Digit t[kBigProductDigits];
    MulInto(t, b, c, digits);
    BigCopy(a, t, 2 * digits);
    BigWipe(t, 2 * digits);
}

void BigDivMod(Digit* q, Digit* r, const Digit* c, unsigned cDigits, const Digit* d,
               unsigned dDigits) {
    Digit cc[kBigDivWorkDigits];
    Digit dd[kBigDigits] = {};
    DivModInto(q, r, c, cDigits, d, dDigits, cc, dd);
    BigWipe(cc, kBigDivWorkDigits);
    BigWipe(dd, kBigDigits);
}

void BigMod(Digit* a, const Digit* b, unsigned bDigits, const Digit* c, unsigned cDigits) {
    Digit q[kBigProductDigits];
    BigDivMod(q, a, b, bDigits, c, cDigits);
    BigWipe(q, kBigProductDigits);
}

void BigModMul(Digit* a, const Digit* b, const Digit* c, const Digit* d, unsigned digits) {
    ModMulWork w;
    ModMulInto(a, b, c, d, digits, &w);
    WipeWork(&w);
}

// Takes the exponent two bits at a time from the top: square twice, then multiply by b, b^2 or b^3
// unless the pair is 00. For c = 65537 the pairs are 01, seven times 00, and 01, which makes 18
// squarings and two multiplications. With c = 0 the result is 1 mod d.
void BigModPow(Digit* a, const Digit* b, const Digit* c, unsigned cDigits, const Digit* d,
               unsigned dDigits) {
    Digit bPower[3][kBigDigits] = {};
    Digit t[kBigDigits];
    ModMulWork w;
    BigCopy(bPower[0], b, dDigits);
    ModMulInto(bPower[1], bPower[0], b, d, dDigits, &w);
    ModMulInto(bPower[2], bPower[1], b, d, dDigits, &w);

    // 1 reduced by the modulus, so that a modulus of 1 gives 0.
    BigSetZero(t, dDigits);
    if (dDigits > 0) t[0] = 1;
    BigMod(t, t, dDigits, d, dDigits);

    cDigits = BigCountDigits(c, cDigits);
    for (unsigned i = cDigits; i-- > 0;) {
        Digit ci = c[i];
        unsigned bits = kDigitBits;
        if (i == cDigits - 1) {
            // Skips leading 00 pairs. BigCountDigits has made this digit nonzero, so the loop
            // ends.
            while (TopPair(ci) == 0) {
                ci <<= 2;
                bits -= 2;
            }
        }
        for (unsigned j = 0; j < bits; j += 2, ci <<= 2) {
            ModMulInto(t, t, t, d, dDigits, &w);
            ModMulInto(t, t, t, d, dDigits, &w);
            const Digit s = TopPair(ci);
            if (s != 0) ModMulInto(t, t, bPower[s - 1], d, dDigits, &w);
        }
    }

    BigCopy(a, t, dDigits);
    WipeWork(&w);
    BigWipe(&bPower[0][0], 3 * kBigDigits);
    BigWipe(t, kBigDigits);
}

// Finds a with a * b = 1 mod c, provided b and c share no factor. For b = 3 and c = 7 the
// quotients 0, 2, 3 take x through 0, 1, 2 and sign ends at -1, so a = 7 - 2 = 5, and 3 * 5 = 15 =
// 1 mod 7.
void BigModInverse(Digit* a, const Digit* b, const Digit* c, unsigned digits) {
    // Extended Euclid on non-negative numbers: the sign of x alternates and is tracked apart.
    Digit x[kBigDigits], y[kBigDigits], r[kBigDigits], s[kBigDigits];
    Digit q[kBigDigits], newCoef[kBigDigits], newRem[kBigDigits];
    Digit w[kBigProductDigits];
    BigSetZero(x, digits);
    if (digits > 0) x[0] = 1;
    BigSetZero(y, digits);
    BigCopy(r, b, digits);
    BigCopy(s, c, digits);
    int sign = 1;
    while (!BigIsZero(s, digits)) {
        BigDivMod(q, newRem, r, digits, s, digits);
        BigMul(w, q, y, digits);
        // x and y have opposite signs, so subtracting q * y from x is an addition of their
        // magnitudes.
        BigAdd(newCoef, x, w, digits);
        BigCopy(x, y, digits);
        BigCopy(y, newCoef, digits);
        BigCopy(r, s, digits);
        BigCopy(s, newRem, digits);
        sign = -sign;
    }
    if (sign < 0) {
        BigSub(a, c, x, digits);
    } else {
        BigCopy(a, x, digits);
    }
    for (Digit* local : {x, y, r, s, q, newCoef, newRem}) BigWipe(local, kBigDigits);
    BigWipe(w, kBigProductDigits);
}

// Replaces (u, v) by (v, u mod v) until v is zero. If b < c the first round only swaps them; c = 0
// returns b.
void BigGcd(Digit* a, const Digit* b, const Digit* c, unsigned digits) {
    Digit t[kBigDigits], u[kBigDigits], v[kBigDigits];
    BigCopy(u, b, digits);
    BigCopy(v, c, digits);
    while (!BigIsZero(v, digits)) {
        BigMod(t, u, digits, v, digits);
        BigCopy(u, v, digits);
        BigCopy(v, t, digits);
    }
    BigCopy(a, u, digits);
    for (Digit* local : {t, u, v}) BigWipe(local, kBigDigits);
}
