// The upright estimate of one photo-sized picture (decode to 1024 pixels,
// faces on four turned copies, text lines) against Tesseract alone on the
// same 1024-pixel picture: the ratio is what the estimate adds to the text
// recognition it cannot do without.

#include "Tovrin/visualsearch/oriented_image_decode.h"
#include "Tovrin/visualsearch/upright/upright.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <omp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Draws one synthetic picture, then times the upright estimate on it next to its separate parts
// and to plain Tesseract. main() sets this path before the benchmarks run, and they only read it.
// The Qt application has to exist before the picture is drawn, since drawing text needs its fonts.
// The temporary folder is removed after the last benchmark.
fs::path g_picture;

// A 3000 x 2000 photo-like JPEG: a soft gradient, a sign of three lines and a face.
fs::path makePicture(const fs::path& folder) {
    QImage picture(3000, 2000, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 2000);
    sky.setColorAt(0, QColor("#8fb3d9"));
    sky.setColorAt(1, QColor("#d9c9a3"));
    painter.fillRect(picture.rect(), sky);
    painter.fillRect(200, 300, 1500, 700, Qt::white);
    QFont font("DejaVu Sans");
    // Reduced from 3000 to 1024 pixels wide, the picture shrinks by about 0.34, so 110-pixel
    // letters end up near 37 pixels high.
    font.setPixelSize(110);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(260, 480, "Harbour Market Hall");
    painter.drawText(260, 680, "Open every morning");
    painter.drawText(260, 880, "Fresh fish and bread");
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#e0c0a0"));
    painter.drawEllipse(QPointF(2300, 1100), 300, 400);
    painter.setBrush(QColor("#202020"));
    painter.drawEllipse(QPointF(2180, 1000), 60, 28);
    painter.drawEllipse(QPointF(2420, 1000), 60, 28);
    painter.drawRect(2100, 910, 160, 26);
    painter.drawRect(2340, 910, 160, 26);
    painter.setBrush(QColor("#602020"));
    painter.drawEllipse(QPointF(2300, 1300), 120, 30);
    // Painting has to finish before the image is saved, and the painter must let go of it first.
    painter.end();
    const fs::path path = folder / "harbour.jpg";
    picture.save(QString::fromStdString(path.string()), "JPEG", 90);
    return path;
}

void BM_Estimate(benchmark::State& state) {
    for (auto _ : state) {
        auto estimate = tovrin::UprightEstimator::estimate(g_picture, {});
        if (!estimate) state.SkipWithError("no estimate");
        benchmark::DoNotOptimize(estimate);
    }
}
BENCHMARK(BM_Estimate)->Unit(benchmark::kMillisecond)->Iterations(5);

// The estimate's parts, to see where its time goes.
void BM_FacesOnly(benchmark::State& state) {
    const QImage picture = *tovrin::decodeOrientedImage(g_picture);
    // Built once outside the loop, so its construction is not counted as detection time.
    const tovrin::UprightEstimator::HaarFaceDetector detector;
    for (auto _ : state) benchmark::DoNotOptimize(tovrin::UprightEstimator::observeFaces(picture, detector));
}
BENCHMARK(BM_FacesOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DecodeOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tovrin::decodeOrientedImage(g_picture));
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TesseractAlone(benchmark::State& state) {
    const QImage grey = tovrin::decodeOrientedImage(g_picture)->convertToFormat(QImage::Format_Grayscale8);
    // Zero active levels makes OpenMP regions run on one thread. The setting outlasts this
    // function, which matters to anything that runs later in the same process.
    omp_set_max_active_levels(0);  // as the estimate runs it
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng") != 0) {
        state.SkipWithError("no English data for Tesseract");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_AUTO_OSD);
    for (auto _ : state) {
        // One byte per pixel, with the row stride passed separately because QImage pads rows to
        // four bytes. A picture 1023 pixels wide would have a stride of 1024.
        api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        // Has to follow SetImage, as the resolution belongs to the image currently set.
        api.SetSourceResolution(72);
        benchmark::DoNotOptimize(api.Recognize(nullptr));
        // Drops the image and its results but keeps the loaded language data, so each iteration
        // recognises afresh without paying for Init again.
        api.Clear();
    }
    api.End();
}
BENCHMARK(BM_TesseractAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is constructed, so this must come first.
    // It lets the benchmark run without a display, and a value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string pattern = (fs::temp_directory_path() / "tovrin-upright-bench-XXXXXX").string();
    // The call writes the final name into pattern, which is then used both to place the picture
    // and to remove the folder at the end.
    if (!::mkdtemp(pattern.data())) return 1;
    g_picture = makePicture(pattern);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return 0;
}
