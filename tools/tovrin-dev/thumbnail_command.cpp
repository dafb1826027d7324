// tovrin-dev thumbnail get FILE --bucket B [--out F.png] [--partials DIR] [--limit-seconds S]
// tovrin-dev thumbnail folder DIR --bucket B [--repeat N] [--limit-seconds S]
// File thumbnails through one real service (its generators, icons, caches
// and time limit), offscreen when there is no display.

#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/thumbnails/thumbnail_generators.h"
#include "Tovrin/thumbnails/thumbnail_service.h"

#include <QGuiApplication>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace tovrin::dev::thumbnail_cli {
namespace {

namespace fs = std::filesystem;

// Null means an application already exists and the caller owns nothing. Otherwise the caller must
// keep the result for as long as it uses the service.
std::unique_ptr<QGuiApplication> makeGuiApplication() {
    if (QCoreApplication::instance()) return nullptr;
    // Qt chooses its platform plugin while QGuiApplication is being constructed, so the offscreen
    // preference has to be in place before that.
    preferOffscreenWithoutDisplay();
    // QGuiApplication refers to argc and argv for its whole life, so they are static; locals would
    // dangle once this function returns. The name is a writable array because argv holds non-const
    // char pointers.
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

ThumbnailSizeBucket bucketArgument(const Arguments& a) {
    const std::string name = a.required("bucket");
    if (const auto bucket = thumbnailSizeBucketFromName(name)) return *bucket;
    // The names are typed out by hand, so a new bucket has to be added here and in the help text
    // of "thumbnail get".
    throw CommandError("--bucket must be grid, galleryStrip or galleryPreview, not \"" + name + "\"");
}

ThumbnailService::Configuration configurationArgument(const Arguments& a) {
    ThumbnailService::Configuration configuration;
    if (const auto seconds = a.optionalDouble("limit-seconds")) {
        // The negated comparison also refuses NaN, for which "> 0" is false.
        if (!(*seconds > 0) || *seconds > 86'400) throw CommandError("--limit-seconds must be above 0 and at most 86400");
        // Rounded to whole milliseconds but never below 1: 2.5 seconds give 2500, while 0.0004
        // gives 0.4, rounds to 0 and is raised to 1.
        configuration.generationTimeLimit = std::chrono::milliseconds(std::max<long long>(1, std::llround(*seconds * 1000)));
    }
    return configuration;
}

// The item a listing would give: the path and its modification date.
FileItem itemFor(const fs::path& file) {
    FileItem item = FileItem::placeholder(file, file.filename().string(), false, MediaKind::other, false, std::nullopt);
    std::error_code error;
    const auto written = fs::last_write_time(file, error);
    // The file clock may count from another epoch than the system clock, so the time is converted
    // first and then cast to the system clock's tick. When the date cannot be read, the item keeps
    // what the placeholder gave it and the request still goes ahead.
    if (!error) item.modifiedDate = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written));
    return item;
}

// The condition is tested before each wait, so an answer that is already there costs no waiting.
// There is no time limit here: the loop ends when the condition holds, which must come about while
// awaitEvents runs.
void awaitUntil(const std::function<bool()>& done) {
    while (!done()) awaitEvents();
}

// Which of the service's endings the last generation came to.
const char* sourceOf(const ThumbnailService::Statistics& before, const ThumbnailService::Statistics& after) {
    // The counters are compared, so one request may lie between the two snapshots: generated going
    // from 0 to 1 gives "generated". A time-out is looked at first and wins if both counters rose;
    // "icon" is the answer when neither did.
    if (after.timedOut > before.timedOut) return "timedOut";
    if (after.generated > before.generated) return "generated";
    return "icon";
}

int get(Arguments& a) {
    const fs::path file =
        fs::absolute(a.positional(1, "thumbnail get FILE --bucket B [--out F.png] [--partials DIR] [--limit-seconds S]").front());
    const ThumbnailSizeBucket bucket = bucketArgument(a);
    const ThumbnailService::Configuration configuration = configurationArgument(a);
    std::error_code error;
    if (!fs::exists(file, error)) throw CommandError("no such file: " + file.string());
    const std::optional<std::string> partialsFolder = a.value("partials");
    // The folder has to exist already, as nothing here creates it.
    if (partialsFolder && !fs::is_directory(*partialsFolder, error)) throw CommandError("no such folder: " + *partialsFolder);

    // Declared before the service, so it is destroyed after it.
    const auto application = makeGuiApplication();
    ThumbnailService service(configuration);
    const FileItem item = itemFor(file);
    // Made from the same item and bucket as the request, because the cache is asked with it once
    // the answer has come.
    const ThumbnailRequestKey key = ThumbnailRequestKey::forItem(item, bucket);
    int partials = 0;
    bool answered = false;
    std::optional<QImage> image;
    // A copy, so that later counting in the service cannot change the starting point.
    const ThumbnailService::Statistics before = service.statistics();
    // Both callbacks write to locals of this function by reference. The waiter is declared after
    // those locals and the service, so it is destroyed before them, also when an exception leaves
    // the function.
    ThumbnailWaiter waiter = service.thumbnail(
        item, bucket,
        [&](std::optional<QImage> result) {
            answered = true;
            image = std::move(result);
        },
        [&](const QImage& rough) {
            // Counted with or without a folder, and raised before the name is built, so the first
            // file is partial-1.png.
            ++partials;
            if (partialsFolder)
                rough.save(QString::fromStdString((fs::path(*partialsFolder) / ("partial-" + std::to_string(partials) + ".png")).string()),
                           "PNG");
        });
    awaitUntil([&] { return answered; });
    if (!image) throw CommandError("no picture of " + file.string());
    if (const auto out = a.value("out"))
        if (!image->save(QString::fromStdString(*out), "PNG")) throw CommandError("could not write " + *out);
    // The callback brings a bare image, so whether it is final is read from the cache entry.
    // Without an entry isFinal is false.
    const auto shown = service.cachedThumbnail(key);
    printJson({{"cacheName", key.cacheName()},
               {"isFinal", shown && shown->isFinal},
               {"width", image->width()},
               {"height", image->height()},
               {"partials", partials},
               {"source", sourceOf(before, service.statistics())},
               {"kind", thumbnailGeneratorKindName(thumbnailGeneratorKind(file))}});
    return 0;
}

int folder(Arguments& a) {
    const fs::path directory = fs::absolute(a.positional(1, "thumbnail folder DIR --bucket B [--repeat N] [--limit-seconds S]").front());
    const ThumbnailSizeBucket bucket = bucketArgument(a);
    const ThumbnailService::Configuration configuration = configurationArgument(a);
    const std::int64_t repeat = a.optionalInt("repeat").value_or(1);
    if (repeat < 1 || repeat > 1000) throw CommandError("--repeat must be 1 to 1000");
    std::error_code error;
    if (!fs::is_directory(directory, error)) throw CommandError("no such folder: " + directory.string());

    std::vector<fs::path> files;
    // If the folder cannot be opened, the iterator equals the end and the loop body never runs;
    // the check after the loop turns that into an error instead of an empty result.
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        std::error_code ignored;
        // Links are followed, so a link to a folder is left out, while an entry whose type cannot
        // be read is kept as a file.
        if (!entry.is_directory(ignored)) files.push_back(entry.path());
    }
    if (error) throw CommandError("cannot list " + directory.string() + ": " + error.message());
    // Directory order is unspecified; sorting makes the order of requests repeatable.
    std::sort(files.begin(), files.end());

