/*
 * Performs RSA block operations on 1024-bit keys with the fixed-size numbers of bignum, and checks
 * signatures with them. Verify recovers the signed block through PublicDecrypt, encodes the digest
 * itself and compares the two. PublicDecrypt turns the key blob into big-endian byte fields with
 * BlobToSoftKey and hands them to RsaPublicBlock. RsaPrivateBlock is the private-key counterpart
 * and works modulo each prime separately. The block functions answer with softrsaresult codes,
 * which PublicDecrypt maps to algresult codes.
 */
#include "softrsa/soft_rsa.h"

#include "crypto/alg_codes.h"
#include "crypto/encode.h"
#include "softrsa/bignum.h"
#include "softrsa/softrsa_codes.h"

namespace {

constexpr unsigned kPrimeBytes = 64;
// Longest input the numbers can hold; longer ones would be silently cut.
constexpr std::uint32_t kMaxInputBytes = 4 * kBigDigits;

// Length in bytes of a blob's modulus, limited to the key fields.
std::uint16_t BlobModulusBytes(const PublicKeyBlob* blob) {
    if (blob->bits <= 0) return 0;
    // Rounds down to whole bytes: 1023 bits give 127, while 2048 bits are capped at 128.
    const std::int32_t bytes = blob->bits / 8;
    return static_cast<std::uint16_t>(bytes < CAlgAbstractRSACrypt::kMaxModulusBytes
                                          ? bytes
                                          : CAlgAbstractRSACrypt::kMaxModulusBytes);
}

// Whether the input fits the numbers and the output the 128-byte modulus field.
bool BlockFits(std::uint32_t inLen, std::uint16_t modulusBytes) {
    return inLen <= kMaxInputBytes && modulusBytes <= CAlgAbstractRSACrypt::kMaxModulusBytes;
}

// Wipes its numbers when the block that owns it ends, on every path.
template <unsigned Count>
struct WipedNumbers {
    // The zero start matters: BigModPow writes only as many digits as the modulus has, while
    // RsaPublicBlock converts all 33 digits of its result.
    Digit n[Count][kBigDigits] = {};
    ~WipedNumbers() { BigWipe(&n[0][0], Count * kBigDigits); }
};

}  // namespace

std::int32_t CAlgAbstractRSACrypt::Verify(std::int32_t hashType, const std::uint8_t* digest,
                                          std::uint32_t digestLen, const std::uint8_t* signature,
                                          std::uint32_t sigLen, const PublicKeyBlob* key) {
    // The blocks below are 128 bytes: other key lengths are refused.
    if (digest == nullptr || digestLen == 0 || signature == nullptr || key == nullptr ||
        modulusBytes != kMaxModulusBytes || sigLen != static_cast<std::uint32_t>(modulusBytes)) {
        return algresult::kBadArgument;
    }
    std::uint8_t szOut[kMaxModulusBytes];
    // A signature that is not below the modulus ends here with kRsaFailed, not with
    // kSignatureMismatch.
    std::int32_t rc = PublicDecrypt(signature, szOut, key);
    if (rc != algresult::kOk) return rc;

    // Building the expected block and comparing it means that the recovered padding never has to
    // be parsed.
    CAlgEncodeMethodSign encoder(hashType, kMaxModulusBytes);
    std::uint8_t szEncode[kMaxModulusBytes] = {};
    std::uint32_t nEncodeLen = sizeof(szEncode);
    rc = encoder.Encode(digest, digestLen, szEncode, &nEncodeLen);
    if (rc != algresult::kOk) return rc;
    for (std::uint32_t i = 0; i < nEncodeLen; ++i) {
        if (szOut[i] != szEncode[i]) return algresult::kSignatureMismatch;
    }
    return algresult::kOk;
}

