// The server's own base64 character maps and the codec built on them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace certsign {

// Value returned for anything outside the alphabet.
constexpr unsigned char kBase64Invalid = 127;
// Value of the padding character "=".
constexpr unsigned char kBase64Pad = 64;

// 0-63 to the alphabet, 64 to "=", anything else to code 127.
char Base64EncodeChar(unsigned char value);
// The alphabet back to 0-63, "=" to 64, any other byte to 127.
unsigned char Base64DecodeChar(unsigned char c);

// Standard base64 with padding, no line breaks. False when memory runs out.
bool Base64Encode(const BYTE* data, size_t length, std::string* text);

// Decodes a UTF-16 text: only the low byte of each code unit counts; characters outside the
// alphabet are skipped; "=" ends decoding. A last group cut short by "=" or by the end of the text
// yields the bytes its two or three characters hold; a lone value before it is dropped. False when
// memory runs out.
bool Base64Decode(const wchar_t* text, size_t characters, std::vector<BYTE>* bytes);

}  // namespace certsign
