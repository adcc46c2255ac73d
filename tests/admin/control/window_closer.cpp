#include "window_closer.h"

#include <commctrl.h>

namespace windowtest {
namespace {

struct Search {
    const wchar_t* caption;
    HWND found;
};

// The caption as the window manager holds it: GetWindowText would send WM_GETTEXT to a window of
// the test's own main thread, which waits for this one in Finish and so would never answer.
BOOL CALLBACK MatchCaption(HWND window, LPARAM search) {
    auto* s = reinterpret_cast<Search*>(search);
    wchar_t text[256] = {};
    InternalGetWindowText(window, text, 256);
    if (!wcsstr(text, s->caption) || !IsWindowVisible(window)) return TRUE;
    s->found = window;
    return FALSE;
}

BOOL CALLBACK FindGeneralTab(HWND child, LPARAM seen) {
    wchar_t cls[64] = {};
    GetClassNameW(child, cls, 64);
    if (wcscmp(cls, WC_TABCONTROLW) != 0) return TRUE;
    wchar_t text[64] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    if (SendMessageW(child, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) &&
        wcscmp(text, L"General") == 0)
        reinterpret_cast<Seen*>(seen)->hasTab = true;
    return TRUE;
}

}  // namespace

CWindowCloser::CWindowCloser(const wchar_t* caption)
    : watcher_([this, caption] { Watch(caption); }) {}

CWindowCloser::~CWindowCloser() {
    Finish();
}

const Seen& CWindowCloser::Finish() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    return seen_;
}

void CWindowCloser::Watch(const wchar_t* caption) {
    for (int i = 0; i < 100 && !stop_; ++i) {
        Search search = {caption, nullptr};
        EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
        if (HWND window = search.found) {
            wchar_t text[256] = {};
            InternalGetWindowText(window, text, 256);
            seen_.caption = text;
            seen_.found = true;
            text[0] = L'\0';
            GetDlgItemTextW(window, 0xFFFF, text, 256);
            seen_.text = text;
            seen_.hasOk = GetDlgItem(window, IDOK) != nullptr;
            EnumChildWindows(window, FindGeneralTab, reinterpret_cast<LPARAM>(&seen_));
            PostMessageW(window, WM_COMMAND, IDOK, 0);
            return;
        }
        Sleep(50);
    }
}

}  // namespace windowtest
