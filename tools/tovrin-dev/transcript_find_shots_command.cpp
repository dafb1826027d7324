// ui shot entries of the transcript panel's find: a query with matches, and
// the same query with Matches only.
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/view_gallery.h"
#include "transcript_shot_rows.h"

#include "tests/support/wait_deadline.h"

#include <QElapsedTimer>

#include <memory>

namespace tovrin {
namespace {

const std::vector<TranscriptSegment>& kFindShotRows = harbourWalkShotRows();

// Both find entries come through here and differ only in matchesOnly. The panel is returned after
// its search has been applied, so it can be drawn at once.
std::unique_ptr<TranscriptSidebarView> makeFindPanel(ViewFixture& fixture, bool matchesOnly) {
    // The parameters take a raw pointer to this, so it lives in the fixture and not on the stack.
    auto& interaction = fixture.make<TranscriptPanelInteraction>();
    auto panel = std::make_unique<TranscriptSidebarView>();
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.mediaURL = "/Movies/Harbour walk.mp4";
    p.mediaDuration = 30;
    p.onSeek = [](double) {};
    panel->setParameters(p);
    panel->setSegments(kFindShotRows);
    TranscriptSidebarModel& model = *panel->model();
    model.setSearchText("harbour OR quay");
    model.submitFind(false);  // applied now, not after the pause
    // Set before the wait below, so the wait also covers a rebuild that this switch causes.
    model.setShowsMatchesOnly(matchesOnly);
    // The presentation is rebuilt off the main thread.
    QElapsedTimer waited;
    // Events are handled in short turns while waiting, which lets the finished rebuild reach the
    // model. When the time limit passes, the code goes on without an error and the shot shows
    // whatever the model holds by then.
    waited.start();
    while (model.isRebuildPending() && waited.elapsed() < test::eventWaitMs()) awaitEvents(5);
    // Moves one match forward, which makes the second match the active one. It must follow the
    // wait, since the matches to step through come from the rebuild.
    model.stepMatch(1);
    panel->setCurrentTime(5);
    return panel;
}

const ViewGalleryEntry kFind("transcript.panel.find", "The transcript panel's find: a query with three matches, the second active",
                             QSize(340, 520), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                 return makeFindPanel(fixture, false);
                             });

const ViewGalleryEntry kFindMatchesOnly("transcript.panel.find.matches-only",
                                        "The transcript panel's find with Matches only: the matching rows alone",
                                        QSize(340, 420), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                            return makeFindPanel(fixture, true);
                                        });

}  // namespace
}  // namespace tovrin
