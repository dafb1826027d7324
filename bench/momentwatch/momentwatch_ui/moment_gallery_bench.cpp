// The Moment grid and gallery, each against its baseline in the same run:
// the grid's paint time per viewport of 10,000 cards with frames answered
// asynchronously, against the Moment table's over the same watch
// ("ratioToTable"); and the time from focusing a video Moment in the gallery
// to the preview's first decoded frame, against opening the same file in a
// bare QMediaPlayer with a video sink ("ratioToBarePlayer"). The video is
// made with ffmpeg at start.
#include "Tovrin/momentwatch/momentwatch_ui/moment_detail_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_gallery_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMediaPlayer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "bench/momentwatch/momentwatch_ui/bench_moment_lists.h"
#include "bench/support/qt_benchmark_main.h"

using namespace tovrin;

namespace {

double paintSeconds(MomentTableView& view, int pages) {
    QScrollBar* bar = view.verticalScrollBar();
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < pages; ++i) {
        value = value + view.viewport()->height() > bar->maximum() ? 0 : value + view.viewport()->height();
        bar->setValue(value);
        view.viewport()->render(&target);
        QCoreApplication::processEvents();  // answers that arrived repaint their items
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_GridPaintAgainstTable(benchmark::State& bench) {
    const MomentWatchLiveState state = bench::momentListState();
    MomentWatchResultsCache cache;
    const MomentWatchResults& results = cache.results(&state, {});
    MatchFrameThumbnailService frames{[](const std::filesystem::path&) { return std::make_shared<bench::SlowGenerator>(); }};
    MomentTableView grid{MomentTableActions{}, MomentListLayout::grid};
    MomentTableView table{MomentTableActions{}};
    for (MomentTableView* view : {&grid, &table}) {
        view->setFrames(&frames);
        view->resize(900, 900);
        view->show();
        view->present(results.sections, {}, std::nullopt, {});
        view->layOutNow();
    }
    double gridSeconds = 0, tableSeconds = 0;
    for (auto _ : bench) {
        gridSeconds += paintSeconds(grid, 4);
        tableSeconds += paintSeconds(table, 4);
    }
    bench.counters["gridMsPerPage"] = gridSeconds * 1000 / double(bench.iterations() * 4);
    bench.counters["tableMsPerPage"] = tableSeconds * 1000 / double(bench.iterations() * 4);
    bench.counters["ratioToTable"] = gridSeconds / tableSeconds;
    bench.counters["cards"] = double(grid.rows()->rowCount());
}

std::string videoFile(const QTemporaryDir& folder) {
    const std::string path = folder.filePath(QStringLiteral("bench.mov")).toStdString();
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                                "testsrc=size=1280x720:rate=25:duration=20 -c:v libx264 -pix_fmt yuv420p '" + path + "'";
    return std::system(command.c_str()) == 0 ? path : std::string();
}

// Runs events until the sink shows a frame; the seconds since `started`,
// or none when no frame came within 20 s (a ratio of that would be void).
std::optional<double> untilFrame(QVideoSink* sink, const QElapsedTimer& started) {
    bool shown = false;
    auto connection = QObject::connect(sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& frame) {
        if (frame.isValid()) shown = true;
    });
    while (!shown && started.elapsed() < 20'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(connection);
    if (!shown) return std::nullopt;
    return double(started.nsecsElapsed()) / 1e9;
}

void BM_FocusToFirstFrameAgainstBarePlayer(benchmark::State& bench) {
    QTemporaryDir folder;
    const std::string video = videoFile(folder);
    if (video.empty()) return bench.SkipWithError("ffmpeg could not make the video");
    preferFfmpegMediaBackend();
    std::vector<MomentMatch> matches;
    for (int i = 0; i < 4; ++i) {
        MomentMatch m = bench::benchWatchMoment(0, 2.0 + 4 * i, 3, i, "budget");
        m.mediaPath = video;
        m.directoryPath = folder.path().toStdString();
        for (MomentEvidence& e : m.evidence) e.mediaPath = video;
        matches.push_back(std::move(m));
    }
    const auto sections = MomentWatchPresentation::sections(MomentWatchPresentation::sourceGroups(matches));
    MomentGalleryView gallery({}, nullptr, nullptr);
    gallery.resize(1100, 700);
    gallery.show();
    double gallerySeconds = 0, bareSeconds = 0;
    int focus = 0;
    for (auto _ : bench) {
        focus = (focus + 1) % int(matches.size());
        QElapsedTimer started;
        started.start();
        gallery.present({sections, {}, matches[std::size_t(focus)].id(), {}, true});
        QVideoSink* sink = gallery.detail()->playerView()->videoWidget()->videoSink();
        const std::optional<double> galleryFrame = untilFrame(sink, started);
        if (!galleryFrame) return bench.SkipWithError("the gallery's preview showed no frame");
        gallerySeconds += *galleryFrame;

        // The same work by hand: once loaded, to the start and paused (a
        // stopped player decodes no frame, so without the pause the baseline
        // only timed out).
        QMediaPlayer bare;
        QVideoSink bareSink;
        bare.setVideoSink(&bareSink);
        const qint64 startMs = qint64(matches[std::size_t(focus)].interval.startSeconds() * 1000);
        QObject::connect(&bare, &QMediaPlayer::mediaStatusChanged, &bare, [&bare, startMs](QMediaPlayer::MediaStatus status) {
            if (status != QMediaPlayer::LoadedMedia || bare.playbackState() != QMediaPlayer::StoppedState) return;
            bare.setPosition(startMs);
            bare.pause();
        });
        QElapsedTimer bareStarted;
        bareStarted.start();
        bare.setSource(QUrl::fromLocalFile(QString::fromStdString(video)));
        const std::optional<double> bareFrame = untilFrame(&bareSink, bareStarted);
        if (!bareFrame) return bench.SkipWithError("the bare player showed no frame");
        bareSeconds += *bareFrame;
    }
    bench.counters["galleryMs"] = gallerySeconds * 1000 / double(bench.iterations());
    bench.counters["bareMs"] = bareSeconds * 1000 / double(bench.iterations());
    bench.counters["ratioToBarePlayer"] = gallerySeconds / bareSeconds;
}

}  // namespace

BENCHMARK(BM_GridPaintAgainstTable)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FocusToFirstFrameAgainstBarePlayer)->Iterations(6)->Unit(benchmark::kMillisecond);

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
