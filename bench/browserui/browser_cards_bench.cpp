// The browser's grid cards over 10,000 generated image and video items, each
// figure a ratio to a baseline of the same run:
//   Fling:          40 items a 16 ms frame from top to bottom on a fake
//                   clock, then rest: service calls started against the
//                   cards that stayed visible at least 0.1 s (ideal 1), and
//                   the loads still running for rows off screen 0.5 s after
//                   the rest (must be 0);
//   PaintViewport:  one viewport of cards with every badge, with cold
//                   symbol and label caches and with warm ones, against the
//                   same rows drawn by a plain icon-and-text delegate.
//
//   build/bin/tovrin_browser_cards_bench
#include "Tovrin/browserui/browser_card_delegates.h"
#include "Tovrin/browserui/browser_thumbnail_cell_pool.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/browser_card_list.h"
#include "tests/support/recording_gallery_thumbnails.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <set>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int kItems = 10'000;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<FileItem> generatedItems(bool badges) {
    std::vector<FileItem> items;
    items.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        char name[40];
        const bool video = i % 3 == 0;
        std::snprintf(name, sizeof name, "shot %05d.%s", i, video ? "mov" : "jpg");
        FileItem item = FileItem::placeholder(std::string("/bench/") + name, name, false,
                                              video ? MediaKind::video : MediaKind::image, false, std::nullopt);
        item.modifiedDate = FileItem::Time(std::chrono::seconds(1'700'000'000 + i));
        item.fileSize = 1'000'000 + i;
        if (badges) {
            item.hasTranscript = true;
            item.hasPartialTranscript = i % 2;
            item.tagBadge = FileTagBadge{{"Travel", "Family"}, 2};
            item.availability = FileAvailabilityState::cloudOnly(std::nullopt);
        }
        items.push_back(std::move(item));
    }
    return items;
}

struct FakeSource {
    test::RecordingGalleryThumbnails source;
};

struct Grid : FakeSource, test::BrowserCardList {
    explicit Grid(bool badges)
        : BrowserCardList(source, ThumbnailSizeBucket::grid, generatedItems(badges), QSize(900, 640)) {}
};

void BM_FlingThenRest(benchmark::State& bench) {
    double callsPerRested = 0, offscreenRunning = 0, calls = 0, rested = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        Grid grid(false);
        bench.ResumeTiming();
        QScrollBar* bar = grid.view.verticalScrollBar();
        const int columns = std::max(1, grid.view.viewport()->width() / 216);
        const int step = 40 / columns * 216;  // 40 items a frame
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + step);
            grid.paint();
            grid.timers->advance(16ms);
        }
        grid.timers->advance(100ms);  // the rest: the visible cards reach the service
        grid.paint();
        bench.PauseTiming();
        const double visible = grid.pool->size();
        calls = double(grid.source.requests.size());
        rested = visible;
        callsPerRested = visible > 0 ? calls / visible : 0;
        grid.timers->advance(500ms);
        int running = 0;
        for (const auto& request : grid.source.requests)
            if (!request.stop.stop_requested() && !grid.pool->find(QString::fromStdString(request.item.id.string())))
                ++running;
        offscreenRunning = running;
        bench.ResumeTiming();
    }
    bench.counters["serviceCalls"] = calls;
    bench.counters["restedCards"] = rested;
    bench.counters["callsPerRestedCard"] = callsPerRested;
    bench.counters["offscreenLoadsRunning"] = offscreenRunning;
}
BENCHMARK(BM_FlingThenRest)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PaintViewport(benchmark::State& bench) {
    Grid grid(true);
    QImage page(grid.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::darkCyan);
    // The plain delegate: the model's text under one icon.
    struct Plain final : QStyledItemDelegate {
        QIcon shown;
        void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
            QStyledItemDelegate::initStyleOption(option, index);
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = shown;
            option->decorationSize = QSize(32, 32);
        }
        QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 220}; }
    } plain;
    plain.shown = QIcon(QPixmap::fromImage(icon));
    double cold = 0, warm = 0, text = 0;
    for (auto _ : bench) {
        grid.cards->applyDesign(grid.cards->designSnapshot());  // empties the caches
        auto start = Clock::now();
        grid.view.viewport()->render(&page);
        cold += since(start);
        start = Clock::now();
        grid.view.viewport()->render(&page);
        warm += since(start);
        grid.view.setItemDelegate(&plain);
        start = Clock::now();
        grid.view.viewport()->render(&page);
        text += since(start);
        grid.view.setItemDelegate(grid.cards);
    }
    const double n = static_cast<double>(bench.iterations());
    bench.counters["coldMs"] = cold / n * 1000;
    bench.counters["warmMs"] = warm / n * 1000;
    bench.counters["plainMs"] = text / n * 1000;
    bench.counters["coldToPlain"] = text > 0 ? cold / text : 0;
    bench.counters["warmToPlain"] = text > 0 ? warm / text : 0;
    bench.counters["coldToWarm"] = warm > 0 ? cold / warm : 0;
}
BENCHMARK(BM_PaintViewport)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
