#include "com/control.h"

#include <ole2.h>

#include "com/module.h"

namespace com {
namespace {

template <class I>
void ReleaseAndClear(I*& p) {
    if (p) {
        I* old = p;
        p = nullptr;
        old->Release();
    }
}

template <class I>
void Assign(I*& p, I* value) {
    if (value) value->AddRef();
    ReleaseAndClear(p);
    p = value;
}

// Two inches, the size a container gives a control that has not been sized yet.
constexpr LONG kDefaultExtent = 5080;

HRESULT ReadExact(IStream* stream, void* data, ULONG size) {
    ULONG read = 0;
    HRESULT hr = stream->Read(data, size, &read);
    if (FAILED(hr)) return hr;
    return read == size ? S_OK : E_FAIL;
}

HRESULT WriteExact(IStream* stream, const void* data, ULONG size) {
    ULONG written = 0;
    HRESULT hr = stream->Write(data, size, &written);
    if (FAILED(hr)) return hr;
    return written == size ? S_OK : STG_E_MEDIUMFULL;
}

constexpr wchar_t kContentsStream[] = L"Contents";

}  // namespace

CWindowlessControl::CWindowlessControl(const CLSID& clsid, DWORD miscStatus, DWORD streamVersion)
    : clsid_(clsid), miscStatus_(miscStatus), streamVersion_(streamVersion) {
    extent_.cx = kDefaultExtent;
    extent_.cy = kDefaultExtent;
}

CWindowlessControl::~CWindowlessControl() {
    ResetState();
}

void CWindowlessControl::ResetState() {
    if (inPlaceSite_) InPlaceDeactivate();
    ReleaseAndClear(viewSink_);
    ReleaseAndClear(oleAdvise_);
    ReleaseAndClear(dataAdvise_);
    ReleaseAndClear(site_);
}

void CWindowlessControl::NotifyViewChange() {
    if (inPlaceSite_ && windowless_) {
        IOleInPlaceSiteWindowless* site = nullptr;
        if (SUCCEEDED(inPlaceSite_->QueryInterface(IID_IOleInPlaceSiteWindowless,
                                                   reinterpret_cast<void**>(&site)))) {
            site->InvalidateRect(nullptr, TRUE);
            site->Release();
        }
    }
    if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

// IViewObject

STDMETHODIMP CWindowlessControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawDc,
                                      LPCRECTL bounds, LPCRECTL,
                                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!drawDc) return E_INVALIDARG;
    RECT rect;
    if (bounds) {
        rect = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    } else if (windowless_ && inPlaceSite_) {
        rect = position_;  // a windowless site draws in its own coordinates
    } else {
        return E_INVALIDARG;
    }
    OnDraw(drawDc, rect);
    return S_OK;
}

STDMETHODIMP CWindowlessControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC,
                                             LOGPALETTE** colors) {
    if (colors) *colors = nullptr;
    return S_FALSE;
}

STDMETHODIMP CWindowlessControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    viewAspects_ = aspects;
    viewFlags_ = flags;
    Assign(viewSink_, sink);
    return S_OK;
}

STDMETHODIMP CWindowlessControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) *aspects = viewAspects_;
    if (flags) *flags = viewFlags_;
    if (sink) {
        *sink = viewSink_;
        if (viewSink_) viewSink_->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CWindowlessControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    return GetExtent(aspect, size);
}

STDMETHODIMP CWindowlessControl::GetRect(DWORD aspect, LPRECTL rect) {
    if (!rect) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *rect = {0, 0, extent_.cx, extent_.cy};
    return S_OK;
}

STDMETHODIMP CWindowlessControl::GetViewStatus(DWORD* status) {
    if (!status) return E_POINTER;
    *status = VIEWSTATUS_SOLIDBKGND | VIEWSTATUS_OPAQUE;
    return S_OK;
}

STDMETHODIMP CWindowlessControl::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT at, LONG,
                                               DWORD* result) {
    if (!bounds || !result) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *result = PtInRect(bounds, at) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

STDMETHODIMP CWindowlessControl::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG,
                                              DWORD* result) {
    if (!bounds || !rect || !result) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    RECT common;
    *result = IntersectRect(&common, bounds, rect) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

// In-place activation without a window

STDMETHODIMP CWindowlessControl::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = nullptr;
    return E_FAIL;
}

