#include "softrsa/bignum.h"

#include <initializer_list>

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

unsigned DigitBitLength(Digit x) {
    unsigned bits = 0;
    for (; x != 0; x >>= 1) ++bits;
    return bits;
}

void DigitMulWide(Digit out[2], Digit x, Digit y) {
    const Digit xLow = x & 0xFFFF, xHigh = x >> 16;
    const Digit yLow = y & 0xFFFF, yHigh = y >> 16;
    Digit low = xLow * yLow;
    Digit high = xHigh * yHigh;
    const Digit cross2 = xHigh * yLow;
    const Digit cross = xLow * yHigh + cross2;
    if (cross < cross2) high += 0x10000;
    const Digit crossLow = cross << 16;
    low += crossLow;
    if (low < crossLow) ++high;
    high += cross >> 16;
    out[0] = low;
    out[1] = high;
}

void DigitDivWide(Digit* quotient, const Digit dividend[2], Digit divisor) {
    Digit low = dividend[0], high = dividend[1];
    const Digit dHigh = divisor >> 16, dLow = divisor & 0xFFFF;
    auto subtract = [&low, &high](Digit subLow, Digit subHigh) {
        high -= subHigh + (low < subLow ? 1 : 0);
        low -= subLow;
    };

    // Each half is first underestimated by dividing by dHigh + 1, then corrected upward.
    Digit qHigh = dHigh == 0xFFFF ? high >> 16 : high / (dHigh + 1);
    Digit u = qHigh * dLow, v = qHigh * dHigh;
    subtract(u << 16, (u >> 16) + v);
    while (high > dHigh || (high == dHigh && low >= (dLow << 16))) {
        subtract(dLow << 16, dHigh);
        ++qHigh;
    }

    Digit qLow = dHigh == 0xFFFF ? high & 0xFFFF : ((high << 16) + (low >> 16)) / (dHigh + 1);
    u = qLow * dLow;
    v = qLow * dHigh;
    subtract(u, 0);
    subtract(v << 16, v >> 16);
    while (high > 0 || low >= divisor) {
        subtract(divisor, 0);
        ++qLow;
    }
    *quotient = (qHigh << 16) + qLow;
}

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
    volatile Digit* p = a;
    for (unsigned i = 0; i < digits; ++i) p[i] = 0;
}

void BigSetPow2(Digit* a, unsigned k, unsigned digits) {
    BigSetZero(a, digits);
    if (k / kDigitBits < digits) a[k / kDigitBits] = Digit{1} << (k % kDigitBits);
}

Digit BigAdd(Digit* a, const Digit* b, const Digit* c, unsigned digits) {
    Digit carry = 0;
    for (unsigned i = 0; i < digits; ++i) {
        Digit t = b[i] + carry;
        carry = t < carry ? 1 : 0;
        t += c[i];
        if (t < c[i]) carry = 1;
        a[i] = t;
    }
    return carry;
}

Digit BigSub(Digit* a, const Digit* b, const Digit* c, unsigned digits) {
    Digit borrow = 0;
    for (unsigned i = 0; i < digits; ++i) {
        const Digit x = b[i], y = c[i];
        const Digit t = x - y - borrow;
        borrow = (x < y || (x == y && borrow)) ? 1 : 0;
        a[i] = t;
    }
    return borrow;
}

Digit BigShl(Digit* a, const Digit* b, unsigned k, unsigned digits) {
    if (k >= kDigitBits) return 0;
    Digit carry = 0;
    for (unsigned i = 0; i < digits; ++i) {
        const Digit t = b[i];
        a[i] = (t << k) | carry;
        carry = k ? t >> (kDigitBits - k) : 0;
    }
    return carry;
}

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

int BigCompare(const Digit* a, const Digit* b, unsigned digits) {
    for (unsigned i = digits; i-- > 0;) {
        if (a[i] > b[i]) return 1;
        if (a[i] < b[i]) return -1;
    }
    return 0;
}

int BigIsZero(const Digit* a, unsigned digits) {
    return BigCountDigits(a, digits) == 0 ? 1 : 0;
}

unsigned BigCountDigits(const Digit* a, unsigned digits) {
    while (digits > 0 && a[digits - 1] == 0) --digits;
    return digits;
}

unsigned BigBitLength(const Digit* a, unsigned digits) {
    const unsigned n = BigCountDigits(a, digits);
    return n == 0 ? 0 : kDigitBits * (n - 1) + DigitBitLength(a[n - 1]);
}

Digit BigMulAddDigit(Digit* a, const Digit* b, Digit c, const Digit* d, unsigned digits) {
    if (c == 0) return 0;
    Digit carry = 0;
    for (unsigned i = 0; i < digits; ++i) {
        Digit product[2];
        DigitMulWide(product, c, d[i]);
        Digit t = b[i] + carry;
        carry = t < carry ? 1 : 0;
        t += product[0];
        if (t < product[0]) ++carry;
        carry += product[1];
        a[i] = t;
    }
    return carry;
}

