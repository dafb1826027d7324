// Moment frames from outside: requests through one Moment-frame service,
// each printed with its key, where its answer came from (decoded, shared
// with a decode in flight, cached, none), its size and cost, and the peak
// number of decodes at once; and the Moment tile drawn with fixture data
// (`ui shot --widget moment.tile`).
//
//   frames get --media FILE [--media FILE ...] --at S [--at S ...] --width W [--height H]
//              [--count N] [--parallel P]
//
// Request i asks for media i mod M at time i mod A; P requests are asked at
// once, then the next P once those are answered.
#include "command_registry.h"
#include "composition_arguments.h"
#include "core_application.h"

#include "Tovrin/design/design.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"
#include "Tovrin/thumbnails/thumbnail_service.h"
#include "Tovrin/thumbnails/thumbnails_ui/media_moment_thumbnail_view.h"
#include "Tovrin/uikit/uikit.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Two tools share this code: a command that sends frame requests to a MatchFrameThumbnailService
// in waves, and a gallery entry that lays out four tiles over fixture sources. The command's
// answer callbacks write to its local variables while it pumps the event loop, so they have to run
// on that same thread: the counter, the tally and the output have no lock. The strings returned
// here are both the printed origin and the key of the tally, so they must match the list the final
// summary walks. The tile half builds its services inside the ViewFixture and waits for the loads
// that can finish before it hands over the widget.
const char* originName(MatchFrameThumbnailService::Origin origin) {
    switch (origin) {
    case MatchFrameThumbnailService::Origin::cached: return "cached";
    case MatchFrameThumbnailService::Origin::decoded: return "decoded";
    case MatchFrameThumbnailService::Origin::shared: return "shared";
    case MatchFrameThumbnailService::Origin::none: break;
    }
    return "none";
}

int framesGetCommand(Arguments& a) {
    std::vector<std::filesystem::path> media;
    for (const std::string& value : a.values("media")) {
        std::error_code error;
        // The error_code overload does not throw, so a missing path, a directory and an unreadable
        // path all end in the same message.
        if (!std::filesystem::is_regular_file(value, error)) throw CommandError("no file at " + value);
        media.emplace_back(value);
    }
    if (media.empty()) throw CommandError("frames get needs --media FILE", 2);
    std::vector<double> times;
    for (const std::string& value : a.values("at")) times.push_back(finiteNumber(value, "--at"));
    if (times.empty()) throw CommandError("frames get needs --at SECONDS", 2);
    const double width = finiteNumber(a.required("width"), "--width");
    // Without --height the frame is 16:9, rounded to whole points: 320 gives 180, and 100 gives
    // 56.25, so 56. The smallest width, 1, gives 0.5625, which rounds to 1 and still passes the
    // range check below.
    const double height = a.value("height") ? finiteNumber(*a.value("height"), "--height") : std::round(width * 0.5625);
    // Written as a negated range so that a NaN would be refused as well, since every comparison
    // with NaN is false.
    if (!(width >= 1 && width <= 4096 && height >= 1 && height <= 4096))
        throw CommandError("--width and --height need 1 to 4096 points", 2);
    // The default is one request per media and time combination by number, not by pairing. Two
    // files and three times give 6 requests that reach all 6 pairs, but two files and two times
    // give 4 requests that reach only (0, 0) and (1, 1), each twice, because both lists advance
    // with the same index.
    const std::int64_t count = a.optionalInt("count").value_or(std::int64_t(media.size() * times.size()));
    const std::int64_t parallel = a.optionalInt("parallel").value_or(1);
    if (count < 1 || count > 100000) throw CommandError("--count needs 1 to 100000 requests", 2);
    // The lower bound keeps the request loop moving: a wave of 0 would never advance next.
    if (parallel < 1 || parallel > 1000) throw CommandError("--parallel needs 1 to 1000 requests", 2);

    ensureCoreApplication();
    MatchFrameThumbnailService service;
    const QSizeF size(width, height);
    std::map<std::string, int> origins;
    std::vector<std::unique_ptr<MatchFrameThumbnailService::Request>> requests;
    QElapsedTimer clock;
    clock.start();
    std::int64_t next = 0;
    while (next < count) {
        // The last wave takes what is left: 10 requests with --parallel 4 go out as 4, 4 and 2.
        const std::int64_t wave = std::min(parallel, count - next);
        int answered = 0;
        // The handles of a wave are held until the whole wave has answered and are dropped only
        // here, or when the command returns.
        requests.clear();
        for (std::int64_t i = 0; i < wave; ++i, ++next) {
            const auto& file = media[std::size_t(next) % media.size()];
            const double at = times[std::size_t(next) % times.size()];
            const std::string key = MatchFrameThumbnailService::cacheKey(file, at, width);
            // index and key are copied because next moves on and key leaves scope before a later
            // answer arrives. The rest is captured by reference, including the per-wave counter,
            // which is sound only because the loop does not leave the wave until each request has
            // answered. An answer given inside the call itself is counted too.
            requests.push_back(service.thumbnail(file, at, size, [&, index = next, key](const auto& answer) {
                ++answered;
                ++origins[originName(answer.origin)];
                Json line{{"index", index}, {"key", key}, {"origin", originName(answer.origin)}};
                // An answer without a frame still prints its line, just without the size and cost
                // fields.
                if (answer.frame) {
                    line["width"] = answer.frame->image.width();
                    line["height"] = answer.frame->image.height();
                    line["pointWidth"] = answer.frame->pointSize.width();
                    line["pointHeight"] = answer.frame->pointSize.height();
                    line["cost"] = answer.frame->cost();
                }
                std::cout << line.dump() << std::endl;
            }));
        }
        while (answered < wave) dev::awaitEvents();
    }
    // Read after the last wave, so the time includes the waits between waves and the printing of
    // the lines.
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const MomentFramePool::Statistics statistics = service.pool().statistics();
    // The rate divides by at least 1e-9 s, so a run too short to measure does not divide by zero.
    Json summary{{"requests", count},
                 {"elapsedSeconds", seconds},
                 {"framesPerSecond", double(count) / std::max(seconds, 1e-9)},
                 {"peakConcurrentDecodes", statistics.peakActiveDecodes},
                 {"decodesStarted", statistics.decodesStarted},
                 {"coalesced", statistics.coalescedCount},
                 {"generators", statistics.generatorOrder.size()},
                 {"cachedFrames", service.cachedCount()},
                 {"cachedCost", service.cachedCost()}};
    // operator[] inserts 0 for an origin that did not occur, so the summary carries the same four
    // keys on each run.
    for (const char* origin : {"decoded", "shared", "cached", "none"}) summary[origin] = origins[origin];
    std::cout << summary.dump() << std::endl;
    return 0;
}

TOVRIN_DEV_COMMAND("frames get",
                   "Moment frames through one frame service: --media FILE... --at S... --width W [--height H] "
                   "[--count N] [--parallel P]; one JSON line per answer (key, origin decoded|shared|cached|none, "
                   "size, cost), then the totals with the peak number of decodes at once",
                   {}, framesGetCommand);

// The tile's fixtures: frames drawn here, a file thumbnail for one file, a
// decode that never ends for another.
QImage fixturePicture(QSize size, QColor from, QColor to) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    // A new QImage holds uninitialised pixels; this fill covers them before the circle is drawn.
    // The circle is placed by fractions of the size, so 240 by 180 puts it at (168, 63) with
    // radius 21.6.
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.35), size.height() * 0.12, size.height() * 0.12);
    return image;
}

class FixtureFrames final : public MomentFrameGenerating {
public:
    explicit FixtureFrames(std::filesystem::path file) : m_file(std::move(file)) {}
    std::optional<MomentFrameImage> frame(double, QSizeF size, std::stop_token stop) override {
        // The bare file name picks the behaviour: loading.mov holds its calling thread until a
        // stop is requested, checking every 5 ms, frame.mov gets a picture, and other names get no
        // frame.
        const std::string name = m_file.filename().string();
        if (name == "loading.mov") {
            while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return std::nullopt;
        }
        if (name != "frame.mov") return std::nullopt;
        // Drawn at two pixels per point: a 120 by 90 request makes a 240 by 180 image.
        return MomentFrameImage::fromPixels(
            fixturePicture(QSize(int(size.width() * 2), int(size.height() * 2)), QColor(40, 70, 140), QColor(220, 120, 60)));
    }

private:
    std::filesystem::path m_file;
};

