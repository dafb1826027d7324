// FileTypeFacts::inspect over 1000 generated files (images, video, audio,
// documents), in files per second, against a bare loop over the same files
// that only opens each one with libavformat (header only) or QImageReader and
// closes it. The counter "inspect_per_bare" is the ratio of the two times:
// what the rules, the content type, the revision and the 16-byte header read
// add on top of the unavoidable open.
#include "Tovrin/files/files.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

struct Sample {
    fs::path path;
    MediaKind kind;
};

// Builds its files once in the constructor and deletes the folder in the destructor, so paths
// taken from samples() are valid only while the object lives.
class Corpus {
public:
    Corpus() {
        std::string pattern = (fs::temp_directory_path() / "tovrin-files-bench-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and it holds the real folder name afterwards.
        if (!::mkdtemp(pattern.data())) std::abort();
        m_dir = pattern;
        const fs::path proto = m_dir / "proto";
        fs::create_directory(proto);
        // At 5 frames per second, 0.4 seconds gives 2 frames, which keeps encoding and copying
        // short. The codecs are named here, whereas the audio string leaves the codec to each row
        // below.
        const std::string video = "-f lavfi -i testsrc=size=32x32:rate=5 -f lavfi -i sine=sample_rate=8000 -t 0.4 "
                                  "-c:v libx264 -c:a aac";
        const std::string audio = "-f lavfi -i sine=sample_rate=8000 -t 0.4";
        const std::vector<std::tuple<std::string, std::string, MediaKind>> media = {
            {"a.mp4", video, MediaKind::video},
            {"b.mov", video + " -f mov", MediaKind::video},
            {"c.m4a", audio + " -c:a aac", MediaKind::audio},
            {"d.wav", audio, MediaKind::audio},
            {"e.mp3", audio + " -c:a libmp3lame", MediaKind::audio},
        };
        std::vector<Sample> prototypes;
        for (const auto& [name, args, kind] : media) {
            const std::string command =
                "ffmpeg -nostdin -v error -y " + args + " '" + (proto / name).string() + "'";
            // Each prototype is needed for the mix of files, so a failing ffmpeg run ends the
            // process rather than leaving a smaller corpus.
            if (std::system(command.c_str()) != 0) std::abort();
            prototypes.push_back({proto / name, kind});
        }
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(QString::fromStdString((proto / "f.png").string()), "PNG");
        image.save(QString::fromStdString((proto / "g.jpg").string()), "JPEG");
        prototypes.push_back({proto / "f.png", MediaKind::image});
        prototypes.push_back({proto / "g.jpg", MediaKind::image});
        // The temporary stream is closed at the end of the statement, so the bytes are on file
        // before the copies below are made.
        std::ofstream(proto / "h.pdf") << "%PDF-1.4\n%\xE2\xE3\n1 0 obj\n<<>>\nendobj\n";
        std::ofstream(proto / "i.txt") << "Some notes about the trip.\n";
        prototypes.push_back({proto / "h.pdf", MediaKind::document});
        prototypes.push_back({proto / "i.txt", MediaKind::document});

        for (int i = 0; i < 1000; ++i) {
            // With nine prototypes the index wraps at 9: files 0 and 9 both come from a.mp4. As
            // 1000 is 111 * 9 + 1, a.mp4 is copied 112 times and the others 111 times.
            const Sample& from = prototypes[static_cast<std::size_t>(i) % prototypes.size()];
            // The running number keeps names apart, since copy_file throws when the target exists.
            // Keeping the prototype's name at the end preserves its extension.
            const fs::path to = m_dir / (std::to_string(i) + "-" + from.path.filename().string());
            fs::copy_file(from.path, to);
            m_samples.push_back({to, from.kind});
        }
    }
    ~Corpus() {
        std::error_code ec;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        fs::remove_all(m_dir, ec);
    }
    const std::vector<Sample>& samples() const { return m_samples; }

private:
    fs::path m_dir;
    std::vector<Sample> m_samples;
};

// The first call builds the corpus and later calls reuse it; it is destroyed at normal process
// exit.
const Corpus& corpus() {
    static const Corpus c;
    return c;
}

// Documents take the QImageReader path along with images, so a PDF or text file costs an open plus
// a failed format probe.
void bareOpen(const Sample& sample) {
    if (sample.kind == MediaKind::video || sample.kind == MediaKind::audio) {
        AVFormatContext* context = nullptr;
        // On failure avformat_open_input frees the context itself, so only a successful open is
        // followed by a close.
        if (avformat_open_input(&context, sample.path.c_str(), nullptr, nullptr) == 0) avformat_close_input(&context);
        return;
    }
    QFile file(QString::fromStdString(sample.path.string()));
    if (!file.open(QIODevice::ReadOnly)) return;
    QImageReader reader(&file);
    benchmark::DoNotOptimize(reader.format());
}

void BM_InspectAgainstBareOpen(benchmark::State& state) {
    // Fetching the samples before the loop keeps ffmpeg and the 1000 copies out of both timings.
    const auto& samples = corpus().samples();
    av_log_set_level(AV_LOG_QUIET);
    double inspectSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        // The middle time stamp ends one pass and starts the other, so both cover the same files
        // in the same order.
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& s : samples) benchmark::DoNotOptimize(FileTypeFacts::inspect(s.path, s.kind, std::nullopt));
        const auto t1 = std::chrono::steady_clock::now();
        for (const auto& s : samples) bareOpen(s);
        const auto t2 = std::chrono::steady_clock::now();
        inspectSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // Three iterations over 1000 files make 3000 per side. That count cancels out in the ratio: 6
    // seconds against 4 gives 1.5.
    const double files = double(samples.size()) * double(state.iterations());
    state.counters["inspect_files_per_s"] = files / inspectSeconds;
    state.counters["bare_files_per_s"] = files / bareSeconds;
    state.counters["inspect_per_bare"] = inspectSeconds / bareSeconds;
}
BENCHMARK(BM_InspectAgainstBareOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