Digit BigMulSubDigit(Digit* a, const Digit* b, Digit c, const Digit* d, unsigned digits) {
    if (c == 0) return 0;
    Digit borrow = 0;
    for (unsigned i = 0; i < digits; ++i) {
        Digit product[2];
        DigitMulWide(product, c, d[i]);
        Digit t = b[i];
        Digit next = t < borrow ? 1 : 0;
        t -= borrow;
        if (t < product[0]) ++next;
        t -= product[0];
        borrow = next + product[1];
        a[i] = t;
    }
    return borrow;
}

void BigMul(Digit* a, const Digit* b, const Digit* c, unsigned digits) {
    Digit t[kBigProductDigits];
    BigSetZero(t, 2 * digits);
    const unsigned bDigits = BigCountDigits(b, digits);
    const unsigned cDigits = BigCountDigits(c, digits);
    for (unsigned i = 0; i < bDigits; ++i) {
        t[i + cDigits] += BigMulAddDigit(&t[i], &t[i], b[i], c, cDigits);
    }
    BigCopy(a, t, 2 * digits);
    BigWipe(t, 2 * digits);
}

void BigDivMod(Digit* q, Digit* r, const Digit* c, unsigned cDigits, const Digit* d,
               unsigned dDigits) {
    const unsigned k = BigCountDigits(d, dDigits);
    if (k == 0) return;

    Digit cc[kBigDivWorkDigits];
    Digit dd[kBigDigits] = {};
    const unsigned shift = kDigitBits - DigitBitLength(d[k - 1]);
    BigSetZero(cc, k > cDigits + 1 ? k : cDigits + 1);
    cc[cDigits] = BigShl(cc, c, shift, cDigits);
    BigShl(dd, d, shift, k);
    const Digit top = dd[k - 1];

    BigSetZero(q, cDigits);
    // A divisor longer than the dividend leaves the quotient zero and skips the loop.
    for (int i = static_cast<int>(cDigits) - static_cast<int>(k); i >= 0; --i) {
        Digit* window = &cc[i];
        Digit ai;
        if (top == kDigitMax) {
            ai = window[k];
        } else {
            const Digit dividend[2] = {window[k - 1], window[k]};
            DigitDivWide(&ai, dividend, top + 1);
        }
        window[k] -= BigMulSubDigit(window, window, ai, dd, k);
        while (window[k] != 0 || BigCompare(window, dd, k) >= 0) {
            window[k] -= BigSub(window, window, dd, k);
            ++ai;
        }
        q[i] = ai;
    }

    BigSetZero(r, dDigits);
    BigShr(r, cc, shift, k);
    BigWipe(cc, kBigDivWorkDigits);
    BigWipe(dd, kBigDigits);
}

void BigMod(Digit* a, const Digit* b, unsigned bDigits, const Digit* c, unsigned cDigits) {
    Digit q[kBigProductDigits];
    BigDivMod(q, a, b, bDigits, c, cDigits);
    BigWipe(q, kBigProductDigits);
}

void BigModMul(Digit* a, const Digit* b, const Digit* c, const Digit* d, unsigned digits) {
    Digit t[kBigProductDigits];
    BigMul(t, b, c, digits);
    BigMod(a, t, 2 * digits, d, digits);
    BigWipe(t, kBigProductDigits);
}

void BigModPow(Digit* a, const Digit* b, const Digit* c, unsigned cDigits, const Digit* d,
               unsigned dDigits) {
    Digit bPower[3][kBigDigits];
    Digit t[kBigDigits];
    BigCopy(bPower[0], b, dDigits);
    BigModMul(bPower[1], bPower[0], b, d, dDigits);
    BigModMul(bPower[2], bPower[1], b, d, dDigits);

    // 1 reduced by the modulus, so that a modulus of 1 gives 0.
    BigSetZero(t, dDigits);
    if (dDigits > 0) t[0] = 1;
    BigMod(t, t, dDigits, d, dDigits);

    cDigits = BigCountDigits(c, cDigits);
    for (unsigned i = cDigits; i-- > 0;) {
        Digit ci = c[i];
        unsigned bits = kDigitBits;
        if (i == cDigits - 1) {
            while (TopPair(ci) == 0) {
                ci <<= 2;
                bits -= 2;
            }
        }
        for (unsigned j = 0; j < bits; j += 2, ci <<= 2) {
            BigModMul(t, t, t, d, dDigits);
            BigModMul(t, t, t, d, dDigits);
            const Digit s = TopPair(ci);
            if (s != 0) BigModMul(t, t, bPower[s - 1], d, dDigits);
        }
    }

    BigCopy(a, t, dDigits);
    BigWipe(&bPower[0][0], 3 * kBigDigits);
    BigWipe(t, kBigDigits);
}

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
