// ui shot entries of the transcript panel following playback: the playing
// row in view, following paused, the no-transcript states and the tagged
// ranges no row covers.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/view_gallery.h"


#include <memory>

namespace tovrin {
namespace {

// Serves both as the panel's media path and, in canonical form, as the key under which emptyPanel
// stores a status.
constexpr char kMedia[] = "/Movies/Harbour walk.mp4";

// Eighty rows, far more than the view can show, so that following has to scroll. Row i starts at i
// * 2.5 and lasts 2.4, which leaves gaps of 0.1 s. The text counts from one: row 32 starts at 80 s
// and reads "stop 33".
std::vector<TranscriptSegment> manyRows() {
    std::vector<TranscriptSegment> rows;
    for (std::int64_t i = 0; i < 80; ++i)
        rows.push_back({i, double(i) * 2.5, 2.4, std::nullopt, "Harbour walk, stop " + std::to_string(i + 1) + "."});
    return rows;
}

// Held by the view fixture, because the panel's parameters point to both members.
struct FollowFixture {
    TranscriptPanelInteraction interaction;
    // Reads only: no store, no engine; the statuses are set by hand.
    TranscriptionCoordinator coordinator{nullptr, nullptr, nullptr, nullptr, {}, {}, nullptr, {}};
};

// Sets up the panel but loads no rows: each caller calls setSegments itself, with many rows, a few
// or none, after changing whatever must be in place first.
std::unique_ptr<TranscriptSidebarView> makePanel(ViewFixture& fixture, std::vector<ViewerTagRange> ranges = {},
                                                 bool folderOn = true) {
    auto& f = fixture.make<FollowFixture>();
    auto panel = std::make_unique<TranscriptSidebarView>();
    TranscriptSidebarParameters p;
    p.interaction = &f.interaction;
    p.mediaURL = kMedia;
    p.transcription = &f.coordinator;
    p.isFolderTranscriptionEnabled = folderOn;
    p.design.reduceMotion = true;  // the shot shows where a reveal ends
    p.onSeek = [](double) {};
    p.tagRanges = std::move(ranges);
    panel->setParameters(p);
    return panel;
}

// Plays on to the time once the panel is shown and laid out.
void playTo(TranscriptSidebarView* panel, double seconds) {
    // Starts at zero so that the later time arrives as playback moving on, not as the panel's
    // first position.
    panel->setCurrentTime(0);
    // Two queued calls, one inside the other: the second is posted only when the first runs, so
    // events already waiting by then are handled before the time changes. Nothing happens until
    // the event loop runs. The panel is also the context object, so Qt drops the calls if it is
    // destroyed first and the captured pointer is not used.
    QMetaObject::invokeMethod(panel, [panel, seconds] {
        QMetaObject::invokeMethod(panel, [panel, seconds] { panel->setCurrentTime(seconds); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

std::unique_ptr<QWidget> emptyPanel(ViewFixture& fixture, std::optional<TranscriptStatus> status, bool folderOn) {
    auto panel = makePanel(fixture, {}, folderOn);
    // The key goes through canonicalMediaPathOf because statuses are stored by canonical path; the
    // plain path could miss. With no status given, the coordinator is left as it was built, which
    // is the folder-off case.
    if (status) panel->parameters().transcription->setStatusByPath({{canonicalMediaPathOf(kMedia), *status}});
    panel->setSegments({});
    return panel;
}

const ViewGalleryEntry kFollowing("transcript.panel.following",
                                  "Following playback: the playing row highlighted, a quarter of the way down",
                                  QSize(320, 420), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                      auto panel = makePanel(fixture);
                                      panel->setSegments(manyRows());
                                      // 80 / 2.5 = 32, so the time lands exactly on the start of
                                      // row 32, well below the first screenful.
                                      playTo(panel.get(), 80);
                                      return panel;
                                  });

const ViewGalleryEntry kSuspended("transcript.panel.suspended",
                                  "Following paused by the user's scrolling: Jump to Current shown",
                                  QSize(320, 420), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                      auto panel = makePanel(fixture);
                                      panel->setSegments(manyRows());
                                      // Suspended before playTo, so the time moves on to 70 s (the
                                      // start of row 28) while following is already off. The other
                                      // way round, the panel could scroll to the row first.
                                      panel->model()->suspendFollowOnUserScroll();
                                      playTo(panel.get(), 70);
                                      return panel;
                                  });

const ViewGalleryEntry kQueued("transcript.panel.empty.queued", "No transcript: the file waits in the queue",
                               QSize(320, 300), [](ViewFixture& fixture) {
                                   return emptyPanel(fixture, TranscriptStatus::queued(), true);
                               });

const ViewGalleryEntry kFailed("transcript.panel.empty.failed", "No transcript: transcription failed with its reason",
                               QSize(320, 300), [](ViewFixture& fixture) {
                                   // Folder transcription is on here, as in the queued entry, so
                                   // the failure reason is not mixed with the folder-off state.
                                   return emptyPanel(fixture, TranscriptStatus::failed("The audio track could not be decoded."),
                                                     true);
                               });

const ViewGalleryEntry kUnreadable(
    "transcript.panel.empty.unreadable",
    "A sidecar that cannot be read: Transcript Unavailable, its reason, what transcribing again does and the code",
    QSize(320, 300), [](ViewFixture& fixture) {
        return emptyPanel(fixture,
                          TranscriptStatus::unreadable("parse error at line 1, column 48: syntax error while parsing "
                                                       "object key - unexpected end of input; expected string literal."),
                          false);
    });

// No status and the folder switched off: the folder setting alone decides what the empty panel
// says.
const ViewGalleryEntry kFolderOff("transcript.panel.empty.folder-off",
                                  "No transcript: the folder does not transcribe", QSize(320, 300),
                                  [](ViewFixture& fixture) { return emptyPanel(fixture, std::nullopt, false); });

const ViewGalleryEntry kUntranscribed(
    "transcript.panel.untranscribed-ranges", "Tagged ranges no row covers, listed above the rows", QSize(340, 420),
    [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        // With the twelve rows kept below, the last one ends at 27.5 + 2.4 = 29.9 s. The ranges at
        // 120 and 140 lie past that and are listed, the second of them without any tag. The range
        // from 10 to 12 lies within row 4 (10 to 12.4), so it is covered and must not appear in
        // the list.
        auto panel = makePanel(fixture, {{MomentInterval(120, 131.5), {"Lighthouse", "Sunset", "Keep"}, {}},
                                         {MomentInterval(140, 150), {}, {}},
                                         {MomentInterval(10, 12), {"Quay"}, {}}});
        std::vector<TranscriptSegment> rows = manyRows();
        // Shortened to leave the later ranges without rows; keeping all eighty, up to 199.9 s,
        // would cover them.
        rows.resize(12);
        panel->setSegments(rows);
        return panel;
    });

}  // namespace
}  // namespace tovrin
