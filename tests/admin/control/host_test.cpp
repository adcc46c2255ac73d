// The control in the hosts a page meets, under Xvfb: a C++ host that sites it as a browser does
// (client site first, <param> initialisation through a property bag, quick activation with event
// and property-change sinks, verbs, windowless and windowed-only in-place activation, drawing),
// and the ActiveX host window class of Wine's own atl library.
#include <windows.h>

#include <gtest/gtest.h>
#include <ocidl.h>
#include <olectl.h>

#include <map>
#include <string>

#include "admin/control/skelwick_ctrl.h"
#include "admin/control/skelwick_ids.h"
#include "com/object.h"
#include "com/test_site.h"
#include "dispatch_helpers.h"
#include "fake_admin.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The <param> elements of an <object> tag.
class CBag final : public IPropertyBag {
public:
    ~CBag() {
        for (auto& entry : values) VariantClear(&entry.second);
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyBag) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        auto it = values.find(name);
        if (it == values.end()) return E_INVALIDARG;
        if (V_VT(value) == VT_EMPTY) return VariantCopy(value, &it->second);
        return VariantChangeType(value, &it->second, 0, V_VT(value));
    }
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override {
        VARIANT& slot = values[name];
        VariantClear(&slot);
        return VariantCopy(&slot, value);
    }
    void Param(const wchar_t* name, const wchar_t* text) {
        VARIANT v;
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(text);
        Write(name, &v);
        VariantClear(&v);
    }
    std::map<std::wstring, VARIANT> values;
};

// A sink for the control's events (a dispatch interface) or its property changes.
class CSink final : public IPropertyNotifySink, public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyNotifySink))
            *out = static_cast<IPropertyNotifySink*>(this);
        else if (IsEqualIID(iid, DIID__DSkelwickEvents) || IsEqualIID(iid, IID_IDispatch))
            *out = static_cast<IDispatch*>(this);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP OnChanged(DISPID) override { return ++calls, S_OK; }
    STDMETHODIMP OnRequestEdit(DISPID) override { return ++calls, S_OK; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return ++calls, S_OK;
    }
    ULONG refs = 1;
    int calls = 0;
};

void* Entry(HMODULE module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

template <class I>
I* As(IUnknown* object, REFIID iid) {
    I* p = nullptr;
    EXPECT_EQ(S_OK, object->QueryInterface(iid, reinterpret_cast<void**>(&p)));
    return p;
}

class Host : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
        OleInitialize(nullptr);
        fakeadmin::Reset();
        window_ = comtest::CreateHostWindow();
        ASSERT_NE(nullptr, window_);
    }
    void TearDown() override {
        if (!window_) return;
        DestroyWindow(window_);
        OleUninitialize();
    }
    HWND window_ = nullptr;
};

// Unadvises a cookie at the connection point of iid: S_OK the first time, then no connection.
void ExpectUnadvise(IUnknown* control, REFIID iid, DWORD cookie) {
    IConnectionPointContainer* container =
        As<IConnectionPointContainer>(control, IID_IConnectionPointContainer);
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(iid, &point));
    IEnumConnections* connections = nullptr;
    ASSERT_EQ(S_OK, point->EnumConnections(&connections));
    CONNECTDATA data = {};
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, connections->Next(1, &data, &fetched));
    EXPECT_EQ(cookie, data.dwCookie);
    data.pUnk->Release();
    connections->Release();
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(cookie));
    point->Release();
    container->Release();
}

