// The merge review's detail panels in the ui shot gallery, each on the
// window's background: the range editor while the duration is read, once it
// is in, with a range past it, and without one; the image duration editor
// prefilled and after a refusal; the preview while it prepares, playing two
// stills over silence, and after a failed preparation.
#include "command_registry.h"

#include "Tovrin/design/design.h"
#include "Tovrin/mergereview/merge_detail_panels.h"
#include "Tovrin/mergereview/mergereview_ui/merge_detail_panel_views.h"
#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"
#include "Tovrin/thumbnails/thumbnail_representation_stream.h"
#include "Tovrin/thumbnails/thumbnail_service.h"
#include "Tovrin/thumbnails/thumbnails_ui/media_moment_thumbnail_view.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QPromise>
#include <QVBoxLayout>

#include <condition_variable>
#include <mutex>

using namespace tovrin;

namespace {

namespace panelshots {

// Puts each merge detail panel into one fixed state and returns it on a window-coloured surface
// for the gallery. Every state is produced by feeding the real editors and player made-up answers:
// a duration that arrives or never does, a callback that refuses, a preparation that blocks or
// throws. A builder creates the panel, lets it appear, waits for queued work where an answer is
// due, and then applies the last change. Objects the panels merely refer to belong to the fixture,
// while the panel belongs to its surface.
constexpr const char* kVideo = "/home/editor/Movies/Harbour/Harbour walk at dusk, second take.mp4";

// Lets queued work run until done holds (the fixtures answer at once).
void settle(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The panel centred on the window's background.
std::unique_ptr<QWidget> backdrop(QWidget* panel) {
    auto view = std::make_unique<TovrinColorSurface>(TovrinColorRole::window);
    auto* layout = new QVBoxLayout(view.get());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(panel, 0, Qt::AlignCenter);
    return view;
}

// Answers at once, or never (the promise stays with the fixture, unfinished).
MergeRangeEditorState::DurationReader answering(ViewFixture& fixture, std::optional<double> seconds, bool answers) {
    // Kept in the fixture because the returned reader holds it by reference and is called later,
    // after this function has returned.
    auto& promise = fixture.make<QPromise<std::optional<double>>>();
    return [&promise, seconds, answers](const std::string&, std::stop_token) {
        promise.start();
        if (answers) {
            promise.addResult(seconds);
            promise.finish();
        }
        return promise.future();
    };
}

// Builds the editor around the prepared reader. The order is fixed: appear starts the read, the
// wait lets it land, and just then is the end changed, so the new end is judged against a known
// duration.
std::unique_ptr<QWidget> range(ViewFixture& fixture, std::optional<double> duration, bool answers,
                               SupercutWindow window, const char* end = nullptr) {
    auto* editor = new MergeRangeEditor(std::make_unique<MergeRangeEditorState>(
        std::move(window), answering(fixture, duration, answers), MergeRangeEditorState::Callbacks{}));
    editor->state().appear();
    // Skipped when no answer will come, since the wait would then last its full 10 seconds.
    if (answers) settle([editor] { return !editor->state().loading(); });
    if (end) editor->state().setEnd(end);
    return backdrop(editor);
}

const ViewGalleryEntry kRangeReading("merge.range.reading", "The range editor while the source duration is read",
                                     QSize(520, 360), [](ViewFixture& f) {
                                         // The nullopt is never delivered here; the false after it
                                         // leaves the promise open, and that is what keeps the
                                         // editor reading.
                                         return range(f, std::nullopt, false, {kVideo, {12.5, 30}});
                                     });
const ViewGalleryEntry kRangeReady("merge.range.ready", "The range editor with the duration read: the help line, Apply on",
                                   QSize(520, 360), [](ViewFixture& f) { return range(f, 83.5, true, {kVideo, {12.5, 30}}); });
// The end 1:30 is 90 s, past the 83.5 s source, while the start of 12.5 s stays valid. The end is
// thus the one thing wrong.
const ViewGalleryEntry kRangeInvalid("merge.range.invalid",
                                     "The range editor with an end past the source: the validation line, Apply off",
                                     QSize(520, 360),
                                     [](ViewFixture& f) { return range(f, 83.5, true, {kVideo, {12.5, 30}}, "1:30"); });
// Differs from the reading state by its last flag alone: the same nullopt is now delivered as a
// finished answer.
const ViewGalleryEntry kRangeUnavailable("merge.range.unavailable",
                                         "The range editor when the source duration cannot be read", QSize(520, 360),
                                         [](ViewFixture& f) { return range(f, std::nullopt, true, {kVideo, {12.5, 30}}); });

// The callback refuses every duration, but it matters only once apply is called, so the same
// editor serves the prefilled and the refused shot.
std::unique_ptr<QWidget> imageDuration(bool refused) {
    auto* editor = new MergeImageDurationEditor(std::make_unique<MergeImageDurationEditorState>(
        3, 5.0, MergeImageDurationEditorState::Callbacks{[](double) { return false; }, {}}));
    editor->state().appear();
    if (refused) {
        // The text is replaced before apply, so the refused shot shows the new entry and not the
        // prefilled one.
        editor->state().setText("2:30:00");
        editor->state().apply();
    }
    return backdrop(editor);
}

const ViewGalleryEntry kImageDuration("merge.imageDuration", "The image duration editor for three images sharing 5 s",
                                      QSize(520, 380), [](ViewFixture&) { return imageDuration(false); });
const ViewGalleryEntry kImageDurationRejected("merge.imageDuration.rejected",
                                              "The image duration editor after the composition refused the duration",
                                              QSize(520, 420), [](ViewFixture&) { return imageDuration(true); });

// A still of its own colours for every fixture image.
QImage still(QColor from, QColor to) {
    QImage made(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&made);
    QLinearGradient fill(0, 0, 400, 300);
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    painter.fillRect(made.rect(), fill);
    return made;
}

// Returns plain pointers; the services stay with the fixture and must outlive the panel that uses
// them.
MergePreviewThumbnails stills(ViewFixture& fixture) {
    auto& frames = fixture.make<MatchFrameThumbnailService>();
    // Made before the thumbnail service, whose stream factory refers to it.
    auto& launcher = fixture.make<TaskLauncher>(1);
    auto& files = fixture.make<ThumbnailService>(
        ThumbnailServiceConfiguration{},
        [&launcher](const std::filesystem::path&, QSize) -> std::unique_ptr<ThumbnailRepresentationStream> {
            return std::make_unique<LaunchedThumbnailStream>(
                launcher, "shot.still", [](const LaunchedThumbnailStream::Yield& yield, std::stop_token) {
                    yield({still(QColor(40, 90, 150), QColor(230, 170, 80)), true});
                });
        },
        [](const std::filesystem::path&, QSize) { return QImage(); });
    return {&frames, &files};
}

// Two stills of 3 s each, the second starting at 3, fill the 6 s duration. There are no segments,
// so nothing has to be prepared from a file.
CompositionPreview pictured() {
    CompositionPreview p;
    p.id = Uuid::random();
    p.images = {{"/home/editor/Pictures/Harbour cover.png", 0, 3}, {"/home/editor/Pictures/Back cover.png", 3, 3}};
    p.duration = 6;
    p.pictured = true;
    p.outputMedia = MediaComposition::OutputMedia::video;
    p.canvas = {1200, 800};
    return p;
}

// Each clip names a range of its source and its place in the result: seconds 40 to 42 of the first
// play at 0 for 2 s, and the second follows at 2, for 4 s in all. These segments are what the
// preparing and failed shots try to prepare.
CompositionPreview twoClips() {
    CompositionPreview p;
    p.id = Uuid::random();
    p.segments = {{"/home/editor/Movies/Harbour walk.mp4", MediaKind::video, {40, 42}, 0, 2},
                  {"/home/editor/Movies/Opening.mov", MediaKind::video, {0, 2}, 2, 2}};
    p.duration = 4;
    p.outputMedia = MediaComposition::OutputMedia::video;
    p.canvas = {1920, 1080};
    return p;
}

// Segment reads that wait until the shot is done with the panel.
struct HeldReads {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

// Opens the held reads before the panel (and its player) goes.
class Releaser final : public QObject {
public:
    Releaser(std::shared_ptr<HeldReads> held, QObject* parent) : QObject(parent), m_held(std::move(held)) {}
    ~Releaser() override { m_held->release(); }

private:
    std::shared_ptr<HeldReads> m_held;
};

enum class Shown { preparing = 1, playing, failed };

// The three states differ in the composition given and in what the preparation does. Stills alone
// need no source, so that player comes up; clips call the preparation, which either waits or
// throws at once.
std::unique_ptr<QWidget> previewPanel(ViewFixture& fixture, Shown shown) {
    auto held = std::make_shared<HeldReads>();
    CompositionPreviewPlayer::Environment environment;
    // A null output keeps the shot independent of any sound device.
    environment.makeSoundOutput = [](bool) { return PreviewSoundOutput::makeNull(true); };
    environment.stepsByTimer = false;
    // Never returns a source. The failed shot throws straight away; the preparing one first waits,
    // and throws too after its release, so the worker can end.
    environment.prepare = [held, shown](const std::string& url) -> PreparedPreviewSource {
        if (shown == Shown::preparing) {
            std::unique_lock lock(held->mutex);
            held->opened.wait(lock, [&] { return held->open; });
        }
        throw std::runtime_error(url + " is missing");
    };
    auto player = std::make_unique<CompositionPreviewPlayer>(environment);
    // Taken before ownership moves into the panel. It stays valid as long as the panel does, which
    // covers the uses below.
    CompositionPreviewPlayer* playing = player.get();
    const auto preview = shown == Shown::playing ? pictured() : twoClips();
    auto* panel = new MergePreviewSheet(preview, std::move(player), mergePreviewBoxSize(860, 570),
                                        stills(fixture), {});
    auto view = std::make_unique<TovrinColorSurface>(TovrinColorRole::window);
    // Made a child of the surface before the panel becomes one. Qt deletes children in the order
    // they were added, so the reads are released before the panel and its player are destroyed.
    // Adding it after the panel could leave the player waiting on a read that nobody releases.
    new Releaser(held, view.get());
    auto* layout = new QVBoxLayout(view.get());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(panel, 0, Qt::AlignCenter);
    panel->state().appear();
    if (shown == Shown::playing) {
        settle([playing] { return playing->player() != nullptr; });
        // Tested again because the wait above may have run out of time.
        if (PreviewPlayback* p = playing->player()) {
            p->pause();
            // 4.2 s lies in the second still, which covers 3 to 6, so the picture shows Back
            // cover.png and not the first image.
            p->seek(4.2);
        }
        playing->setSeconds(4.2);
        // Shown off screen here, so the still loads before the picture is taken.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        // Wants a picture view that has stopped loading and holds an image; a view that merely
        // stopped loading could still be blank.
        settle([panel] {
            const auto* image = panel->picture()->imageView();
            return image && !image->isLoading() && image->image();
        });
    } else if (shown == Shown::failed) {
        // Waits for the thrown error to reach the player. The preparing state has no such wait,
        // since its read stays blocked.
        settle([playing] { return playing->error().has_value(); });
    }
    return view;
}

const ViewGalleryEntry kPreviewPreparing("merge.preview.preparing", "The merge preview while its player prepares",
                                         QSize(700, 520),
                                         [](ViewFixture& f) { return previewPanel(f, Shown::preparing); });
const ViewGalleryEntry kPreviewPlaying("merge.preview.playing",
                                       "The merge preview of two stills over silence, 4 s in: the still and its name",
                                       QSize(700, 520), [](ViewFixture& f) { return previewPanel(f, Shown::playing); });
const ViewGalleryEntry kPreviewFailed("merge.preview.failed", "The merge preview after its preparation failed",
                                      QSize(700, 520), [](ViewFixture& f) { return previewPanel(f, Shown::failed); });

}  // namespace panelshots

}  // namespace
