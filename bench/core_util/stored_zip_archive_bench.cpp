// The bitwise CRC-32 of the report writer against zlib's table-driven one,
// over the same 4 MiB.
#include "Tovrin/core/core.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

namespace {

// 4,194,304 bytes, generated once, so both checksums run over identical data.
const std::string& input() {
    static const std::string bytes = [] {
        std::string out(4u << 20, '\0');
        // A xorshift generator with a fixed start, which makes the bytes the same on every run.
        // The start must not be zero: shifts and xors of zero stay zero, and the whole buffer
        // would be zero bytes.
        std::uint32_t x = 2463534242u;
        for (auto& c : out) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Keeps the low 8 bits of each 32-bit state.
            c = char(x);
        }
        return out;
    }();
    return bytes;
}

void BM_BitwiseCrc32_4MiB(benchmark::State& state) {
    const auto& bytes = input();
    for (auto _ : state) benchmark::DoNotOptimize(tovrin::StoredZIPArchive::crc32Checksum(bytes));
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}
BENCHMARK(BM_BitwiseCrc32_4MiB)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32_4MiB(benchmark::State& state) {
    const auto& bytes = input();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}
BENCHMARK(BM_ZlibCrc32_4MiB)->Unit(benchmark::kMillisecond);

void BM_ArchiveReportSizedEntries(benchmark::State& state) {
    // The contents add up to 300 + 2 x 2,097,152 + 65,536 = 4,260,140 bytes. They are built before
    // the loop, so their construction is not timed.
    const std::vector<tovrin::ZipEntry> entries{
        {"README.txt", std::string(300, 'r')}, {"recent-issues.json", std::string(2u << 20, 'i')},
        {"session-events.jsonl", std::string(2u << 20, 's')}, {"jobs-sanitized.json", std::string(64u << 10, 'j')}};
    for (auto _ : state) benchmark::DoNotOptimize(tovrin::StoredZIPArchive::archive(entries, {}));
}
BENCHMARK(BM_ArchiveReportSizedEntries)->Unit(benchmark::kMillisecond);

}  // namespace
