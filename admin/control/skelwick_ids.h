// Identifiers of the control module that the type library does not carry.
#pragma once

#include <windows.h>

namespace skelwick {

// {DFABC3AE-8779-4976-B820-FCB79BF3362C}: the property page class.
constexpr CLSID kClsidPropPage = {
    0xDFABC3AE, 0x8779, 0x4976, {0xB8, 0x20, 0xFC, 0xB7, 0x9B, 0xF3, 0x36, 0x2C}};

// The control's persisted version: major 1, minor 0.
constexpr DWORD kControlVersion = MAKELONG(0, 1);

// The Properties verb as the control lists it; the registration writes the same under the class
// key as "Verb\-7" = "&Properties...,0,2" (name, menu flags, attributes).
constexpr wchar_t kPropertiesVerbName[] = L"&Properties...";

// Self-registration failures.
constexpr HRESULT kSelfRegTypeLibFailed = static_cast<HRESULT>(0x80040200);  // SELFREG_E_TYPELIB
constexpr HRESULT kSelfRegClassFailed = static_cast<HRESULT>(0x80040201);    // SELFREG_E_CLASS

}  // namespace skelwick
