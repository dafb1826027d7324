// Live Text against its baselines, in one run on the same pictures:
// - analyzeImage (the shared engine pool, engines warm) on a 1920 x 1080
//   frame and a 4000 x 3000 photo, against the tesseract program reading the
//   same PNG (its start and language load included, as a user's would be);
// - a pause to a published analysis: LiveTextSession::update with no delay,
//   the exact frame from the file and the analysis on the worker, answered on
//   the main thread, against the same grab and analysis called in line.

#include "Tovrin/livetext/live_text_session.h"
#include "Tovrin/livetextanalysis/live_text_analysis.h"
#include "Tovrin/livetextanalysis/live_text_frames.h"

#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The benchmarks share these globals, which main fills before it runs any of them: two drawn
// pictures, their PNG copies and a short video clip. The picture benchmarks hand a QImage to
// analyse or the PNG path to tesseractProgram, so both sides read the same pixels. The pause
// benchmarks step through the same times of the clip, one through a session and an event loop, the
// other by direct calls. After the run main deletes the folder with everything in it.
fs::path g_folder;
QImage g_frame, g_photo;
fs::path g_framePath, g_photoPath, g_clip;

QImage signPicture(QSize size, int pixelSize) {
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor("#8fb3d9"));
    sky.setColorAt(1, QColor("#d9c9a3"));
    painter.fillRect(picture.rect(), sky);
    // The white panel is sized to hold all three lines. For 1920 x 1080 at 72 px it starts at
    // (192, 135) and is 1152 x 360, so it ends at y = 495; the baselines fall at 243, 351 and 459.
    painter.fillRect(QRect(size.width() / 10, size.height() / 8, size.width() * 6 / 10, pixelSize * 5), Qt::white);
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int x = size.width() / 10 + pixelSize / 2;
    painter.drawText(x, size.height() / 8 + pixelSize * 3 / 2, "Harbour Market Hall");
    painter.drawText(x, size.height() / 8 + pixelSize * 3, "Open every morning");
    painter.drawText(x, size.height() / 8 + pixelSize * 9 / 2, "Fresh fish and bread");
    return picture;
}

void analyse(benchmark::State& state, const QImage& picture) {
    // Checked before the loop, so a machine without the language data reports a skipped benchmark
    // and not a meaningless time.
    if (!tovrin::isLiveTextSupported()) {
        state.SkipWithError("no English data for Tesseract");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(tovrin::analyzeImage(picture));
}

void tesseractProgram(benchmark::State& state, const fs::path& picture) {
    // The quotes keep a path with spaces as one argument. The dash sends the recognised text to
    // standard output, which is discarded, so no result file is written.
    const std::string command = "tesseract '" + picture.string() + "' - >/dev/null 2>&1";
    // The shell looks the program up once, outside the timed loop.
    if (std::system("command -v tesseract >/dev/null 2>&1") != 0) {
        state.SkipWithError("the tesseract program is not installed (tesseract-ocr)");
        return;
    }
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tesseract failed");
}

void BM_AnalyzeFrame1080p(benchmark::State& state) { analyse(state, g_frame); }
void BM_TesseractProgramFrame1080p(benchmark::State& state) { tesseractProgram(state, g_framePath); }
void BM_AnalyzePhoto12MP(benchmark::State& state) { analyse(state, g_photo); }
void BM_TesseractProgramPhoto12MP(benchmark::State& state) { tesseractProgram(state, g_photoPath); }
BENCHMARK(BM_AnalyzeFrame1080p)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TesseractProgramFrame1080p)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnalyzePhoto12MP)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TesseractProgramPhoto12MP)->Unit(benchmark::kMillisecond)->Iterations(2);

// Each pass a new paused time, so the session never holds the key already.
void BM_PauseToPublishedThroughTheSession(benchmark::State& state) {
    tovrin::LiveTextSession session(tovrin::tesseractLiveTextAnalyzer());
    const auto frames = tovrin::liveTextVideoFrames();
    // The step of 40 ms is one frame of the 25 fps clip. The first key is 1040 and the fifth 1200,
    // well inside its 4 seconds.
    std::int64_t milliseconds = 1000;
    for (auto _ : state) {
        const tovrin::LiveTextKey key{g_clip, milliseconds += 40};
        QEventLoop loop;
        // The loop is the connection's context object, so the connection ends with it and the
        // captured references to key and loop aren't used in a later pass. Changes that come
        // before this key is analysed are ignored.
        QObject::connect(&session, &tovrin::ObservableObject::changed, &loop, [&] {
            if (session.currentAnalyzedKey() == key) loop.quit();
        });
        // Without this limit a pass whose analysis never appears would stay in exec for ever. The
        // check after exec tells a timeout from a result.
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        session.update(key, std::chrono::milliseconds(0), frames);
        loop.exec();
        if (session.currentAnalyzedKey() != key) state.SkipWithError("no analysis was published");
    }
}
void BM_PauseToPublishedInLine(benchmark::State& state) {
    tovrin::LiveTextFrameGrabber grabber;
    std::int64_t milliseconds = 1000;
    for (auto _ : state) {
        // The grabber takes seconds, so 1040 becomes 1.04. The times match those of the session
        // benchmark, and one grabber serves every pass.
        const auto frame = grabber.frameImage(g_clip, double(milliseconds += 40) / 1000.0);
        if (!frame) state.SkipWithError("no frame");
        else benchmark::DoNotOptimize(tovrin::analyzeImage(*frame));
    }
}
BENCHMARK(BM_PauseToPublishedThroughTheSession)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PauseToPublishedInLine)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is built, so this must come first.
    // A value the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string pattern = (fs::temp_directory_path() / "tovrin-live-text-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    g_folder = pattern;
    // Drawing text needs the application object above, so the pictures can't be made as static
    // initialisers.
    g_frame = signPicture({1920, 1080}, 72);
    g_photo = signPicture({4000, 3000}, 150);
    g_framePath = g_folder / "frame.png";
    g_photoPath = g_folder / "photo.png";
    // PNG is lossless, so the tesseract program gets the pixels that analyzeImage gets from
    // memory.
    g_frame.save(QString::fromStdString(g_framePath.string()), "PNG");
    g_photo.save(QString::fromStdString(g_photoPath.string()), "PNG");
    g_clip = g_folder / "clip.mp4";
    // The boxed label stays in place over a moving test pattern, so there is text to find at any
    // time asked for. At 25 fps for 4 seconds the clip has 100 frames.
    const std::string make = "ffmpeg -loglevel error -nostdin -f lavfi -i "
                             "'testsrc2=size=1920x1080:rate=25:duration=4,drawtext=fontfile=/usr/share/fonts/truetype/"
                             "dejavu/DejaVuSans.ttf:text=Harbour Market Hall:fontsize=96:box=1:boxcolor=white:x=100:y=100' "
                             "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + g_clip.string() + "'";
    if (std::system(make.c_str()) != 0) return 1;
    // Initialize takes the library's own flags out of argv; whatever is left is reported as
    // unrecognised and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The overload with an error code doesn't throw, so a failed clean-up can't turn a finished
    // run into a failure.
    fs::remove_all(g_folder, ignored);
    return 0;
}
