/*
 * Lets clients find an object's outgoing interfaces and register sinks for them. The container
 * makes one CPoint per interface at construction; a client finds or enumerates the points, then
 * calls Advise and later Unadvise with the cookie it got. Points hold no count of their own: a
 * reference to a point keeps the whole owner alive.
 */
#include "com/connection.h"

#include <olectl.h>

#include <new>

#include "com/enumerator.h"

namespace com {
namespace {

using CEnumPoints = CEnumerator<IEnumConnectionPoints, &IID_IEnumConnectionPoints,
                                IConnectionPoint*, InterfaceTraits<IConnectionPoint*>>;
using CEnumConnections =
    CEnumerator<IEnumConnections, &IID_IEnumConnections, CONNECTDATA, InterfaceTraits<CONNECTDATA>>;

}  // namespace

CConnectionPoints::CConnectionPoints(const IID* const* iids, size_t count) {
    // With the room reserved, emplace_back never has to grow the vector, so a newly made point
    // cannot be lost to a failed allocation.
    points_.reserve(count);
    for (size_t i = 0; i < count; ++i) points_.emplace_back(new CPoint(this, *iids[i]));
}

STDMETHODIMP CConnectionPoints::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (!points) return E_POINTER;
    *points = nullptr;
    std::vector<IConnectionPoint*> items;
    try {
        // Reserving inside the try means the push_back calls below cannot throw.
        items.reserve(points_.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (const auto& point : points_) items.push_back(point.get());
    return CEnumPoints::Create(items.data(), static_cast<ULONG>(items.size()), points);
}

STDMETHODIMP CConnectionPoints::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    for (const auto& p : points_) {
        IID own;
        p->GetConnectionInterface(&own);
        if (IsEqualIID(own, iid)) {
            *point = p.get();
            p->AddRef();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

// Releases the reference that Advise kept for each sink still connected.
CConnectionPoints::CPoint::~CPoint() {
    for (CONNECTDATA& sink : sinks_) sink.pUnk->Release();
}

// A point answers only for its own two interfaces and does not pass other requests to the owner,
// so it stays a separate COM identity although the count is shared.
STDMETHODIMP CConnectionPoints::CPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CConnectionPoints::CPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

STDMETHODIMP CConnectionPoints::CPoint::GetConnectionPointContainer(
    IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    *container = owner_;
    owner_->AddRef();
    return S_OK;
}

STDMETHODIMP CConnectionPoints::CPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    IUnknown* connected = nullptr;
    // Asking for iid_ makes the stored pointer really that interface, and the reference gained
    // here is held until Unadvise or the destructor.
    if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&connected))))
        return CONNECT_E_CANNOTCONNECT;
    try {
        // The counter itself moves only after the push succeeded, so a failed Advise uses up no
        // cookie. The first sink gets 1, and 0 stays free to mean no connection.
        sinks_.push_back({connected, lastCookie_ + 1});
    } catch (const std::bad_alloc&) {
        connected->Release();
        return E_OUTOFMEMORY;
    }
    *cookie = ++lastCookie_;
    return S_OK;
}

STDMETHODIMP CConnectionPoints::CPoint::Unadvise(DWORD cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->dwCookie == cookie) {
            IUnknown* sink = it->pUnk;
            // The entry is removed before Release because Release can run the sink's own code,
            // which may call back into this point and change sinks_.
            sinks_.erase(it);
            sink->Release();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CConnectionPoints::CPoint::EnumConnections(IEnumConnections** connections) {
    return CEnumConnections::Create(sinks_.data(), static_cast<ULONG>(sinks_.size()), connections);
}

}  // namespace com
