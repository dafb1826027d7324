// The folder catalogue: listing with sort of 10k and 100k entries against a
// bare readdir plus std::sort by name ("list_per_bare"), and enrichment of
// 1000 mixed generated files against a bare libavformat open/close and
// QImageReader::size() loop ("enrich_per_bare"). Ratios come from the same run.
#include "Tovrin/files/files.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// Makes a new, empty folder and leaves its removal to the caller. The label tells the listing and
// enrichment folders apart.
fs::path scratch(const char* label) {
    std::string pattern = (fs::temp_directory_path() / (std::string("tovrin-") + label + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// Owns a folder of empty files in mixed types, with some subfolders, and removes it on
// destruction.
class ListingFolder {
public:
    explicit ListingFolder(int count) : m_dir(scratch("catalog-list")) {
        const char* extensions[] = {".mp4", ".jpg", ".m4a", ".txt", ".mov"};
        for (int i = 0; i < count; ++i) {
            // Scatters the numbers so that files are not created in name order: with 10,000 files,
            // i = 1 gives 7919 and i = 2 gives 5838. As 7919 shares no factor with 10,000 or
            // 100,000, no number comes twice. The product has to fit an int, which holds up to
            // about 271,000 files.
            const fs::path file = m_dir / ("clip " + std::to_string((i * 7919) % count) + extensions[i % 5]);
            const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
            if (fd >= 0) ::close(fd);
            // The subfolders come on top of the files: 20 for 10,000, so 10,020 entries in all.
            if (i % 500 == 0) fs::create_directory(m_dir / ("folder " + std::to_string(i)));
        }
    }
    ~ListingFolder() {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    const fs::path& path() const { return m_dir; }

private:
    fs::path m_dir;
};

// The least a listing can do: read the names, drop those starting with a dot (which covers "." and
// ".."), and sort by bytes. Names are copied because the next readdir may overwrite the entry.
std::vector<std::string> bareList(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void BM_ListFolderAgainstBareReaddir(benchmark::State& state) {
    // Keeps each folder for the life of the program, so entering the function again with the same
    // count does not create the files anew.
    static std::map<int, std::unique_ptr<ListingFolder>> folders;
    auto& folder = folders[int(state.range(0))];
    if (!folder) folder = std::make_unique<ListingFolder>(int(state.range(0)));
    double listSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        // The two listings take turns within an iteration, so slow spells of the machine tend to
        // affect both. The benchmark's own time covers the pair; the counters split it.
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(FileCatalogService::listFolderNow(folder->path()));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bareList(folder->path()));
        const auto t2 = std::chrono::steady_clock::now();
        listSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["list_ms"] = 1000 * listSeconds / double(state.iterations());
    state.counters["bare_ms"] = 1000 * bareSeconds / double(state.iterations());
    // Both sums cover the same iterations, so no division by their number is needed.
    state.counters["list_per_bare"] = listSeconds / bareSeconds;
}
BENCHMARK(BM_ListFolderAgainstBareReaddir)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Makes one small file of each of five kinds, copies them to 1,000 files and lists the folder
// once, so that enrichment and the bare loop work through the same items.
class MixedFolder {
public:
    MixedFolder() : m_dir(scratch("catalog-enrich")) {
        const fs::path proto = m_dir / "proto";
        fs::create_directory(proto);
        // Kept tiny so that opening dominates: the videos have two frames (5 per second for 0.4
        // s), the sound 3,200 samples. The second video also asks for a rotation tag.
        const std::map<std::string, std::string> media = {
            {"a.mp4", "-f lavfi -i testsrc=size=32x32:rate=5 -t 0.4 -c:v mpeg4"},
            {"b.mov", "-f lavfi -i testsrc=size=32x32:rate=5 -t 0.4 -c:v mpeg4 -metadata:s:v:0 rotate=90"},
            {"c.wav", "-f lavfi -i sine=sample_rate=8000 -t 0.4"},
        };
        for (const auto& [name, args] : media) {
            // Needs ffmpeg on PATH. With -nostdin it does not read the terminal; a missing or
            // failing ffmpeg gives a non-zero status and ends the program.
            const std::string command = "ffmpeg -nostdin -v error -y " + args + " '" + (proto / name).string() + "'";
            if (std::system(command.c_str()) != 0) std::abort();
        }
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(QString::fromStdString((proto / "d.jpg").string()), "JPEG");
        image.save(QString::fromStdString((proto / "e.png").string()), "PNG");
        const std::vector<std::string> names = {"a.mp4", "b.mov", "c.wav", "d.jpg", "e.png"};
        for (int i = 0; i < 1000; ++i) {
            // Gives 200 files of each kind. The number in front keeps names unique: i = 7 makes
            // "7-c.wav".
            const std::string& name = names[std::size_t(i) % names.size()];
            fs::copy_file(proto / name, m_dir / (std::to_string(i) + "-" + name));
        }
        // Has to go before the listing, or the folder of originals would be among the items.
        fs::remove_all(proto);
        m_items = FileCatalogService::listFolderNow(m_dir).items;
    }
    ~MixedFolder() {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    const std::vector<FileItem>& items() const { return m_items; }

private:
    fs::path m_dir;
    std::vector<FileItem> m_items;
};

// Opens a file with the library suited to its kind and reads no further than that needs. A failed
// avformat_open_input frees the context itself, so only a successful one is closed. For images,
// size() can usually be answered from the header without decoding pixels.
void bareOpen(const FileItem& item) {
    if (item.mediaKind != MediaKind::image) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, item.url.c_str(), nullptr, nullptr) == 0) avformat_close_input(&context);
        return;
    }
    QFile file(QString::fromStdString(item.url.string()));
    if (!file.open(QIODevice::ReadOnly)) return;
    QImageReader reader(&file);
    benchmark::DoNotOptimize(reader.size());
}

void BM_EnrichAgainstBareOpen(benchmark::State& state) {
    static MixedFolder folder;
    // Keeps libavformat's messages off the terminal, where printing them would add to the times.
    av_log_set_level(AV_LOG_QUIET);
    FileCatalogService catalogue;
    double enrichSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // All requests are made before the first wait, so the service is free to overlap them. The
        // order of the waits does not matter, as the clock is read after the last one. The bare
        // loop opens one file after another on this thread.
        std::vector<std::future<FileItem>> pending;
        for (const auto& item : folder.items()) pending.push_back(catalogue.enrichMetadata(item));
        for (auto& done : pending) benchmark::DoNotOptimize(done.get());
        const auto t1 = std::chrono::steady_clock::now();
        for (const auto& item : folder.items()) bareOpen(item);
        const auto t2 = std::chrono::steady_clock::now();
        enrichSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // 1,000 items over 2 iterations make 2,000 files.
    const double files = double(folder.items().size()) * double(state.iterations());
    state.counters["enrich_files_per_s"] = files / enrichSeconds;
    state.counters["bare_files_per_s"] = files / bareSeconds;
    // Below 1 means enrichment finished sooner than the one-by-one loop.
    state.counters["enrich_per_bare"] = enrichSeconds / bareSeconds;
}
BENCHMARK(BM_EnrichAgainstBareOpen)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
