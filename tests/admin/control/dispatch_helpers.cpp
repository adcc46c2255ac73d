#include "dispatch_helpers.h"

namespace dispatchtest {

HRESULT IdOf(IDispatch* object, const wchar_t* name, DISPID* id) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

HRESULT PutVariant(IDispatch* object, const wchar_t* name, VARIANT* value) {
    DISPID id = 0;
    HRESULT hr = IdOf(object, name, &id);
    if (FAILED(hr)) return hr;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {value, &named, 1, 1};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                          nullptr, nullptr);
}

HRESULT PutLong(IDispatch* object, const wchar_t* name, LONG value) {
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return PutVariant(object, name, &v);
}

HRESULT PutText(IDispatch* object, const wchar_t* name, const std::wstring& value) {
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    HRESULT hr = PutVariant(object, name, &v);
    VariantClear(&v);
    return hr;
}

namespace {

HRESULT Get(IDispatch* object, const wchar_t* name, WORD flags, VARIANT* result) {
    DISPID id = 0;
    HRESULT hr = IdOf(object, name, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VariantInit(result);
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &none, result, nullptr,
                          nullptr);
}

}  // namespace

LONG GetLong(IDispatch* object, const wchar_t* name) {
    VARIANT v;
    if (FAILED(Get(object, name, DISPATCH_PROPERTYGET, &v)) || V_VT(&v) != VT_I4) return -12345;
    return V_I4(&v);
}

std::wstring GetText(IDispatch* object, const wchar_t* name) {
    VARIANT v;
    if (FAILED(Get(object, name, DISPATCH_PROPERTYGET, &v)) || V_VT(&v) != VT_BSTR)
        return L"<failed>";
    std::wstring text(V_BSTR(&v), SysStringLen(V_BSTR(&v)));
    VariantClear(&v);
    return text;
}

LONG CallMethod(IDispatch* object, const wchar_t* name, HRESULT* hr) {
    VARIANT v;
    HRESULT r = Get(object, name, DISPATCH_METHOD, &v);
    if (hr) *hr = r;
    if (FAILED(r)) return r;
    return V_VT(&v) == VT_I4 ? V_I4(&v) : -12345;
}

}  // namespace dispatchtest