TEST_F(Host, SitesTheControlAsABrowserDoes) {
    IOleObject* object = nullptr;
    ASSERT_EQ(S_OK, com::CreateInstance<skelwick::CSkelwickCtrl>(
                        nullptr, IID_IOleObject, reinterpret_cast<void**>(&object)));
    DWORD misc = 0;
    ASSERT_EQ(S_OK, object->GetMiscStatus(DVASPECT_CONTENT, &misc));
    ASSERT_TRUE(misc & OLEMISC_SETCLIENTSITEFIRST);
    comtest::CTestSite site(true, window_);
    ASSERT_EQ(S_OK, object->SetClientSite(&site));

    // <param> initialisation: the version and extent are read, a property is not.
    IPersistPropertyBag* persist = As<IPersistPropertyBag>(object, IID_IPersistPropertyBag);
    ASSERT_EQ(S_OK, persist->InitNew());
    CBag params;
    params.Param(L"_Version", L"65536");
    params.Param(L"_ExtentX", L"2646");
    params.Param(L"_ExtentY", L"1323");
    params.Param(L"nDevID", L"4");
    ASSERT_EQ(S_OK, persist->Load(&params, nullptr));
    IDispatch* control = As<IDispatch>(object, IID_IDispatch);
    EXPECT_EQ(0, dispatchtest::GetLong(control, L"nDevID"));
    SIZEL extent = {};
    object->GetExtent(DVASPECT_CONTENT, &extent);
    EXPECT_EQ(2646, extent.cx);
    EXPECT_EQ(1323, extent.cy);

    // Quick activation binds the events and property notifications and hands back real cookies.
    CSink events, changes;
    QACONTAINER container = {};
    container.cbSize = sizeof(container);
    container.pClientSite = &site;
    container.pUnkEventSink = static_cast<IDispatch*>(&events);
    container.pPropertyNotifySink = &changes;
    QACONTROL result = {};
    result.cbSize = sizeof(result);
    IQuickActivate* quick = As<IQuickActivate>(object, IID_IQuickActivate);
    ASSERT_EQ(S_OK, quick->QuickActivate(&container, &result));
    quick->Release();
    EXPECT_EQ(misc, result.dwMiscStatus);
    EXPECT_NE(0u, result.dwEventCookie);
    EXPECT_NE(0u, result.dwPropNotifyCookie);
    EXPECT_EQ(2u, events.refs);  // held by the connection
    EXPECT_EQ(2u, changes.refs);

    // The verbs a container puts on its menu, and no mnemonics.
    IEnumOLEVERB* verbs = nullptr;
    ASSERT_EQ(S_OK, object->EnumVerbs(&verbs));
    OLEVERB verb[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, verbs->Next(2, verb, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(OLEIVERB_PROPERTIES, verb[0].lVerb);
    EXPECT_STREQ(L"&Properties...", verb[0].lpszVerbName);
    EXPECT_EQ(static_cast<DWORD>(OLEVERBATTRIB_ONCONTAINERMENU), verb[0].grfAttribs);
    CoTaskMemFree(verb[0].lpszVerbName);
    verbs->Release();
    IOleControl* ole = As<IOleControl>(object, IID_IOleControl);
    CONTROLINFO info = {};
    info.cb = sizeof(info);
    info.cAccel = 9;
    EXPECT_EQ(S_OK, ole->GetControlInfo(&info));
    EXPECT_EQ(0, info.cAccel);
    EXPECT_EQ(nullptr, info.hAccel);
    ole->Release();

    // Windowless in place: no window, and the site's Draw into a memory DC shows the ellipse.
    ASSERT_EQ(S_OK,
              object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, window_, &site.rect));
    EXPECT_TRUE(site.windowlessActivation);
    IOleInPlaceObject* inPlace = As<IOleInPlaceObject>(object, IID_IOleInPlaceObject);
    HWND own = nullptr;
    EXPECT_EQ(E_FAIL, inPlace->GetWindow(&own));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 200, 100, BLACKNESS);
    IViewObject* view = As<IViewObject>(object, IID_IViewObject);
    EXPECT_EQ(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, nullptr,
                               nullptr, nullptr, 0));  // at the position the site gave
    EXPECT_EQ(kWhite, GetPixel(dc, 12, 12));           // the white corner of the rectangle
    EXPECT_EQ(kWhite, GetPixel(dc, 60, 40));           // inside the ellipse
    EXPECT_EQ(kBlack, GetPixel(dc, 60, 10));           // its outline at the top
    EXPECT_EQ(kBlack, GetPixel(dc, 5, 5));             // outside: untouched
    view->Release();
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ASSERT_EQ(S_OK, inPlace->InPlaceDeactivate());
    inPlace->Release();

    // A script writes a property: the control is modified; saving clears that and stores no
    // property value.
    IPersistStreamInit* dirty = As<IPersistStreamInit>(object, IID_IPersistStreamInit);
    ASSERT_EQ(S_OK, dispatchtest::PutLong(control, L"nDevID", 3));
    EXPECT_EQ(S_OK, dirty->IsDirty());
    CBag saved;
    ASSERT_EQ(S_OK, persist->Save(&saved, TRUE, TRUE));
    EXPECT_EQ(S_FALSE, dirty->IsDirty());
    ASSERT_EQ(3u, saved.values.size());
    EXPECT_EQ(65536, V_I4(&saved.values[L"_Version"]));
    EXPECT_EQ(2646, V_I4(&saved.values[L"_ExtentX"]));
    EXPECT_EQ(1323, V_I4(&saved.values[L"_ExtentY"]));

    ExpectUnadvise(object, DIID__DSkelwickEvents, result.dwEventCookie);
    ExpectUnadvise(object, IID_IPropertyNotifySink, result.dwPropNotifyCookie);
    EXPECT_EQ(1u, events.refs);
    EXPECT_EQ(1u, changes.refs);
    EXPECT_EQ(0, events.calls + changes.calls);  // no events are fired
    dirty->Release();
    persist->Release();
    control->Release();
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(1u, site.refs);
}

