// tollvane_keytool: what the issuer and the invoicing application do to a token beside the
// query exports. Run without arguments for the commands.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/ukey_device.h"
#include "invoicekey/invoice.h"
#include "invoicekey/tool/provision.h"
#include "invoicekey/ukey_query.h"

namespace {

const char kUsage[] =
    "usage: tollvane_keytool COMMAND ...\n"
    "  provision [CERTFILE]            personalise the chip, key pair (and certificate) in\n"
    "                                  container 1\n"
    "  store NUMBER DATE CONTENT ...   sign and store invoices (DATE: 14 characters)\n"
    "  mark NUMBER UPTIME              mark one invoice as uploaded\n"
    "  pubkey FILE                     write the card's public key (DER)\n"
    "exit code: 0 done; 1 failed (an invoice reported as failed is not stored); 2 usage;\n"
    "3 done and saved on the token (invoices stored and counted), but the token could not be\n"
    "closed: do not repeat the command\n";

// The work was done and saved, only the close failed: a caller that repeated the command would
// store its invoices a second time.
constexpr int kDoneNotClosed = 3;

bool ReadFile(const char* path, std::vector<unsigned char>* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    unsigned char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

int Report(const char* what, int rc) {
    if (rc != 0) std::fprintf(stderr, "tollvane_keytool: %s failed: %d\n", what, rc);
    return rc == 0 ? 0 : 1;
}

int Provision(int argc, char** argv) {
    std::vector<unsigned char> cert;
    if (argc > 2 && !ReadFile(argv[2], &cert)) return Report("reading the certificate", -1);
    UKeyHandle handle = nullptr;
    int rc = UKeyOpenDevice(&handle);
    if (rc != 0) return Report("opening the token", rc);
    std::int32_t handle32 = 0;
    UKeyHandleTo32(handle, &handle32);
    const char* step = "";
    rc = ProvisionCard(handle32, cert, &step);
    UKeyCloseDevice(handle);
    if (rc == 0)
        std::printf("provisioned container 1%s\n", cert.empty() ? "" : " with certificate");
    return Report(step, rc);
}

// The commands that work on the opened token object; CloseDevice saves the record. done says
// what stays on the token when only the close fails.
template <typename F>
int WithOpenToken(const char* done, F f) {
    int rc = g_UKeyQuery.OpenDevice();
    if (rc != 0) return Report("OpenDevice", rc);
    const int result = f();
    rc = g_UKeyQuery.CloseDevice();
    if (result != 0 || rc == 0) return result;
    std::fprintf(stderr, "tollvane_keytool: %s, but CloseDevice failed: %d\n", done, rc);
    return kDoneNotClosed;
}

int Store(int argc, char** argv) {
    if (argc < 5 || (argc - 2) % 3 != 0) return std::fputs(kUsage, stderr), 2;
    return WithOpenToken("the invoices are stored and counted", [&]() {
        for (int i = 2; i + 2 < argc; i += 3) {
            const std::vector<unsigned char> data =
                MakeInvoiceData(argv[i], argv[i + 1], argv[i + 2]);
            std::uint8_t payload[invoicelayout::kMaxPayload];
            int len = 0;
            const int rc = g_UKeyQuery.StoreInvoice(data.data(), static_cast<unsigned>(data.size()),
                                                    payload, &len);
            if (rc != 0) {
                std::fprintf(stderr, "tollvane_keytool: %s not stored: %d\n", argv[i], rc);
                return 1;
            }
            std::printf("stored %s: payload %d bytes\n", argv[i], len);
        }
        return 0;
    });
}

int Mark(int argc, char** argv) {
    if (argc != 4) return std::fputs(kUsage, stderr), 2;
    std::string key(argv[2]);
    key.resize(invoicelayout::kNumberLength, ' ');
    key += std::string(argv[3]).substr(0, kDateLength);
    key.resize(invoicelayout::kNumberLength + kDateLength, '\0');
    return WithOpenToken("the invoice is marked", [&]() {
        const int rc = TheKeyInvoice().MarkUploaded(2, key.c_str(), nullptr);
        if (rc == 0) std::printf("marked %s\n", argv[2]);
        return Report("MarkUploaded", rc);
    });
}

int PublicKey(int argc, char** argv) {
    if (argc != 3) return std::fputs(kUsage, stderr), 2;
    return WithOpenToken("the key is written", [&]() {
        unsigned char der[CSmartCardSession::kPublicKeyDerSize];
        int len = sizeof der;
        const int rc = TheRawUKey().GetPublicKey(der, &len);
        if (rc != 0) return Report("GetPublicKey", rc);
        std::FILE* f = std::fopen(argv[2], "wb");
        const bool ok = f && std::fwrite(der, 1, static_cast<std::size_t>(len), f) ==
                                 static_cast<std::size_t>(len);
        if (f && std::fclose(f) != 0) return Report("writing the key", -1);
        return ok ? 0 : Report("writing the key", -1);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "provision") return Provision(argc, argv);
    if (command == "store") return Store(argc, argv);
    if (command == "mark") return Mark(argc, argv);
    if (command == "pubkey") return PublicKey(argc, argv);
    std::fputs(kUsage, stderr);
    return 2;
}