HRESULT CWindowlessControl::ActivateInPlace(LONG verb, LPCRECT position) {
    if (!site_) return E_UNEXPECTED;
    if (!inPlaceSite_) {
        IOleInPlaceSiteWindowless* windowless = nullptr;
        if (SUCCEEDED(site_->QueryInterface(IID_IOleInPlaceSiteWindowless,
                                            reinterpret_cast<void**>(&windowless))) &&
            windowless->CanWindowlessActivate() == S_OK) {
            BOOL noRedraw = FALSE;
            HRESULT hr = windowless->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS);
            if (FAILED(hr)) {
                windowless->Release();
                return hr;
            }
            windowless_ = true;
            inPlaceSite_ = windowless;
        } else {
            if (windowless) windowless->Release();
            IOleInPlaceSite* site = nullptr;
            HRESULT hr =
                site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site));
            if (FAILED(hr)) return hr;
            if (site->CanInPlaceActivate() != S_OK || FAILED(site->OnInPlaceActivate())) {
                site->Release();
                return E_FAIL;
            }
            windowless_ = false;
            inPlaceSite_ = site;
        }
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        RECT clip;
        OLEINPLACEFRAMEINFO frameInfo = {};
        frameInfo.cb = sizeof(frameInfo);
        if (SUCCEEDED(
                inPlaceSite_->GetWindowContext(&frame, &document, &position_, &clip, &frameInfo))) {
            if (frame) frame->Release();
            if (document) document->Release();
        }
    }
    if (position) position_ = *position;
    if (verb == OLEIVERB_UIACTIVATE && !uiActive_) {
        uiActive_ = true;
        inPlaceSite_->OnUIActivate();
    }
    NotifyViewChange();
    return S_OK;
}

STDMETHODIMP CWindowlessControl::InPlaceDeactivate() {
    if (!inPlaceSite_) return S_OK;
    UIDeactivate();
    IOleInPlaceSite* site = inPlaceSite_;
    if (windowless_) {
        static_cast<IOleInPlaceSiteWindowless*>(site)->OnInPlaceDeactivateEx(TRUE);
    } else {
        site->OnInPlaceDeactivate();
    }
    inPlaceSite_ = nullptr;
    windowless_ = false;
    site->Release();
    return S_OK;
}

STDMETHODIMP CWindowlessControl::UIDeactivate() {
    if (uiActive_ && inPlaceSite_) {
        uiActive_ = false;
        inPlaceSite_->OnUIDeactivate(FALSE);
    }
    return S_OK;
}

STDMETHODIMP CWindowlessControl::SetObjectRects(LPCRECT position, LPCRECT) {
    if (!position) return E_POINTER;
    position_ = *position;
    NotifyViewChange();
    return S_OK;
}

// IOleObject

STDMETHODIMP CWindowlessControl::SetClientSite(IOleClientSite* site) {
    Assign(site_, site);
    return S_OK;
}

STDMETHODIMP CWindowlessControl::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = site_;
    if (site_) site_->AddRef();
    return S_OK;
}

STDMETHODIMP CWindowlessControl::Close(DWORD) {
    InPlaceDeactivate();
    if (oleAdvise_) oleAdvise_->SendOnClose();
    ReleaseAndClear(viewSink_);
    ReleaseAndClear(oleAdvise_);
    ReleaseAndClear(dataAdvise_);
    return S_OK;
}

STDMETHODIMP CWindowlessControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND,
                                        LPCRECT position) {
    if (site && !site_) SetClientSite(site);
    switch (verb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_UIACTIVATE:
            return ActivateInPlace(verb, position);
        case OLEIVERB_HIDE:
            return InPlaceDeactivate();
        default:
            return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
    }
}

STDMETHODIMP CWindowlessControl::EnumVerbs(IEnumOLEVERB** verbs) {
    return OleRegEnumVerbs(clsid_, verbs);
}

STDMETHODIMP CWindowlessControl::GetUserClassID(CLSID* clsid) {
    return GetClassID(clsid);
}

STDMETHODIMP CWindowlessControl::GetUserType(DWORD form, LPOLESTR* type) {
    return OleRegGetUserType(clsid_, form, type);
}

STDMETHODIMP CWindowlessControl::SetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (size->cx != extent_.cx || size->cy != extent_.cy) {
        extent_ = *size;
        dirty_ = true;
        NotifyViewChange();
    }
    return S_OK;
}

STDMETHODIMP CWindowlessControl::GetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = extent_;
    return S_OK;
}

STDMETHODIMP CWindowlessControl::Advise(IAdviseSink* sink, DWORD* cookie) {
    if (!oleAdvise_) {
        HRESULT hr = CreateOleAdviseHolder(&oleAdvise_);
        if (FAILED(hr)) return hr;
    }
    return oleAdvise_->Advise(sink, cookie);
}

