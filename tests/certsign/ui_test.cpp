// What the user sees, driven under Xvfb in a prefix whose stores hold the test certificates: the
// chooser dialog (clicks, double-click, OK, Cancel, a screenshot) and the message boxes; and the
// method results that only a filled store shows (TimeValidity's 1, dwFlag, S_FALSE).
// The first argument names the screenshot file.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "certsign/Pellory_h.h"
#include "com/test_site.h"

namespace {

std::string g_screenshot;

const wchar_t kChooserCaption[] = L"\u9009\u62e9\u8bc1\u4e66";
const wchar_t kBoxCaption[] = L"\u63d0\u793a";

HWND WaitForWindow(const wchar_t* caption) {
    for (int i = 0; i < 200; ++i) {
        if (HWND h = FindWindowW(L"#32770", caption)) return h;
        Sleep(50);
    }
    return nullptr;
}

void Settle() {
    Sleep(300);
}

POINT RowCentre(HWND list, int row) {
    RECT r = {};
    r.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void Click(HWND list, POINT at, bool twice = false) {
    const LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(list, WM_LBUTTONUP, 0, where);
    if (twice) {
        PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
        PostMessageW(list, WM_LBUTTONUP, 0, where);
    }
    Settle();
}

bool SaveScreenshot(HWND window, const std::string& path) {
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    BYTE* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
    const DWORD size = stride * static_cast<DWORD>(h);
    // A blank capture would prove nothing: require several colours.
    int changes = 0;
    for (DWORD i = 3; i < size; i += 3) changes += bits[i] != bits[i - 3];
    BITMAPFILEHEADER file = {
        0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + size), 0,
        0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    FILE* f = fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        fwrite(&file, sizeof(file), 1, f);
        fwrite(&bmi.bmiHeader, sizeof(bmi.bmiHeader), 1, f);
        fwrite(bits, 1, size, f);
        fclose(f);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return ok && changes > 50;
}

class Ui : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CertSign, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ICertSign, reinterpret_cast<void**>(&sign)));
        sign->GetCount(&count);
        ASSERT_GE(count, 3);
    }
    void TearDown() override {
        if (sign) sign->Release();
        CoUninitialize();
    }
    // Runs the chooser while driver works the dialog on another thread.
    int Choose(const std::function<void(HWND dialog, HWND list, HWND ok)>& driver) {
        std::thread helper([&] {
            HWND dialog = WaitForWindow(kChooserCaption);
            if (!dialog) return;
            Settle();
            driver(dialog, GetDlgItem(dialog, 202), GetDlgItem(dialog, IDOK));
        });
        int chosen = -7;
        EXPECT_EQ(S_OK, sign->GetTheChooseCert(&chosen));
        helper.join();
        return chosen;
    }
    // Runs call while a helper reads and closes the message box it shows.
    std::wstring WithMessageBox(const std::function<void()>& call) {
        std::wstring text;
        std::thread helper([&] {
            HWND box = WaitForWindow(kBoxCaption);
            if (!box) return;
            wchar_t buffer[256] = {};
            GetDlgItemTextW(box, 0xFFFF, buffer, 256);
            text = buffer;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
        call();
        helper.join();
        return text;
    }
    ICertSign* sign = nullptr;
    int count = 0;
};

std::wstring WindowText(HWND window) {
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
}

std::wstring CellText(HWND list, int row, int column) {
    wchar_t text[128] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

TEST_F(Ui, ChooserShowsItsCaptionsColumnsAndRows) {
    struct Column {
        std::wstring title;
        int width;
        int format;
    } columns[3];
    std::wstring ok, cancel, issuer, date, subject;
    bool fullRow = false;
    Choose([&](HWND dialog, HWND list, HWND okButton) {
        for (int i = 0; i < 3; ++i) {
            wchar_t title[32] = {};
            LVCOLUMNW column = {};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            column.pszText = title;
            column.cchTextMax = 32;
            SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&column));
            columns[i] = {title, column.cx, column.fmt & LVCFMT_JUSTIFYMASK};
        }
        fullRow =
            (SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT) != 0;
        ok = WindowText(okButton);
        cancel = WindowText(GetDlgItem(dialog, IDCANCEL));
        subject = CellText(list, 0, 0);
        issuer = CellText(list, 0, 1);
        date = CellText(list, 0, 2);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    const Column expected[] = {{L"\u9881\u53d1\u7ed9", 85, LVCFMT_LEFT},
                               {L"\u9881\u53d1\u8005", 85, LVCFMT_LEFT},
                               {L"\u622a\u6b62\u65e5\u671f", 100, LVCFMT_LEFT}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i].title, columns[i].title) << i;
        EXPECT_EQ(expected[i].width, columns[i].width) << i;
        EXPECT_EQ(expected[i].format, columns[i].format) << i;
    }
    EXPECT_TRUE(fullRow);
    EXPECT_EQ(L"\u786e\u5b9a", ok);
    EXPECT_EQ(L"\u53d6\u6d88", cancel);
    // Row 0 reads as the object's list answers for index 0.
    BSTR text = nullptr;
    sign->GetSubjectName(0, &text);
    EXPECT_EQ(std::wstring(text), subject);
    SysFreeString(text);
    sign->GetValidDate(0, &text);
    EXPECT_EQ(std::wstring(text), date);
    SysFreeString(text);
    EXPECT_EQ(L"Sarnholme  CA", issuer);
    EXPECT_EQ(19u, date.size());  // "%Y-%m-%d %H:%M:%S"
}

