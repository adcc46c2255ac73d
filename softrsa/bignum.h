#pragma once

#include <cstdint>

// Unsigned multi-precision integers in caller-supplied arrays of 32-bit digits, least significant
// digit first. Nothing allocates, keeps state or fails; an output may alias any input.

using Digit = uint32_t;

constexpr unsigned kBigDigits = 33;         // 1056 bits: a 1024-bit modulus and one digit more
constexpr unsigned kBigProductDigits = 66;  // a product of two numbers
constexpr unsigned kBigDivWorkDigits = 67;  // a shifted dividend of up to 66 digits

void FillBytes(uint8_t* dest, uint8_t value, unsigned length);
void CopyBytes(uint8_t* dest, const uint8_t* source, unsigned length);

inline unsigned DigitBitLength(Digit x);
// out[0] = low digit, out[1] = high digit of x * y.
inline void DigitMulWide(Digit out[2], Digit x, Digit y);
// quotient = (dividend[1]:dividend[0]) div divisor; needs divisor >= 2^16 and divisor >
// dividend[1].
inline void DigitDivWide(Digit* quotient, const Digit dividend[2], Digit divisor);

void BigFromBytes(Digit* a, unsigned digits, const uint8_t* bytes, unsigned length);
void BigToBytes(uint8_t* bytes, unsigned length, const Digit* a, unsigned digits);
void BigCopy(Digit* a, const Digit* b, unsigned digits);
void BigSetZero(Digit* a, unsigned digits);
void BigSetPow2(Digit* a, unsigned k, unsigned digits);
Digit BigAdd(Digit* a, const Digit* b, const Digit* c, unsigned digits);
inline Digit BigSub(Digit* a, const Digit* b, const Digit* c, unsigned digits);
Digit BigShl(Digit* a, const Digit* b, unsigned k, unsigned digits);
Digit BigShr(Digit* a, const Digit* b, unsigned k, unsigned digits);
inline int BigCompare(const Digit* a, const Digit* b, unsigned digits);
int BigIsZero(const Digit* a, unsigned digits);
inline unsigned BigCountDigits(const Digit* a, unsigned digits);
unsigned BigBitLength(const Digit* a, unsigned digits);
inline Digit BigMulAddDigit(Digit* a, const Digit* b, Digit c, const Digit* d, unsigned digits);
inline Digit BigMulSubDigit(Digit* a, const Digit* b, Digit c, const Digit* d, unsigned digits);
// a receives 2 * digits digits.
void BigMul(Digit* a, const Digit* b, const Digit* c, unsigned digits);
// c may have up to 66 digits, d up to 33; nothing is written when d is zero.
void BigDivMod(Digit* q, Digit* r, const Digit* c, unsigned cDigits, const Digit* d,
               unsigned dDigits);
void BigMod(Digit* a, const Digit* b, unsigned bDigits, const Digit* c, unsigned cDigits);
void BigModMul(Digit* a, const Digit* b, const Digit* c, const Digit* d, unsigned digits);
void BigModPow(Digit* a, const Digit* b, const Digit* c, unsigned cDigits, const Digit* d,
               unsigned dDigits);
void BigModInverse(Digit* a, const Digit* b, const Digit* c, unsigned digits);
void BigGcd(Digit* a, const Digit* b, const Digit* c, unsigned digits);

// Zeroes digits in a way the optimiser may not drop, for numbers that held key material.
void BigWipe(Digit* a, unsigned digits);

// The digit routines and the small loops over them are defined here, so that the compiler sees
// them where they are called.

inline unsigned DigitBitLength(Digit x) {
    unsigned bits = 0;
    for (; x != 0; x >>= 1) ++bits;
    return bits;
}

inline void DigitMulWide(Digit out[2], Digit x, Digit y) {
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

inline void DigitDivWide(Digit* quotient, const Digit dividend[2], Digit divisor) {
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

inline Digit BigSub(Digit* a, const Digit* b, const Digit* c, unsigned digits) {
    Digit borrow = 0;
    for (unsigned i = 0; i < digits; ++i) {
        const Digit x = b[i], y = c[i];
        const Digit t = x - y - borrow;
        borrow = (x < y || (x == y && borrow)) ? 1 : 0;
        a[i] = t;
    }
    return borrow;
}

inline int BigCompare(const Digit* a, const Digit* b, unsigned digits) {
    for (unsigned i = digits; i-- > 0;) {
        if (a[i] > b[i]) return 1;
        if (a[i] < b[i]) return -1;
    }
    return 0;
}

inline unsigned BigCountDigits(const Digit* a, unsigned digits) {
    while (digits > 0 && a[digits - 1] == 0) --digits;
    return digits;
}

inline Digit BigMulAddDigit(Digit* a, const Digit* b, Digit c, const Digit* d, unsigned digits) {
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

inline Digit BigMulSubDigit(Digit* a, const Digit* b, Digit c, const Digit* d, unsigned digits) {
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
