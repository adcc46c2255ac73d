// CSkelwickPropPage: the control's property page, "General", which holds no controls.
#pragma once

#include <windows.h>

#include <ocidl.h>

#include "com/object.h"

namespace skelwick {

class CSkelwickPropPage final : public com::CObjectRoot, public IPropertyPage {
public:
    explicit CSkelwickPropPage(IUnknown* outer) : CObjectRoot(outer) {}
    ~CSkelwickPropPage() override;

    COM_IMPLEMENT_UNKNOWN(CSkelwickPropPage)
    static const com::InterfaceEntry* Interfaces();

    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    // The page shows no property, so it keeps nothing of the objects it is given.
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
    STDMETHODIMP Show(UINT command) override;
    STDMETHODIMP Move(LPCRECT rect) override;
    STDMETHODIMP IsPageDirty() override { return S_FALSE; }
    STDMETHODIMP Apply() override { return S_OK; }
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG* msg) override;

    // The page's size in pixels, from its dialog template.
    static SIZE PageSize();

private:
    IPropertyPageSite* site_ = nullptr;
    HWND page_ = nullptr;
};

}  // namespace skelwick