// File thumbnails of the fixtures: "thumbnail.mov" has one, made on the
// launcher; the others end with none and no icon.
std::unique_ptr<ThumbnailRepresentationStream> fixtureFileThumbnail(TaskLauncher& launcher,
                                                                    const std::filesystem::path& file) {
    // Worked out up front and captured by value, because the work may run on the launcher after
    // the reference to file has gone.
    const bool has = file.filename() == "thumbnail.mov";
    return std::make_unique<LaunchedThumbnailStream>(
        launcher, "fixture.thumbnail", [has](const LaunchedThumbnailStream::Yield& yield, std::stop_token) {
            if (has) yield({fixturePicture(QSize(240, 180), QColor(30, 120, 90), QColor(200, 210, 90)), true});
        });
}

std::unique_ptr<QWidget> momentTiles(ViewFixture& fixture) {
    // The services are made in the fixture, not as locals, since the returned tiles go on using
    // them after this function ends.
    auto& frames = fixture.make<MatchFrameThumbnailService>(
        [](const std::filesystem::path& file) { return std::make_shared<FixtureFrames>(file); });
    auto& launcher = fixture.make<TaskLauncher>(1);
    // The last callback returns a null image as the icon, which leaves none.mov with nothing but
    // its symbol.
    auto& files = fixture.make<ThumbnailService>(
        ThumbnailServiceConfiguration{},
        [&launcher](const std::filesystem::path& file, QSize) { return fixtureFileThumbnail(launcher, file); },
        [](const std::filesystem::path&, QSize) { return QImage(); });
    auto view = std::make_unique<TovrinColorSurface>(TovrinColorRole::window);
    auto* row = new QHBoxLayout(view.get());
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);
    std::vector<MediaMomentThumbnailView*> tiles;
    // loading.mov has to stay last: the wait below leaves out the final tile.
    const std::pair<const char*, const char*> shown[] = {
        {"frame.mov", "Frame"}, {"thumbnail.mov", "File thumbnail"}, {"none.mov", "Symbol"}, {"loading.mov", "Loading"}};
    for (const auto& [file, caption] : shown) {
        auto* column = new QVBoxLayout;
        MediaMomentThumbnailView::Content content;
        content.mediaURL = std::filesystem::path("/fixtures") / file;
        content.mediaKind = MediaKind::video;
        content.seconds = 12.5;
        content.displaySize = QSizeF(120, 90);
        content.identity = file;
        // Tiles and labels start without a parent. They pass to view when the column joins row,
        // which is already view's layout.
        auto* tile = new MediaMomentThumbnailView(frames, &files, content);
        tiles.push_back(tile);
        column->addWidget(tile);
        auto* label = new QLabel(QString::fromLatin1(caption));
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
        row->addLayout(column);
    }
    row->addStretch(1);
    // Shown off screen here, so the loads run and settle before the picture is taken.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    QElapsedTimer waited;
    waited.start();
    // Waits for the first three tiles only, since the fourth never settles by design and would use
    // up the whole limit. When the limit passes, the view is returned as it stands.
    while (waited.elapsed() < test::eventWaitMs() &&
           std::any_of(tiles.begin(), tiles.end() - 1, [](const auto* tile) { return tile->isLoading(); }))
        dev::awaitEvents(10);
    return view;
}

// Constructing this object registers the entry at program start. Four tiles of 120, three gaps of
// 16 and two margins of 12 need 552 of the 600 points; the stretch takes the rest.
const ViewGalleryEntry kMomentTiles("moment.tile",
                                    "Moment tiles of a video: its frame, the file thumbnail when no frame comes, the "
                                    "video symbol when neither does, and loading",
                                    QSize(600, 140), momentTiles);

}  // namespace
