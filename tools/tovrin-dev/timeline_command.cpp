// Timeline thumbnails from outside: one hover answered through a real
// engine, a warming session with its counts and speed, a bucket's cache key,
// and the trim of the disk cache; and the scrubber hovered with a thumbnail
// drawn with fixture data (`ui shot --widget viewer.video.scrubber`).
//
//   timeline thumb FILE --width W --at SECONDS [--out F.jpg] [--dir CACHES]
//   timeline warm FILE --width W [--limit-seconds S] [--dir CACHES]
//   timeline key FILE --buckets N --index I --duration D
//   timeline trim [--dir CACHES] [--limit-bytes B]
//
// CACHES stands for the user's caches folder ($XDG_CACHE_HOME or ~/.cache);
// the frames live in its "com.tovrin.mac/timeline-thumbnails".
#include "command_registry.h"
#include "composition_arguments.h"
#include "core_application.h"

#include "Tovrin/files/media_duration.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/thumbnails/thumbnails_ui/timeline_scrubber.h"
#include "Tovrin/thumbnails/timeline_thumbnail_disk_cache.h"
#include "Tovrin/thumbnails/timeline_thumbnail_engine.h"
#include "Tovrin/uikit/uikit.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QImageWriter>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <future>
#include <iostream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Links are followed, so a link to a regular file passes and a folder does not. The error_code
// overload keeps an unreadable path from throwing a filesystem exception, so it ends in the same
// message as a missing file.
std::filesystem::path mediaFile(Arguments& a, const char* usage) {
    const std::filesystem::path file = a.positional(1, usage).front();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) throw CommandError("no file at " + file.string());
    return file;
}

double trackWidth(Arguments& a) {
    const double width = finiteNumber(a.required("width"), "--width");
    // Written as a negated range so that a value failing either comparison is refused, NaN
    // included. Zero is out and 100000 is in.
    if (!(width > 0 && width <= 100000)) throw CommandError("--width needs more than 0 and at most 100000 points", 2);
    return width;
}

// Used by the commands that need the real playing time to lay out buckets; "timeline key" takes
// its duration from the command line instead.
double durationOf(const std::filesystem::path& file) {
    const std::optional<double> duration = readMediaDuration(file);
    if (!duration) throw CommandError("no playing time in " + file.string() + ": not a video FFmpeg can open");
    return *duration;
}

// Without --dir the folder stays at the default of Options, so the engine settles where the frames
// live.
TimelineThumbnailEngine::Options engineOptions(Arguments& a) {
    TimelineThumbnailEngine::Options options;
    if (const auto dir = a.value("dir")) options.cachesFolder = std::filesystem::path(*dir);
    return options;
}

// Answers one hover synchronously: the engine's callback fulfils a promise and this thread blocks
// on its future. JSON is printed for a failure as well, and the error follows it.
int timelineThumbCommand(Arguments& a) {
    const auto file = mediaFile(a, "timeline thumb FILE --width W --at SECONDS [--out F.jpg] [--dir CACHES]");
    const double width = trackWidth(a);
    const double at = finiteNumber(a.required("at"), "--at");
    const double duration = durationOf(file);
    ensureCoreApplication();  // Qt's image plugins load under it
    TimelineThumbnailEngine engine(engineOptions(a));
    // Set before the request, so that no warming runs beside the hover being answered.
    engine.setWarmingAllowed(false);  // this answers one hover only
    const TimelineThumbnailRequest request(file, duration, width, at);
    std::promise<std::optional<TimelineThumbnailDelivery>> answered;
    engine.thumbnail(request, [&answered](std::optional<TimelineThumbnailDelivery> d) { answered.set_value(std::move(d)); });
    // Waiting on the future runs no event loop, so the callback must come from another thread or
    // from within the call to thumbnail. There is no time limit on this wait.
    const std::optional<TimelineThumbnailDelivery> delivery = answered.get_future().get();
    // A missing delivery is tested first, because the source can be read only when there is one.
    const char* source = !delivery ? "failed"
                         : delivery->source == TimelineThumbnailDelivery::Source::disk ? "disk"
                                                                                        : "decoded";
    printJson(Json{{"bucketIndex", request.bucketIndex},
                   {"bucketCount", request.bucketCount},
                   {"bucketTime", request.bucketTime},
                   {"cacheKey", engine.cacheKey(request.bucketIndex, request.bucketCount).value_or("")},
                   {"source", source},
                   {"width", delivery ? delivery->image.width() : 0},
                   {"height", delivery ? delivery->image.height() : 0}});
    // Thrown after the JSON, so a failed hover still reports its bucket, the source "failed" and a
    // size of 0 by 0. The message names the bucket's time, which need not equal --at.
    if (!delivery) throw CommandError("no frame of " + file.string() + " near " + std::to_string(request.bucketTime) + " s");
    if (const auto out = a.value("out")) {
        // The format is given explicitly, so F is written as JPEG whatever its extension. The
        // quality is the disk cache's own constant.
        QImageWriter writer(QString::fromStdString(*out), "jpeg");
        writer.setQuality(TimelineThumbnailDiskCache::kJpegQuality);
        if (!writer.write(delivery->image)) throw CommandError("cannot write " + *out + ": " + writer.errorString().toStdString());
    }
    return 0;
}

