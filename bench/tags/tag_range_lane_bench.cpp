// The Moment lane of one file with 2,000 Moments, painted for 60 frames of
// hover movement (each frame a different band under the pointer):
// BM_LaneHoverFrames, against BM_PlainRectangles, the same number of plain
// rectangles filled with QPainter::fillRect per frame. Their ratio is the
// report. BM_LaneOwnPaintHoverFrames draws the lane without its band
// buttons, to tell the painting from the cost of 2,000 child widgets. Rows
// are assigned when the ranges are set, never while painting.
#include "Tovrin/tags/tags_ui/tag_range_lane.h"
#include "bench/support/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

using namespace tovrin;

namespace {

constexpr int kMoments = 2000;
constexpr int kFrames = 60;
constexpr double kDuration = 3600;
const QSize kLane(1200, 28);

std::vector<ViewerTagRange> moments() {
    std::vector<ViewerTagRange> out;
    out.reserve(kMoments);
    for (int i = 0; i < kMoments; ++i) {
        const double start = i * (kDuration / kMoments);
        out.push_back({MomentInterval(start, start + 2.5 + (i % 7)), {"Tag " + std::to_string(i % 13)}, {}});
    }
    return out;
}

// flags: DrawChildren too, as the window system repaints the lane; without
// it, the lane's own painting alone (what the band buttons add is the rest).
void laneHoverFrames(benchmark::State& state, QWidget::RenderFlags flags) {
    QWidget window;
    auto* lane = new TagRangeLane(&window);
    const std::vector<ViewerTagRange> ranges = moments();
    lane->setContent(ranges, 1800.0, kDuration);
    lane->resize(kLane.width(), lane->height());
    QImage image(lane->size(), QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i, ++frame) {
            lane->bandEntered(ranges[(frame * 37) % kMoments].id());
            lane->render(&image, QPoint(), QRegion(), flags);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
void BM_LaneHoverFrames(benchmark::State& state) {
    laneHoverFrames(state, QWidget::DrawWindowBackground | QWidget::DrawChildren);
}
BENCHMARK(BM_LaneHoverFrames)->Unit(benchmark::kMillisecond);

void BM_LaneOwnPaintHoverFrames(benchmark::State& state) { laneHoverFrames(state, QWidget::DrawWindowBackground); }
BENCHMARK(BM_LaneOwnPaintHoverFrames)->Unit(benchmark::kMillisecond);

void BM_PlainRectangles(benchmark::State& state) {
    QImage image(kLane.width(), 28, QImage::Format_ARGB32_Premultiplied);
    const double step = double(kLane.width()) / kMoments;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            QPainter painter(&image);
            for (int m = 0; m < kMoments; ++m)
                painter.fillRect(QRectF(m * step, 2 + 8 * (m % 3), 4, 6), QColor(30, 110, 212, m == i ? 230 : 140));
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PlainRectangles)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
