/*
 * Checks multi-digit unsigned arithmetic, from single-digit helpers up to modular powers and
 * inverses. Numbers are arrays of 32-bit digits with the least significant first, and the caller
 * passes the digit count with each array. Hand-picked edge values come first, then aliasing of
 * outputs with inputs, then tables of expected results. FromHex builds the operands and ToHex
 * turns results into text without leading zeros, so comparisons do not depend on the array size.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "softrsa/bignum.h"
#include "softrsa/bignum_support.h"
#include "softrsa_vectors.h"

namespace {

using Number = std::vector<Digit>;

TEST(DigitRoutines, WideProductAndQuotient) {
    Digit product[2];
    // (2^32 - 1)^2 is 2^64 - 2^33 + 1, or 0xFFFFFFFE00000001, with the low digit stored first.
    DigitMulWide(product, 0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(product[0], 0x00000001u);
    EXPECT_EQ(product[1], 0xFFFFFFFEu);

    // The dividend is 2^63 - 1 and the divisor 2^31, giving the largest quotient that one digit
    // can hold.
    const Digit dividend[2] = {0xFFFFFFFFu, 0x7FFFFFFFu};
    Digit quotient = 0;
    DigitDivWide(&quotient, dividend, 0x80000000u);
    EXPECT_EQ(quotient, 0xFFFFFFFFu);

    EXPECT_EQ(DigitBitLength(0), 0u);
    EXPECT_EQ(DigitBitLength(1), 1u);
    EXPECT_EQ(DigitBitLength(0x80000000u), 32u);
}

TEST(DigitRoutines, WideQuotientAgainstNativeDivision) {
    // Divisors with a non-zero upper half, dividends whose high digit is below the divisor.
    const Digit divisors[] = {0x00010000u, 0x0001FFFFu, 0x7FFFFFFFu, 0x80000000u,
                              0x80000001u, 0xFFFF0000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (Digit divisor : divisors) {
        // The high digit stays below the divisor, which is what makes the quotient fit in one
        // digit. divisor - 1 is the extreme case of that rule.
        for (Digit high : {Digit{0}, Digit{1}, divisor / 2, divisor - 1}) {
            for (Digit low : {Digit{0}, Digit{0xFFFFFFFFu}, Digit{0x12345678u}}) {
                const Digit dividend[2] = {low, high};
                Digit quotient = 0;
                DigitDivWide(&quotient, dividend, divisor);
                const uint64_t wide = (static_cast<uint64_t>(high) << 32) | low;
                EXPECT_EQ(quotient, static_cast<Digit>(wide / divisor))
                    << std::hex << high << ":" << low << " / " << divisor;
            }
        }
    }
}

TEST(BigConversions, BytesAndDigits) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    // The filling shows that the upper digit is fully overwritten although only one byte, 0x01,
    // falls into it.
    Digit a[2] = {0xAAAAAAAAu, 0xAAAAAAAAu};
    BigFromBytes(a, 2, bytes, sizeof(bytes));
    EXPECT_EQ(a[0], 0x02030405u);
    EXPECT_EQ(a[1], 0x00000001u);
    Digit one[1];
    // Five bytes do not fit in one digit. The leading byte 0x01 is dropped without notice and the
    // low four are kept.
    BigFromBytes(one, 1, bytes, sizeof(bytes));
    EXPECT_EQ(one[0], 0x02030405u);

    const Digit unit[1] = {1};
    uint8_t out4[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    BigToBytes(out4, 4, unit, 1);
    EXPECT_EQ(std::vector<uint8_t>(out4, out4 + 4), (std::vector<uint8_t>{0, 0, 0, 1}));
    uint8_t out3[3];
    // A short output keeps the low end of the number: the last three bytes of 0x0102030405.
    BigToBytes(out3, 3, a, 2);
    EXPECT_EQ(std::vector<uint8_t>(out3, out3 + 3), (std::vector<uint8_t>{3, 4, 5}));
    // Bytes beyond the number's digits are zero.
    uint8_t out6[6];
    BigToBytes(out6, 6, one, 1);
    EXPECT_EQ(std::vector<uint8_t>(out6, out6 + 6), (std::vector<uint8_t>{0, 0, 2, 3, 4, 5}));
}

TEST(BigSmallRoutines, EdgeValues) {
    Digit a[1], b[1] = {0xFFFFFFFFu}, c[1] = {1}, z[1] = {0};
    // The sum is 2^32, so the digit becomes zero and the carry is returned instead of being
    // stored.
    EXPECT_EQ(BigAdd(a, b, c, 1), 1u);
    EXPECT_EQ(a[0], 0u);
    // 0 - 1 wraps to 0xFFFFFFFF, and the borrow is returned as 1.
    EXPECT_EQ(BigSub(a, z, c, 1), 1u);
    EXPECT_EQ(a[0], 0xFFFFFFFFu);

    Digit src[2] = {0x80000001u, 0x12345678u}, dst[2] = {7, 7};
    // A shift by zero is a plain copy with nothing moved out of the top.
    EXPECT_EQ(BigShl(dst, src, 0, 2), 0u);
    EXPECT_EQ(dst[0], src[0]);
    EXPECT_EQ(dst[1], src[1]);
    // Shift counts must be below the digit width of 32. From 32 on, the call returns 0 and does
    // not write its output, so the old content stays.
    Digit untouched[2] = {7, 7};
    EXPECT_EQ(BigShl(untouched, src, 32, 2), 0u);
    EXPECT_EQ(BigShr(untouched, src, 40, 2), 0u);
    EXPECT_EQ(untouched[0], 7u);
    EXPECT_EQ(untouched[1], 7u);

    EXPECT_EQ(BigCompare(src, dst, 0), 0);
    // Only the lowest digit takes part here, and it compares as unsigned: 0x80000001 is above zero
    // despite its top bit.
    EXPECT_EQ(BigCompare(src, z, 1), 1);
    EXPECT_EQ(BigCompare(z, src, 1), -1);

    Digit p[3];
    // Bit 33 is bit 1 of the second digit. Three digits end at bit 95, so 2^96 below has no place
    // and leaves the number zero.
    BigSetPow2(p, 33, 3);
    EXPECT_EQ(ToHex(p, 3), "200000000");
    BigSetPow2(p, 96, 3);
    EXPECT_EQ(ToHex(p, 3), "0");

    // The top digit is zero and does not count. The highest set bit is bit 4 of the second digit,
    // so the length is 32 + 5 = 37.
    const Digit three[3] = {0, 0x10, 0};
    EXPECT_EQ(BigCountDigits(three, 3), 2u);
    EXPECT_EQ(BigBitLength(three, 3), 37u);
    EXPECT_EQ(BigBitLength(z, 1), 0u);
    EXPECT_EQ(BigIsZero(z, 1), 1);
    EXPECT_EQ(BigIsZero(three, 3), 0);

    // A zero multiplier returns at once and leaves the output alone.
    Digit keep[1] = {42};
    EXPECT_EQ(BigMulAddDigit(keep, b, 0, b, 1), 0u);
    EXPECT_EQ(BigMulSubDigit(keep, b, 0, b, 1), 0u);
    EXPECT_EQ(keep[0], 42u);
    Digit r[1];
    EXPECT_EQ(BigMulAddDigit(r, b, 0xFFFFFFFFu, b, 1), 0xFFFFFFFFu);  // (2^32-1) * 2^32
    EXPECT_EQ(r[0], 0u);
    // 0 - 2 * 1 wraps to 2^32 - 2, and the borrow of 1 goes back to the caller.
    EXPECT_EQ(BigMulSubDigit(r, z, 2, c, 1), 1u);
    EXPECT_EQ(r[0], 0xFFFFFFFEu);
}

TEST(BigDivision, KnownQuotients) {
    // 2^64 divided by 2^32 + 1: the product (2^32 - 1) * (2^32 + 1) is 2^64 - 1, which leaves
    // remainder 1.
    Number c = FromHex("10000000000000000", 3), d = FromHex("100000001", 2);
    Number q(3), r(2);
    BigDivMod(q.data(), r.data(), c.data(), 3, d.data(), 2);
    EXPECT_EQ(ToHex(q, 3), "ffffffff");
    EXPECT_EQ(ToHex(r, 2), "1");

    // A dividend below a longer divisor: quotient 0, the dividend as remainder.
    Number small = FromHex("1234", 1), longer = FromHex("ffffffff00000000ffffffff", 3);
    // Filled with 99 so that the zero quotient and the upper digits of the remainder have to be
    // written, not just left alone.
    Number q1(1, 99), r3(3, 99);
    BigDivMod(q1.data(), r3.data(), small.data(), 1, longer.data(), 3);
    EXPECT_EQ(ToHex(q1, 1), "0");
    EXPECT_EQ(ToHex(r3, 3), "1234");
}

TEST(BigDivision, ZeroDivisorWritesNothing) {
    Number c = FromHex("123456789abcdef", 2), zero(2, 0);
    // Division by zero has no result code to report it. Outputs keep their former content, so a
    // caller must rule out a zero divisor beforehand.
    Number q(2, 0x5A5A5A5Au), r(2, 0x5A5A5A5Au);
    BigDivMod(q.data(), r.data(), c.data(), 2, zero.data(), 2);
    EXPECT_EQ(q, Number(2, 0x5A5A5A5Au));
    EXPECT_EQ(r, Number(2, 0x5A5A5A5Au));
}

TEST(BigNumberTheory, KnownResults) {
    Number three = FromHex("3", 1), seven = FromHex("7", 1), a(1);
    // 3 * 5 = 15 = 2 * 7 + 1, so 5 is the inverse of 3 modulo 7.
    BigModInverse(a.data(), three.data(), seven.data(), 1);
    EXPECT_EQ(a[0], 5u);
    Number twelve = FromHex("c", 1), eighteen = FromHex("12", 1);
    BigGcd(a.data(), twelve.data(), eighteen.data(), 1);
    EXPECT_EQ(a[0], 6u);

    Number base = FromHex("1234567", 2), zero(1, 0), mod = FromHex("fedcba987", 2), out(2);
    // An exponent of zero gives 1 for this modulus.
    BigModPow(out.data(), base.data(), zero.data(), 1, mod.data(), 2);
    EXPECT_EQ(ToHex(out, 2), "1");
    Number one = FromHex("1", 1), e = FromHex("10001", 1);
    // Modulo 1 the only residue is 0, so the result is 0 and not 1.
    BigModPow(out.data(), base.data(), e.data(), 1, one.data(), 1);
    EXPECT_EQ(ToHex(out, 1), "0");
}

TEST(BigAliasing, OutputMayBeAnInput) {
    // The sum 2^96 wraps to zero, which sends a carry through each digit while the output
    // overwrites the operand being read.
    Number b = FromHex("ffffffffffffffffffffffff", 3), c = FromHex("1", 3);
    BigAdd(b.data(), b.data(), c.data(), 3);
    EXPECT_EQ(ToHex(b, 3), "0");

    // Six digits are allocated although the operand has three, because the double-length product
    // is written over it.
    Number m = FromHex("fedcba9876543210fedcba98", 6);
    BigMul(m.data(), m.data(), m.data(), 3);
    EXPECT_EQ(ToHex(m, 6), "fdbac097c8dc5aceda61ee064a67d60da5f57396dd413a40");

    Number x = FromHex("123456789abcdef0123456789", 4), d = FromHex("fedcba98", 1), q(4);
    BigDivMod(q.data(), x.data(), x.data(), 4, d.data(), 1);
    EXPECT_EQ(ToHex(q, 4), "1249249251a1f57be");
    // The divisor has one digit, so only the lowest digit of x is the remainder. The others are
    // not part of the result.
    EXPECT_EQ(ToHex(x, 1), "efa142b9");
}

// Each vector table: digits, extra, a (expected), b, c, d.
TEST(BigVectors, AddSubMulShift) {
    // Here extra is the carry expected out of the top digit.
    for (const BigCase& k : kAddCases) {
        Number b = FromHex(k.b, k.digits), c = FromHex(k.c, k.digits), a(k.digits);
        EXPECT_EQ(BigAdd(a.data(), b.data(), c.data(), k.digits), k.extra);
        EXPECT_EQ(ToHex(a, k.digits), k.a) << k.b << " + " << k.c;
    }
    // Here extra is the expected borrow, 1 when b is below c.
    for (const BigCase& k : kSubCases) {
        Number b = FromHex(k.b, k.digits), c = FromHex(k.c, k.digits), a(k.digits);
        EXPECT_EQ(BigSub(a.data(), b.data(), c.data(), k.digits), k.extra);
        EXPECT_EQ(ToHex(a, k.digits), k.a) << k.b << " - " << k.c;
    }
    // A product needs twice the digits of its factors, so both the array and the comparison use 2
    // * digits.
    for (const BigCase& k : kMulCases) {
        Number b = FromHex(k.b, k.digits), c = FromHex(k.c, k.digits), a(2 * k.digits);
        BigMul(a.data(), b.data(), c.data(), k.digits);
        EXPECT_EQ(ToHex(a, 2 * k.digits), k.a) << k.b << " * " << k.c;
    }
    // For both shift tables extra is the bit count, and c is the digit of bits pushed out at the
    // end, not an operand.
    for (const BigCase& k : kShlCases) {
        Number b = FromHex(k.b, k.digits), a(k.digits);
        const Digit out = BigShl(a.data(), b.data(), k.extra, k.digits);
        EXPECT_EQ(ToHex(a, k.digits), k.a) << k.b << " << " << k.extra;
        EXPECT_EQ(ToHex(&out, 1), k.c);
    }
    for (const BigCase& k : kShrCases) {
        Number b = FromHex(k.b, k.digits), a(k.digits);
        const Digit out = BigShr(a.data(), b.data(), k.extra, k.digits);
        EXPECT_EQ(ToHex(a, k.digits), k.a) << k.b << " >> " << k.extra;
        EXPECT_EQ(ToHex(&out, 1), k.c);
    }
}

TEST(BigVectors, Division) {
    // extra is the divisor's digit count, which also sizes the remainder. a is the expected
    // quotient and b the expected remainder.
    for (const BigCase& k : kDivCases) {
        Number c = FromHex(k.c, k.digits), d = FromHex(k.d, k.extra);
        Number q(k.digits), r(k.extra);
        BigDivMod(q.data(), r.data(), c.data(), k.digits, d.data(), k.extra);
        EXPECT_EQ(ToHex(q, k.digits), k.a) << k.c << " / " << k.d;
        EXPECT_EQ(ToHex(r, k.extra), k.b) << k.c << " % " << k.d;

        // BigMod has to agree with the remainder from the full division.
        Number m(k.extra);
        BigMod(m.data(), c.data(), k.digits, d.data(), k.extra);
        EXPECT_EQ(ToHex(m, k.extra), k.b);
    }
}

TEST(BigVectors, ModularArithmetic) {
    for (const BigCase& k : kModMulCases) {
        Number b = FromHex(k.b, k.digits), c = FromHex(k.c, k.digits), d = FromHex(k.d, k.digits);
        Number a(k.digits);
        BigModMul(a.data(), b.data(), c.data(), d.data(), k.digits);
        EXPECT_EQ(ToHex(a, k.digits), k.a) << k.b << " * " << k.c << " % " << k.d;
    }
    // extra is the exponent's digit count, independent of the digits shared by base, modulus and
    // result.
    for (const BigCase& k : kModPowCases) {
        Number b = FromHex(k.b, k.digits), e = FromHex(k.c, k.extra), d = FromHex(k.d, k.digits);
        Number a(k.digits);
        BigModPow(a.data(), b.data(), e.data(), k.extra, d.data(), k.digits);
        EXPECT_EQ(ToHex(a, k.digits), k.a) << k.b << " ^ " << k.c << " % " << k.d;
    }
    // The modulus of the inverse is c, not d as in the two tables above.
    for (const BigCase& k : kInverseCases) {
        Number b = FromHex(k.b, k.digits), c = FromHex(k.c, k.digits), a(k.digits);
        BigModInverse(a.data(), b.data(), c.data(), k.digits);
        EXPECT_EQ(ToHex(a, k.digits), k.a) << k.b << " ^ -1 % " << k.c;
    }
    for (const BigCase& k : kGcdCases) {
        Number b = FromHex(k.b, k.digits), c = FromHex(k.c, k.digits), a(k.digits);
        BigGcd(a.data(), b.data(), c.data(), k.digits);
        EXPECT_EQ(ToHex(a, k.digits), k.a) << "gcd " << k.b << ", " << k.c;
    }
}

}  // namespace
