// What a user sees, under Xvfb: the about box with its caption, line and OK button, and the
// empty "General" property page, shown by itself and through the Properties verb.
#include <windows.h>

#include <gtest/gtest.h>
#include <ocidl.h>
#include <olectl.h>

#include <string>

#include "admin/control/skelwick_ctrl.h"
#include "admin/control/skelwick_ids.h"
#include "admin/control/skelwick_prop_page.h"
#include "com/object.h"
#include "dispatch_helpers.h"
#include "window_closer.h"

namespace {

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
    windowtest::CWindowCloser closer(L"About Skelwick Control");
    HRESULT hr = E_FAIL;
    dispatchtest::CallMethod(control_, L"AboutBox", &hr);
    const windowtest::Seen& seen = closer.Finish();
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
    // The frame creates the page by its class, as a registered module would serve it.
    auto* factory = new com::CClassFactory<skelwick::CSkelwickPropPage>();
    factory->AddRef();
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(skelwick::kClsidPropPage, factory, CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    IOleObject* object = nullptr;
    ASSERT_EQ(S_OK, control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)));
    windowtest::CWindowCloser closer(L"Skelwick Control");
    HRESULT hr = object->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, nullptr, nullptr);
    const windowtest::Seen& seen = closer.Finish();
    EXPECT_EQ(S_OK, hr);
    ASSERT_TRUE(seen.found);
    // The frame's caption names the control ("Properties for ..." under Wine).
    EXPECT_NE(std::wstring::npos, seen.caption.find(L"Skelwick Control"));
    // The page's tab.
    EXPECT_TRUE(seen.hasTab) << "no tab \"General\"";
    object->Release();
    CoRevokeClassObject(cookie);
    factory->Release();
}

}  // namespace
