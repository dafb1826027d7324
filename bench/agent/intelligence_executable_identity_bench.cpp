// sha256 of a 50 MiB file in 1 MiB reads, against one-shot EVP_Digest over
// the same bytes in memory, measured in the same run.
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <random>
#include <unistd.h>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

void BM_Sha256Of50MiBFile(benchmark::State& state) {
    char pattern[] = "/tmp/tovrin-sha-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    // 50 << 20 is 52,428,800 bytes, a multiple of 8, so the loop below fills the buffer to its
    // end.
    std::string bytes(50u << 20, '\0');
    // A fixed seed gives the same content on each run.
    std::mt19937_64 random(1);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        auto word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first hash reads it.
    std::ofstream(dir / "file", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    std::int64_t iterations = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        auto hash = IntelligenceExecutableIdentity::sha256(dir / "file");
        benchmark::DoNotOptimize(hash);
        ++iterations;
    }
    const double fileSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    start = Clock::now();
    // Repeats the count the framework chose above, so the two totals can be divided directly.
    for (std::int64_t i = 0; i < iterations; ++i) {
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    const double memorySeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A value of 1.2 means that hashing through the file took 20% longer than hashing the bytes in
    // memory.
    state.counters["ratio_to_one_shot"] = fileSeconds / memorySeconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * iterations);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Sha256Of50MiBFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin
