#include "certsign/cert_list.h"

#include <cstdio>
#include <new>
#include <vector>

#include "certsign/texts.h"

namespace certsign {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// Names are read into a buffer of this many bytes, so longer ones are cut.
constexpr DWORD kNameBuffer = 256;

// A name of the certificate as ANSI text; false when it cannot be read. limit 0: as long as the
// name is, else a buffer of limit bytes.
bool ReadName(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* para, DWORD limit,
              std::string* name) {
    DWORD length = CertGetNameStringA(cert, type, flags, para, nullptr, 0);
    if (length == 0) return false;
    std::vector<char> buffer(limit ? limit : length);
    length = CertGetNameStringA(cert, type, flags, para, buffer.data(),
                                static_cast<DWORD>(buffer.size()));
    if (length == 0) return false;
    name->assign(buffer.data());
    return true;
}

bool ReadIssuer(PCCERT_CONTEXT cert, std::string* name) {
    return ReadName(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG, nullptr, 0, name);
}

bool ReadCommonName(PCCERT_CONTEXT cert, std::string* name) {
    return ReadName(cert, CERT_NAME_ATTR_TYPE, CERT_NAME_DISABLE_IE4_UTF8_FLAG,
                    const_cast<char*>(szOID_COMMON_NAME), kNameBuffer, name);
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string Narrow(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], n, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(n - 1));
    return narrow;
}

BSTR ToBstr(const std::string& text) {
    return AnsiToBstr(text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

bool MatchesIssuerFilter(const char* issuer) {
    return Widen(issuer) == Widen(kIssuerFilter);
}

std::string SerialDigits(const std::string& formatted) {
    std::string digits;
    for (char c : formatted)
        if (c != ' ') digits += c;
    std::string reversed;
    for (size_t end = digits.size(); end > 0;) {
        size_t begin = end >= 2 ? end - 2 : 0;
        reversed.append(digits, begin, end - begin);
        end = begin;
    }
    return reversed;
}

std::string FormatLocalTime(const FILETIME& utc) {
    SYSTEMTIME universal, local;
    if (!FileTimeToSystemTime(&utc, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return std::string();
    char text[32];
    snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth,
             local.wDay, local.wHour, local.wMinute, local.wSecond);
    return text;
}

CCertificateList::CCertificateList()
    : CCertificateList(
          CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "MY")) {}

CCertificateList::CCertificateList(HCERTSTORE store) : store_(store) {
    try {
        Build();
    } catch (const std::bad_alloc&) {
        Clear();
    }
}

CCertificateList::~CCertificateList() {
    Clear();
    if (store_) CertCloseStore(store_, CERT_CLOSE_STORE_CHECK_FLAG);
}

void CCertificateList::Build() {
    if (!store_) return;
    std::string issuer;
    int matching = 0;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store_, nullptr); c;
         c = CertEnumCertificatesInStore(store_, c))
        if (ReadIssuer(c, &issuer) && MatchesIssuerFilter(issuer.c_str())) ++matching;
    if (matching == 0) return;
    entries_ = new (std::nothrow) PCCERT_CONTEXT[matching];
    if (!entries_) return;
    PCCERT_CONTEXT c = nullptr;
    while (count_ < matching && (c = CertEnumCertificatesInStore(store_, c)) != nullptr)
        if (ReadIssuer(c, &issuer) && MatchesIssuerFilter(issuer.c_str()))
            entries_[count_++] = CertDuplicateCertificateContext(c);
    if (c) CertFreeCertificateContext(c);
}

void CCertificateList::Clear() {
    for (int i = 0; i < count_; ++i) CertFreeCertificateContext(entries_[i]);
    delete[] entries_;
    entries_ = nullptr;
    count_ = 0;
}

const char* CCertificateList::IndexMessage(int index) const {
    if (count_ == 0) return kNoCertificates;
    if (index < 0 || index >= count_) return kCertificateNotFound;
    return nullptr;
}

BSTR CCertificateList::NameText(int index, NameReader read) const try {
    if (const char* message = IndexMessage(index)) return AnsiToBstr(message);
    std::string name;
    if (!read(entries_[index], &name)) return AnsiToBstr(kCertificateNotFound);
    return ToBstr(name);
} catch (const std::bad_alloc&) {
    return nullptr;
}

BSTR CCertificateList::GetSubjectName(int index) const {
    return NameText(index, ReadCommonName);
}

BSTR CCertificateList::GetIssuerName(int index) const {
    return NameText(index, ReadIssuer);
}

BSTR CCertificateList::GetSerialNumber(int index) const try {
    if (const char* message = IndexMessage(index)) return AnsiToBstr(message);
    const CRYPT_INTEGER_BLOB& serial = entries_[index]->pCertInfo->SerialNumber;
    DWORD size = 0;
    if (!CryptFormatObject(X509_ASN_ENCODING, 0, 0, nullptr, nullptr, serial.pbData, serial.cbData,
                           nullptr, &size) ||
        size < sizeof(wchar_t))
        return SysAllocString(L"");
    std::vector<wchar_t> formatted(size / sizeof(wchar_t) + 1, L'\0');
    if (!CryptFormatObject(X509_ASN_ENCODING, 0, 0, nullptr, nullptr, serial.pbData, serial.cbData,
                           formatted.data(), &size))
        return SysAllocString(L"");
    return ToBstr(SerialDigits(Narrow(formatted.data())));
} catch (const std::bad_alloc&) {
    return nullptr;
}

BSTR CCertificateList::GetValidDate(int index) const try {
    if (const char* message = IndexMessage(index)) return AnsiToBstr(message);
    return ToBstr(FormatLocalTime(entries_[index]->pCertInfo->NotAfter));
} catch (const std::bad_alloc&) {
    return nullptr;
}

bool CCertificateList::TimeValid(int index) const {
    if (IndexMessage(index)) return false;
    // Only a validity that has not begun counts: an expired certificate still answers true.
    return CertVerifyTimeValidity(nullptr, entries_[index]->pCertInfo) >= 0;
}

int CCertificateList::GetIndexByName(const wchar_t* name) const try {
    const std::wstring wanted = name ? name : L"";
    std::string common;
    for (int i = 0; i < count_; ++i)
        if (ReadCommonName(entries_[i], &common) && Widen(common) == wanted) return i;
    return -1;
} catch (const std::bad_alloc&) {
    return -1;
}

}  // namespace certsign
