// A string property of the control: 8-bit text in the ANSI code page, converted from and to BSTR.
// Its bytes may be a PIN, so every buffer that held them is wiped before it is let go.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <vector>

namespace skelwick {

class CAnsiText {
public:
    CAnsiText();
    ~CAnsiText();
    CAnsiText(const CAnsiText&) = delete;
    CAnsiText& operator=(const CAnsiText&) = delete;

    // The text up to the first NUL of value (a null BSTR is the empty text); characters the code
    // page lacks become its default character.
    HRESULT Assign(BSTR value);
    // The text as bytes (up to the first NUL of bytes, at most count bytes).
    void Assign(const char* bytes, size_t count);
    void Clear();
    // A new BSTR of the text for the caller to free.
    HRESULT ToBstr(BSTR* out) const;

    // NUL-terminated bytes, valid until the next change.
    const char* Bytes() const { return bytes_.data(); }
    int ByteLength() const { return static_cast<int>(bytes_.size() - 1); }

private:
    void Replace(std::vector<char>& next);

    std::vector<char> bytes_;  // always ends with a NUL
};

// Zeroes a buffer so that the compiler cannot drop the stores.
void WipeBytes(void* data, size_t size);

}  // namespace skelwick
