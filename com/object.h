// Reference counting, QueryInterface from a table, aggregation and the class factory.
//
// A COM class derives from CObjectRoot and from its interfaces, lists them in a table and puts
// COM_IMPLEMENT_UNKNOWN in its body:
//
//   class CThing : public com::CObjectRoot, public IThing, public IOther {
//   public:
//       explicit CThing(IUnknown* outer) : CObjectRoot(outer) {}
//       COM_IMPLEMENT_UNKNOWN(CThing)
//       static const com::InterfaceEntry* Interfaces();   // ends with {nullptr, nullptr}
//       ...
//   };
//
// and its class factory is com::CClassFactory<CThing>. A class that cannot be aggregated says so
// with `static constexpr bool kAggregatable = false;`.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <new>

#include "com/module.h"

namespace com {

class CObjectRoot;

// One row of an interface table: the IID and how to reach that interface from the object.
struct InterfaceEntry {
    const IID* iid;
    IUnknown* (*cast)(CObjectRoot* object);
};

// Casts to an interface I of class T; Via names the base to go through when I is reached along
// more than one path (IOleWindow, IPersist, ...).
template <class T, class I, class Via = I>
IUnknown* CastTo(CObjectRoot* object) {
    return static_cast<I*>(static_cast<Via*>(static_cast<T*>(object)));
}

class CObjectRoot {
public:
    CObjectRoot(const CObjectRoot&) = delete;
    CObjectRoot& operator=(const CObjectRoot&) = delete;

    // The object's own (non-delegating) IUnknown: what an aggregating outer object holds.
    IUnknown* InnerUnknown() { return &inner_; }
    // The interface of the table for iid, without reference; nullptr when the object lacks it.
    IUnknown* FindInterface(REFIID iid);

protected:
    // outer: the controlling unknown when aggregated, else nullptr.
    explicit CObjectRoot(IUnknown* outer);
    virtual ~CObjectRoot();

    virtual const InterfaceEntry* InterfaceTable() = 0;

    // The controlling unknown: the outer object, or the inner unknown.
    IUnknown* Controlling() { return controlling_; }

private:
    class CInner : public IUnknown {
    public:
        explicit CInner(CObjectRoot* owner) : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;

    private:
        CObjectRoot* owner_;
    };

    CInner inner_;
    IUnknown* controlling_;
    LONG refs_ = 0;
};

}  // namespace com

// The delegating IUnknown of every interface of class T, and its table hook.
#define COM_IMPLEMENT_UNKNOWN(T)                                   \
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { \
        return Controlling()->QueryInterface(iid, out);            \
    }                                                              \
    STDMETHODIMP_(ULONG) AddRef() override {                       \
        return Controlling()->AddRef();                            \
    }                                                              \
    STDMETHODIMP_(ULONG) Release() override {                      \
        return Controlling()->Release();                           \
    }                                                              \
                                                                   \
protected:                                                         \
    const com::InterfaceEntry* InterfaceTable() override {         \
        return T::Interfaces();                                    \
    }                                                              \
                                                                   \
public:

namespace com {

template <class T, class = void>
struct IsAggregatable {
    static constexpr bool value = true;
};
template <class T>
struct IsAggregatable<T, decltype(void(T::kAggregatable))> {
    static constexpr bool value = T::kAggregatable;
};

// Creates a T as IClassFactory::CreateInstance does: with an outer unknown only IUnknown may be
// asked for, and the inner unknown is handed out.
template <class T>
HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && (!IsAggregatable<T>::value || !IsEqualIID(iid, IID_IUnknown)))
        return CLASS_E_NOAGGREGATION;
    T* object = nullptr;
    try {
        object = new (std::nothrow) T(outer);
    } catch (const std::bad_alloc&) {  // from a constructor that allocates
    }
    if (!object) return E_OUTOFMEMORY;
    IUnknown* inner = object->InnerUnknown();
    inner->AddRef();
    HRESULT hr = inner->QueryInterface(iid, out);
    inner->Release();  // frees the object when the interface was refused
    return hr;
}

// IUnknown of a stand-alone object that offers one interface I besides IUnknown and holds the
// module while it lives (class factories, enumerators).
template <class I, const IID* Iid>
class CStandalone : public I {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, *Iid)) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }

protected:
    CStandalone() { AddObjectLock(); }
    virtual ~CStandalone() { ReleaseObjectLock(); }

private:
    LONG refs_ = 0;
};

template <class T>
class CClassFactory final : public CStandalone<IClassFactory, &IID_IClassFactory> {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        return com::CreateInstance<T>(outer, iid, out);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            AddServerLock();
        else
            ReleaseServerLock();
        return S_OK;
    }
};

// DllGetClassObject for one class.
template <class T>
HRESULT GetClassObject(REFCLSID requested, REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(requested, clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    CClassFactory<T>* factory = new (std::nothrow) CClassFactory<T>();
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

}  // namespace com