// A container without windowless support: the control paints its ellipse into a window of its
// own, a child of the site's window at the site's position, which goes with deactivation.
TEST_F(Host, PaintsIntoItsOwnWindowInAWindowedOnlySite) {
    IOleObject* object = nullptr;
    ASSERT_EQ(S_OK, com::CreateInstance<skelwick::CSkelwickCtrl>(
                        nullptr, IID_IOleObject, reinterpret_cast<void**>(&object)));
    comtest::CTestSite site(false, window_);
    ASSERT_EQ(S_OK, object->SetClientSite(&site));
    ASSERT_EQ(S_OK,
              object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, window_, &site.rect));
    IOleInPlaceObject* inPlace = As<IOleInPlaceObject>(object, IID_IOleInPlaceObject);
    HWND own = nullptr;
    ASSERT_EQ(S_OK, inPlace->GetWindow(&own));
    ASSERT_TRUE(IsWindow(own));
    EXPECT_EQ(window_, GetParent(own));
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"ComControlWindow", &windowClass));
    RECT client = {};
    GetClientRect(own, &client);
    EXPECT_EQ(100, client.right);
    EXPECT_EQ(60, client.bottom);
    comtest::LetWindowsPaint();
    EXPECT_EQ(kWhite, comtest::WindowPixel(own, 3, 3));
    EXPECT_EQ(kWhite, comtest::WindowPixel(own, 50, 30));
    EXPECT_EQ(kBlack, comtest::WindowPixel(own, 50, 0));
    EXPECT_EQ(kBlack, comtest::WindowPixel(own, 0, 30));

    RECT moved = {20, 30, 180, 130};
    ASSERT_EQ(S_OK, inPlace->SetObjectRects(&moved, &moved));
    GetClientRect(own, &client);
    EXPECT_EQ(160, client.right);
    comtest::LetWindowsPaint();
    EXPECT_EQ(kBlack, comtest::WindowPixel(own, 80, 0));

    ASSERT_EQ(S_OK, inPlace->InPlaceDeactivate());
    EXPECT_FALSE(IsWindow(own));
    EXPECT_EQ(E_FAIL, inPlace->GetWindow(&own));
    EXPECT_EQ(1, site.deactivations);
    // The window class went with the module's last control window.
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"ComControlWindow", &windowClass));
    inPlace->Release();
    object->SetClientSite(nullptr);
    EXPECT_EQ(0u, object->Release());
}