TEST_F(Ui, ClickingARowEnablesOkAndOkReturnsThatRow) {
    bool disabledAtStart = false, keyboardKeepsDisabled = false, clickEnables = false;
    bool emptyClickDisables = false, screenshot = false, spareHidden = false;
    int rows = -1, columns = -1;
    const int chosen = Choose([&](HWND dialog, HWND list, HWND ok) {
        rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        columns = static_cast<int>(
            SendMessageW(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)),
                         HDM_GETITEMCOUNT, 0, 0));
        spareHidden = !IsWindowVisible(GetDlgItem(dialog, 201));
        disabledAtStart = !IsWindowEnabled(ok);
        SetFocus(list);
        PostMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(list, WM_KEYUP, VK_DOWN, 0);
        Settle();
        keyboardKeepsDisabled = !IsWindowEnabled(ok);
        Click(list, RowCentre(list, 1));
        clickEnables = IsWindowEnabled(ok) != FALSE;
        screenshot = SaveScreenshot(dialog, g_screenshot);
        RECT client;
        GetClientRect(list, &client);
        Click(list, {client.right / 2, client.bottom - 4});
        emptyClickDisables = !IsWindowEnabled(ok);
        Click(list, RowCentre(list, 1));
        SendMessageW(ok, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(count, rows);
    EXPECT_EQ(3, columns);
    EXPECT_TRUE(spareHidden);
    EXPECT_TRUE(disabledAtStart);
    EXPECT_TRUE(keyboardKeepsDisabled);
    EXPECT_TRUE(clickEnables);
    EXPECT_TRUE(emptyClickDisables);
    EXPECT_TRUE(screenshot) << g_screenshot;
    EXPECT_EQ(1, chosen);
}

TEST_F(Ui, DoubleClickChoosesAndCancelGivesMinusOne) {
    EXPECT_EQ(2, Choose([](HWND, HWND list, HWND) { Click(list, RowCentre(list, 2), true); }));
    EXPECT_EQ(-1, Choose([](HWND dialog, HWND list, HWND) {
        Click(list, RowCentre(list, 0));
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }));
    // Escape and the close box cancel too, even after a row was chosen.
    EXPECT_EQ(-1, Choose([](HWND, HWND list, HWND) {
        Click(list, RowCentre(list, 0));
        PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
    }));
    EXPECT_EQ(-1, Choose([](HWND dialog, HWND list, HWND) {
        Click(list, RowCentre(list, 0));
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    }));
}

TEST_F(Ui, ChooserListsTheCertificatesAfterDestroy) {
    sign->Destroy();
    int rows = -1;
    Choose([&](HWND dialog, HWND list, HWND) {
        rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(count, rows);
}

TEST_F(Ui, ExpiredCertificateShowsTheValidityBox) {
    BSTR text = SysAllocString(L"x");
    BSTR name = SysAllocString(L"Carol Expired");
    BSTR signature = nullptr;
    HRESULT hr = E_FAIL;
    const std::wstring shown =
        WithMessageBox([&] { hr = sign->SignData(text, 0, name, &signature); });
    EXPECT_EQ(
        L"\u60a8\u7684\u6570\u5b57\u8bc1\u4e66\u672a\u751f\u6548\u6216\u5df2\u8fc7\u671f\uff0c"
        L"\u4e0d\u80fd\u8fdb\u884c\u6570\u5b57\u7b7e\u540d",
        shown);
    EXPECT_EQ(S_FALSE, hr);
    EXPECT_EQ(std::wstring(L"signature false"), signature ? signature : L"<null>");
    SysFreeString(signature);
    SysFreeString(name);
    SysFreeString(text);
}

TEST_F(Ui, MissingFileShowsTheFileNameBox) {
    BSTR path = SysAllocString(L"Z:\\no\\such\\file");
    BSTR out = nullptr;
    HRESULT hr = E_FAIL;
    EXPECT_EQ(L"\u6587\u4ef6\u540d\u6709\u8bef\uff0c\u65e0\u6cd5\u6253\u5f00",
              WithMessageBox([&] { hr = sign->SignFile(path, 0, nullptr, &out); }));
    EXPECT_EQ(S_FALSE, hr);
    EXPECT_EQ(nullptr, out);
    SysFreeString(path);
}

TEST_F(Ui, StoreBackedResults) {
    BSTR alice = SysAllocString(L"Alice Valid");
    BSTR bob = SysAllocString(L"Bob Future");
    VARIANT_BOOL valid = 0;
    EXPECT_EQ(S_OK, sign->TimeValidByName(alice, &valid));
    EXPECT_EQ(1, valid);  // 1, not VARIANT_TRUE
    EXPECT_EQ(S_OK, sign->TimeValidByName(bob, &valid));
    EXPECT_EQ(0, valid);
    BSTR text = SysAllocString(L"data");
    BSTR signature = reinterpret_cast<BSTR>(static_cast<uintptr_t>(0x1234));
    EXPECT_EQ(S_OK, sign->SignData(text, 1, alice, &signature));
    EXPECT_EQ(nullptr, signature);
    BSTR nobody = SysAllocString(L"Nobody Here");
    EXPECT_EQ(S_FALSE, sign->SignData(text, 0, nobody, &signature));
    SysFreeString(signature);
    EXPECT_EQ(S_OK, sign->SignHash(text, 0, nobody, &signature));
    EXPECT_EQ(std::wstring(L"signature false"), signature);
    SysFreeString(signature);
    for (BSTR b : {alice, bob, text, nobody}) SysFreeString(b);
}

// A container without windowless support: the caption is painted, centred in its rectangle, into
// the control's own window.
TEST_F(Ui, PaintsItsCaptionInItsOwnWindowInAWindowedOnlySite) {
    HWND host = comtest::CreateHostWindow();
    ASSERT_NE(nullptr, host);
    comtest::CTestSite site(false, host);
    site.rect = {10, 10, 210, 90};
    IOleObject* object = nullptr;
    ASSERT_EQ(S_OK, sign->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)));
    ASSERT_EQ(S_OK, object->SetClientSite(&site));
    ASSERT_EQ(S_OK, object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, host, &site.rect));
    IOleInPlaceObject* inPlace = nullptr;
    ASSERT_EQ(S_OK,
              sign->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)));
    HWND own = nullptr;
    ASSERT_EQ(S_OK, inPlace->GetWindow(&own));
    EXPECT_EQ(host, GetParent(own));
    comtest::LetWindowsPaint();
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    EXPECT_EQ(black, comtest::WindowPixel(own, 0, 0));  // the rectangle
    EXPECT_EQ(black, comtest::WindowPixel(own, 199, 79));
    EXPECT_EQ(white, comtest::WindowPixel(own, 3, 3));
    // The caption's dark pixels lie on the middle rows and away from the sides.
    int middle = 0, sides = 0;
    HDC dc = GetDC(own);
    for (int y = 2; y < 78; ++y)
        for (int x = 2; x < 198; ++x) {
            if (GetPixel(dc, x, y) == white) continue;
            (x >= 20 && x < 180 && y >= 25 && y < 55 ? middle : sides)++;
        }
    ReleaseDC(own, dc);
    EXPECT_GT(middle, 40);
    EXPECT_EQ(0, sides);
    ASSERT_EQ(S_OK, inPlace->InPlaceDeactivate());
    EXPECT_FALSE(IsWindow(own));
    inPlace->Release();
    object->SetClientSite(nullptr);
    object->Release();
    EXPECT_EQ(1u, site.refs);
    DestroyWindow(host);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    g_screenshot = argc > 1 ? argv[1] : "chooser.bmp";
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    return RUN_ALL_TESTS();
}