std::int32_t CAlgSoftRSACrypt::PublicDecrypt(const std::uint8_t* input, std::uint8_t* output,
                                             const PublicKeyBlob* key) {
    if (input == nullptr || output == nullptr || key == nullptr) return algresult::kBadArgument;
    // The number fields hold 1024-bit keys only.
    if (modulusBytes != kMaxModulusBytes || key->bits != 8 * kMaxModulusBytes) {
        return algresult::kBadArgument;
    }
    SoftRSAPublicKey RSAPublicKey;
    BlobToSoftKey(key, &RSAPublicKey);
    std::uint32_t nTmpOutLen = 0;
    const std::int32_t rc = RsaPublicBlock(output, &nTmpOutLen, input,
                                           static_cast<std::uint32_t>(modulusBytes), &RSAPublicKey);
    return rc == softrsaresult::kOk ? algresult::kOk : algresult::kRsaFailed;
}

// Puts the modulus at the front of its field and the exponent, big-endian, at the end of the first
// modulusBytes bytes. For a 128-byte key, 65537 becomes 01 00 01 in exponent[125] to
// exponent[127]. RsaPublicBlock reads whole fields, so the values come out unscaled only at the
// full key length that PublicDecrypt insists on.
void CAlgSoftRSACrypt::BlobToSoftKey(const PublicKeyBlob* blob, SoftRSAPublicKey* key) {
    const std::uint16_t bytes = BlobModulusBytes(blob);
    key->modulusBytes = bytes;
    key->exponentBytes = bytes;
    FillBytes(key->modulus, 0, sizeof(key->modulus));
    CopyBytes(key->modulus, blob->modulus, bytes);
    FillBytes(key->exponent, 0, sizeof(key->exponent));
    if (bytes >= 4) {
        for (unsigned i = 0; i < 4; ++i) {
            key->exponent[bytes - 1 - i] = static_cast<std::uint8_t>(blob->exponent >> (8 * i));
        }
    }
}

void CAlgSoftRSACrypt::SoftKeyToBlob(const SoftRSAPublicKey* key, PublicKeyBlob* blob) {
    const unsigned bytes =
        key->modulusBytes < kMaxModulusBytes ? key->modulusBytes : kMaxModulusBytes;
    const unsigned exponentEnd =
        key->exponentBytes < kMaxModulusBytes ? key->exponentBytes : kMaxModulusBytes;
    blob->keyType = kRSACryptType;
    blob->bits = static_cast<std::int32_t>(8 * bytes);
    CopyBytes(blob->modulus, key->modulus, bytes);
    blob->exponent = 0;
    // Takes the last four exponent bytes, or fewer if the exponent is shorter; higher bytes do not
    // reach the blob.
    for (unsigned i = exponentEnd >= 4 ? exponentEnd - 4 : 0; i < exponentEnd; ++i) {
        blob->exponent = (blob->exponent << 8) | key->exponent[i];
    }
}

std::int32_t RsaPublicBlock(std::uint8_t* output, std::uint32_t* outLen, const std::uint8_t* input,
                            std::uint32_t inLen, const SoftRSAPublicKey* key) {
    if (!BlockFits(inLen, key->modulusBytes)) return softrsaresult::kPublicBlockRefused;
    WipedNumbers<4> numbers;
    Digit* m = numbers.n[0];
    Digit* n = numbers.n[1];
    Digit* e = numbers.n[2];
    Digit* c = numbers.n[3];
    BigFromBytes(m, kBigDigits, input, inLen);
    BigFromBytes(n, kBigDigits, key->modulus, sizeof(key->modulus));
    BigFromBytes(e, kBigDigits, key->exponent, sizeof(key->exponent));
    // The input must be a residue below n. This also refuses n = 0, as no number is below it, so
    // BigModPow gets a nonzero modulus. Nothing has been written to output at this point.
    if (BigCompare(m, n, kBigDigits) >= 0) return softrsaresult::kPublicBlockRefused;

    BigModPow(c, m, e, BigCountDigits(e, kBigDigits), n, BigCountDigits(n, kBigDigits));
    *outLen = key->modulusBytes;
    BigToBytes(output, key->modulusBytes, c, kBigDigits);
    return softrsaresult::kOk;
}

