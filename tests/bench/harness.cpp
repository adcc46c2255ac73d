#include "bench/harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// Each timed round lasts about this long, long enough for a coarse clock under Wine.
constexpr double kRoundSeconds = 0.02;

double SecondsOf(const std::function<void()>& op, unsigned iterations) {
    const Clock::time_point start = Clock::now();
    for (unsigned i = 0; i < iterations; ++i) op();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

unsigned Calibrate(const std::function<void()>& op) {
    unsigned iterations = 1;
    for (;;) {
        const double s = SecondsOf(op, iterations);
        if (s >= kRoundSeconds / 4 || iterations >= (1u << 30)) {
            const double per = s / iterations;
            return std::max(1u, static_cast<unsigned>(kRoundSeconds / per));
        }
        iterations *= 4;
    }
}

struct Series {
    std::vector<double> seconds;  // per operation, one entry per round
    double Min() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double Median() const {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        const std::size_t n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
};

// Microseconds with three significant digits.
void PrintTime(double seconds) {
    std::printf(" %11.3f", seconds * 1e6);
}

unsigned Rounds() {
    const char* text = std::getenv("BENCH_ROUNDS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? static_cast<unsigned>(n) : 9;
}

}  // namespace

const char* BenchSizeName(std::size_t bytes) {
    return bytes == kBenchSmall ? "1 KiB" : "1 MiB";
}

void RunBenchCases(const char* peerName, const std::vector<BenchCase>& cases) {
    const unsigned rounds = Rounds();
    std::printf("peer: %s; %u interleaved rounds; times in microseconds per operation\n", peerName,
                rounds);
    std::printf("%-22s %-6s %11s %11s %11s %11s %7s %7s %11s %7s\n", "operation", "size",
                "ours min", "ours med", "peer min", "peer med", "x min", "x med", "rekey med",
                "x med");
    for (const BenchCase& c : cases) {
        const unsigned nOurs = Calibrate(c.ours);
        const unsigned nPeer = Calibrate(c.peer);
        const unsigned nRekey = c.peerRekeyed ? Calibrate(c.peerRekeyed) : 0;
        Series ours, peer, rekey, ratio, rekeyRatio;
        for (unsigned r = 0; r < rounds; ++r) {
            ours.seconds.push_back(SecondsOf(c.ours, nOurs) / nOurs);
            peer.seconds.push_back(SecondsOf(c.peer, nPeer) / nPeer);
            ratio.seconds.push_back(ours.seconds.back() / peer.seconds.back());
            if (c.peerRekeyed) {
                rekey.seconds.push_back(SecondsOf(c.peerRekeyed, nRekey) / nRekey);
                rekeyRatio.seconds.push_back(ours.seconds.back() / rekey.seconds.back());
            }
        }
        std::printf("%-22s %-6s", c.operation.c_str(), c.size.c_str());
        PrintTime(ours.Min());
        PrintTime(ours.Median());
        PrintTime(peer.Min());
        PrintTime(peer.Median());
        std::printf(" %7.2f %7.2f", ours.Min() / peer.Min(), ratio.Median());
        if (c.peerRekeyed) {
            PrintTime(rekey.Median());
            std::printf(" %7.2f", rekeyRatio.Median());
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}
