/*
 * Shows the certificates in a modal list view and returns the row the user settled on.
 * ChooseCertificate owns the result variable and passes its address to the dialog object, whose
 * own address travels through DialogBoxParamW into the window's DWLP_USER slot, where later
 * messages find it. Clicks write the row through that pointer, and the dialog's return code then
 * decides whether the row counts. A row number doubles as the index into list_, so the rows must
 * stay in the order they were inserted.
 */
#include "certsign/chooser_dlg.h"

#include <new>
#include <string>

#include "certsign/resource.h"
#include "certsign/texts.h"
#include "com/module.h"

namespace certsign {
namespace {

struct Column {
    const char* title;
    int width;
};
// The order is tied to OnInitDialog, which fills columns 0, 1 and 2 with subject, issuer and
// expiry. Widths are in pixels.
constexpr Column kColumns[] = {{kColumnSubject, 85}, {kColumnIssuer, 85}, {kColumnExpiry, 100}};

// A text of the list as ANSI text (empty when memory runs out: nothing may throw through the
// dialog procedure); the BSTR is freed.
std::string TakeAnsi(BSTR text) {
    std::string ansi;
    try {
        ansi = WideToAnsi(text);
    } catch (const std::bad_alloc&) {
    }
    // Reached after a failed conversion too. A null BSTR is fine here: WideToAnsi turns it into
    // empty text and SysFreeString ignores it.
    SysFreeString(text);
    return ansi;
}

// Centres over the owner, or over the work area when the owner is missing, hidden or minimised,
// and keeps the dialog inside the work area.
void Centre(HWND dialog) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HWND owner = GetWindow(dialog, GW_OWNER);
    RECT around = work;
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &around);
    RECT self;
    GetWindowRect(dialog, &self);
    const LONG width = self.right - self.left, height = self.bottom - self.top;
    // With a work area from 0 to 1920 and a dialog 300 wide, x is (0 + 1920 - 300) / 2 = 810.
    LONG x = (around.left + around.right - width) / 2;
    LONG y = (around.top + around.bottom - height) / 2;
    // Right and bottom are clamped before left and top, so a dialog larger than the work area
    // keeps its top left corner visible: width 1000 in an area from 0 to 800 gives x = -200 here,
    // then 0 below.
    if (x + width > work.right) x = work.right - width;
    if (y + height > work.bottom) y = work.bottom - height;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Column 0 inserts the row and the other columns only set text in an existing one, so column 0 has
// to be written first for each row.
void SetCell(HWND list, int row, int column, const std::string& text) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(list, column == 0 ? LVM_INSERTITEMA : LVM_SETITEMTEXTA,
                 column == 0 ? 0 : static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

INT_PTR CCertChooserDlg::DoModal(HWND owner) {
    // The list view class must be registered before the dialog is created; otherwise its list
    // control cannot be made and DialogBoxParamW returns -1.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    return DialogBoxParamW(com::ModuleInstance(), MAKEINTRESOURCEW(IDD_CERT_CHOOSER), owner,
                           DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CCertChooserDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        reinterpret_cast<CCertChooserDlg*>(lParam)->OnInitDialog(dialog);
        return TRUE;  // the default focus
    }
    auto* self = reinterpret_cast<CCertChooserDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Some messages, WM_SETFONT for one, arrive before WM_INITDIALOG, while the slot still holds
    // zero.
    if (!self) return FALSE;
    switch (message) {
        case WM_NOTIFY: {
            const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
            // The cast to NMITEMACTIVATE below is valid only for the click codes, so this test
            // must come first.
            if (header->idFrom != IDC_CERT_LIST ||
                (header->code != NM_CLICK && header->code != NM_DBLCLK))
                return FALSE;  // custom draw and the like keep their default handling
            self->OnListNotify(dialog, *reinterpret_cast<const NMITEMACTIVATE*>(lParam));
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

void CCertChooserDlg::OnInitDialog(HWND dialog) {
    Centre(dialog);
    HWND list = GetDlgItem(dialog, IDC_CERT_LIST);
    for (int i = 0; i < static_cast<int>(sizeof(kColumns) / sizeof(kColumns[0])); ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = kColumns[i].width;
        column.pszText = const_cast<char*>(kColumns[i].title);
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&column));
    }
    // The first argument is the mask of styles to change, so other extended styles stay as they
    // are. With full row select, a click in the issuer or expiry column also hits the row.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (int i = 0; i < list_.GetCount(); ++i) {
        SetCell(list, i, 0, TakeAnsi(list_.GetSubjectName(i)));
        SetCell(list, i, 1, TakeAnsi(list_.GetIssuerName(i)));
        SetCell(list, i, 2, TakeAnsi(list_.GetValidDate(i)));
    }
}

void CCertChooserDlg::OnListNotify(HWND dialog, const NMITEMACTIVATE& notice) {
    // A double click stores its row even when it is -1, so one on the blank area clears the
    // earlier choice and leaves the dialog open. A single click there keeps the stored row but
    // disables both buttons.
    if (notice.hdr.code == NM_DBLCLK) {
        *selected_ = notice.iItem;
        if (notice.iItem >= 0) EndDialog(dialog, IDOK);
        return;
    }
    const BOOL hit = notice.iItem >= 0;
    if (hit) *selected_ = notice.iItem;
    EnableWindow(GetDlgItem(dialog, IDOK), hit);
    EnableWindow(GetDlgItem(dialog, IDC_OK_SPARE), hit);
}

int ChooseCertificate() {
    int selected = -1;
    CCertChooserDlg dialog(&selected);
    // Clicking row 2 and then cancelling leaves selected at 2, yet the result is -1.
    // GetActiveWindow sees only windows of the calling thread; when it gives null the dialog has
    // no owner and is centred on the work area.
    return dialog.DoModal(GetActiveWindow()) == IDOK ? selected : -1;
}

}  // namespace certsign
