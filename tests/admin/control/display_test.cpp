// What a user sees, under Xvfb: the about box with its caption, line and OK button, and the
// empty "General" property page, shown by itself and through the Properties verb.
#include <windows.h>
#include <gtest/gtest.h>
#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <string>
#include <thread>

#include "admin/control/skelwick_ctrl.h"
#include "admin/control/skelwick_prop_page.h"
#include "com/object.h"
#include "dispatch_helpers.h"

namespace {

struct Seen {
    bool found = false;
    std::wstring caption;
    std::wstring text;  // the message line (the static control of a message box)
    bool hasOk = false;
    int children = 0;
};

BOOL CALLBACK CountChild(HWND, LPARAM counter) {
    ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

struct Search {
    const wchar_t* caption;
    HWND found;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM search) {
    auto* s = reinterpret_cast<Search*>(search);
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (!wcsstr(text, s->caption) || !IsWindowVisible(window)) return TRUE;
    s->found = window;
    return FALSE;
}

// Waits for a visible top-level window whose caption holds the text, notes what it holds and
// closes it with OK.
std::thread CloseWhenShown(const wchar_t* caption, Seen* seen) {
    return std::thread([caption, seen] {
        for (int i = 0; i < 100; ++i) {
            Search search = {caption, nullptr};
            EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
            HWND window = search.found;
            if (window) {
                wchar_t title[256] = {};
                GetWindowTextW(window, title, 256);
                seen->caption = title;
                seen->found = true;
                wchar_t text[256] = {};
                GetDlgItemTextW(window, 0xFFFF, text, 256);
                seen->text = text;
                seen->hasOk = GetDlgItem(window, IDOK) != nullptr;
                EnumChildWindows(window, CountChild, reinterpret_cast<LPARAM>(&seen->children));
                PostMessageW(window, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(50);
        }
    });
}

class Display : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
        OleInitialize(nullptr);
        ASSERT_EQ(S_OK, com::CreateInstance<skelwick::CSkelwickCtrl>(
                            nullptr, IID_IDispatch, reinterpret_cast<void**>(&control_)));
    }
    void TearDown() override {
        if (control_) control_->Release();
        if (control_) OleUninitialize();
    }
    IDispatch* control_ = nullptr;
};

TEST_F(Display, AboutBoxIsModalUntilOk) {
    Seen seen;
    std::thread closer = CloseWhenShown(L"About Skelwick Control", &seen);
    HRESULT hr = E_FAIL;
    dispatchtest::CallMethod(control_, L"AboutBox", &hr);
    closer.join();
    EXPECT_EQ(S_OK, hr);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(L"About Skelwick Control", seen.caption);
    EXPECT_EQ(L"Skelwick Control, Version 1.0", seen.text);
    EXPECT_TRUE(seen.hasOk);
}

TEST_F(Display, PropertyPageHoldsNoControls) {
    IPropertyPage* page = nullptr;
    ASSERT_EQ(S_OK, com::CreateInstance<skelwick::CSkelwickPropPage>(
                        nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)));
    HWND parent = CreateWindowW(L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 600, 300, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    RECT rect = {10, 10, 300, 150};
    ASSERT_EQ(S_OK, page->Activate(parent, &rect, TRUE));
    EXPECT_EQ(S_OK, page->Show(SW_SHOW));
    HWND shown = GetWindow(parent, GW_CHILD);
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(nullptr, GetWindow(shown, GW_CHILD));
    RECT at = {};
    GetWindowRect(shown, &at);
    EXPECT_EQ(290, at.right - at.left);
    EXPECT_EQ(S_OK, page->Deactivate());
    EXPECT_EQ(nullptr, GetWindow(parent, GW_CHILD));
    page->Release();
    DestroyWindow(parent);
}

TEST_F(Display, PropertiesVerbOpensThePage) {
    IOleObject* object = nullptr;
    ASSERT_EQ(S_OK, control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)));
    Seen seen;
    std::thread closer = CloseWhenShown(L"Skelwick Control", &seen);
    HRESULT hr = object->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, nullptr, nullptr);
    closer.join();
    EXPECT_EQ(S_OK, hr);
    ASSERT_TRUE(seen.found);
    // The frame's caption names the control ("Properties for ..." under Wine).
    EXPECT_NE(std::wstring::npos, seen.caption.find(L"Skelwick Control"));
    object->Release();
}

}  // namespace
