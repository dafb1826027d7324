// The match table scrolled: 5,000 matches in a 720 × 600 table scrolled 300
// frames, 24 points a frame, each frame painted at once. Reported per frame:
// the model's invalidations (any change, reset, layout or row signal) and
// the view's (a relayout: the scroll range laid out again), both 0 for pure
// scrolling; the rows painted and the row sizes asked (QListView asks each
// row it places for its size, relayout or not); the paint time, and its
// ratio ("ratio") to a plain QListView with uniform item sizes over a
// 100,000-row string model scrolled the same way in the same run.
//
//   tovrin_match_table_bench
#include "Tovrin/searchresults/match_list_model.h"
#include "Tovrin/searchresults/match_result_views.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tovrin;
using Clock = std::chrono::steady_clock;
constexpr int kFrames = 300;
constexpr int kStep = 24;

// Forwards to the view's delegate, counting what the view asks of it.
class CountingDelegate final : public QStyledItemDelegate {
public:
    explicit CountingDelegate(QAbstractItemDelegate* inner) : m_inner(inner) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++paints;
        m_inner->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++sizes;
        return m_inner->sizeHint(option, index);
    }
    mutable long paints = 0, sizes = 0;

private:
    QAbstractItemDelegate* m_inner;
};

struct ModelSignals {
    long count = 0;
    explicit ModelSignals(QAbstractItemModel* model) {
        const auto bump = [this] { ++count; };
        QObject::connect(model, &QAbstractItemModel::dataChanged, model, bump);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, model, bump);
        QObject::connect(model, &QAbstractItemModel::modelReset, model, bump);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, bump);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, bump);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, model, bump);
    }
};

std::vector<SearchMatch> matches(int count) {
    std::vector<SearchMatch> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        SearchMatch m;
        m.file.filePath = "/home/me/Videos/clip" + std::to_string(i % 97) + ".mov";
        m.file.displayName = "clip" + std::to_string(i % 97) + ".mov";
        m.file.directoryPath = "/home/me/Videos";
        SearchResultSegment hit;
        hit.segmentIndex = i;
        hit.startSeconds = i * 3.0;
        hit.endSeconds = hit.startSeconds + 3;
        hit.snippet = "we walked down to the \x01harbour\x02 at dawn, segment " + std::to_string(i);
        if (i % 7 == 0) hit.matchedTags = {"Interview", "Berlin"};
        m.hit = hit;
        out.push_back(std::move(m));
    }
    return out;
}

// Scrolls kFrames frames, painting each; answers the mean paint time in ms.
double scrollFrames(QAbstractItemView& view) {
    QScrollBar* bar = view.verticalScrollBar();
    double total = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        bar->setValue(bar->value() + kStep);
        const auto start = Clock::now();
        view.viewport()->repaint();
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    return total / kFrames;
}

void BM_MatchTableScroll(benchmark::State& state) {
    test::useFixedFontAndLocale();
    MatchListModel rows;
    rows.present(matchListRows(matches(5'000)), {}, std::nullopt);
    MatchTableView table(rows, {});
    auto* counting = new CountingDelegate(table.itemDelegate());
    table.setItemDelegate(counting);
    table.resize(720, 600);
    table.show();
    QCoreApplication::processEvents();
    table.viewport()->repaint();  // laid out before the frames

    QStringList strings;
    strings.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) strings.push_back(QStringLiteral("row %1 of the plain list").arg(i));
    QStringListModel plainModel(strings);
    QListView plain;
    plain.setUniformItemSizes(true);
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.setModel(&plainModel);
    plain.resize(720, 600);
    plain.show();
    QCoreApplication::processEvents();
    plain.viewport()->repaint();

    double matchMs = 0, plainMs = 0, invalidations = 0, relayouts = 0, sizes = 0, painted = 0;
    for (auto _ : state) {
        table.verticalScrollBar()->setValue(0);
        plain.verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        ModelSignals model(rows.model());
        long ranges = 0;
        const QMetaObject::Connection relayout =
            QObject::connect(table.verticalScrollBar(), &QScrollBar::rangeChanged, [&] { ++ranges; });
        const long sizesBefore = counting->sizes, paintsBefore = counting->paints;
        matchMs = scrollFrames(table);
        QObject::disconnect(relayout);
        invalidations = double(model.count) / kFrames;
        relayouts = double(ranges) / kFrames;
        sizes = double(counting->sizes - sizesBefore) / kFrames;
        painted = double(counting->paints - paintsBefore) / kFrames;
        plainMs = scrollFrames(plain);
        state.SetIterationTime((matchMs + plainMs) * kFrames / 1000);
    }
    state.counters["match_paint_ms"] = matchMs;
    state.counters["plain_paint_ms"] = plainMs;
    state.counters["ratio"] = matchMs / std::max(1e-6, plainMs);
    state.counters["model_invalidations_per_frame"] = invalidations;
    state.counters["view_relayouts_per_frame"] = relayouts;
    state.counters["rows_painted_per_frame"] = painted;
    state.counters["size_hints_per_frame"] = sizes;
}
BENCHMARK(BM_MatchTableScroll)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
