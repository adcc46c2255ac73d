#include "certsign/texts.h"

namespace certsign {

BSTR AnsiToBstr(const char* text, int length) {
    if (length == -1) length = lstrlenA(text);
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

void ShowStopBox(const char* text) {
    MessageBoxA(nullptr, text, kBoxCaption, MB_OK | MB_ICONSTOP);
}

}  // namespace certsign
