// The image viewer's decode, time and peak RSS to the decoded picture, for
// a 24-megapixel JPEG (whole: within the 80-megapixel budget), a 9000 x
// 9000 JPEG and PNG (over the budget: 5120 on the long side) and an
// EXIF-rotated 24-megapixel JPEG (whole and upright), each JPEG against
// `djpeg -scale 1/2` on the same file in the same run. Each decode runs in
// a fresh process: ours is this executable again, which times its decode
// and reads its own peak from /proc/self/status (the peak after Qt's start
// is startRssMb, so the decode's own memory is oursRssMb - startRssMb);
// djpeg is started by a small launcher (this executable before Qt starts),
// whose own peak is the floor djpeg's ru_maxrss inherits at exec
// (launcherRssMb). Counters: ours and djpeg's wall and peak RSS, the ratios
// ours / djpeg; the best of three runs.
//
// Then one read of a full 2000-entry rotation store (fingerprint, defaults
// file, parse, look-up) against parsing the same JSON text with the JSON
// coding alone; the ratio is what the store adds to the parse.
//
//   tovrin_image_viewer_bench
//
// Needs djpeg (libjpeg-turbo-progs) on PATH and GNU time (time) at /usr/bin/time.
#include "bench/support/child_benchmark_main.h"
#include "bench/support/child_cost.h"
#include "bench/support/peak_resident.h"
#include "tests/Tovrin/mediaviewers/image_fixtures.h"
#include "tests/support/injected_volumes.h"

#include "Tovrin/mediaviewers/image_rotation_store.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <QGuiApplication>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

const char* const kSelf = "/proc/self/exe";
fs::path g_folder;

const fs::path& workFolder() { return bench::benchFolder(g_folder, "tovrin-image-viewer-bench"); }

// Made once a run; the 9000 x 9000 PNG takes a while to compress.
fs::path picture(const std::string& name) {
    const fs::path path = workFolder() / name;
    if (fs::exists(path)) return path;
    if (name == "photo-24mp.jpg" || name == "rotated-24mp.jpg") {
        test::writePicture(path, test::gradientPicture(6000, 4000), "jpg", 90);
        if (name == "rotated-24mp.jpg") test::writeExif(path, 6, "2024:05:17 09:41:03");
    } else if (name == "square-9000.jpg") {
        test::writePicture(path, test::gradientPicture(9000, 9000), "jpg", 90);
    } else {
        test::writePicture(path, test::gradientPicture(9000, 9000), "png");
    }
    return path;
}

class NoEstimate final : public ImageUprightEstimating {
public:
    std::optional<UprightEstimator::Estimate> estimate(const fs::path&, std::stop_token) const override {
        return std::nullopt;
    }
};

// Writes "decode ms, peak MiB, MiB before the decode" to out.
int decodeChild(const fs::path& file, const fs::path& out) {
    const NoEstimate none;
    const double startMb = bench::statusMiB("VmRSS");
    const auto begin = std::chrono::steady_clock::now();
    const auto decoded = ImageViewerState::decodeImage(file, ImageViewerState::kPixelBudget, nullptr, none, {});
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (!decoded || decoded->image->isNull()) return 1;
    std::ofstream(out) << ms << ' ' << bench::statusMiB("VmHWM") << ' ' << startMb << '\n';
    return 0;
}

struct Figures {
    double ms = 0, peakMb = 0, floorMb = 0;
};

// The fastest of three runs of our decode child.
std::optional<Figures> oursBestOfThree(const fs::path& file) {
    const fs::path out = workFolder() / "figures.txt";
    std::optional<Figures> best;
    for (int i = 0; i < 3; ++i) {
        fs::remove(out);
        if (bench::runChild({kSelf, "--decode-child", out.string(), file.string()}).status != 0) return std::nullopt;
        Figures figures;
        std::ifstream(out) >> figures.ms >> figures.peakMb >> figures.floorMb;
        if (!best || figures.ms < best->ms) best = figures;
    }
    return best;
}

