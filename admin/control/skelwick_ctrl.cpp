#include "admin/control/skelwick_ctrl.h"

#include <cstring>

#include "admin/admin_entry.h"
#include "admin/control/skelwick_ids.h"
#include "com/enumerator.h"
#include "com/module.h"

namespace skelwick {
namespace {

constexpr wchar_t kAboutCaption[] = L"About Skelwick Control";
constexpr wchar_t kAboutText[] = L"Skelwick Control, Version 1.0";
constexpr wchar_t kFrameCaption[] = L"Skelwick Control";
// The text area the identifier is read into.
constexpr unsigned kUidArea = 50;

// The outgoing interfaces: the (empty) events and property change notifications.
const IID* const kOutgoing[] = {&DIID__DSkelwickEvents, &IID_IPropertyNotifySink};

struct VerbTraits {
    static HRESULT Copy(OLEVERB* to, const OLEVERB& from) {
        *to = from;
        const size_t bytes = (wcslen(from.lpszVerbName) + 1) * sizeof(wchar_t);
        to->lpszVerbName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!to->lpszVerbName) return E_OUTOFMEMORY;
        memcpy(to->lpszVerbName, from.lpszVerbName, bytes);
        return S_OK;
    }
    static void Clear(OLEVERB* verb) {
        CoTaskMemFree(verb->lpszVerbName);
        verb->lpszVerbName = nullptr;
    }
};
using CEnumVerbs = com::CEnumerator<IEnumOLEVERB, &IID_IEnumOLEVERB, OLEVERB, VerbTraits>;

// The one argument of a property write: positional, or named DISPID_PROPERTYPUT.
HRESULT PutArgument(const DISPPARAMS* params, VARIANT** value) {
    if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    if (!params->rgvarg || (params->cNamedArgs && !params->rgdispidNamedArgs)) return E_INVALIDARG;
    if (params->cNamedArgs > 1 ||
        (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
        return DISP_E_PARAMNOTFOUND;
    *value = &params->rgvarg[0];
    return S_OK;
}

// Clears a converted argument; a text argument may carry a PIN.
void ClearArgument(VARIANT* v) {
    if (V_VT(v) == VT_BSTR && V_BSTR(v)) WipeBytes(V_BSTR(v), SysStringByteLen(V_BSTR(v)));
    VariantClear(v);
}

}  // namespace

CSkelwickCtrl::CSkelwickCtrl(IUnknown* outer)
    : CObjectRoot(outer),
      CWindowlessControl(CLSID_Skelwick, kMiscStatus, kControlVersion),
      CConnectionPoints(kOutgoing, sizeof(kOutgoing) / sizeof(kOutgoing[0])) {}

const com::InterfaceEntry* CSkelwickCtrl::Interfaces() {
    using T = CSkelwickCtrl;
    static const com::InterfaceEntry entries[] = {
        {&DIID__DSkelwick, com::CastTo<T, _DSkelwick>},
        {&IID_IDispatch, com::CastTo<T, IDispatch, _DSkelwick>},
        {&IID_IViewObjectEx, com::CastTo<T, IViewObjectEx>},
        {&IID_IViewObject2, com::CastTo<T, IViewObject2>},
        {&IID_IViewObject, com::CastTo<T, IViewObject>},
        {&IID_IOleInPlaceObjectWindowless, com::CastTo<T, IOleInPlaceObjectWindowless>},
        {&IID_IOleInPlaceObject, com::CastTo<T, IOleInPlaceObject>},
        {&IID_IOleWindow, com::CastTo<T, IOleWindow, IOleInPlaceObject>},
        {&IID_IOleInPlaceActiveObject, com::CastTo<T, IOleInPlaceActiveObject>},
        {&IID_IOleControl, com::CastTo<T, IOleControl>},
        {&IID_IOleObject, com::CastTo<T, IOleObject>},
        {&IID_IPersistStreamInit, com::CastTo<T, IPersistStreamInit>},
        {&IID_IPersistStorage, com::CastTo<T, IPersistStorage>},
        {&IID_IPersistPropertyBag, com::CastTo<T, IPersistPropertyBag>},
        {&IID_IPersist, com::CastTo<T, IPersist, IPersistStreamInit>},
        {&IID_ISpecifyPropertyPages, com::CastTo<T, ISpecifyPropertyPages>},
        {&IID_IQuickActivate, com::CastTo<T, IQuickActivate>},
        {&IID_IDataObject, com::CastTo<T, IDataObject>},
        {&IID_IProvideClassInfo, com::CastTo<T, IProvideClassInfo>},
        {&IID_IProvideClassInfo2, com::CastTo<T, IProvideClassInfo2>},
        {&IID_IConnectionPointContainer, com::CastTo<T, IConnectionPointContainer>},
        {nullptr, nullptr},
    };
    return entries;
}

// IDispatch

STDMETHODIMP CSkelwickCtrl::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids) return E_INVALIDARG;
    ITypeInfo* info = nullptr;
    HRESULT hr = com::GetModuleTypeInfo(DIID__DSkelwick, &info);
    if (FAILED(hr)) return hr;
    hr = DispGetIDsOfNames(info, names, count, ids);
    info->Release();
    return hr;
}

