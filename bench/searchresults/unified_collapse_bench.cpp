// Collapsing and expanding a group of the unified list: 5,000 matches in
// two groups (Tags 2,500, Transcripts 2,500) in a 720 × 600 table, the
// Transcripts group toggled 20 times through its header. Reported: the
// model's row operations per toggle (removals and insertions; resets stay
// 0), the time from the toggle to the re-laid-out list, and its ratio
// ("ratio") to resetting the same rows (the view's model detached and
// attached again, which resets it) in the same run; then scrolling 300
// frames: the model's invalidations per frame, 0.
//
//   tovrin_unified_collapse_bench
#include "Tovrin/searchresults/match_list_model.h"
#include "Tovrin/searchresults/unified_results_view.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QIdentityProxyModel>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tovrin;
using Clock = std::chrono::steady_clock;
// Kept even, so each loop of toggles makes 10 collapses and 10 expansions and leaves the group
// expanded, as the next stage expects.
constexpr int kToggles = 20;

// Hits run back to back in 3-second windows: index 9 covers 27 to 30 seconds. The name depends on
// index alone, so both groups hold the same file paths.
SearchResultFile benchFile(int index, int hits) {
    SearchResultFile file;
    file.filePath = "/home/me/Videos/clip" + std::to_string(index) + ".mov";
    file.displayName = "clip" + std::to_string(index) + ".mov";
    file.directoryPath = "/home/me/Videos";
    for (int i = 0; i < hits; ++i) {
        SearchResultSegment hit;
        hit.segmentIndex = i;
        hit.startSeconds = i * 3.0;
        hit.endSeconds = hit.startSeconds + 3;
        // A hex escape takes in every hex digit after it. It ends here because "h" is not one; a
        // word starting with a to f would be swallowed into the escape.
        hit.snippet = "we walked down to the \x01harbour\x02 at dawn, segment " + std::to_string(i);
        file.segmentHits.push_back(hit);
    }
    file.matchCount = hits;
    return file;
}

// Files are built first, then flattened to one match per hit: 250 files of 10 hits give 2,500
// matches.
UnifiedGroup benchGroup(SearchMatchType type, int files, int hits) {
    UnifiedGroup group;
    group.section.type = type;
    for (int i = 0; i < files; ++i) group.section.results.push_back(benchFile(i, hits));
    for (const SearchResultFile& file : group.section.results)
        for (const SearchResultSegment& hit : file.segmentHits) {
            SearchMatch match;
            match.file = file;
            // The copied file brings all its hits along; dropping them leaves each match with its
            // own hit alone, while matchCount still says 10.
            match.file.segmentHits.clear();
            match.hit = hit;
            match.type = type;
            group.matches.push_back(std::move(match));
        }
    return group;
}

// Counts signals, not rows: removing 2,500 rows in one signal adds one operation. The lambdas hold
// this object's address, so it must stay where it was built.
struct RowSignals {
    long operations = 0, resets = 0, invalidations = 0;
    explicit RowSignals(QAbstractItemModel* model) {
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, [this] { ++operations, ++invalidations; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [this] { ++operations, ++invalidations; });
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { ++resets, ++invalidations; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, model, [this] { ++invalidations; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, model, [this] { ++invalidations; });
    }
};

double ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

void BM_UnifiedCollapse(benchmark::State& state) {
    test::useFixedFontAndLocale();
    UnifiedResultsInputs in;
    in.searchText = "harbour";
    in.displayedEmpty = false;
    in.groups = {benchGroup(SearchMatchType::tags, 250, 10), benchGroup(SearchMatchType::transcripts, 250, 10)};
    // Set once the view exists, because the callback that uses it has to be handed to the view's
    // constructor.
    UnifiedResultsView* viewPtr = nullptr;
    UnifiedResultsActions actions;
    actions.toggleGroup = [&](SearchMatchType type) {
        // erase returns 0 when the type was not collapsed, and only then is it inserted, so each
        // call flips the state.
        if (!in.collapsed.erase(type)) in.collapsed.insert(type);
        viewPtr->present(in, {}, {});
    };
    UnifiedResultsView view(actions);
    viewPtr = &view;
    view.resize(720, 600);
    view.present(in, {}, {});
    view.show();
    // Handles the pending show and layout events before any timing starts.
    QCoreApplication::processEvents();

    double toggleMs = 0, resetMs = 0, operations = 0, resets = 0, scrollInvalidations = 0;
    for (auto _ : state) {
        RowSignals rows(view.rows().model());
        const auto start = Clock::now();
        for (int i = 0; i < kToggles; ++i) {
            view.toggleGroup(SearchMatchType::transcripts);
            // Paints at once, so every toggle pays for its own repaint; scheduled updates could
            // merge into one.
            view.table()->viewport()->repaint();
        }
        toggleMs = ms(start) / kToggles;
        // Read before the reset stage, whose present calls reach the same model and would add to
        // these counts.
        operations = double(rows.operations) / kToggles;
        resets = double(rows.resets);

        // The same rows reset: the table's model detached and attached again.
        QIdentityProxyModel proxy;
        proxy.setSourceModel(view.rows().model());
        MatchTableView& table = *view.table();
        table.setModel(&proxy);
        QCoreApplication::processEvents();
        const auto resetStart = Clock::now();
        for (int i = 0; i < kToggles; ++i) {
            // While detached, the table sees none of the row changes made by present; attaching
            // the source again reaches it as a reset.
            proxy.setSourceModel(nullptr);
            if (!in.collapsed.erase(SearchMatchType::transcripts)) in.collapsed.insert(SearchMatchType::transcripts);
            view.rows().present(unifiedMatchListRows(in), {}, std::nullopt);
            proxy.setSourceModel(view.rows().model());
            // Forces the layout now, inside the timed span, instead of leaving it to a delayed
            // one.
            table.doItemsLayout();
            table.viewport()->repaint();
        }
        resetMs = ms(resetStart) / kToggles;
        // The proxy dies at the end of this iteration, so the table must be back on the real model
        // first.
        table.setModel(view.rows().model());
        QCoreApplication::processEvents();

        // A fresh counter, so changes from the toggles and resets are left out of the scrolling
        // figure.
        RowSignals scrolling(view.rows().model());
        QScrollBar* bar = table.verticalScrollBar();
        for (int frame = 0; frame < 300; ++frame) {
            bar->setValue(bar->value() + 24);
            table.viewport()->repaint();
        }
        scrollInvalidations = double(scrolling.invalidations) / 300;
        // Turns the means back into total seconds: 2 ms and 3 ms over 20 toggles give 0.1.
        // Scrolling is not included.
        state.SetIterationTime((toggleMs + resetMs) * kToggles / 1000);
    }
    state.counters["toggle_ms"] = toggleMs;
    state.counters["reset_ms"] = resetMs;
    // The floor prevents division by zero.
    state.counters["ratio"] = toggleMs / std::max(1e-6, resetMs);
    state.counters["row_operations_per_toggle"] = operations;
    state.counters["resets"] = resets;
    state.counters["scroll_invalidations_per_frame"] = scrollInvalidations;
}
BENCHMARK(BM_UnifiedCollapse)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
