#include "admin/control/ansi_text.h"

#include <cstring>

namespace skelwick {

void WipeBytes(void* data, size_t size) {
    if (data && size) SecureZeroMemory(data, size);
}

namespace {

template <class T>
void WipeVector(std::vector<T>& v) {
    WipeBytes(v.data(), v.size() * sizeof(T));
}

}  // namespace

CAnsiText::CAnsiText() : bytes_(1, '\0') {}

CAnsiText::~CAnsiText() {
    WipeVector(bytes_);
}

void CAnsiText::Replace(std::vector<char>& next) {
    WipeVector(bytes_);
    bytes_.swap(next);
    WipeVector(next);
}

HRESULT CAnsiText::Assign(BSTR value) {
    const int chars = value ? static_cast<int>(wcsnlen(value, SysStringLen(value))) : 0;
    std::vector<char> next(1, '\0');
    if (chars > 0) {
        const int size = WideCharToMultiByte(CP_ACP, 0, value, chars, nullptr, 0, nullptr, nullptr);
        if (size <= 0) return HRESULT_FROM_WIN32(GetLastError());
        next.assign(static_cast<size_t>(size) + 1, '\0');
        if (WideCharToMultiByte(CP_ACP, 0, value, chars, next.data(), size, nullptr, nullptr) !=
            size) {
            WipeVector(next);
            return HRESULT_FROM_WIN32(GetLastError());
        }
    }
    Replace(next);
    return S_OK;
}

void CAnsiText::Assign(const char* bytes, size_t count) {
    const size_t length = bytes ? strnlen(bytes, count) : 0;
    std::vector<char> next(length + 1, '\0');
    if (length) memcpy(next.data(), bytes, length);
    Replace(next);
}

void CAnsiText::Clear() {
    std::vector<char> next(1, '\0');
    Replace(next);
}

HRESULT CAnsiText::ToBstr(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    const int length = ByteLength();
    const int chars =
        length ? MultiByteToWideChar(CP_ACP, 0, bytes_.data(), length, nullptr, 0) : 0;
    if (length && chars <= 0) return HRESULT_FROM_WIN32(GetLastError());
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(chars));
    if (!text) return E_OUTOFMEMORY;
    if (chars) MultiByteToWideChar(CP_ACP, 0, bytes_.data(), length, text, chars);
    *out = text;
    return S_OK;
}

}  // namespace skelwick
