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

unsigned DigitBitLength(Digit x);
// out[0] = low digit, out[1] = high digit of x * y.
void DigitMulWide(Digit out[2], Digit x, Digit y);
// quotient = (dividend[1]:dividend[0]) div divisor; needs divisor >= 2^16 and divisor >
// dividend[1].
void DigitDivWide(Digit* quotient, const Digit dividend[2], Digit divisor);

void BigFromBytes(Digit* a, unsigned digits, const uint8_t* bytes, unsigned length);
void BigToBytes(uint8_t* bytes, unsigned length, const Digit* a, unsigned digits);
void BigCopy(Digit* a, const Digit* b, unsigned digits);
void BigSetZero(Digit* a, unsigned digits);
void BigSetPow2(Digit* a, unsigned k, unsigned digits);
Digit BigAdd(Digit* a, const Digit* b, const Digit* c, unsigned digits);
Digit BigSub(Digit* a, const Digit* b, const Digit* c, unsigned digits);
Digit BigShl(Digit* a, const Digit* b, unsigned k, unsigned digits);
Digit BigShr(Digit* a, const Digit* b, unsigned k, unsigned digits);
int BigCompare(const Digit* a, const Digit* b, unsigned digits);
int BigIsZero(const Digit* a, unsigned digits);
unsigned BigCountDigits(const Digit* a, unsigned digits);
unsigned BigBitLength(const Digit* a, unsigned digits);
Digit BigMulAddDigit(Digit* a, const Digit* b, Digit c, const Digit* d, unsigned digits);
Digit BigMulSubDigit(Digit* a, const Digit* b, Digit c, const Digit* d, unsigned digits);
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