// Computes the power modulo p and modulo q and joins the halves as mQ + q * ((mP - mQ) * qInv mod
// p), with qInv the inverse of q modulo p. For p = 5, q = 7, qInv = 3, mP = 0 and mQ = 6 the
// difference is 4 modulo 5, then 4 * 3 mod 5 = 2, and 6 + 7 * 2 = 20, which leaves 0 modulo 5 and
// 6 modulo 7.
std::int32_t RsaPrivateBlock(std::uint8_t* output, std::uint32_t* outLen, const std::uint8_t* input,
                             std::uint32_t inLen, const SoftRSAPrivateKey* key) {
    if (!BlockFits(inLen, key->modulusBytes)) return softrsaresult::kPrivateBlockRefused;
    WipedNumbers<12> numbers;
    Digit* c = numbers.n[0];
    Digit* cP = numbers.n[1];
    Digit* cQ = numbers.n[2];
    Digit* dP = numbers.n[3];
    Digit* dQ = numbers.n[4];
    Digit* mP = numbers.n[5];
    Digit* mQ = numbers.n[6];
    Digit* n = numbers.n[7];
    Digit* p = numbers.n[8];
    Digit* q = numbers.n[9];
    Digit* qInv = numbers.n[10];
    Digit* t = numbers.n[11];
    BigFromBytes(c, kBigDigits, input, inLen);
    BigFromBytes(n, kBigDigits, key->modulus, sizeof(key->modulus));
    BigFromBytes(p, kBigDigits, key->prime1, kPrimeBytes);
    BigFromBytes(q, kBigDigits, key->prime2, kPrimeBytes);
    BigFromBytes(dP, kBigDigits, key->exponent1, kPrimeBytes);
    BigFromBytes(dQ, kBigDigits, key->exponent2, kPrimeBytes);
    BigFromBytes(qInv, kBigDigits, key->coefficient, kPrimeBytes);

    const unsigned cDigits = BigCountDigits(c, kBigDigits);
    const unsigned nDigits = BigCountDigits(n, kBigDigits);
    const unsigned pDigits = BigCountDigits(p, kBigDigits);
    if (BigCompare(c, n, kBigDigits) >= 0) return softrsaresult::kPrivateBlockRefused;
    // Both primes are divisors below; q is reduced with p's digit count.
    if (pDigits == 0 || BigIsZero(q, kBigDigits) || BigCountDigits(q, kBigDigits) > pDigits) {
        return softrsaresult::kPrivateBlockRefused;
    }

    BigMod(cP, c, cDigits, p, pDigits);
    BigMod(cQ, c, cDigits, q, pDigits);
    BigModPow(mP, cP, dP, pDigits, p, pDigits);
    BigSetZero(mQ, nDigits);
    BigModPow(mQ, cQ, dQ, pDigits, q, pDigits);

    // t = (mP - mQ) mod p without negative numbers.
    if (BigCompare(mP, mQ, pDigits) >= 0) {
        BigSub(t, mP, mQ, pDigits);
    } else {
        BigSub(t, mQ, mP, pDigits);
        // Negates the difference modulo p. If q is larger than p, mQ - mP can exceed p and the
        // subtraction borrows; p is then added until the sum wraps past zero. With p = 5 and a
        // difference of 6, t is 2^32 - 1 in one digit, and adding 5 once gives 4 with a carry,
        // which ends the loop.
        if (BigSub(t, p, t, pDigits) != 0) {
            while (BigAdd(t, t, p, pDigits) == 0) {
            }
        }
    }
    BigModMul(t, t, qInv, p, pDigits);
    // The primes are read from 64 bytes, so pDigits is at most 16 and the product's 32 digits fit
    // into t. BigMul works in a local array, which allows t to be both input and output.
    BigMul(t, t, q, pDigits);
    // mQ was zeroed over nDigits because the power filled only pDigits of it, and this addition
    // reads them all.
    BigAdd(t, t, mQ, nDigits);

    *outLen = key->modulusBytes;
    BigToBytes(output, key->modulusBytes, t, nDigits);
    return softrsaresult::kOk;
}
