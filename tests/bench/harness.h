#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Timings of our code beside a peer library's. Each case runs in interleaved rounds (ours, then
// the peer's, then the peer's with a fresh key schedule per block where that applies), so a drift
// of the machine's speed shows in every column alike; min and median of the rounds are printed.
struct BenchCase {
    std::string operation;
    std::string size;
    std::function<void()> ours;
    std::function<void()> peer;
    std::function<void()> peerRekeyed;  // empty where re-keying does not apply
};

// Prints the table header once per program, then one row per case. rounds comes from the
// BENCH_ROUNDS environment variable (default 9).
void RunBenchCases(const char* peerName, const std::vector<BenchCase>& cases);

// The sizes of the bulk rows.
constexpr std::size_t kBenchSmall = 1024;
constexpr std::size_t kBenchLarge = 1024 * 1024;
const char* BenchSizeName(std::size_t bytes);
