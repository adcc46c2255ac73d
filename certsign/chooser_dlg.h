// The modal dialog that lets the user pick one of the listed certificates.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "certsign/cert_list.h"

namespace certsign {

class CCertChooserDlg {
public:
    // Builds its own list; *selected receives the chosen row (the caller sets it to -1).
    explicit CCertChooserDlg(int* selected) : selected_(selected) {}

    // Runs dialog 104 of the module modally; IDOK, IDCANCEL or -1 when it cannot be shown.
    INT_PTR DoModal(HWND owner);

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND dialog);
    void OnListNotify(HWND dialog, const NMITEMACTIVATE& notice);

    CCertificateList list_;
    int* selected_;
};

// The chosen index, or -1 when the user cancelled or chose nothing.
int ChooseCertificate();

}  // namespace certsign