// djpeg under GNU time, whose own few pages are all djpeg's peak inherits
// at exec; its wall time as this process sees it (time adds about 1 ms).
std::optional<Figures> djpegBestOfThree(const fs::path& file) {
    const fs::path out = workFolder() / "djpeg-peak.txt";
    std::optional<Figures> best;
    for (int i = 0; i < 3; ++i) {
        const auto cost = bench::runChild(
            {"/usr/bin/time", "-f", "%M", "-o", out.string(), "djpeg", "-scale", "1/2", "-outfile", "/dev/null", file.string()});
        if (cost.status != 0) return std::nullopt;
        Figures figures;
        figures.ms = cost.wallSeconds * 1000;
        std::ifstream(out) >> figures.peakMb;
        figures.peakMb /= 1024;  // KiB
        if (!best || figures.ms < best->ms) best = figures;
    }
    return best;
}

void BM_Decode(benchmark::State& state, const std::string& name) {
    const fs::path file = picture(name);
    const bool jpeg = file.extension() == ".jpg";
    std::optional<Figures> ours, djpeg;
    for (auto _ : state) {
        ours = oursBestOfThree(file);
        if (jpeg) djpeg = djpegBestOfThree(file);
        if (ours) state.SetIterationTime(ours->ms / 1000);
    }
    if (!ours || (jpeg && !djpeg)) {
        state.SkipWithError("a decode failed");
        return;
    }
    state.counters["oursMs"] = ours->ms;
    state.counters["oursRssMb"] = ours->peakMb;
    state.counters["startRssMb"] = ours->floorMb;
    if (!jpeg) return;
    state.counters["djpegMs"] = djpeg->ms;
    state.counters["djpegRssMb"] = djpeg->peakMb;
    state.counters["wallRatio"] = ours->ms / djpeg->ms;
    state.counters["rssRatio"] = ours->peakMb / djpeg->peakMb;
    state.counters["decodeRssRatio"] = (ours->peakMb - ours->floorMb) / djpeg->peakMb;
}
BENCHMARK_CAPTURE(BM_Decode, jpeg24mp, std::string("photo-24mp.jpg"))->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, jpeg9000, std::string("square-9000.jpg"))->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, png9000, std::string("square-9000.png"))->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, jpegRotated24mp, std::string("rotated-24mp.jpg"))->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FullStoreRead(benchmark::State& state) {
    const fs::path folder = workFolder() / "store";
    fs::create_directories(folder);
    const fs::path file = folder / "photo.jpg";
    std::ofstream(file) << "picture";
    auto defaults = std::make_shared<QSettings>(QString::fromStdString((folder / "Tovrin.conf").string()), QSettings::IniFormat);
    ImageRotationStore store(defaults, ImageRotationStore::kManualRotationsKey, test::volumeAt(folder, true));
    ImageRotationStore::Entries full;
    for (std::size_t i = 0; i + 1 < ImageRotationStore::kMaximumEntryCount; ++i)
        full["MGYxZTJkM2MtNGI1YS02OTc4LTg3OTYtYTViNGMzZDJlMWYw:" + std::to_string(1'000'000 + i) + ":123456:1700000000000"] =
            {90, std::int64_t(1'700'000'000 + i)};
    const std::string text = ImageRotationStore::encodeEntries(full);
    defaults->setValue(ImageRotationStore::kManualRotationsKey, QString::fromStdString(text));
    defaults->sync();
    store.setRotation(270, file);  // the 2000th
    double storeSeconds = 0, parseSeconds = 0;
    std::int64_t reads = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        const auto rotation = store.rotation(file);
        const auto middle = std::chrono::steady_clock::now();
        const Json parsed = json::parse(text);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rotation);
        benchmark::DoNotOptimize(parsed.size());
        if (rotation != 270) state.SkipWithError("the store lost its entry");
        storeSeconds += std::chrono::duration<double>(middle - begin).count();
        parseSeconds += std::chrono::duration<double>(end - middle).count();
        ++reads;
        state.SetIterationTime(std::chrono::duration<double>(middle - begin).count());
    }
    state.counters["entries"] = double(store.entries().size());
    state.counters["storeReadUs"] = storeSeconds / double(reads) * 1e6;
    state.counters["jsonParseUs"] = parseSeconds / double(reads) * 1e6;
    state.counters["readRatio"] = storeSeconds / parseSeconds;
}
BENCHMARK(BM_FullStoreRead)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return tovrin::bench::childBenchmarkMain(
        argc, argv, {{"--decode-child", 4, [](char** argv) { return decodeChild(argv[3], argv[2]); }}}, g_folder);
}
