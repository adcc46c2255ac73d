#include "com/object.h"

namespace com {

CObjectRoot::CObjectRoot(IUnknown* outer) : inner_(this), controlling_(outer ? outer : &inner_) {
    AddObjectLock();
}

CObjectRoot::~CObjectRoot() {
    ReleaseObjectLock();
}

IUnknown* CObjectRoot::FindInterface(REFIID iid) {
    for (const InterfaceEntry* e = InterfaceTable(); e->iid; ++e)
        if (IsEqualIID(iid, *e->iid)) return e->cast(this);
    return nullptr;
}

STDMETHODIMP CObjectRoot::CInner::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    IUnknown* found =
        IsEqualIID(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : owner_->FindInterface(iid);
    *out = found;
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CObjectRoot::CInner::AddRef() {
    return InterlockedIncrement(&owner_->refs_);
}

STDMETHODIMP_(ULONG) CObjectRoot::CInner::Release() {
    LONG n = InterlockedDecrement(&owner_->refs_);
    if (n == 0) {
        // A reference taken and given back while the object is destroyed (a site calling back
        // during deactivation) must not destroy it a second time.
        owner_->refs_ = 1;
        delete owner_;
    }
    return n;
}

}  // namespace com
