// CertSign: the creatable class of the server, a windowless control with the dual ICertSign.
#pragma once

#include <windows.h>

#include <objsafe.h>

#include "certsign/Pellory_h.h"
#include "certsign/cert_list.h"
#include "com/control.h"
#include "com/dispatch.h"
#include "com/object.h"

namespace certsign {

// OLEMISC bits the class is registered with ("131473").
constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE |
                              OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                              OLEMISC_RECOMPOSEONRESIZE;
static_assert(kMiscStatus == 131473, "registered misc status");

// Object-safety bits.
constexpr DWORD kSafeForUntrustedCaller = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
constexpr DWORD kSafeForUntrustedData = INTERFACESAFE_FOR_UNTRUSTED_DATA;

// ICertSign and IObjectSafety both lead to IUnknown, so a cast from this class to IUnknown must
// name one of them as the path.
class CCertSign final : public com::CObjectRoot,
                        public com::CDispatchImpl<ICertSign, &IID_ICertSign>,
                        public com::CWindowlessControl,
                        public IObjectSafety {
public:
    explicit CCertSign(IUnknown* outer);
    ~CCertSign() override = default;

    COM_IMPLEMENT_UNKNOWN(CCertSign)
    static const com::InterfaceEntry* Interfaces();

    // ICertSign
    STDMETHODIMP GetTheChooseCert(int* iVal) override;
    // By the COM rules a BSTR passed in stays the caller's, and one handed back through an out
    // parameter is the caller's to free with SysFreeString.
    STDMETHODIMP GetSubjectName(int index, BSTR* ret) override;
    STDMETHODIMP LoadEx() override { return S_OK; }
    STDMETHODIMP GetCount(int* iVal) override;
    // VARIANT_BOOL carries true as VARIANT_TRUE, which is -1 and not 1.
    STDMETHODIMP TimeValidity(int index, VARIANT_BOOL* ret) override;
    STDMETHODIMP GetSerialNumber(int index, BSTR* ret) override;
    STDMETHODIMP GetIssuerName(int index, BSTR* ret) override;
    STDMETHODIMP GetValidDate(int index, BSTR* val) override;
    STDMETHODIMP GetValidDateByName(BSTR name, BSTR* val) override;
    STDMETHODIMP GetIndexByName(BSTR name, int* index) override;
    STDMETHODIMP GetSerialNumberByName(BSTR name, BSTR* ret) override;
    STDMETHODIMP TimeValidByName(BSTR name, VARIANT_BOOL* ret) override;
    STDMETHODIMP GetIssuerNameByName(BSTR name, BSTR* ret) override;
    STDMETHODIMP Destroy() override;
    STDMETHODIMP SignFile(BSTR signedFile, ULONG dwFlag, BSTR name, BSTR* signature) override;
    STDMETHODIMP SignData(BSTR signeddata, ULONG dwFlag, BSTR name, BSTR* signature) override;
    STDMETHODIMP FileHash(BSTR signedFile, BSTR* signature) override;
    STDMETHODIMP SignHash(BSTR signedHash, ULONG dwFlag, BSTR name, BSTR* signature) override;
    STDMETHODIMP VerifySign(BSTR signeddata, BSTR signature, ULONG dwFlag, BSTR* signer) override;
    STDMETHODIMP VerifyFile(BSTR signedFile, BSTR signature, ULONG dwFlag, BSTR* signer) override;
    STDMETHODIMP CleanSSL(BSTR* rev) override;

    // IObjectSafety
    STDMETHODIMP GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) override;
    // mask names the bits being set and enabled gives their values: mask 3 with enabled 1 asks for
    // the untrusted-caller bit on and the untrusted-data bit off.
    STDMETHODIMP SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) override;

protected:
    void OnDraw(HDC dc, const RECT& bounds) override;

private:
    bool Exposes(REFIID riid);

    DWORD safetyOptions_ = 0;
    const char* const providerName_;
    // The chooser dialog builds a list of its own, so a row picked there fits this list only while
    // both hold the same certificates in the same order.
    CCertificateList list_;
};

}  // namespace certsign