// Controls in windowed-only sites share the module's window class until the last window goes,
// also when a site's window took the control's window with it before deactivation.
TEST_F(Host, KeepsItsWindowClassWhileAnyControlHasAWindow) {
    HWND other = comtest::CreateHostWindow();
    ASSERT_NE(nullptr, other);
    comtest::CTestSite first(false, window_), second(false, other);
    IOleObject* objects[2] = {};
    IOleInPlaceObject* inPlace[2] = {};
    HWND own[2] = {};
    comtest::CTestSite* sites[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(S_OK, com::CreateInstance<skelwick::CSkelwickCtrl>(
                            nullptr, IID_IOleObject, reinterpret_cast<void**>(&objects[i])));
        ASSERT_EQ(S_OK, objects[i]->SetClientSite(sites[i]));
        ASSERT_EQ(S_OK, objects[i]->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, sites[i], 0, nullptr,
                                           &sites[i]->rect));
        inPlace[i] = As<IOleInPlaceObject>(objects[i], IID_IOleInPlaceObject);
        ASSERT_EQ(S_OK, inPlace[i]->GetWindow(&own[i]));
    }
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    const HINSTANCE module = GetModuleHandleW(nullptr);

    ASSERT_EQ(S_OK, inPlace[0]->InPlaceDeactivate());
    EXPECT_FALSE(IsWindow(own[0]));
    EXPECT_TRUE(IsWindow(own[1]));
    EXPECT_TRUE(GetClassInfoExW(module, L"ComControlWindow", &windowClass));

    DestroyWindow(other);  // the host lets the page go before the control
    EXPECT_FALSE(IsWindow(own[1]));
    HWND stale = nullptr;
    EXPECT_EQ(E_FAIL, inPlace[1]->GetWindow(&stale));
    EXPECT_EQ(nullptr, stale);
    ASSERT_EQ(S_OK, inPlace[1]->InPlaceDeactivate());
    EXPECT_EQ(1, second.deactivations);
    EXPECT_FALSE(GetClassInfoExW(module, L"ComControlWindow", &windowClass));
    for (int i = 0; i < 2; ++i) {
        inPlace[i]->Release();
        objects[i]->SetClientSite(nullptr);
        EXPECT_EQ(0u, objects[i]->Release());
    }
}

// Wine's atl host window class creates the control by its class and sites it.
TEST_F(Host, WineAtlHostWindowShowsTheControl) {
    // The atl library and the name of its host window class.
    const wchar_t* hostClass = L"AtlAxWin100";
    HMODULE atl = LoadLibraryW(L"atl100.dll");
    if (!atl) {
        atl = LoadLibraryW(L"atl.dll");
        hostClass = L"AtlAxWin";
    }
    ASSERT_NE(nullptr, atl);
    using Init = BOOL(WINAPI*)();
    using Create = HRESULT(WINAPI*)(LPCOLESTR, HWND, IStream*, IUnknown**);
    using GetControl = HRESULT(WINAPI*)(HWND, IUnknown**);
    auto init = reinterpret_cast<Init>(Entry(atl, "AtlAxWinInit"));
    auto create = reinterpret_cast<Create>(Entry(atl, "AtlAxCreateControl"));
    auto getControl = reinterpret_cast<GetControl>(Entry(atl, "AtlAxGetControl"));
    ASSERT_TRUE(init && create && getControl);
    ASSERT_TRUE(init());

    auto* factory = new com::CClassFactory<skelwick::CSkelwickCtrl>();
    factory->AddRef();
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_Skelwick, factory, CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    HWND host = CreateWindowExW(0, hostClass, nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 120, 80,
                                window_, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, host);
    IUnknown* container = nullptr;
    ASSERT_EQ(S_OK, create(L"{9D14FDBC-B240-494A-B747-D9878178FDF3}", host, nullptr, &container));
    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, getControl(host, &unknown));
    IDispatch* control = As<IDispatch>(unknown, IID_IDispatch);
    ASSERT_EQ(S_OK, dispatchtest::PutLong(control, L"nDevID", 7));
    EXPECT_EQ(7, dispatchtest::GetLong(control, L"nDevID"));

    // Whichever way the host activated it, the ellipse is on the screen inside the host window.
    IOleInPlaceObject* inPlace = As<IOleInPlaceObject>(unknown, IID_IOleInPlaceObject);
    HWND own = nullptr;
    HWND shown = SUCCEEDED(inPlace->GetWindow(&own)) ? own : host;
    RECT client = {};
    GetClientRect(shown, &client);
    EXPECT_GT(client.right, 20);
    comtest::LetWindowsPaint();
    EXPECT_EQ(kWhite, comtest::WindowPixel(shown, client.right / 2, client.bottom / 2));
    EXPECT_EQ(kBlack, comtest::WindowPixel(shown, client.right / 2, 0));
    EXPECT_EQ(kWhite, comtest::WindowPixel(shown, 2, 2));
    inPlace->Release();
    control->Release();
    unknown->Release();
    if (container) container->Release();
    DestroyWindow(host);
    CoRevokeClassObject(cookie);
    factory->Release();
    EXPECT_TRUE(com::ModuleCanUnload());  // the host let the control go
}

}  // namespace
