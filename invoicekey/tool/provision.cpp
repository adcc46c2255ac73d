#include "invoicekey/tool/provision.h"

#include <algorithm>
#include <memory>

#include "card/app_result.h"
#include "card/card_factory.h"
#include "card/csp_card.h"
#include "crypto/pin_hasher.h"
#include "crypto/wipe.h"
#include "invoicekey/card_session.h"
#include "invoicekey/invoice.h"
#include "invoicekey/secret_setting.h"

namespace {

constexpr char kAdminPin[] = "13572468";
constexpr int kAdminRetries = 3;
constexpr int kUserRetries = 5;
constexpr char kLabel[] = "Invoice token";
constexpr char kContainerName[] = "invoice";

// The 8-byte PIN key of a PIN text, wiped when it goes.
struct CPinKeyOf {
    explicit CPinKeyOf(const char* pin, int len) {
        rc = CPinHasher::GetInstance()->HashPin(reinterpret_cast<const std::uint8_t*>(pin),
                                                static_cast<std::uint32_t>(len), key, sizeof key);
    }
    ~CPinKeyOf() { SecureWipe(key, sizeof key); }
    unsigned char key[8] = {};
    int rc;
};

}  // namespace

int ProvisionCard(int handle, const std::vector<unsigned char>& certificate, const char** step) {
    const char* ignored = nullptr;
    const char*& at = step ? *step : ignored;
    at = "attach";
    std::unique_ptr<IAbstractCSPSmartCard> card(CSmartCardFactory::Instance().CreateCard(handle));
    if (!card) return appresult::kNoMemory;
    const CSecretSetting userPin(kUserPinSetting, kUserPinDefault);
    const CPinKeyOf user(userPin.Text(), userPin.Length());
    const CPinKeyOf admin(kAdminPin, sizeof kAdminPin - 1);
    at = "pin key";
    if (user.rc != 0 || admin.rc != 0) return user.rc != 0 ? user.rc : admin.rc;
    at = "label";
    int rc = card->SetLabel(kLabel);
    if (rc != 0) return rc;
    at = "format";
    rc = card->Format(admin.key, 8, kAdminRetries, user.key, 8, kUserRetries);
    if (rc != 0) return rc;
    int retries = 0;
    at = "verify pin";
    rc = card->VerifyPin(CSmartCardSession::kPinRef, user.key, 8, &retries);
    if (rc != 0) return rc;
    int container = 0;
    at = "open container";
    rc = card->OpenContainer(kContainerName, &container);
    if (rc != 0) return rc;
    if (container != CSmartCardSession::kContainer) return appresult::kNoContainer;
    at = "generate key pair";
    rc = card->GenerateKeyPair(CSmartCardSession::kContainer, CSmartCardSession::kKeySpec);
    if (rc != 0 || certificate.empty()) return rc;
    at = "write certificate";
    return card->WriteCertificate(CSmartCardSession::kContainer, CSmartCardSession::kKeySpec,
                                  certificate.data(), static_cast<int>(certificate.size()));
}

std::vector<unsigned char> MakeInvoiceData(const std::string& number, const std::string& date,
                                           const std::string& content) {
    std::vector<unsigned char> data(invoicelayout::kHead, ' ');
    std::copy_n(number.begin(), std::min<std::size_t>(number.size(), invoicelayout::kNumberLength),
                data.begin());
    std::copy_n(date.begin(), std::min<std::size_t>(date.size(), kDateLength),
                data.begin() + invoicelayout::kDateOffset);
    data.insert(data.end(), content.begin(), content.end());
    return data;
}
