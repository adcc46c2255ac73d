#pragma once

#include <cstdint>

// One-call operations over the algorithm objects. Each returns the result code of the operation
// it calls unchanged; lengths named outLen are in-out (capacity in, produced length out).
class CAlgUtil {
public:
    static CAlgUtil* Instance();

    // SHA-1 of data (null or empty data gives the digest of the empty message); *outLen >= 20.
    std::int32_t Sha1(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                      std::uint32_t* outLen);
    // Base64 text without line breaks or NUL; too small an output gives the needed length.
    std::int32_t Base64Encode(const std::uint8_t* data, std::uint32_t len, char* text,
                              std::uint32_t* textLen);
    std::int32_t Base64Decode(const char* text, std::uint32_t len, std::uint8_t* out,
                              std::uint32_t* outLen);
    // PKCS#1 v1.5 SHA-1 signature check under the 1024-bit key given as base64 of its 140-byte
    // DER form. The modulus is taken by position and the exponent is always 65537.
    std::int32_t VerifySignature(const char* keyText, std::uint32_t keyTextLen,
                                 const std::uint8_t* data, std::uint32_t dataLen,
                                 const std::uint8_t* signature, std::uint32_t sigLen);
    // Single DES in ECB with padding type 2 (a whole padding block when the input is a multiple
    // of 8). The last argument is not used.
    std::int32_t DesEcbEncrypt(const std::uint8_t* in, std::uint32_t len, std::uint8_t* out,
                               std::uint32_t* outLen, const std::uint8_t* key,
                               std::uint32_t unused);
    std::int32_t DesEcbDecrypt(const std::uint8_t* in, std::uint32_t len, std::uint8_t* out,
                               std::uint32_t* outLen, const std::uint8_t* key,
                               std::uint32_t unused);
};

std::int32_t Sha1Digest(const std::uint8_t* data, std::uint32_t len, std::uint8_t* out,
                        std::uint32_t* outLen);
// Padding type 2: the input, 0x80, zeros up to the next multiple of 8.
std::int32_t PadData(const std::uint8_t* in, std::uint32_t len, std::uint8_t* out,
                     std::uint32_t* outLen);
// *len shrinks to the position of the last 0x80.
std::int32_t UnpadData(const std::uint8_t* data, std::uint32_t* len);
// DES in ECB with padding type 2 removed; both type arguments are ignored.
std::int32_t EcbDecrypt(std::int32_t cipherType, std::int32_t paddingType, const std::uint8_t* in,
                        std::uint32_t len, std::uint8_t* out, std::uint32_t* outLen,
                        const std::uint8_t* key);
// The bytes of buffer in reverse order, in place.
std::int32_t ReverseBytes(std::uint8_t* buffer, std::uint32_t len);
