// The user's certificates from the one authority the server serves, with the texts scripts show.
#pragma once

#include <windows.h>

#include <oleauto.h>
#include <wincrypt.h>

#include <string>

namespace certsign {

class CCertificateList {
public:
    // The current user's system store "MY".
    CCertificateList();
    // Takes over an open store (nullptr gives an empty list).
    explicit CCertificateList(HCERTSTORE store);
    virtual ~CCertificateList();
    CCertificateList(const CCertificateList&) = delete;
    CCertificateList& operator=(const CCertificateList&) = delete;

    int GetCount() const { return count_; }
    // Text results are new BSTRs (nullptr only when memory runs out).
    BSTR GetSubjectName(int index) const;
    BSTR GetIssuerName(int index) const;
    BSTR GetSerialNumber(int index) const;
    BSTR GetValidDate(int index) const;
    bool TimeValid(int index) const;
    int GetIndexByName(const wchar_t* name) const;
    void Clear();

private:
    void Build();
    // The message for an empty list or a bad index; nullptr when the index names an entry.
    const char* IndexMessage(int index) const;
    using NameReader = bool (*)(PCCERT_CONTEXT, std::string*);
    BSTR NameText(int index, NameReader read) const;

    HCERTSTORE store_;
    PCCERT_CONTEXT* entries_ = nullptr;
    int count_ = 0;
};

// Whether an issuer name (ANSI) is the served authority: whole text, case-sensitive, compared as
// UTF-16 through the ANSI code page.
bool MatchesIssuerFilter(const char* issuer);
// Serial digits from the formatted serial text (blank-separated byte pairs, least significant
// first): blanks dropped, pairs reversed.
std::string SerialDigits(const std::string& formatted);
// NotAfter in local time as "%Y-%m-%d %H:%M:%S"; empty when the time cannot be converted.
std::string FormatLocalTime(const FILETIME& utc);

}  // namespace certsign
