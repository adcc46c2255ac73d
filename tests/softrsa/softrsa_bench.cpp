// One 1024-bit signature verification, ours against OpenSSL's public-key operation on the same
// key and signature; ends with our times as multiples of OpenSSL's.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "softrsa/alg_util.h"
#include "softrsa/soft_rsa.h"

namespace {

struct Fixture {
    // Members are initialized in this order before the constructor body runs, so key, data and
    // signature are ready there. The bit count goes through a variadic argument that is read as
    // size_t; a plain int would be wrong here.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024});
    std::vector<uint8_t> data = std::vector<uint8_t>(100, 0x5A);
    std::vector<uint8_t> signature = std::vector<uint8_t>(128);
    std::string keyText;

    Fixture() {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        size_t len = signature.size();
        EVP_DigestSignInit(md, nullptr, EVP_sha1(), nullptr, key);
        EVP_DigestSign(md, signature.data(), &len, data.data(), data.size());
        EVP_MD_CTX_free(md);
        unsigned char* der = nullptr;
        // With der null, OpenSSL allocates the buffer itself, which is why OPENSSL_free has to
        // release it below.
        const int derLen = i2d_PublicKey(key, &der);
        // Room to spare: a 1024-bit key with exponent 65537 takes 140 bytes, or 188 base64
        // characters. textLen goes in as this capacity and comes back as the real length.
        keyText.resize(200);
        uint32_t textLen = static_cast<uint32_t>(keyText.size());
        CAlgUtil::Instance()->Base64Encode(der, static_cast<uint32_t>(derLen), &keyText[0],
                                           &textLen);
        keyText.resize(textLen);
        OPENSSL_free(der);
    }
    ~Fixture() { EVP_PKEY_free(key); }
};

// Built on the first call and then kept until exit, so all benchmarks work on one key and
// signature. Each calls it ahead of its loop, which keeps key generation out of the times.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void SoftVerifySignature(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        const int32_t rc = CAlgUtil::Instance()->VerifySignature(
            f.keyText.data(), static_cast<uint32_t>(f.keyText.size()), f.data.data(),
            static_cast<uint32_t>(f.data.size()), f.signature.data(), 128);
        // A failed run is marked as an error, and RatioReporter then leaves its time out of the
        // ratios.
        if (rc != 0) state.SkipWithError("verification failed");
        benchmark::DoNotOptimize(rc);
    }
}
BENCHMARK(SoftVerifySignature);

void SoftPublicDecrypt(benchmark::State& state) {
    Fixture& f = Shared();
    PublicKeyBlob blob = {};
    blob.bits = 1024;
    blob.exponent = 65537;
    RSA* rsa = EVP_PKEY_get1_RSA(f.key);
    // Padded on the left to the full 128 bytes. The number still belongs to rsa, so it has to be
    // copied before RSA_free gives up the reference taken above.
    BN_bn2binpad(RSA_get0_n(rsa), blob.modulus, 128);
    RSA_free(rsa);
    CAlgSoftRSACrypt soft(128);
    uint8_t out[128];
    for (auto _ : state) {
        benchmark::DoNotOptimize(soft.PublicDecrypt(f.signature.data(), out, &blob));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SoftPublicDecrypt);

void OpenSslPublicDecrypt(benchmark::State& state) {
    Fixture& f = Shared();
    RSA* rsa = EVP_PKEY_get1_RSA(f.key);
    uint8_t out[128];
    for (auto _ : state) {
        const int len = RSA_public_decrypt(128, f.signature.data(), out, rsa, RSA_PKCS1_PADDING);
        // Once the padding is removed, a SHA-1 signature leaves 15 bytes of algorithm prefix and
        // the 20-byte digest, 35 in all.
        if (len != 35) state.SkipWithError("OpenSSL decryption failed");
        benchmark::DoNotOptimize(len);
    }
    RSA_free(rsa);
}
BENCHMARK(OpenSslPublicDecrypt);

// The usual table, keeping each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates such as means are passed over, and so are failed runs. With repetitions
            // the last one stays, as each overwrites the entry of the same name.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The time is in the run's own unit. The ratios hold because all three benchmarks
                // keep the same default unit.
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looked up by registered function name, so renaming a benchmark means changing the string
    // here too.
    const auto openssl = reporter.times.find("OpenSslPublicDecrypt");
    for (const char* ours : {"SoftVerifySignature", "SoftPublicDecrypt"}) {
        const auto it = reporter.times.find(ours);
        // A filter on the command line or a failed run can leave an entry missing; that ratio is
        // then skipped.
        if (it == reporter.times.end() || openssl == reporter.times.end()) continue;
        // For example, 60000 ns against 20000 ns prints 3.00, so ours took three times as long.
        std::printf("%s / OpenSslPublicDecrypt: %.2f\n", ours, it->second / openssl->second);
    }
    benchmark::Shutdown();
    return 0;
}
