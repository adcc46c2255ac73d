#include "admin/control/skelwick_prop_page.h"

#include "admin/control/resource.h"
#include "com/module.h"

namespace skelwick {
namespace {

INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// A copy of a string resource for the caller to free with CoTaskMemFree.
LPOLESTR ResourceText(UINT id) {
    const wchar_t* text = nullptr;
    const int length = LoadStringW(com::ModuleInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0) return nullptr;
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
    if (!copy) return nullptr;
    memcpy(copy, text, length * sizeof(wchar_t));
    copy[length] = L'\0';
    return copy;
}

}  // namespace

CSkelwickPropPage::~CSkelwickPropPage() {
    Deactivate();
    if (site_) site_->Release();
}

const com::InterfaceEntry* CSkelwickPropPage::Interfaces() {
    static const com::InterfaceEntry entries[] = {
        {&IID_IPropertyPage, com::CastTo<CSkelwickPropPage, IPropertyPage>},
        {nullptr, nullptr},
    };
    return entries;
}

SIZE CSkelwickPropPage::PageSize() {
    SIZE size = {0, 0};
    HRSRC found =
        FindResourceA(com::ModuleInstance(), MAKEINTRESOURCEA(IDD_PROPPAGE_SKELWICK), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(com::ModuleInstance(), found) : nullptr;
    const auto* dialog = loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
    if (!dialog) return size;
    const LONG units = GetDialogBaseUnits();
    size.cx = MulDiv(dialog->cx, LOWORD(units), 4);
    size.cy = MulDiv(dialog->cy, HIWORD(units), 8);
    return size;
}

STDMETHODIMP CSkelwickPropPage::SetPageSite(IPropertyPageSite* site) {
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
}

STDMETHODIMP CSkelwickPropPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    if (!rect) return E_POINTER;
    if (page_) return E_UNEXPECTED;
    page_ = CreateDialogParamW(com::ModuleInstance(), MAKEINTRESOURCEW(IDD_PROPPAGE_SKELWICK),
                               parent, PageProc, 0);
    if (!page_) return HRESULT_FROM_WIN32(GetLastError());
    return Move(rect);
}

STDMETHODIMP CSkelwickPropPage::Deactivate() {
    if (page_) {
        DestroyWindow(page_);
        page_ = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CSkelwickPropPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    info->cb = sizeof(*info);
    info->pszTitle = ResourceText(IDS_SKELWICK_PPG_CAPTION);
    if (!info->pszTitle) return E_OUTOFMEMORY;
    info->size = PageSize();
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP CSkelwickPropPage::SetObjects(ULONG count, IUnknown** objects) {
    return count && !objects ? E_POINTER : S_OK;
}

STDMETHODIMP CSkelwickPropPage::Show(UINT command) {
    if (!page_) return E_UNEXPECTED;
    ShowWindow(page_, command);
    return S_OK;
}

STDMETHODIMP CSkelwickPropPage::Move(LPCRECT rect) {
    if (!rect) return E_POINTER;
    if (!page_) return E_UNEXPECTED;
    MoveWindow(page_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
    return S_OK;
}

STDMETHODIMP CSkelwickPropPage::TranslateAccelerator(MSG* msg) {
    if (!msg) return E_POINTER;
    return page_ && IsDialogMessageW(page_, msg) ? S_OK : S_FALSE;
}

}  // namespace skelwick
