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
constexpr wchar_t kVersionProperty[] = L"_Version";
constexpr wchar_t kExtentXProperty[] = L"_ExtentX";
constexpr wchar_t kExtentYProperty[] = L"_ExtentY";
// The class of the controls' windows, registered by each module for itself.
constexpr wchar_t kWindowClass[] = L"ComControlWindow";

// One 32-bit value of a property bag: S_FALSE leaves *value when the bag does not hold it.
HRESULT ReadBagValue(IPropertyBag* bag, const wchar_t* name, IErrorLog* log, DWORD* value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_UI4;
    HRESULT hr = bag->Read(name, &v, log);
    if (hr == E_INVALIDARG) return S_FALSE;  // no such property
    if (FAILED(hr)) return hr;
    VARIANT number;
    VariantInit(&number);
    hr = VariantChangeType(&number, &v, 0, VT_UI4);
    VariantClear(&v);
    if (FAILED(hr)) return hr;
    *value = V_UI4(&number);
    return S_OK;
}

HRESULT WriteBagValue(IPropertyBag* bag, const wchar_t* name, LONG value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return bag->Write(name, &v);
}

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
    if (window_) InvalidateRect(window_, nullptr, TRUE);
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
    *window = window_;
    return window_ ? S_OK : E_FAIL;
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
        if (position) position_ = *position;
        if (!windowless_) {
            HRESULT hr = CreateControlWindow();
            if (FAILED(hr)) {
                InPlaceDeactivate();
                return hr;
            }
        }
    } else if (position) {
        SetObjectRects(position, nullptr);
    }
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
    DestroyControlWindow();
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
    if (window_)
        MoveWindow(window_, position_.left, position_.top, position_.right - position_.left,
                   position_.bottom - position_.top, TRUE);
    NotifyViewChange();
    return S_OK;
}

// The control's own window

HRESULT CWindowlessControl::CreateControlWindow() {
    // A site without a window of its own can only draw the control itself, as before.
    HWND parent = nullptr;
    if (FAILED(inPlaceSite_->GetWindow(&parent)) || !parent) return S_FALSE;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = ModuleInstance();
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return HRESULT_FROM_WIN32(GetLastError());
    window_ =
        CreateWindowExW(0, kWindowClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                        position_.left, position_.top, position_.right - position_.left,
                        position_.bottom - position_.top, parent, nullptr, ModuleInstance(), this);
    if (window_) return S_OK;
    const DWORD error = GetLastError();
    UnregisterClassW(kWindowClass, ModuleInstance());
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

void CWindowlessControl::DestroyControlWindow() {
    if (windowless_) return;
    if (window_) {  // else the site's window took it with it, or there never was one
        HWND window = window_;
        window_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    // Fails while another control of the module still has a window, and the last one frees it,
    // so the class does not outlive the module.
    UnregisterClassW(kWindowClass, ModuleInstance());
}

LRESULT CALLBACK CWindowlessControl::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* control = reinterpret_cast<CWindowlessControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the drawing covers the whole window
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (dc && control) {
                RECT client;
                GetClientRect(window, &client);
                control->OnDraw(dc, client);
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_NCDESTROY:
            // Destroyed with the site's window: the handle is not the control's to use again.
            if (control) control->window_ = nullptr;
            [[fallthrough]];
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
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

STDMETHODIMP CWindowlessControl::Load(IPropertyBag* bag, IErrorLog* log) {
    if (!bag) return E_POINTER;
    DWORD version = 0;
    DWORD cx = static_cast<DWORD>(kDefaultExtent);
    DWORD cy = static_cast<DWORD>(kDefaultExtent);
    HRESULT hr = ReadBagValue(bag, kVersionProperty, log, &version);
    if (SUCCEEDED(hr)) hr = ReadBagValue(bag, kExtentXProperty, log, &cx);
    if (SUCCEEDED(hr)) hr = ReadBagValue(bag, kExtentYProperty, log, &cy);
    if (FAILED(hr)) return hr;
    if (version > streamVersion_) return E_FAIL;
    extent_.cx = static_cast<LONG>(cx);
    extent_.cy = static_cast<LONG>(cy);
    dirty_ = false;
    NotifyViewChange();
    return S_OK;
}

STDMETHODIMP CWindowlessControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
    if (!bag) return E_POINTER;
    HRESULT hr = WriteBagValue(bag, kVersionProperty, static_cast<LONG>(streamVersion_));
    if (SUCCEEDED(hr)) hr = WriteBagValue(bag, kExtentXProperty, extent_.cx);
    if (SUCCEEDED(hr)) hr = WriteBagValue(bag, kExtentYProperty, extent_.cy);
    if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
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
    GUID events = GUID_NULL;
    control->dwEventCookie =
        container->pUnkEventSink && SUCCEEDED(GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events))
            ? AdviseConnection(events, container->pUnkEventSink)
            : 0;
    control->dwPropNotifyCookie =
        container->pPropertyNotifySink
            ? AdviseConnection(IID_IPropertyNotifySink, container->pPropertyNotifySink)
            : 0;
    control->dwPointerActivationPolicy = 0;
    return S_OK;
}

DWORD CWindowlessControl::AdviseConnection(REFIID iid, IUnknown* sink) {
    IConnectionPointContainer* container = nullptr;
    if (FAILED(static_cast<IOleObject*>(this)->QueryInterface(
            IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))))
        return 0;
    DWORD cookie = 0;
    IConnectionPoint* point = nullptr;
    if (SUCCEEDED(container->FindConnectionPoint(iid, &point))) {
        if (FAILED(point->Advise(sink, &cookie))) cookie = 0;
        point->Release();
    }
    container->Release();
    return cookie;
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
