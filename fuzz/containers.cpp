// The key containers and certificates of one deliverable's card object over a card that
// answers from the fuzzer's bytes: container records, names, certificates (compressed on the
// card) and their serials. Certificates handed out are what zlib makes of the card's file.
#include <cstring>
#include <memory>

#include "card/card_models.h"
#include "card/csp_card.h"
#include "fuzz/fake_card.h"

// One card object, built over either of two application models, takes up to twelve container
// operations in the order the input gives. Each step draws a container number, a key kind and a
// capacity before the operation, whether or not it uses them. Records written or cleared by one
// step are thus met by the next, while the FakeCard made current by ActiveCard answers the
// commands.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    FakeCard card(in);
    ActiveCard active(card);
    const int handle = 1;
    ICSPICApp* app = in.Flag() ? static_cast<ICSPICApp*>(new CXOJ130APP(handle))
                               : static_cast<ICSPICApp*>(new CXOJ110APP(handle));
    CCSPSmartCard smartCard(app);
    // 65536 bytes, so any length drawn from 16 bits fits.
    std::vector<unsigned char> buf(1 << 16);
    for (int step = 0; step < 12 && in.Remaining() > 0; ++step) {
        // 0 to 11, drawn without regard to what the card holds. OpenContainer numbers from 1, so 0
        // is a number it does not give out.
        const int container = static_cast<int>(in.Pick(12));
        const int keySpec = static_cast<int>(in.Pick(4));
        int len = static_cast<int>(in.U16());
        const int capacity = len;
        switch (in.Pick(9)) {
            case 0:
                if (smartCard.EnumContainers(reinterpret_cast<char*>(buf.data()), &len) == 0) {
                    FUZZ_CHECK(len >= 0 && len <= capacity);
                    // A list that is not empty must end in a zero byte. The test for 0 comes
                    // first, as the index would otherwise wrap below the start.
                    FUZZ_CHECK(len == 0 || buf[static_cast<std::size_t>(len) - 1] == 0);
                }
                break;
            case 1: {
                const std::string name = in.Text();
                // Outside the range checked below, so a success that sets no number is caught;
                // exists is preset to -1 for the same reason.
                int number = -1;
                if (smartCard.OpenContainer(name.c_str(), &number) == 0)
                    FUZZ_CHECK(number >= 1 && number <= static_cast<int>(app->GetContainerCount()));
                int exists = -1;
                if (smartCard.ContainerExists(name.c_str(), &exists) == 0)
                    FUZZ_CHECK(exists == 0 || exists == 1);
                break;
            }
            case 2:
                if (smartCard.ReadCertificate(container, keySpec, buf.data(), &len) == 0) {
                    FUZZ_CHECK(len >= 0 && len <= capacity);
                    // Compares with the inflated form of the card's data, since the certificate is
                    // stored compressed.
                    FUZZ_CHECK(card.HoldsInflated(buf.data(), static_cast<std::size_t>(len)));
                }
                break;
            case 3: {
                // With a null out the call only asks for the length, which may exceed the
                // capacity, so the check is limited to a real buffer.
                char* out = in.Flag() ? reinterpret_cast<char*>(buf.data()) : nullptr;
                if (smartCard.GetCertSerial(container, keySpec, out, &len) == 0 && out)
                    FUZZ_CHECK(len >= 0 && len <= capacity);
                break;
            }
            case 4: {
                ConInfo info;
                // The fill has no zero byte, so a terminator found in the name was written by the
                // call.
                std::memset(&info, 0xA5, sizeof info);
                if (smartCard.GetContainerInfo(container, &info) == 0)
                    FUZZ_CHECK(std::memchr(info.name, 0, sizeof info.name) != nullptr);
                break;
            }
            case 5: {
                const std::vector<std::uint8_t> cert = in.LongChunk(3000);
                smartCard.WriteCertificate(container, keySpec, cert.data(),
                                           static_cast<int>(cert.size()));
                break;
            }
            case 6: {
                int result = -1;
                smartCard.AllContainersNamed(&result);
                int number = -1;
                smartCard.ContainerNoOperation(&number);
                break;
            }
            case 7: {
                PublicKeyBlob key = {};
                // Importing only after a successful export keeps the zeroed blob from being
                // written as a key.
                if (smartCard.ExportPublicKey(container, keySpec, &key) == 0)
                    smartCard.ImportPublicKey(container, keySpec, &key);
                smartCard.ClearKeyFlag(container, keySpec);
                break;
            }
            default:
                smartCard.ClearContainer(container);
                break;
        }
    }
    return 0;
}
