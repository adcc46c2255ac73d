/*
 * Converts bytes to padded base64 text and wide text back to bytes. Both directions go through one
 * pair of maps between 6-bit values and characters, clear their output first and keep no state
 * between calls. The whole output is reserved up front, so running out of memory shows before
 * anything is written, and the function-level handler turns it into false.
 */
#include "certsign/base64.h"

#include <new>

namespace certsign {

char Base64EncodeChar(unsigned char value) {
    if (value < 26) return static_cast<char>('A' + value);
    if (value < 52) return static_cast<char>('a' + (value - 26));
    if (value < 62) return static_cast<char>('0' + (value - 52));
    if (value == 62) return '+';
    if (value == 63) return '/';
    if (value == kBase64Pad) return '=';
    return static_cast<char>(kBase64Invalid);
}

unsigned char Base64DecodeChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return kBase64Pad;
    return kBase64Invalid;
}

bool Base64Encode(const BYTE* data, size_t length, std::string* out) try {
    std::string& text = *out;
    text.clear();
    // Room for one group more than the full ones: 4 bytes give 4 / 3 * 4 + 5 = 9, enough for the 8
    // characters produced.
    text.reserve(length / 3 * 4 + 5);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes are split into four 6-bit values: 4D 61 6E gives 19, 22, 5, 46, which is
        // "TWFu".
        text += Base64EncodeChar(data[i] >> 2);
        text += Base64EncodeChar(((data[i] & 0x03) << 4) | (data[i + 1] >> 4));
        text += Base64EncodeChar(((data[i + 1] & 0x0F) << 2) | (data[i + 2] >> 6));
        text += Base64EncodeChar(data[i + 2] & 0x3F);
    }
    // The bits missing from a short last group are zero: 4D alone gives 19 and 16, so "TQ==".
    if (length - i == 1) {
        text += Base64EncodeChar(data[i] >> 2);
        text += Base64EncodeChar((data[i] & 0x03) << 4);
        text += "==";
    } else if (length - i == 2) {
        text += Base64EncodeChar(data[i] >> 2);
        text += Base64EncodeChar(((data[i] & 0x03) << 4) | (data[i + 1] >> 4));
        text += Base64EncodeChar((data[i + 1] & 0x0F) << 2);
        text += '=';
    }
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

bool Base64Decode(const wchar_t* text, size_t characters, std::vector<BYTE>* bytes) try {
    std::vector<BYTE>& out = *bytes;
    out.clear();
    out.reserve((characters / 4 + 1) * 3);
    unsigned char group[4];
    size_t collected = 0;
    for (size_t i = 0; i < characters; ++i) {
        unsigned char v = Base64DecodeChar(static_cast<unsigned char>(text[i] & 0xFF));
        // collected is left alone here, so a line break may fall inside a group without disturbing
        // it.
        if (v == kBase64Invalid) continue;
        if (v == kBase64Pad) break;
        group[collected++] = v;
        if (collected == 4) {
            // The casts keep the low eight bits: for 22 and 5 the second byte is 22 << 4 | 5 >> 2
            // = 353, cut to 97.
            out.push_back(static_cast<BYTE>(group[0] << 2 | group[1] >> 4));
            out.push_back(static_cast<BYTE>(group[1] << 4 | group[2] >> 2));
            out.push_back(static_cast<BYTE>(group[2] << 6 | group[3]));
            collected = 0;
        }
    }
    // Two values hold 12 bits, enough for one byte, and three hold 18, enough for two; the spare
    // bits are dropped.
    if (collected >= 2) out.push_back(static_cast<BYTE>(group[0] << 2 | group[1] >> 4));
    if (collected == 3) out.push_back(static_cast<BYTE>(group[1] << 4 | group[2] >> 2));
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

}  // namespace certsign
