// Prepares the current user's certificate stores of a Wine prefix for the signing tests. Runs its
// commands in order:
//   clear                          empties the user's "MY" and "Root" stores
//   import <pfx> <password> <container>
//   root <der>                     trusts an authority (user "Root")
// Each imported key goes into a container of its own: Wine puts every PKCS#12 key into one
// container named after the user and records key spec 3, on which signing fails.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kProvider[] = L"Microsoft Enhanced Cryptographic Provider v1.0";

bool ReadAll(const char* path, std::vector<BYTE>* data) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    BYTE buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        data->insert(data->end(), buffer, buffer + n);
    fclose(f);
    return true;
}

std::wstring Widen(const char* text) {
    std::wstring wide(strlen(text), L'\0');
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
    return wide;
}

int Fail(const char* what) {
    fprintf(stderr, "store_tool: %s failed (0x%08lx)\n", what, GetLastError());
    return 1;
}

HCERTSTORE OpenUserStore(const wchar_t* name) {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, name);
}

// Wine's CertDeleteCertificateFromStore answers TRUE on the user's system stores but the
// registry keeps the certificate, so the stores' registry keys are emptied directly.
int Clear() {
    for (const wchar_t* key : {L"Software\\Microsoft\\SystemCertificates\\My\\Certificates",
                               L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates"}) {
        LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, key);
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
            SetLastError(static_cast<DWORD>(rc));
            return Fail("emptying a certificate store");
        }
    }
    return 0;
}

int Import(const char* path, const char* password, const char* container) {
    std::vector<BYTE> pfx;
    if (!ReadAll(path, &pfx)) return Fail("reading the PKCS#12 file");
    CRYPT_DATA_BLOB blob = {static_cast<DWORD>(pfx.size()), pfx.data()};
    HCERTSTORE imported =
        PFXImportCertStore(&blob, Widen(password).c_str(), CRYPT_EXPORTABLE | CRYPT_USER_KEYSET);
    if (!imported) return Fail("PFXImportCertStore");
    PCCERT_CONTEXT cert = CertEnumCertificatesInStore(imported, nullptr);
    if (!cert) return Fail("finding the certificate");
    // Move the key from the shared container into one of its own.
    HCRYPTPROV source = 0;
    DWORD spec = 0;
    BOOL mustFree = FALSE;
    if (!CryptAcquireCertificatePrivateKey(cert, 0, nullptr, &source, &spec, &mustFree))
        return Fail("CryptAcquireCertificatePrivateKey");
    HCRYPTKEY key = 0;
    if (!CryptGetUserKey(source, AT_KEYEXCHANGE, &key) &&
        !CryptGetUserKey(source, AT_SIGNATURE, &key))
        return Fail("CryptGetUserKey");
    DWORD size = 0;
    CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size);
    std::vector<BYTE> keyBlob(size);
    if (!CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, keyBlob.data(), &size))
        return Fail("CryptExportKey");
    CryptDestroyKey(key);
    const std::wstring name = Widen(container);
    HCRYPTPROV target = 0;
    CryptAcquireContextW(&target, name.c_str(), kProvider, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
    if (!CryptAcquireContextW(&target, name.c_str(), kProvider, PROV_RSA_FULL, CRYPT_NEWKEYSET))
        return Fail("CryptAcquireContext (new container)");
    HCRYPTKEY copy = 0;
    if (!CryptImportKey(target, keyBlob.data(), size, 0, CRYPT_EXPORTABLE, &copy))
        return Fail("CryptImportKey");
    SecureZeroMemory(keyBlob.data(), keyBlob.size());
    CryptDestroyKey(copy);
    CryptReleaseContext(target, 0);
    if (mustFree) CryptReleaseContext(source, 0);
    CRYPT_KEY_PROV_INFO info = {};
    info.pwszContainerName = const_cast<wchar_t*>(name.c_str());
    info.pwszProvName = const_cast<wchar_t*>(kProvider);
    info.dwProvType = PROV_RSA_FULL;
    info.dwKeySpec = AT_KEYEXCHANGE;
    HCERTSTORE my = OpenUserStore(L"MY");
    if (!my) return Fail("CertOpenStore (MY)");
    PCCERT_CONTEXT added = nullptr;
    if (!CertAddEncodedCertificateToStore(my, X509_ASN_ENCODING, cert->pbCertEncoded,
                                          cert->cbCertEncoded, CERT_STORE_ADD_REPLACE_EXISTING,
                                          &added))
        return Fail("CertAddEncodedCertificateToStore");
    if (!CertSetCertificateContextProperty(added, CERT_KEY_PROV_INFO_PROP_ID, 0, &info))
        return Fail("CertSetCertificateContextProperty");
    CertFreeCertificateContext(added);
    CertFreeCertificateContext(cert);
    CertCloseStore(my, 0);
    CertCloseStore(imported, 0);
    // The provider's default container must exist, as on any machine that has signed before.
    HCRYPTPROV defaults = 0;
    if (CryptAcquireContextW(&defaults, nullptr, kProvider, PROV_RSA_FULL, 0) ||
        CryptAcquireContextW(&defaults, nullptr, kProvider, PROV_RSA_FULL, CRYPT_NEWKEYSET))
        CryptReleaseContext(defaults, 0);
    return 0;
}

int Root(const char* path) {
    std::vector<BYTE> der;
    if (!ReadAll(path, &der)) return Fail("reading the certificate");
    HCERTSTORE root = OpenUserStore(L"Root");
    if (!root) return Fail("CertOpenStore (Root)");
    if (!CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(),
                                          static_cast<DWORD>(der.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        return Fail("CertAddEncodedCertificateToStore (Root)");
    CertCloseStore(root, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc;) {
        int rc;
        if (strcmp(argv[i], "clear") == 0) {
            rc = Clear();
            i += 1;
        } else if (strcmp(argv[i], "import") == 0 && i + 3 < argc) {
            rc = Import(argv[i + 1], argv[i + 2], argv[i + 3]);
            i += 4;
        } else if (strcmp(argv[i], "root") == 0 && i + 1 < argc) {
            rc = Root(argv[i + 1]);
            i += 2;
        } else {
            fprintf(
                stderr,
                "usage: store_tool {clear | import <pfx> <password> <container> | root <der>}\n");
            return 2;
        }
        if (rc != 0) return rc;
    }
    return 0;
}
