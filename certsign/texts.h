// The texts the server answers with. The Chinese ones are GBK (code page 936) byte strings, shown
// through the ANSI code page as the system has always shown them.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <string>

namespace certsign {

// "The certificate store holds no certificate!"
constexpr char kNoCertificates[] =
    "\xD6\xA4\xCA\xE9\xBF\xE2\xC0\xEF\xC3\xBB\xD3\xD0\xD6\xA4\xCA\xE9!";
// "No matching certificate in the certificate store!"
constexpr char kCertificateNotFound[] =
    "\xD6\xA4\xCA\xE9\xBF\xE2\xC0\xEF\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xB6\xD4\xD3\xA6\xD6\xA4\xCA"
    "\xE9!";
// Message box caption: "Notice".
constexpr char kBoxCaption[] = "\xCC\xE1\xCA\xBE";
// "The file name is wrong, it cannot be opened".
constexpr char kBadFileName[] =
    "\xCE\xC4\xBC\xFE\xC3\xFB\xD3\xD0\xCE\xF3\xA3\xAC\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA";
// "Your certificate is not yet valid or has expired, it cannot sign".
constexpr char kCertificateOutOfTime[] =
    "\xC4\xFA\xB5\xC4\xCA\xFD\xD7\xD6\xD6\xA4\xCA\xE9\xCE\xB4\xC9\xFA\xD0\xA7\xBB\xF2\xD2\xD1\xB9"
    "\xFD\xC6\xDA\xA3\xAC\xB2\xBB\xC4\xDC\xBD\xF8\xD0\xD0\xCA\xFD\xD7\xD6\xC7\xA9\xC3\xFB";
// Chooser columns: "Issued to", "Issued by", "Expires".
constexpr char kColumnSubject[] = "\xB0\xE4\xB7\xA2\xB8\xF8";
constexpr char kColumnIssuer[] = "\xB0\xE4\xB7\xA2\xD5\xDF";
constexpr char kColumnExpiry[] = "\xBD\xD8\xD6\xB9\xC8\xD5\xC6\xDA";

// The one certificate authority whose certificates are listed (two blanks).
constexpr char kIssuerFilter[] = "Sarnholme  CA";

constexpr wchar_t kSignatureFalse[] = L"signature false";
constexpr wchar_t kFalse[] = L"false";
constexpr wchar_t kInvalidSignature[] = L"invalid signature";
constexpr wchar_t kAcquireContextError[] = L"AcquireContext error";
constexpr wchar_t kCryptAcquireContextFalse[] = L"CryptAcquireContext false";
constexpr wchar_t kCryptCreateHashFalse[] = L"CryptCreateHash false";
constexpr wchar_t kCryptHashDataFalse[] = L"CryptHashData false";
constexpr wchar_t kCryptGetHashParamFalse[] = L"CryptGetHashParam false";
constexpr wchar_t kMallocFalse[] = L"Malloc false";
constexpr wchar_t kSuccess[] = L"success";
constexpr wchar_t kError[] = L"error";

// ANSI text (length bytes, or up to its terminator when length is -1) as a new BSTR, converted
// through the ANSI code page; nullptr when the conversion fails.
BSTR AnsiToBstr(const char* text, int length = -1);
BSTR AnsiToBstr(const std::string& text);
// The same conversions into standard strings; empty when a conversion fails. They throw
// std::bad_alloc when memory runs out. WideToAnsi reads up to the terminator (nullptr: empty).
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const wchar_t* text);

// Shows a stop box with the common caption and waits until the user closes it.
void ShowStopBox(const char* text);

}  // namespace certsign
