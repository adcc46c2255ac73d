/*
 * Converts bytes to Base64 text and back, three bytes against four characters. Both directions
 * check their arguments, store the result length in *outLen and compare it with the capacity
 * passed there before writing any output. Encode reads the constant alphabet, while Decode needs a
 * reverse table that its first call builds inside the object. Users of g_PEMEncode share that one
 * table.
 */
#include "softrsa/pem_encode.h"

#include "softrsa/softrsa_codes.h"

CAlgPEMEncode g_PEMEncode;

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kPad = '=';
// Largest input whose text length still fits an unsigned 32-bit length.
constexpr std::uint32_t kMaxEncodeInput = 0xFFFFFFFFu / 4 * 3;

}  // namespace

std::int32_t CAlgPEMEncode::GetBlockLength(std::int32_t*) {
    return softrsaresult::kOk;
}

std::int32_t CAlgPEMEncode::GetMethodType(std::int32_t*) {
    return softrsaresult::kOk;
}

std::int32_t CAlgPEMEncode::Encode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                   std::uint32_t* outLen) {
    if (in == nullptr || inLen == 0 || out == nullptr || outLen == nullptr) {
        return softrsaresult::kBase64BadArgument;
    }
    const std::uint32_t capacity = *outLen;
    // 3221225469 input bytes still give 4294967292 characters, but one byte more would need
    // 4294967296, past 32 bits. The length reported is then the largest value, not the true one.
    if (inLen > kMaxEncodeInput) {
        *outLen = 0xFFFFFFFFu;
        return softrsaresult::kBase64EncodeTooSmall;
    }
    const std::uint32_t rest = inLen % 3;
    const std::uint32_t whole = inLen - rest;
    *outLen = 4 * (inLen / 3) + (rest != 0 ? 4 : 0);
    if (*outLen > capacity) return softrsaresult::kBase64EncodeTooSmall;

    auto put = [out](std::uint32_t at, unsigned value) { out[at] = kAlphabet[value & 63]; };
    std::uint32_t o = 0;
    for (std::uint32_t i = 0; i < whole; i += 3, o += 4) {
        const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        put(o, b0 >> 2);
        put(o + 1, ((b0 & 3) << 4) | (b1 >> 4));
        put(o + 2, ((b1 & 15) << 2) | (b2 >> 6));
        put(o + 3, b2);
    }
    // One left-over byte gives two characters and two pads; two bytes give three characters and
    // one pad. The byte 0x4D splits into 19 and 16, which makes the text TQ==.
    if (rest != 0) {
        const unsigned b0 = in[whole];
        const unsigned b1 = rest == 2 ? in[whole + 1] : 0;
        put(o, b0 >> 2);
        put(o + 1, ((b0 & 3) << 4) | (b1 >> 4));
        if (rest == 2) {
            put(o + 2, (b1 & 15) << 2);
        } else {
            out[o + 2] = kPad;
        }
        out[o + 3] = kPad;
    }
    return softrsaresult::kOk;
}

// The pad character keeps its initial 0 here, so it adds no bits when Decode combines a group.
void CAlgPEMEncode::BuildDecodeTable() {
    for (std::uint8_t v = 0; v < 64; ++v) {
        decodeTable[static_cast<std::uint8_t>(kAlphabet[v])] = v;
    }
    tableBuilt = 1;
}

std::uint8_t CAlgPEMEncode::DecodeValue(std::uint8_t c) const {
    // Bytes beyond the 7-bit table count as 0, like every other character outside the alphabet.
    return c < sizeof(decodeTable) ? decodeTable[c] : 0;
}

std::int32_t CAlgPEMEncode::Decode(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out,
                                   std::uint32_t* outLen) {
    // A text of partial groups has no defined needed length.
    if (in == nullptr || inLen == 0 || inLen % 4 != 0 || out == nullptr || outLen == nullptr) {
        return softrsaresult::kBase64BadArgument;
    }
    if (tableBuilt == 0) BuildDecodeTable();

    // Read before *outLen is overwritten with the needed length.
    const std::uint32_t capacity = *outLen;
    const std::uint32_t groups = inLen / 4;
    std::uint32_t lastBytes = 3;
    // The second-last character is tested first, since with two pads the last one is a pad as
    // well. Eight characters ending in a single pad give 3 * 1 + 2 = 5 bytes.
    if (in[inLen - 2] == kPad) {
        lastBytes = 1;
    } else if (in[inLen - 1] == kPad) {
        lastBytes = 2;
    }
    *outLen = 3 * (groups - 1) + lastBytes;
    if (capacity < *outLen) return softrsaresult::kBase64DecodeTooSmall;

    std::uint32_t o = 0;
    for (std::uint32_t g = 0; g < groups; ++g) {
        const std::uint8_t* group = in + 4 * g;
        const unsigned a = DecodeValue(group[0]), b = DecodeValue(group[1]);
        const unsigned c = DecodeValue(group[2]), d = DecodeValue(group[3]);
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>((a << 2) | (b >> 4)),
                                       static_cast<std::uint8_t>((b << 4) | (c >> 2)),
                                       static_cast<std::uint8_t>((c << 6) | d)};
        // Only the last group may be short; its surplus bytes come from padding and are not
        // written.
        const std::uint32_t count = g + 1 < groups ? 3 : lastBytes;
        for (std::uint32_t i = 0; i < count; ++i) out[o++] = bytes[i];
    }
    return softrsaresult::kOk;
}
