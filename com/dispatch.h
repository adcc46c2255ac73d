// IDispatch of a dual interface through the type information of the module's type library, so
// that late-bound callers reach exactly the vtable methods early-bound callers call.
//
//   class CThing : public com::CObjectRoot, public com::CDispatchImpl<IThing, &IID_IThing> { ... };
#pragma once

#include <windows.h>

#include <oaidl.h>
#include <oleauto.h>

#include "com/module.h"

namespace com {

// The type-information half of IDispatch: the one type is Iid's, from the module's type library.
// A dispinterface that dispatches by hand derives from this alone.
template <class I, const IID* Iid>
class CTypeInfoImpl : public I {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return GetModuleTypeInfo(*Iid, info);
    }
};

template <class I, const IID* Iid>
class CDispatchImpl : public CTypeInfoImpl<I, Iid> {
public:
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        ITypeInfo* info = nullptr;
        HRESULT hr = GetModuleTypeInfo(*Iid, &info);
        if (FAILED(hr)) return hr;
        hr = DispGetIDsOfNames(info, names, count, ids);
        info->Release();
        return hr;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* info = nullptr;
        HRESULT hr = GetModuleTypeInfo(*Iid, &info);
        if (FAILED(hr)) return hr;
        hr =
            DispInvoke(static_cast<I*>(this), info, id, flags, params, result, exception, argError);
        info->Release();
        return hr;
    }
};

}  // namespace com
