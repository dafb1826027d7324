// Time from load() to ready and to the first picture put into the sink, for
// the join preview (padding 2 s) between two generated 1080p30 files and for
// a single 10-second occurrence, with a null sound output on a virtual
// clock. Baseline in the same run: a plain media open, a seek and the decode
// of the first picture at the same source time. Counters: ready and first
// picture in milliseconds, the baseline, and the ratios to it.
//
//   tovrin_compositionpreview_bench
//
// Needs ffmpeg on PATH to generate its media.
#include "bench/support/child_benchmark_main.h"
#include "Tovrin/composition/composition_preview.h"
#include "Tovrin/compositionpreview/composition_preview_player.h"
#include "Tovrin/files/ffmpeg_media.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QVideoSink>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

fs::path g_folder;

fs::path generated(const std::string& name, const std::string& pattern) {
    if (g_folder.empty()) {
        std::string folder = (fs::temp_directory_path() / "tovrin-preview-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
        g_folder = folder;
    }
    const auto path = g_folder / name;
    if (fs::exists(path)) return path;
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i " + pattern +
                                "=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 12 "
                                "-c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac '" +
                                path.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
    return path;
}

CompositionPreview preview(std::vector<CompositionPreview::Segment> segments, double duration) {
    CompositionPreview p;
    p.id = Uuid::random();
    p.segments = std::move(segments);
    p.duration = duration;
    p.outputMedia = MediaComposition::OutputMedia::video;
    p.canvas = {1920, 1080};
    return p;
}

// Open, seek and decode the first picture at seconds: the least any player does.
double baselineMilliseconds(const fs::path& file, double seconds) {
    QElapsedTimer clock;
    clock.start();
    auto input = ffmpeg::openMediaInput(file);
    if (!input) throw std::runtime_error("cannot open");
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* s = input->streams[stream];
    std::unique_ptr<AVCodecContext, ffmpeg::CodecContextDeleter> codec(avcodec_alloc_context3(avcodec_find_decoder(s->codecpar->codec_id)));
    avcodec_parameters_to_context(codec.get(), s->codecpar);
    avcodec_open2(codec.get(), codec->codec, nullptr);
    av_seek_frame(input.get(), stream, av_rescale_q(std::int64_t(seconds * AV_TIME_BASE), AV_TIME_BASE_Q, s->time_base),
                  AVSEEK_FLAG_BACKWARD);
    std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, ffmpeg::FrameDeleter> frame(av_frame_alloc());
    const std::int64_t target = av_rescale_q(std::int64_t(seconds * AV_TIME_BASE), AV_TIME_BASE_Q, s->time_base);
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        if (avcodec_receive_frame(codec.get(), frame.get()) == 0 && frame->best_effort_timestamp >= target - 1) break;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

void measure(benchmark::State& state, const CompositionPreview& built, const fs::path& file, double sourceTime) {
    double ready = 0, first = 0, baseline = 0;
    for (auto _ : state) {
        CompositionPreviewPlayer::Environment environment;
        environment.makeSoundOutput = [](bool) { return PreviewSoundOutput::makeNull(true); };
        CompositionPreviewPlayer player(environment);
        QVideoSink sink;
        player.setVideoSink(&sink);
        QEventLoop loop;
        QElapsedTimer clock;
        bool ended = false;
        QObject::connect(&player, &CompositionPreviewPlayer::loadEnded, [&] {
            ready += double(clock.nsecsElapsed()) / 1e6;
            ended = true;
            if (!player.player()) return loop.quit();
            QObject::connect(player.player(), &PreviewPlayback::framePresented, &loop, [&] {
                first += double(clock.nsecsElapsed()) / 1e6;
                loop.quit();
            });
        });
        QTimer::singleShot(60000, &loop, [&] { loop.quit(); });
        clock.start();
        player.load(built, false);
        loop.exec();
        if (!ended || !player.player()) {
            state.SkipWithError("the preview did not become ready");
            return;
        }
        player.stop();
        baseline += baselineMilliseconds(file, sourceTime);
    }
    const double n = double(state.iterations());
    state.counters["readyMs"] = ready / n;
    state.counters["firstPictureMs"] = first / n;
    state.counters["baselineMs"] = baseline / n;
    state.counters["readyOverBaseline"] = ready / baseline;
    state.counters["firstPictureOverBaseline"] = first / baseline;
}

void BM_JoinPreview(benchmark::State& state) {
    const auto a = generated("a.mp4", "testsrc2");
    const auto b = generated("b.mp4", "smptehdbars");
    // The join after a 10 s window of a with padding 2: 8-10 s of a, 0-2 s of b.
    measure(state,
            preview({{a.string(), MediaKind::video, {8, 10}, 0, 2}, {b.string(), MediaKind::video, {0, 2}, 2, 2}}, 4), a, 8);
}
BENCHMARK(BM_JoinPreview)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OccurrencePreview(benchmark::State& state) {
    const auto a = generated("a.mp4", "testsrc2");
    measure(state, preview({{a.string(), MediaKind::video, {1, 11}, 0, 10}}, 10), a, 1);
}
BENCHMARK(BM_OccurrencePreview)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return tovrin::bench::childBenchmarkMain(argc, argv, {}, g_folder);
}
