// The connection points of a control: one per outgoing interface, each holding the sinks advised
// to it under cookies of its own. The points live as long as the object; their AddRef and
// Release go to it.
#pragma once

#include <windows.h>

#include <ocidl.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace com {

class CConnectionPoints : public IConnectionPointContainer {
public:
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

protected:
    // iids: the outgoing interfaces, count of them, for the life of the object. Throws
    // std::bad_alloc, which com::CreateInstance answers with E_OUTOFMEMORY.
    CConnectionPoints(const IID* const* iids, size_t count);
    virtual ~CConnectionPoints() = default;

private:
    class CPoint final : public IConnectionPoint {
    public:
        CPoint(CConnectionPoints* owner, const IID& iid) : owner_(owner), iid_(iid) {}
        ~CPoint();
        CPoint(const CPoint&) = delete;
        CPoint& operator=(const CPoint&) = delete;

        STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
        STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }
        STDMETHODIMP GetConnectionInterface(IID* iid) override;
        STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
        STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
        STDMETHODIMP Unadvise(DWORD cookie) override;
        STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

    private:
        CConnectionPoints* owner_;
        const IID& iid_;
        std::vector<CONNECTDATA> sinks_;
        DWORD lastCookie_ = 0;
    };

    std::vector<std::unique_ptr<CPoint>> points_;
};

}  // namespace com