int32_t* CSkelwickCtrl::LongProperty(DISPID id) {
    if (id >= dispid::kDevId1 && id < dispid::kDevId1 + kDeviceSlots)
        return &devIds_[id - dispid::kDevId1];
    switch (id) {
        case dispid::kDeviceCount:
            return &deviceCount_;
        case dispid::kDevId:
            return &devId_;
        case dispid::kAdminPinRetryTimes:
            return &adminPinRetryTimes_;
        case dispid::kUserPinRetryTimes:
            return &userPinRetryTimes_;
        case dispid::kRetryTimes:
            return &retryTimes_;
        default:
            return nullptr;
    }
}

CAnsiText* CSkelwickCtrl::TextProperty(DISPID id) {
    switch (id) {
        case dispid::kUid:
            return &uid_;
        case dispid::kKvxName:
            return &kvxName_;
        case dispid::kAdminPin:
            return &adminPin_;
        case dispid::kUserPin:
            return &userPin_;
        case dispid::kNewPin:
            return &newPin_;
        default:
            return nullptr;
    }
}

STDMETHODIMP CSkelwickCtrl::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT* argError) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!params) return E_INVALIDARG;
    int32_t* number = LongProperty(id);
    CAnsiText* text = number ? nullptr : TextProperty(id);
    if (!number && !text) {
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        return CallMethod(id, result);
    }
    if (flags & DISPATCH_PROPERTYPUT) {
        VARIANT* argument = nullptr;
        HRESULT hr = PutArgument(params, &argument);
        if (FAILED(hr)) return hr;
        VARIANT value;
        VariantInit(&value);
        if (FAILED(VariantChangeType(&value, argument, 0, number ? VT_I4 : VT_BSTR))) {
            if (argError) *argError = 0;
            return DISP_E_TYPEMISMATCH;
        }
        if (number)
            *number = V_I4(&value);
        else
            hr = text->Assign(V_BSTR(&value));
        ClearArgument(&value);
        if (SUCCEEDED(hr)) SetModified();
        return hr;
    }
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    if (!result) return S_OK;
    VariantInit(result);
    if (number) {
        V_VT(result) = VT_I4;
        V_I4(result) = *number;
        return S_OK;
    }
    BSTR value = nullptr;
    HRESULT hr = text->ToBstr(&value);
    if (FAILED(hr)) return hr;
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = value;
    return S_OK;
}

