// An outer object for aggregation tests: it counts the references that its inner object's
// interfaces hand to it, and passes every other interface request to the inner object.
#pragma once

#include <windows.h>

#include <unknwn.h>

namespace comtest {

class COuterUnknown : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }

    ULONG refs = 1;
    IUnknown* inner = nullptr;
};

}  // namespace comtest
