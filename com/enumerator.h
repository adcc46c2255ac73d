// The IEnumXxx interfaces a control hands out (verbs, connection points, connections), over a
// copy of the items taken when the enumerator is made. Traits says how one item is copied out to
// a caller and cleared: Copy(T* to, const T& from) gives S_OK or E_OUTOFMEMORY, Clear(T*).
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <new>
#include <vector>

#include "com/object.h"

namespace com {

template <class IEnum, const IID* Iid, class T, class Traits>
class CEnumerator final : public CStandalone<IEnum, Iid> {
public:
    // *out receives an enumerator over a copy of the count items.
    static HRESULT Create(const T* items, ULONG count, IEnum** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto* e = new (std::nothrow) CEnumerator();
        if (!e) return E_OUTOFMEMORY;
        e->AddRef();
        HRESULT hr = e->Append(items, count);
        if (FAILED(hr)) {
            e->Release();
            return hr;
        }
        *out = e;
        return S_OK;
    }

    STDMETHODIMP Next(ULONG count, T* items, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!items) return E_POINTER;
        if (count > 1 && !fetched) return E_INVALIDARG;
        ULONG done = 0;
        while (done < count && next_ + done < items_.size()) {
            HRESULT hr = Traits::Copy(&items[done], items_[next_ + done]);
            if (FAILED(hr)) {  // nothing handed out, nothing skipped
                while (done > 0) Traits::Clear(&items[--done]);
                return hr;
            }
            ++done;
        }
        next_ += done;
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        const size_t left = items_.size() - next_;
        next_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        next_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnum** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        IEnum* copy = nullptr;
        HRESULT hr = Create(items_.data(), static_cast<ULONG>(items_.size()), &copy);
        if (FAILED(hr)) return hr;
        static_cast<CEnumerator*>(copy)->next_ = next_;
        *out = copy;
        return S_OK;
    }

private:
    CEnumerator() = default;
    ~CEnumerator() override {
        for (T& item : items_) Traits::Clear(&item);
    }

    HRESULT Append(const T* items, ULONG count) {
        if (count && !items) return E_POINTER;
        try {
            items_.reserve(count);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        for (ULONG i = 0; i < count; ++i) {
            T copy;
            HRESULT hr = Traits::Copy(&copy, items[i]);
            if (FAILED(hr)) return hr;
            items_.push_back(copy);
        }
        return S_OK;
    }

    std::vector<T> items_;
    size_t next_ = 0;
};

// Traits of an item that is an interface pointer, or a struct holding one in pUnk.
template <class T>
struct InterfaceTraits {
    static HRESULT Copy(T* to, const T& from) {
        *to = from;
        Unknown(*to)->AddRef();
        return S_OK;
    }
    static void Clear(T* item) {
        IUnknown* unknown = Unknown(*item);
        *item = T();
        unknown->Release();
    }

private:
    template <class P>
    static IUnknown* Unknown(P* pointer) {
        return pointer;
    }
    template <class S>
    static IUnknown* Unknown(const S& item) {
        return item.pUnk;
    }
};

}  // namespace com
