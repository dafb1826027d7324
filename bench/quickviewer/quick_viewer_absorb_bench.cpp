// BM_AbsorbIntoHistory: a session built over a history of 1,000 files
// absorbs a request for 1,000 more (each prepared from the file system:
// one stat and one sidecar test), beside a loop of one stat(2) per file
// over the same 2,000 files in each iteration; "vsStat" is ours over the
// stat loop's time.
#include "Tovrin/quickviewer/quick_viewer_session.h"
#include "bench/support/qt_benchmark_main.h"

#include "tests/support/quick_viewer_fakes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// Each iteration times absorb and then a plain stat loop with the same steady clock, so that their
// ratio comes from one run. The fixture creates the files once per process and splits them into
// the list a session starts with and the list it absorbs. Absorbing changes the session, so each
// iteration builds a new one while the harness timer is paused.
constexpr int kFiles = 1000;

struct Fixture {
    std::vector<fs::path> first, second;
};

const Fixture& fixture() {
    static const Fixture made = [] {
        // mkdtemp replaces the X characters in place, so the string must be writable and holds the
        // real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "tovrin-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        Fixture f;
        for (int i = 0; i < 2 * kFiles; ++i) {
            const fs::path file = fs::path(pattern) / ("clip-" + std::to_string(i) + ".mov");
            // The temporary stream closes at the end of the statement, so the byte is written
            // before the path is handed on.
            std::ofstream(file) << "x";
            (i < kFiles ? f.first : f.second).push_back(file);
        }
        // atexit takes a plain function pointer, so the lambda cannot capture and reads a static
        // instead. It is constructed before the handler is registered, and so is destroyed only
        // after the handler has run.
        static const fs::path folder = pattern;
        std::atexit([] {
            // With an error code remove_all reports failure without a filesystem exception, which
            // must not escape an exit handler.
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        });
        return f;
    }();
    return made;
}

void BM_AbsorbIntoHistory(benchmark::State& state) {
    const Fixture& f = fixture();
    const QuickViewerServices services{std::make_shared<test::LocalFileAccess>(), nullptr, nullptr,
                                       std::make_shared<test::SilentViewers>(),
                                       {}, {}};
    double ours = 0, stats = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QuickViewerSession session(ExternalOpenRequest{QUuid::createUuid(), f.first, ExternalOpenSource::openPanel, {},
                                                       ExternalOpenRequest::Settlement::claimed},
                                   nullptr, services);
        const ExternalOpenRequest later{QUuid::createUuid(), f.second, ExternalOpenSource::openPanel, {},
                                        ExternalOpenRequest::Settlement::claimed};
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        session.absorb(later);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(session.items().size());

        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        struct stat st {};
        int found = 0;
        // stat returns 0 on success, so found counts the files that exist, and using it keeps the
        // loop from being optimised away.
        for (const auto* list : {&f.first, &f.second})
            for (const fs::path& file : *list) found += ::stat(file.c_str(), &st) == 0;
        stats += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(found);
        state.ResumeTiming();
    }
    // The sums are in seconds: 0.05 s over 10 iterations gives 5 ms.
    state.counters["absorbMs"] = ours * 1000 / double(state.iterations());
    state.counters["statMs"] = stats * 1000 / double(state.iterations());
    state.counters["vsStat"] = stats > 0 ? ours / stats : 0;
}
BENCHMARK(BM_AbsorbIntoHistory)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