HRESULT CSkelwickCtrl::CallMethod(DISPID id, VARIANT* result) {
    int32_t code = 0;
    switch (id) {
        case dispid::kEnumDevice:
            code = EnumDevice();
            break;
        case dispid::kGetDevUid:
            code = GetDevUID();
            break;
        case dispid::kFormatCard:
            code = FormatCard();
            break;
        case dispid::kUnlockPin:
            code = UnlockPin();
            break;
        case dispid::kAboutBox:
            AboutBox();
            if (result) VariantInit(result);
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
    if (result) {
        VariantInit(result);
        V_VT(result) = VT_I4;
        V_I4(result) = code;
    }
    return S_OK;
}

// The working methods

int32_t CSkelwickCtrl::EnumDevice() {
    int ids[kDeviceSlots] = {};
    int count = 0;
    const int code = AdminEnumDevice(ids, &count);
    if (code != 0) {
        memset(ids, 0, sizeof(ids));
        count = 0;
    }
    deviceCount_ = count;
    for (int i = 0; i < kDeviceSlots; ++i) devIds_[i] = ids[i];
    return code;
}

int32_t CSkelwickCtrl::GetDevUID() {
    uid_.Clear();
    char text[kUidArea] = {};
    unsigned length = kUidArea;
    const int code = AdminGetDevUID(devId_, text, &length);
    if (code == 0) uid_.Assign(text, sizeof(text));
    return code;
}

int32_t CSkelwickCtrl::FormatCard() {
    return AdminFormatCard(devId_, kvxName_.Bytes(), adminPin_.Bytes(), adminPin_.ByteLength(),
                           adminPinRetryTimes_, userPin_.Bytes(), userPin_.ByteLength(),
                           userPinRetryTimes_);
}

int32_t CSkelwickCtrl::UnlockPin() {
    int retries = kNoRetryCount;
    const int code = AdminUnlockPin(devId_, adminPin_.Bytes(), adminPin_.ByteLength(),
                                    newPin_.Bytes(), newPin_.ByteLength(), &retries);
    retryTimes_ = retries;
    return code;
}

void CSkelwickCtrl::AboutBox() {
    MessageBoxW(ContainerWindow(), kAboutText, kAboutCaption, MB_OK);
}

HWND CSkelwickCtrl::ContainerWindow() {
    HWND window = nullptr;
    IOleClientSite* site = nullptr;
    if (FAILED(GetClientSite(&site)) || !site) return nullptr;
    IOleInPlaceSite* inPlace = nullptr;
    if (SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)))) {
        if (FAILED(inPlace->GetWindow(&window))) window = nullptr;
        inPlace->Release();
    }
    site->Release();
    return window;
}

// Framework behaviour

void CSkelwickCtrl::OnDraw(HDC dc, const RECT& bounds) {
    FillRect(dc, &bounds, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    Ellipse(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

STDMETHODIMP CSkelwickCtrl::DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index,
                                   HWND parent, LPCRECT position) {
    if (verb != OLEIVERB_PROPERTIES)
        return CWindowlessControl::DoVerb(verb, msg, site, index, parent, position);
    CAUUID pages = {};
    HRESULT hr = GetPages(&pages);
    if (FAILED(hr)) return hr;
    IUnknown* self = Controlling();
    hr = OleCreatePropertyFrame(parent ? parent : ContainerWindow(), 0, 0, kFrameCaption, 1, &self,
                                pages.cElems, pages.pElems, LOCALE_USER_DEFAULT, 0, nullptr);
    CoTaskMemFree(pages.pElems);
    return hr;
}

STDMETHODIMP CSkelwickCtrl::EnumVerbs(IEnumOLEVERB** verbs) {
    OLEVERB properties = {OLEIVERB_PROPERTIES, const_cast<LPOLESTR>(kPropertiesVerbName),
                          MF_STRING | MF_ENABLED, OLEVERBATTRIB_ONCONTAINERMENU};
    return CEnumVerbs::Create(&properties, 1, verbs);
}

STDMETHODIMP CSkelwickCtrl::GetControlInfo(CONTROLINFO* info) {
    if (!info) return E_POINTER;
    if (info->cb < sizeof(CONTROLINFO)) return E_INVALIDARG;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

STDMETHODIMP CSkelwickCtrl::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->pElems[0] = kClsidPropPage;
    pages->cElems = 1;
    return S_OK;
}

STDMETHODIMP CSkelwickCtrl::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    *guid = GUID_NULL;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    *guid = DIID__DSkelwickEvents;
    return S_OK;
}

}  // namespace skelwick
