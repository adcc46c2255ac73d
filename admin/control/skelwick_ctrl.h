// CSkelwickCtrl: the administration control. Scripts write inputs into its properties, call one
// of the four working methods and read the outputs back; the methods hand the facade's result
// code back unchanged.
#pragma once

#include <windows.h>

#include <olectl.h>

#include <cstdint>

#include "admin/control/Skelwick_h.h"
#include "admin/control/ansi_text.h"
#include "com/connection.h"
#include "com/control.h"
#include "com/dispatch.h"
#include "com/object.h"

namespace skelwick {

// OLEMISC bits the class is registered with ("131473").
constexpr DWORD kMiscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST |
                              OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                              OLEMISC_RECOMPOSEONRESIZE;
static_assert(kMiscStatus == 0x20191, "registered misc status");

// DISPIDs of _DSkelwick.
namespace dispid {
constexpr DISPID kDeviceCount = 1;
constexpr DISPID kDevId1 = 2;  // to kDevId1 + 9 for nDevID10
constexpr DISPID kDevId = 12;
constexpr DISPID kUid = 13;
constexpr DISPID kKvxName = 14;
constexpr DISPID kAdminPin = 15;
constexpr DISPID kAdminPinRetryTimes = 16;
constexpr DISPID kUserPin = 17;
constexpr DISPID kUserPinRetryTimes = 18;
constexpr DISPID kRetryTimes = 19;
constexpr DISPID kNewPin = 20;
constexpr DISPID kEnumDevice = 21;
constexpr DISPID kGetDevUid = 22;
constexpr DISPID kFormatCard = 23;
constexpr DISPID kUnlockPin = 24;
constexpr DISPID kAboutBox = DISPID_ABOUTBOX;
}  // namespace dispid

// The control reports its tries-left value as this when the card gave none.
constexpr int32_t kNoRetryCount = 255;
constexpr int kDeviceSlots = 10;

class CSkelwickCtrl final : public com::CObjectRoot,
                            public com::CTypeInfoImpl<_DSkelwick, &DIID__DSkelwick>,
                            public com::CWindowlessControl,
                            public com::CConnectionPoints {
public:
    explicit CSkelwickCtrl(IUnknown* outer);
    ~CSkelwickCtrl() override = default;

    COM_IMPLEMENT_UNKNOWN(CSkelwickCtrl)
    static const com::InterfaceEntry* Interfaces();

    // IDispatch over the dispinterface _DSkelwick
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                               DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO*, UINT* argError) override;

    // The working methods; each returns the facade's result code.
    int32_t EnumDevice();
    int32_t GetDevUID();
    int32_t FormatCard();
    int32_t UnlockPin();
    void AboutBox();

    // IOleObject: the Properties verb, the one the control lists, opens the property page.
    STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                        LPCRECT position) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
    // IOleControl: no mnemonics.
    STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;
    // IProvideClassInfo2: the (empty) event interface.
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

protected:
    void OnDraw(HDC dc, const RECT& bounds) override;

private:
    int32_t* LongProperty(DISPID id);
    CAnsiText* TextProperty(DISPID id);
    HRESULT CallMethod(DISPID id, VARIANT* result);
    HWND ContainerWindow();

    int32_t deviceCount_ = 0;
    int32_t devIds_[kDeviceSlots] = {};
    int32_t devId_ = 0;
    CAnsiText uid_;
    CAnsiText kvxName_;
    CAnsiText adminPin_;
    int32_t adminPinRetryTimes_ = 0;
    CAnsiText userPin_;
    int32_t userPinRetryTimes_ = 0;
    int32_t retryTimes_ = 0;
    CAnsiText newPin_;
};

}  // namespace skelwick