STDMETHODIMP CWindowlessControl::Unadvise(DWORD cookie) {
    return oleAdvise_ ? oleAdvise_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP CWindowlessControl::EnumAdvise(IEnumSTATDATA** advises) {
    if (!advises) return E_POINTER;
    *advises = nullptr;
    return oleAdvise_ ? oleAdvise_->EnumAdvise(advises) : E_FAIL;
}

STDMETHODIMP CWindowlessControl::GetMiscStatus(DWORD aspect, DWORD* status) {
    if (!status) return E_POINTER;
    *status = aspect == DVASPECT_CONTENT ? miscStatus_ : 0;
    return S_OK;
}

// Persistence

STDMETHODIMP CWindowlessControl::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

STDMETHODIMP CWindowlessControl::IsDirty() {
    return dirty_ ? S_OK : S_FALSE;
}

STDMETHODIMP CWindowlessControl::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    DWORD values[3];
    HRESULT hr = ReadExact(stream, values, sizeof(values));
    if (FAILED(hr)) return hr;
    if (values[0] > streamVersion_) return E_FAIL;
    extent_.cx = static_cast<LONG>(values[1]);
    extent_.cy = static_cast<LONG>(values[2]);
    dirty_ = false;
    NotifyViewChange();
    return S_OK;
}

STDMETHODIMP CWindowlessControl::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    const DWORD values[3] = {streamVersion_, static_cast<DWORD>(extent_.cx),
                             static_cast<DWORD>(extent_.cy)};
    HRESULT hr = WriteExact(stream, values, sizeof(values));
    if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
    return hr;
}

STDMETHODIMP CWindowlessControl::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = 3 * sizeof(DWORD);
    return S_OK;
}

STDMETHODIMP CWindowlessControl::InitNew() {
    extent_.cx = kDefaultExtent;
    extent_.cy = kDefaultExtent;
    dirty_ = false;
    return S_OK;
}

STDMETHODIMP CWindowlessControl::InitNew(IStorage* storage) {
    if (!storage) return E_POINTER;
    return InitNew();
}

STDMETHODIMP CWindowlessControl::Load(IStorage* storage) {
    if (!storage) return E_POINTER;
    IStream* stream = nullptr;
    HRESULT hr =
        storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr)) return hr;
    hr = Load(stream);
    stream->Release();
    return hr;
}

STDMETHODIMP CWindowlessControl::Save(IStorage* storage, BOOL) {
    if (!storage) return E_POINTER;
    IStream* stream = nullptr;
    HRESULT hr = storage->CreateStream(
        kContentsStream, STGM_WRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &stream);
    if (FAILED(hr)) return hr;
    hr = Save(stream, TRUE);
    stream->Release();
    return hr;
}

// Property pages: none.

STDMETHODIMP CWindowlessControl::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = nullptr;
    return S_OK;
}

// IQuickActivate

STDMETHODIMP CWindowlessControl::QuickActivate(QACONTAINER* container, QACONTROL* control) {
    if (!container || !control) return E_POINTER;
    if (container->cbSize < sizeof(QACONTAINER) || control->cbSize < sizeof(QACONTROL))
        return E_INVALIDARG;
    if (container->pClientSite) SetClientSite(container->pClientSite);
    if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
    control->dwMiscStatus = miscStatus_;
    GetViewStatus(&control->dwViewStatus);
    control->dwEventCookie = 0;
    control->dwPropNotifyCookie = 0;
    control->dwPointerActivationPolicy = 0;
    return S_OK;
}

STDMETHODIMP CWindowlessControl::SetContentExtent(LPSIZEL size) {
    return SetExtent(DVASPECT_CONTENT, size);
}

STDMETHODIMP CWindowlessControl::GetContentExtent(LPSIZEL size) {
    return GetExtent(DVASPECT_CONTENT, size);
}

// IDataObject

STDMETHODIMP CWindowlessControl::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CWindowlessControl::DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                         DWORD* cookie) {
    if (!dataAdvise_) {
        HRESULT hr = CreateDataAdviseHolder(&dataAdvise_);
        if (FAILED(hr)) return hr;
    }
    return dataAdvise_->Advise(this, format, flags, sink, cookie);
}

STDMETHODIMP CWindowlessControl::DUnadvise(DWORD cookie) {
    return dataAdvise_ ? dataAdvise_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP CWindowlessControl::EnumDAdvise(IEnumSTATDATA** advises) {
    if (!advises) return E_POINTER;
    *advises = nullptr;
    return dataAdvise_ ? dataAdvise_->EnumAdvise(advises) : E_FAIL;
}

// Class information

STDMETHODIMP CWindowlessControl::GetClassInfo(ITypeInfo** info) {
    return GetModuleTypeInfo(clsid_, info);
}

STDMETHODIMP CWindowlessControl::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    *guid = GUID_NULL;  // the class has no event interface
    return kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID ? E_FAIL : E_INVALIDARG;
}

}  // namespace com