    const auto application = makeGuiApplication();
    ThumbnailService service(configuration);
    std::map<std::string, std::int64_t> kinds;
    std::vector<ThumbnailWaiter> waiters;
    std::int64_t answered = 0;
    std::int64_t withoutImage = 0;
    const auto started = std::chrono::steady_clock::now();
    for (const fs::path& file : files) {
        // Counts files, not requests: 3 files with --repeat 4 add up to 3 here and to 12 requests.
        ++kinds[thumbnailGeneratorKindName(thumbnailGeneratorKind(file))];
        const FileItem item = itemFor(file);
        // Every request of a file is made before any generation can end.
        for (std::int64_t i = 0; i < repeat; ++i)
            waiters.push_back(service.thumbnail(item, bucket, [&](std::optional<QImage> image) {
                // Plain integers without a lock, so the callbacks have to run on the thread that
                // reads them in awaitUntil.
                ++answered;
                if (!image) ++withoutImage;
            }));
    }
    const auto requests = std::int64_t(waiters.size());
    // For a folder without files both sides are 0 and this returns at once.
    awaitUntil([&] { return answered == requests; });
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const ThumbnailService::Statistics& statistics = service.statistics();
    Json kindCounts = Json::object();
    for (const auto& [kind, count] : kinds) kindCounts[kind] = count;
    printJson({{"files", files.size()},
               {"requests", requests},
               {"kinds", kindCounts},
               {"generationsStarted", statistics.generationsStarted},
               {"generated", statistics.generated},
               {"icons", statistics.icons},
               {"timedOut", statistics.timedOut},
               {"withoutImage", withoutImage},
               {"elapsedSeconds", elapsed}});
    return 0;
}

TOVRIN_DEV_COMMAND("thumbnail get",
                   "A file's thumbnail through one service: thumbnail get FILE --bucket grid|galleryStrip|galleryPreview "
                   "[--out F.png] [--partials DIR] [--limit-seconds S]",
                   {}, get);
TOVRIN_DEV_COMMAND("thumbnail folder",
                   "Every file of a folder through one service, each asked N times at once: thumbnail folder DIR --bucket B "
                   "[--repeat N] [--limit-seconds S]",
                   {}, folder);

}  // namespace
}  // namespace tovrin::dev::thumbnail_cli
