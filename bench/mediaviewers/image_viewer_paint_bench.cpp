// Painting one frame of a 24-megapixel picture as the image viewer does
// (smooth scaling, turned about its centre) into a 1280 × 800 viewport,
// fitted and at zoom 2 with a quarter turn, beside a plain drawPixmap of the
// same pixmap fitted and unturned: the ratio is the cost of the viewer's
// transform.
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_surface.h"
#include "bench/support/qt_benchmark_main.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {

constexpr QSize kViewport(1280, 800);

const QPixmap& picture() {
    static const QPixmap pixmap = [] {
        QImage image(6000, 4000, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
        }
        return QPixmap::fromImage(image);
    }();
    return pixmap;
}

// The fitted frame: 6000 × 4000 into 1280 × 800 is scale 0.2.
const QSizeF kFitted(1200, 800);

void BM_PlainDrawPixmapFitted(benchmark::State& state) {
    QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
    const QPixmap& pixmap = picture();
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawPixmap(QRectF(QPointF(40, 0), kFitted), pixmap, QRectF(pixmap.rect()));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PlainDrawPixmapFitted)->Unit(benchmark::kMillisecond);

void BM_ViewerPaintFitted(benchmark::State& state) {
    QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
    const QPixmap& pixmap = picture();
    for (auto _ : state) {
        QPainter painter(&target);
        tovrin::ImagePictureView::paintPicture(painter, pixmap, QRectF(QPointF(40, 0), kFitted), kFitted, 0);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewerPaintFitted)->Unit(benchmark::kMillisecond);

void BM_ViewerPaintZoom2QuarterTurn(benchmark::State& state) {
    QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
    const QPixmap& pixmap = picture();
    // The rotated frame is 8000 × 12000; the viewport shows its middle.
    const QSizeF frame(12000, 8000);
    const QRectF bounds(640 - 4000, 400 - 6000, 8000, 12000);
    for (auto _ : state) {
        QPainter painter(&target);
        tovrin::ImagePictureView::paintPicture(painter, pixmap, bounds, frame, 90);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewerPaintZoom2QuarterTurn)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
