// Late-bound calls on an IDispatch, as a script makes them: names resolved through
// GetIDsOfNames, then Invoke.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <string>

namespace dispatchtest {

HRESULT IdOf(IDispatch* object, const wchar_t* name, DISPID* id);
HRESULT PutLong(IDispatch* object, const wchar_t* name, LONG value);
HRESULT PutText(IDispatch* object, const wchar_t* name, const std::wstring& value);
HRESULT PutVariant(IDispatch* object, const wchar_t* name, VARIANT* value);
LONG GetLong(IDispatch* object, const wchar_t* name);
std::wstring GetText(IDispatch* object, const wchar_t* name);
// Calls a method without arguments; its long result, or the HRESULT when Invoke failed.
LONG CallMethod(IDispatch* object, const wchar_t* name, HRESULT* hr = nullptr);

}  // namespace dispatchtest
