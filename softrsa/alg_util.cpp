#include "softrsa/alg_util.h"

#include "crypto/alg_codes.h"
#include "crypto/alg_helpers.h"
#include "crypto/des.h"
#include "crypto/digest.h"
#include "crypto/encode.h"
#include "crypto/modes.h"
#include "crypto/padding.h"
#include "softrsa/pem_encode.h"
#include "softrsa/soft_rsa.h"

namespace {

constexpr std::uint32_t kKeyTextBytes = 256;  // largest decoded key text
// The modulus ends this many bytes before the end of the DER key: its exponent field.
constexpr std::uint32_t kModulusEndOffset = 5;
constexpr std::uint32_t kModulusBytes = 128;
constexpr std::uint32_t kPublicExponent = 65537;
constexpr std::int32_t kSoftKeyType = 10;

const std::uint8_t* AsBytes(const char* text) {
    return reinterpret_cast<const std::uint8_t*>(text);
}

}  // namespace

CAlgUtil* CAlgUtil::Instance() {
    static CAlgUtil instance;
    return &instance;
}

std::int32_t CAlgUtil::Sha1(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                            std::uint32_t* outLen) {
    return Sha1Digest(data, len, out, outLen);
}

std::int32_t CAlgUtil::Base64Encode(const std::uint8_t* data, std::uint32_t len, char* text,
                                    std::uint32_t* textLen) {
    return g_PEMEncode.Encode(data, len, reinterpret_cast<std::uint8_t*>(text), textLen);
}

std::int32_t CAlgUtil::Base64Decode(const char* text, std::uint32_t len, std::uint8_t* out,
                                    std::uint32_t* outLen) {
    return g_PEMEncode.Decode(AsBytes(text), len, out, outLen);
}

std::int32_t CAlgUtil::VerifySignature(const char* keyText, std::uint32_t keyTextLen,
                                       const std::uint8_t* data, std::uint32_t dataLen,
                                       const std::uint8_t* signature, std::uint32_t sigLen) {
    std::uint8_t szPubKeyTmp[kKeyTextBytes];
    std::uint32_t nPubKeyLenTmp = sizeof(szPubKeyTmp);
    std::int32_t rc = g_PEMEncode.Decode(AsBytes(keyText), keyTextLen, szPubKeyTmp, &nPubKeyLenTmp);
    if (rc != algresult::kOk) return rc;
    // The modulus must lie inside the decoded key.
    if (nPubKeyLenTmp < kModulusBytes + kModulusEndOffset) return algresult::kBadArgument;

    std::uint8_t szTmpData[64];
    std::uint32_t nTemDataLen = sizeof(szTmpData);
    rc = Sha1(data, dataLen, szTmpData, &nTemDataLen);
    if (rc != algresult::kOk) return rc;

    PublicKeyBlob key = {};
    key.keyType = kSoftKeyType;
    key.bits = 8 * kModulusBytes;
    const std::uint8_t* modulus = szPubKeyTmp + nPubKeyLenTmp - kModulusEndOffset - kModulusBytes;
    for (std::uint32_t i = 0; i < kModulusBytes; ++i) key.modulus[i] = modulus[i];
    key.exponent = kPublicExponent;

    CAlgSoftRSACrypt rsa(kModulusBytes);
    return rsa.Verify(algtype::kHashSha1, szTmpData, nTemDataLen, signature, sigLen, &key);
}

std::int32_t CAlgUtil::DesEcbEncrypt(const std::uint8_t* in, std::uint32_t len, std::uint8_t* out,
                                     std::uint32_t* outLen, const std::uint8_t* key,
                                     std::uint32_t) {
    return EcbEncrypt(algtype::kDes, algtype::kPaddingDidAv, in, len, out, outLen, key);
}

std::int32_t CAlgUtil::DesEcbDecrypt(const std::uint8_t* in, std::uint32_t len, std::uint8_t* out,
                                     std::uint32_t* outLen, const std::uint8_t* key,
                                     std::uint32_t) {
    return EcbDecrypt(algtype::kDes, algtype::kPaddingDidAv, in, len, out, outLen, key);
}

std::int32_t Sha1Digest(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                        std::uint32_t* outLen) {
    CAlgSha1Digest digest;
    return digest.Digest(data, len, out, outLen, algtype::kYes);
}

std::int32_t PadData(const std::uint8_t* in, std::uint32_t len, std::uint8_t* out,
                     std::uint32_t* outLen) {
    CAlgDidAvPadding padding;
    return padding.Pad(in, len, out, outLen);
}

std::int32_t UnpadData(const std::uint8_t* data, std::uint32_t* len) {
    CAlgDidAvPadding padding;
    return padding.Unpad(data, len);
}

std::int32_t EcbDecrypt(std::int32_t, std::int32_t, const std::uint8_t* in, std::uint32_t len,
                        std::uint8_t* out, std::uint32_t* outLen, const std::uint8_t* key) {
    CAlgDes cipher;
    CAlgDidAvPadding padding;
    CAlgECBEncrypt mode(&padding, &cipher);
    return mode.Decrypt(in, len, out, outLen, key, algtype::kYes);
}

std::int32_t ReverseBytes(std::uint8_t* buffer, std::uint32_t len) {
    CAlgReverseData reverse;
    std::uint32_t capacity = len;
    return reverse.Encode(buffer, len, buffer, &capacity);
}
