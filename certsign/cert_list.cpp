/*
 * Picks the certificates of a store whose issuer passes the filter and answers questions about
 * them by index. Construction fills an array of duplicated contexts in two passes, one to count
 * and one to store, and leaves the list empty when any step fails. Queries that take an index
 * check it against the count before touching the array, and the text ones return a message in
 * place of the value when the check fails. Clearing drops the entries for good, since only
 * construction fills them.
 */
#include "certsign/cert_list.h"

#include <cstdio>
#include <new>
#include <vector>

#include "certsign/texts.h"

namespace certsign {
namespace {

// Names are read into a buffer of this many bytes, so longer ones are cut.
constexpr DWORD kNameBuffer = 256;

// A name of the certificate as ANSI text, cut to the buffer; false when it cannot be read.
bool ReadName(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* para, std::string* name) {
    if (CertGetNameStringA(cert, type, flags, para, nullptr, 0) == 0) return false;
    char buffer[kNameBuffer];
    if (CertGetNameStringA(cert, type, flags, para, buffer, kNameBuffer) == 0) return false;
    // assign reads up to the first zero byte, so a terminator is forced whatever the call wrote.
    buffer[kNameBuffer - 1] = '\0';
    name->assign(buffer);
    return true;
}

bool ReadIssuer(PCCERT_CONTEXT cert, std::string* name) {
    return ReadName(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG, nullptr, name);
}

bool ReadCommonName(PCCERT_CONTEXT cert, std::string* name) {
    // For this name type the extra argument is the OID of the wanted attribute; the cast is there
    // because the parameter is a non-const pointer.
    return ReadName(cert, CERT_NAME_ATTR_TYPE, CERT_NAME_DISABLE_IE4_UTF8_FLAG,
                    const_cast<char*>(szOID_COMMON_NAME), name);
}

// Whether the certificate belongs to the list; never throws, so the enumeration holding a
// certificate reference is never left half-way.
bool Listed(PCCERT_CONTEXT cert) noexcept try {
    std::string issuer;
    return ReadIssuer(cert, &issuer) && MatchesIssuerFilter(issuer.c_str());
} catch (const std::bad_alloc&) {
    return false;
}

}  // namespace

bool MatchesIssuerFilter(const char* issuer) {
    return AnsiToWide(issuer) == AnsiToWide(kIssuerFilter);
}

std::string SerialDigits(const std::string& formatted) {
    std::string digits;
    for (char c : formatted)
        if (c != ' ') digits += c;
    std::string reversed;
    for (size_t end = digits.size(); end > 0;) {
        // Pairs are taken from the end: "0a 1b 2c" becomes "2c1b0a". With an odd count the first
        // digit forms a group of its own and lands last, so "abc" gives "bca".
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
    Build();
}

// Entries are freed before the store is closed, because the check flag makes the close report
// contexts that are still held.
CCertificateList::~CCertificateList() {
    Clear();
    if (store_) CertCloseStore(store_, CERT_CLOSE_STORE_CHECK_FLAG);
}

void CCertificateList::Build() {
    if (!store_) return;
    int matching = 0;
    // Each call frees the context passed back to it, so a loop that runs to the end has nothing
    // left to release.
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store_, nullptr); c;
         c = CertEnumCertificatesInStore(store_, c))
        if (Listed(c)) ++matching;
    if (matching == 0) return;
    // A failed allocation leaves count_ at 0, so the object behaves as an empty list instead of
    // throwing.
    entries_ = new (std::nothrow) PCCERT_CONTEXT[matching];
    if (!entries_) return;
    PCCERT_CONTEXT c = nullptr;
    // The store may change between the passes. The bound keeps extra matches out of the array, and
    // fewer matches just leave count_ lower. The duplicate is needed because the enumeration frees
    // its own reference on the next step.
    while (count_ < matching && (c = CertEnumCertificatesInStore(store_, c)) != nullptr)
        if (Listed(c)) entries_[count_++] = CertDuplicateCertificateContext(c);
    // When the bound ended the loop, c still holds the enumeration's own reference; when the store
    // ran out, it is null.
    if (c) CertFreeCertificateContext(c);
}

// Resetting both fields makes a second call harmless, as when the destructor runs after an
// explicit clear.
void CCertificateList::Clear() {
    for (int i = 0; i < count_; ++i) CertFreeCertificateContext(entries_[i]);
    delete[] entries_;
    entries_ = nullptr;
    count_ = 0;
}

const char* CCertificateList::IndexMessage(int index) const {
    // Tested first, so any index on an empty list, -1 included, gets the message for no
    // certificates.
    if (count_ == 0) return kNoCertificates;
    if (index < 0 || index >= count_) return kCertificateNotFound;
    return nullptr;
}

// The common path of the two name queries, with read choosing the name. A name that cannot be read
// gives the same text as a bad index.
BSTR CCertificateList::NameText(int index, NameReader read) const try {
    if (const char* message = IndexMessage(index)) return AnsiToBstr(message);
    std::string name;
    if (!read(entries_[index], &name)) return AnsiToBstr(kCertificateNotFound);
    return AnsiToBstr(name);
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
    // The call without a buffer only asks for the size; a size below one character is treated as
    // nothing to show.
    if (!CryptFormatObject(X509_ASN_ENCODING, 0, 0, nullptr, nullptr, serial.pbData, serial.cbData,
                           nullptr, &size) ||
        size < sizeof(wchar_t))
        return SysAllocString(L"");
    // size counts bytes: 24 bytes make 12 characters, and the extra zero element guarantees a
    // terminator.
    std::vector<wchar_t> formatted(size / sizeof(wchar_t) + 1, L'\0');
    if (!CryptFormatObject(X509_ASN_ENCODING, 0, 0, nullptr, nullptr, serial.pbData, serial.cbData,
                           formatted.data(), &size))
        return SysAllocString(L"");
    return AnsiToBstr(SerialDigits(WideToAnsi(formatted.data())));
} catch (const std::bad_alloc&) {
    return nullptr;
}

BSTR CCertificateList::GetValidDate(int index) const try {
    if (const char* message = IndexMessage(index)) return AnsiToBstr(message);
    return AnsiToBstr(FormatLocalTime(entries_[index]->pCertInfo->NotAfter));
} catch (const std::bad_alloc&) {
    return nullptr;
}

bool CCertificateList::TimeValid(int index) const {
    if (IndexMessage(index)) return false;
    // Only a validity that has not begun counts: an expired certificate still answers true.
    return CertVerifyTimeValidity(nullptr, entries_[index]->pCertInfo) >= 0;
}

// The first entry whose whole common name matches wins, case-sensitively; a null name is compared
// as an empty one. The -1 for no match can be passed on to the index queries, which treat it as a
// bad index.
int CCertificateList::GetIndexByName(const wchar_t* name) const try {
    const std::wstring wanted = name ? name : L"";
    std::string common;
    for (int i = 0; i < count_; ++i)
        if (ReadCommonName(entries_[i], &common) && AnsiToWide(common) == wanted) return i;
    return -1;
} catch (const std::bad_alloc&) {
    return -1;
}

}  // namespace certsign
