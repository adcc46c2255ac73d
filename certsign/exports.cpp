// The four exports of the server and its registration script.
#include <windows.h>

#include "certsign/cert_sign.h"
#include "com/registry.h"

namespace {

// The two component categories the class implements: safe for scripting, safe for initialising.
const GUID kCategories[] = {
    {0x7DD95801, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}},
    {0x7DD95802, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}},
};

#define CERTSIGN_CLSID L"{0CD63D17-0354-436D-B79F-A43FA5247086}"
// Both macros must stay string literals, because the rows below rely on the compiler joining
// neighbouring literals into one key path.
#define CERTSIGN_KEY L"CLSID\\" CERTSIGN_CLSID

// Several rows repeat facts kept elsewhere: the CLSID text must match CLSID_CertSign, 102 is
// IDB_TOOLBOX, and 131473 is kMiscStatus. The Apartment model makes COM deliver an object's calls
// on the thread of its apartment, which matters because the connection points change their sink
// lists without a lock.
const com::RegistryEntry kRegistry[] = {
    {L"Pellory.CertSign.1", nullptr, L"CertSign Class", true},
    {L"Pellory.CertSign.1\\CLSID", nullptr, CERTSIGN_CLSID, false},
    {L"Pellory.CertSign", nullptr, L"CertSign Class", true},
    {L"Pellory.CertSign\\CLSID", nullptr, CERTSIGN_CLSID, false},
    {L"Pellory.CertSign\\CurVer", nullptr, L"Pellory.CertSign.1", false},
    {CERTSIGN_KEY, nullptr, L"CertSign Class", true},
    {CERTSIGN_KEY L"\\ProgID", nullptr, L"Pellory.CertSign.1", false},
    {CERTSIGN_KEY L"\\VersionIndependentProgID", nullptr, L"Pellory.CertSign", false},
    {CERTSIGN_KEY L"\\Programmable", nullptr, nullptr, false},
    {CERTSIGN_KEY L"\\InprocServer32", nullptr, com::kModuleMarker, false},
    {CERTSIGN_KEY L"\\InprocServer32", L"ThreadingModel", L"Apartment", false},
    {CERTSIGN_KEY L"\\Control", nullptr, nullptr, false},
    {CERTSIGN_KEY L"\\Insertable", nullptr, nullptr, false},
    {CERTSIGN_KEY L"\\ToolboxBitmap32", nullptr, L"%MODULE%, 102", false},
    {CERTSIGN_KEY L"\\MiscStatus", nullptr, L"0", false},
    {CERTSIGN_KEY L"\\MiscStatus\\1", nullptr, L"131473", false},
    {CERTSIGN_KEY L"\\TypeLib", nullptr, L"{1D9E435B-A232-440A-8C1B-A5E35793F152}", false},
    {CERTSIGN_KEY L"\\Version", nullptr, L"1.0", false},
};

const com::ServerRegistration kServer = {
    kRegistry,   sizeof(kRegistry) / sizeof(kRegistry[0]),     &CLSID_CertSign,
    kCategories, sizeof(kCategories) / sizeof(kCategories[0]), true,
};

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return com::GetClassObject<certsign::CCertSign>(clsid, CLSID_CertSign, iid, out);
}

// COM may unload the module after S_OK, so S_FALSE must be returned as long as anything still
// needs its code; a client's pointers would otherwise lead into unmapped memory.
HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return com::ModuleCanUnload() ? S_OK : S_FALSE;
}

// New keys under HKEY_CLASSES_ROOT normally land in the machine-wide classes, so registration
// usually needs an elevated process. Unregistering works from the same kServer tables.
HRESULT STDAPICALLTYPE DllRegisterServer() {
    return com::RegisterServer(HKEY_CLASSES_ROOT, kServer);
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return com::UnregisterServer(HKEY_CLASSES_ROOT, kServer);
}

}  // extern "C"