// Warms a whole timeline and waits for the engine to report completion or for the limit to pass.
// Reaching the limit is no error: the counts so far are printed with "completed" false.
int timelineWarmCommand(Arguments& a) {
    const auto file = mediaFile(a, "timeline warm FILE --width W [--limit-seconds S] [--dir CACHES]");
    const double width = trackWidth(a);
    // An hour when no limit is given.
    const double limit = a.value("limit-seconds") ? finiteNumber(*a.value("limit-seconds"), "--limit-seconds") : 3600;
    if (!(limit > 0)) throw CommandError("--limit-seconds needs more than 0", 2);
    const double duration = durationOf(file);
    ensureCoreApplication();
    auto options = engineOptions(a);
    // The promise and the flag are declared before the engine, so they outlive it and a report
    // made during its destruction still finds them.
    std::promise<TimelineThumbnailEngine::WarmingReport> ended;
    bool reported = false;
    options.warmingEnded = [&](const TimelineThumbnailEngine::WarmingReport& report) {
        // A promise can be fulfilled once and a second set_value would throw, hence the flag.
        // Reports of sessions that did not complete are passed over, so for those the wait below
        // runs to its limit.
        if (!reported && report.completed) {
            reported = true;
            ended.set_value(report);
        }
    };
    // The clock starts before the engine is built, so its construction counts towards the seconds
    // and the speed.
    const auto started = std::chrono::steady_clock::now();
    // The options are moved in here, so the callback above has to be set before this line.
    TimelineThumbnailEngine engine(std::move(options));
    engine.prepare(file, duration, width);
    auto future = ended.get_future();
    const bool completed = future.wait_for(std::chrono::duration<double>(limit)) == std::future_status::ready;
    // Read before the session is closed, so that the closing does not lower the frames per second.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    engine.closeSession();
    const TimelineThumbnailEngine::Statistics st = engine.statistics();
    // The speed counts stored frames and not skipped ones: 90 stored and 30 skipped in 45 seconds
    // give 2.0. The test for elapsed above 0 avoids a division by zero.
    printJson(Json{{"bucketCount", bucketCount(duration, width)},
                   {"stored", st.warmingStored},
                   {"skipped", st.warmingSkipped},
                   {"failed", st.warmingFailed},
                   {"completed", completed},
                   {"seconds", elapsed},
                   {"framesPerSecond", elapsed > 0 ? st.warmingStored / elapsed : 0.0},
                   {"decodeTimeouts", st.decodeTimeouts},
                   {"cacheDirectory", st.cacheDirectory ? Json(st.cacheDirectory->string()) : Json(nullptr)}});
    return 0;
}

// Works out a key without an engine and without decoding. The duration comes from the command
// line, so the file has to exist but need not be playable.
int timelineKeyCommand(Arguments& a) {
    const auto file = mediaFile(a, "timeline key FILE --buckets N --index I --duration D");
    const std::int64_t buckets = a.requiredInt("buckets");
    const std::int64_t index = a.requiredInt("index");
    const double duration = finiteNumber(a.required("duration"), "--duration");
    if (buckets < 1 || buckets > 240) throw CommandError("--buckets needs 1 to 240", 2);
    // Indexes start at 0: with 240 buckets the last one is 239.
    if (index < 0 || index >= buckets) throw CommandError("--index needs 0 to buckets - 1", 2);
    if (!isPositiveFinite(duration)) throw CommandError("--duration needs more than 0 seconds", 2);
    const std::optional<std::string> fingerprint = TimelineThumbnailDiskCache::fingerprint(file);
    // Drawn anew on each run and handed to both cacheKey and keyText, so that the printed text and
    // key come from the same inputs. Two separate draws would give them different sessions.
    const std::string session = Uuid::random().string();
    const std::string key = TimelineThumbnailDiskCache::cacheKey(fingerprint, session, duration, index, buckets);
    printJson(Json{{"fingerprint", optionalText(fingerprint)},
                   {"keyText", TimelineThumbnailDiskCache::keyText(fingerprint, session, duration, index, buckets)},
                   {"cacheKey", key},
                   {"fileName", key + ".jpg"}});
    return 0;
}

