// Select All over 10,000 and 100,000 displayed matches followed by one
// refresh of the results view (header and responder), against inserting the
// same identifiers into a plain QSet<QString> in the same run: the ratio is
// what selecting through the state and refreshing costs per match.
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/searchresults/search_result_panes.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"

#include <QApplication>
#include <QSet>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

std::vector<tovrin::SearchResultFile> files(std::int64_t count) {
    std::vector<tovrin::SearchResultFile> out;
    out.reserve(std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i) {
        tovrin::SearchResultFile file;
        file.filePath = "/Media/clip" + std::to_string(i) + ".mov";
        file.displayName = "clip" + std::to_string(i) + ".mov";
        out.push_back(std::move(file));
    }
    return out;
}

void BM_QSetInsertIDs(benchmark::State& state) {
    QStringList ids;
    for (const auto& file : files(state.range(0))) ids.push_back(QString::fromStdString("files:" + file.filePath + "#-1"));
    for (auto _ : state) {
        QSet<QString> set;
        for (const QString& id : ids) set.insert(id);
        benchmark::DoNotOptimize(set.size());
    }
}
BENCHMARK(BM_QSetInsertIDs)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SelectAllMatchesAndRefresh(benchmark::State& state) {
    tovrin::test::TemporaryAppState temporary;
    tovrin::AppState& app = *temporary.state;
    app.search().setSearchScope(tovrin::SearchScope::all);
    app.search().setSearchText("name:clip");
    QTest::qWaitFor([&] { return !app.search().unifiedFilesLoading(); }, 10'000);
    app.search().setUnifiedFileResults(files(state.range(0)));
    tovrin::TranscriptSearchResultsView view(app);
    view.refreshNow();
    for (auto _ : state) {
        state.PauseTiming();
        app.search().setSelectedSearchMatchIDs({});
        state.ResumeTiming();
        view.interaction().selectAllMatches();
        view.refreshNow();
    }
    benchmark::DoNotOptimize(app.search().selectedSearchMatchIDs().size());
}
BENCHMARK(BM_SelectAllMatchesAndRefresh)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
