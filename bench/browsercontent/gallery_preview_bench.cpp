// The gallery preview's picture after a selection change, in one run beside
// its baseline: the still-image load over the real thumbnail service for a
// 12-megapixel JPEG (4000 × 3000) whose galleryPreview thumbnail is cached,
// and one whose is not (each run on an emptied cache), against QImageReader
// decoding the same file straight to the galleryPreview pixel size.

#include "Tovrin/browsercontent/gallery_preview_image_load.h"
#include "Tovrin/browsercontent/gallery_preview_pane_state.h"
#include "Tovrin/core/event_loop_wait.h"
#include "bench/support/photo_scene.h"
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/temp_folder.h"

#include <QImageReader>

#include <benchmark/benchmark.h>

#include <chrono>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Photo {
    test::TempFolder folder;
    fs::path file = folder / "IMG_4000.jpg";
    FileItem item;
    Photo() {
        bench::photoScene(4000, 3000).save(QString::fromStdString(file.string()), "JPEG", 90);
        item = FileItem::placeholder(file, file.filename().string(), false, MediaKind::image, false, std::nullopt);
        item.modifiedDate = std::chrono::system_clock::now();
    }
};

Photo& photo() {
    static Photo made;
    return made;
}

// A neighbour to select first, so each selection of the photo is a change.
FileItem neighbour() {
    return FileItem::placeholder(photo().folder / "Notes.txt", "Notes.txt", false, MediaKind::other, false, std::nullopt);
}

// Seconds from the selection until the final picture is in the pane's state.
double selectPhoto(GalleryPreviewPaneState& state, GalleryPreviewImageLoad& load) {
    load.setItem(neighbour());
    const auto start = Clock::now();
    load.setItem(photo().item);
    while (load.isLoading()) awaitEvents(1);
    const double seconds = secondsSince(start);
    if (!state.previewImage()) std::abort();
    return seconds;
}

double scaledDecode() {
    const auto start = Clock::now();
    QImageReader reader(QString::fromStdString(photo().file.string()));
    reader.setScaledSize(QSize(reader.size()).scaled(thumbnailPixelSize(ThumbnailSizeBucket::galleryPreview), Qt::KeepAspectRatio));
    benchmark::DoNotOptimize(reader.read());
    return secondsSince(start);
}

void measure(benchmark::State& run, bool cached) {
    ThumbnailService service;
    ThumbnailServiceGallerySource source(service);
    GalleryPreviewPaneState state;
    GalleryPreviewImageLoad load(state, source);
    load.appear();
    selectPhoto(state, load);  // warms the decoder and, for the cached runs, the cache
    double loadSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : run) {
        if (!cached) service.removeAllThumbnails();
        const double seconds = selectPhoto(state, load);
        run.SetIterationTime(seconds);
        loadSeconds += seconds;
        baselineSeconds += scaledDecode();
    }
    const double n = double(run.iterations());
    run.counters["selection_to_picture_ms"] = 1000 * loadSeconds / n;
    run.counters["qimagereader_scaled_ms"] = 1000 * baselineSeconds / n;
    run.counters["ratio_to_scaled_decode"] = loadSeconds / baselineSeconds;
}

void BM_GalleryPreviewCached(benchmark::State& run) { measure(run, true); }
BENCHMARK(BM_GalleryPreviewCached)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_GalleryPreviewUncached(benchmark::State& run) { measure(run, false); }
BENCHMARK(BM_GalleryPreviewUncached)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_GUI_BENCHMARK_MAIN()
