// The video player surface's own costs, each beside a baseline in the same
// run: from setSource on a QMediaPlayer to the first frame the surface has
// painted, for 1080p and 4K H.264, beside `ffmpeg -i FILE -frames:v 1 -f
// null -` on the same file; and one 4K frame painted at zoom 2 into a
// 1280 × 720 view beside QPainter::drawImage of a same-size QImage.
// Counters: milliseconds of each and the ratio (ours / baseline).
//
//   tovrin_video_surface_bench
//
// Needs ffmpeg on PATH to make its movies and for the baseline.
#include "bench/support/qt_benchmark_main.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QApplication>
#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

test::TempFolder& folder() {
    static test::TempFolder made;
    return made;
}

fs::path movie(const std::string& size) {
    const fs::path path = folder().path() / ("testsrc-" + size + ".mp4");
    if (fs::exists(path)) return path;
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=" + size +
                                ":rate=30:duration=3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 30 " +
                                test::shellQuote(path.string());
    if (std::system(command.c_str()) != 0) std::abort();
    return path;
}

double since(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void firstPaintedFrame(benchmark::State& state, const std::string& size) {
    const fs::path file = movie(size);
    const std::string tool = "ffmpeg -hide_banner -loglevel error -nostdin -i " + test::shellQuote(file.string()) +
                             " -frames:v 1 -f null -";
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        ZoomableVideoPlayerView view;
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(1280, 720);
        view.show();
        QMediaPlayer player;  // no sound: only the picture is measured
        player.setVideoSink(view.videoSink());
        auto t0 = std::chrono::steady_clock::now();
        player.setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        player.play();
        while (!view.hasPicture() && since(t0) < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        view.repaint();
        ours += since(t0);
        player.stop();
        t0 = std::chrono::steady_clock::now();
        if (std::system(tool.c_str()) != 0) state.SkipWithError("ffmpeg failed");
        theirs += since(t0);
    }
    const double runs = double(state.iterations());
    state.counters["surfaceMs"] = ours / runs * 1e3;
    state.counters["ffmpegToolMs"] = theirs / runs * 1e3;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

void BM_SetSourceToFirstPaintedFrame1080p(benchmark::State& state) { firstPaintedFrame(state, "1920x1080"); }
BENCHMARK(BM_SetSourceToFirstPaintedFrame1080p)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_SetSourceToFirstPaintedFrame4K(benchmark::State& state) { firstPaintedFrame(state, "3840x2160"); }
BENCHMARK(BM_SetSourceToFirstPaintedFrame4K)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Paint4KFrameAtZoom2(benchmark::State& state) {
    QImage picture(3840, 2160, QImage::Format_ARGB32);
    picture.fill(QColor(40, 120, 200));
    ZoomableVideoPlayerView view;
    view.resize(1280, 720);
    view.videoSink()->setVideoFrame(videoFrameFromImage(picture));
    view.setGeometryInputs(PixelSize{3840, 2160}, 2, QPointF(300, 200));
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    const QImage baselinePicture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        view.render(&target);
        ours += since(t0);
        t0 = std::chrono::steady_clock::now();
        {
            QPainter painter(&target);
            painter.drawImage(view.pictureRect(), baselinePicture);
        }
        theirs += since(t0);
    }
    const double runs = double(state.iterations());
    state.counters["surfaceMs"] = ours / runs * 1e3;
    state.counters["drawImageMs"] = theirs / runs * 1e3;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_Paint4KFrameAtZoom2)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
