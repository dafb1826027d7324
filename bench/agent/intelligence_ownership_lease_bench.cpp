// Hand-off latency: from one holder's release to the waiting acquire (0.1 s
// polling) returning with the lease. Expect up to one poll interval.
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
using LeasePtr = std::unique_ptr<IntelligenceOwnershipLease>;

void BM_LeaseHandOffAtTenthSecondPolling(benchmark::State& state) {
    char pattern[] = "/tmp/tovrin-lease-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    int round = 0;
    for (auto _ : state) {
        auto holder = IntelligenceOwnershipLease::take(dir, IntelligenceProcessOwner::gui, 1, std::chrono::system_clock::now());
        std::atomic<Clock::rep> acquiredAt{0};
        std::thread waiter([&] {
            auto lease = IntelligenceOwnershipLease::acquire(dir, IntelligenceProcessOwner::agent, 10.0, 0.1);
            acquiredAt = Clock::now().time_since_epoch().count();
            benchmark::DoNotOptimize(lease);
        });
        // Release at a different point of the waiter's polling phase each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + (round++ * 37) % 100));
        const auto released = Clock::now();
        std::get<LeasePtr>(holder)->release();
        waiter.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::time_point(Clock::duration(acquiredAt.load())) - released).count());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LeaseHandOffAtTenthSecondPolling)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

BENCHMARK_MAIN();
