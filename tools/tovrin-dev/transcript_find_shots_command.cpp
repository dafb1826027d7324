// ui shot entries of the transcript panel's find: a query with matches, and
// the same query with Matches only.
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QElapsedTimer>

#include <memory>

namespace tovrin {
namespace {

const std::vector<TranscriptSegment> kFindShotRows = {
    {0, 0.5, 3.5, std::nullopt, "Good morning, and thanks for joining the harbour walk."},
    {1, 4.2, 4.1, std::nullopt, "We start at the old customs house by the quay."},
    {2, 8.6, 3.9, std::nullopt, "The budget for the new footbridge was agreed last spring."},
    {3, 12.8, 5.0, std::nullopt, "From here you can see the cranes of the container port."},
    {4, 18.1, 3.2, std::nullopt, "Mind the steps on the way down."},
    {5, 21.6, 4.4, std::nullopt, "The lighthouse was rebuilt in nineteen ninety-two."},
    {6, 26.3, 3.0, std::nullopt, "Questions about the harbour, anyone?"},
};

std::unique_ptr<TranscriptSidebarView> makeFindPanel(ViewFixture& fixture, bool matchesOnly) {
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
    model.setShowsMatchesOnly(matchesOnly);
    // The presentation is rebuilt off the main thread.
    QElapsedTimer waited;
    waited.start();
    while (model.isRebuildPending() && waited.elapsed() < 10'000) awaitEvents(5);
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