// Trims the folder directly through the disk cache, without starting an engine. The caches folder
// stays empty when --dir is missing, which leaves the choice to makeCacheDirectory.
int timelineTrimCommand(Arguments& a) {
    std::optional<std::filesystem::path> caches;
    if (const auto dir = a.value("dir")) caches = std::filesystem::path(*dir);
    const std::int64_t limit = a.optionalInt("limit-bytes").value_or(TimelineThumbnailDiskCache::kSizeLimitBytes);
    // 0 is accepted as a limit; negative numbers are refused before the folder is touched.
    if (limit < 0) throw CommandError("--limit-bytes needs 0 or more", 2);
    const auto folder = TimelineThumbnailDiskCache::makeCacheDirectory(caches);
    if (!folder)
        throw CommandError("no timeline thumbnail folder: it cannot be made, or com.tovrin.mac or timeline-thumbnails "
                           "is a link or another user's");
    const auto result = TimelineThumbnailDiskCache(folder).trim(limit);
    printJson(Json{{"folder", folder->string()},
                   {"bytesBefore", result.bytesBefore},
                   {"bytesAfter", result.bytesAfter},
                   {"removed", result.removed}});
    return 0;
}

TOVRIN_DEV_COMMAND("timeline thumb",
                   "One timeline hover through a real engine: FILE --width W --at SECONDS [--out F.jpg] [--dir CACHES]; "
                   "prints bucketIndex, bucketCount, cacheKey, source disk|decoded|failed, width, height",
                   {}, timelineThumbCommand);
TOVRIN_DEV_COMMAND("timeline warm",
                   "A warming session of a video's timeline: FILE --width W [--limit-seconds S] [--dir CACHES]; "
                   "prints buckets stored, skipped and failed and frames per second",
                   {}, timelineWarmCommand);
TOVRIN_DEV_COMMAND("timeline key", "The cache key of a timeline bucket: FILE --buckets N --index I --duration D",
                   {}, timelineKeyCommand);
// The 512 MiB in this text is typed by hand, while the command takes its default from
// kSizeLimitBytes, so the two have to be changed together.
TOVRIN_DEV_COMMAND("timeline trim",
                   "Trims the timeline thumbnail folder to 512 MiB (or --limit-bytes B): [--dir CACHES]; prints bytes "
                   "before and after",
                   {}, timelineTrimCommand);

// The scrubber of a 10-minute video hovered at its middle, with the hover
// preview of a drawn frame above the pointer.
std::unique_ptr<QWidget> hoveredScrubber(ViewFixture&) {
    // The labels, the layout and the scrubber are children of this widget, so deleting it deletes
    // them too. That is why raw pointers to them are enough below.
    auto view = std::make_unique<QWidget>();
    view->setObjectName(QStringLiteral("viewer.video.scrubber.fixture"));
    auto* column = new QVBoxLayout(view.get());
    auto* preview = new QLabel(view.get());
    QImage frame(320, 180, QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the image is used again; an image should not be
        // changed or converted while a painter is still active on it.
        QPainter painter(&frame);
        QLinearGradient gradient(0, 0, 320, 180);
        gradient.setColorAt(0, QColor(40, 90, 160));
        gradient.setColorAt(1, QColor(220, 150, 60));
        painter.fillRect(frame.rect(), gradient);
        painter.setPen(Qt::white);
        painter.drawText(frame.rect(), Qt::AlignCenter, QStringLiteral("05:00"));
    }
    // Set after the painting, so the drawing above works in plain pixels. At ratio 2 the 320 by
    // 180 pixels take up 160 by 90 points in the label.
    frame.setDevicePixelRatio(2);
    preview->setPixmap(QPixmap::fromImage(frame));
    preview->setObjectName(QStringLiteral("viewer.video.scrubber.preview"));
    auto* time = new QLabel(view.get());
    auto* scrubber = new TimelineScrubber(view.get());
    // 125 of 600 seconds is 02:05 in a 10-minute video.
    scrubber->setPosition(125, 600);
    // An empty hover hides the preview and clears the time. The captured labels belong to the same
    // parent as the scrubber that holds this callback.
    scrubber->onHover = [preview, time](std::optional<TimelineHover> hover) {
        preview->setVisible(bool(hover));
        time->setText(hover ? QString::fromStdString(MomentCitation::timestamp(hover->seconds)) : QString());
    };
    column->addWidget(preview, 0, Qt::AlignHCenter);
    column->addWidget(time, 0, Qt::AlignHCenter);
    column->addWidget(scrubber);
    // Calls the callback directly in place of a pointer movement, so it must come after the
    // assignment above. 300 seconds is the middle of 600 and matches the "05:00" drawn in the
    // frame.
    scrubber->onHover(TimelineHover{300, 210, 400});
    return view;
}

// The times in this description repeat the fixture's numbers, 125 and 300 seconds, and have to
// follow them when they change.
const ViewGalleryEntry kScrubber("viewer.video.scrubber",
                                 "The timeline scrubber of a 10-minute video at 02:05, hovered at 05:00 with its frame",
                                 QSize(420, 160), hoveredScrubber);

}  // namespace
