/*
 * Converts text between the ANSI code page and UTF-16, and shows the stop box. Each conversion
 * calls the system function twice, first for the size and then for the text, and treats a
 * differing second count as a failure.
 */
#include "certsign/texts.h"

namespace certsign {

BSTR AnsiToBstr(const char* text, int length) {
    if (length == -1) length = lstrlenA(text);
    // MultiByteToWideChar rejects a length of 0, so empty text is answered here with an empty
    // BSTR; nullptr is left to mean failure.
    if (length == 0) return SysAllocStringLen(L"", 0);
    int wide = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (wide <= 0) return nullptr;
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(wide));
    if (!result) return nullptr;
    if (MultiByteToWideChar(CP_ACP, 0, text, length, result, wide) != wide) {
        SysFreeString(result);
        return nullptr;
    }
    return result;
}

BSTR AnsiToBstr(const std::string& text) {
    return AnsiToBstr(text.c_str(), static_cast<int>(text.size()));
}

std::wstring AnsiToWide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = static_cast<int>(text.size());
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text.data(), length, &wide[0], n) != n)
        return std::wstring();
    return wide;
}

std::string WideToAnsi(const wchar_t* text) {
    if (!text) return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator, so 1 means empty text. For "abc" n is 4, and the final
    // resize drops the terminator to leave 3 characters.
    if (n <= 1) return std::string();
    std::string ansi(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, &ansi[0], n, nullptr, nullptr) != n)
        return std::string();
    ansi.resize(static_cast<size_t>(n - 1));
    return ansi;
}

void ShowStopBox(const char* text) {
    MessageBoxA(nullptr, text, kBoxCaption, MB_OK | MB_ICONSTOP);
}

}  // namespace certsign
