// A container site as a browser gives a control: client site and in-place site, windowless or
// windowed-only, with a window of its own for the control to live in. References are counted
// but the site lives on the test's stack.
#pragma once

#include <windows.h>

#include <ocidl.h>
#include <oleidl.h>

namespace comtest {

// Both bases lead to IUnknown, and the one set of overrides here serves both.
// IOleInPlaceSiteWindowless already inherits the simpler in-place site interfaces and IOleWindow.
class CTestSite : public IOleClientSite, public IOleInPlaceSiteWindowless {
public:
    // windowless: whether the site offers windowless activation; window: the site's window.
    CTestSite(bool windowless, HWND window) : windowless_(windowless), window_(window) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        // The object contains two IUnknown bases, so the cast by way of IOleClientSite fixes which
        // pointer is handed out. IUnknown must give the same one each time.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
            *out = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(iid, IID_IOleInPlaceSite) || IsEqualIID(iid, IID_IOleWindow))
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (windowless_ && (IsEqualIID(iid, IID_IOleInPlaceSiteEx) ||
                                 IsEqualIID(iid, IID_IOleInPlaceSiteWindowless)))
            *out = static_cast<IOleInPlaceSiteWindowless*>(this);
        // A site built with windowless false ends here for the extended and windowless interfaces,
        // although the class implements them. That is how a control finds out that it needs a
        // window.
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Never deletes, as the site belongs to the test's stack. It must therefore outlive every
    // object that still holds it.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** container) override {
        *container = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow / IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override {
        *window = window_;
        // A site without a window reports failure, and the caller's handle is null in that case.
        return window_ ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return ++activations, S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                  LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
        *frame = nullptr;
        *document = nullptr;
        *position = rect;
        *clip = rect;
        // Position and clip are the same rectangle, so no part of the control is clipped away.
        // Frame and document are null because this site has neither.
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return ++deactivations, S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceSiteEx / IOleInPlaceSiteWindowless
    STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) override {
        if (noRedraw) *noRedraw = FALSE;
        // Records which kind of activation the control chose. The plain OnInPlaceActivate leaves
        // the flag alone but raises the same activation counter.
        windowlessActivation = (flags & ACTIVATE_WINDOWLESS) != 0;
        return ++activations, S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override { return ++deactivations, S_OK; }
    STDMETHODIMP RequestUIActivate() override { return S_OK; }
    STDMETHODIMP CanWindowlessActivate() override { return S_OK; }
    // Always denies that the control has the capture, even after SetCapture accepted it, since the
    // site tracks neither capture nor focus.
    STDMETHODIMP GetCapture() override { return S_FALSE; }
    STDMETHODIMP SetCapture(BOOL) override { return S_OK; }
    STDMETHODIMP GetFocus() override { return S_FALSE; }
    STDMETHODIMP SetFocus(BOOL) override { return S_OK; }
    STDMETHODIMP GetDC(LPCRECT, DWORD, HDC*) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseDC(HDC) override { return E_NOTIMPL; }
    // Only counts the request and repaints nothing. Rectangles and regions share one counter.
    STDMETHODIMP InvalidateRect(LPCRECT, BOOL) override { return ++invalidations, S_OK; }
    STDMETHODIMP InvalidateRgn(HRGN, BOOL) override { return ++invalidations, S_OK; }
    STDMETHODIMP ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
    STDMETHODIMP AdjustRect(LPRECT) override { return S_OK; }
    STDMETHODIMP OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return S_FALSE; }

    // The 1 stands for the test's own hold, so a return to 1 shows that every reference handed out
    // came back.
    ULONG refs = 1;
    RECT rect = {10, 10, 110, 70};  // where the control sits in the site's window
    int activations = 0;
    int deactivations = 0;
    int invalidations = 0;
    bool windowlessActivation = false;

private:
    bool windowless_;
    HWND window_;
};

// A visible top-level window for a site, on the display.
inline HWND CreateHostWindow() {
    // STATIC is a system class and needs no registration. WS_CLIPCHILDREN keeps the host's
    // painting off the control's child window. The caller owns the window and gets null on
    // failure.
    HWND window =
        CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                        0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    // Has a pending paint handled now instead of when messages are next fetched.
    if (window) UpdateWindow(window);
    return window;
}

// Lets the windows of the thread paint.
inline void LetWindowsPaint() {
    MSG msg;
    // Twenty rounds with a 10 ms pause take at least about 200 ms, which lets messages that arrive
    // only after the queue was first emptied be handled too.
    for (int i = 0; i < 20; ++i) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
}

// A pixel of a window as the screen shows it.
inline COLORREF WindowPixel(HWND window, int x, int y) {
    HDC dc = ::GetDC(window);
    // The coordinates are relative to the client area. A point outside the clipping region gives
    // CLR_INVALID, not a colour.
    const COLORREF colour = GetPixel(dc, x, y);
    ::ReleaseDC(window, dc);
    return colour;
}

}  // namespace comtest
