// ui shot entries of the transcript panel's sections around its rows: the
// partial-transcript banner, the selection summary bar and the Moment range
// editor opened from the panel.
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/view_gallery.h"
#include "transcript_shot_rows.h"

#include <QVBoxLayout>

#include <memory>

namespace tovrin {
namespace {

constexpr char kStackMedia[] = "/Movies/Harbour walk.mp4";

// The rows are a static inside the function, built on its first call, so this reference is valid
// whatever order the files' globals are set up in.
const std::vector<TranscriptSegment>& kStackRows = harbourWalkShotRows();

struct StackFixture {
    TranscriptPanelInteraction interaction;
    // Reads only: no store, no engine; the statuses are set by hand.
    TranscriptionCoordinator coordinator{nullptr, nullptr, nullptr, nullptr, {}, {}, nullptr, {}};
    // Declared ahead of outputs and exports, which are constructed from it, while exports also
    // takes outputs. Members are destroyed in reverse, so each is gone before what it was built
    // on.
    TaskLauncher launcher{1};
    OutputDestinationService outputs{launcher, [] { return std::shared_ptr<OutputRuleStoring>(); }};
    ClipExportService exports{outputs, ClipExportWorker{}, ClipExportBoundaryHooks{}, {}, launcher};
};

// The panel gets plain pointers into the StackFixture made here. The ViewFixture that made it
// therefore has to outlive the panel.
std::unique_ptr<TranscriptSidebarView> makeStackPanel(ViewFixture& fixture) {
    auto& f = fixture.make<StackFixture>();
    auto panel = std::make_unique<TranscriptSidebarView>();
    TranscriptSidebarParameters p;
    p.interaction = &f.interaction;
    p.mediaURL = kStackMedia;
    p.transcription = &f.coordinator;
    p.mediaDuration = 300;
    // Seeking and retrying do nothing in a still picture.
    p.onSeek = [](double) {};
    p.onRetryRemaining = [] {};
    p.clipExports = &f.exports;
    panel->setParameters(p);
    panel->setSegments(kStackRows);
    return panel;
}

const ViewGalleryEntry kPartial("transcript.panel.partial",
                                "A partial transcript: how far it got, its support code and Retry Remaining",
                                QSize(340, 420), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                    auto panel = makeStackPanel(fixture);
                                    TranscriptSummary summary;
                                    summary.completionState = TranscriptCompletion::State::partial;
                                    summary.durationSeconds = 300;
                                    // 26 seconds is where row 5 ends (21.6 + 4.4), out of a media
                                    // length of 300.
                                    summary.finalizedThroughSeconds = 26;
                                    // Statuses are kept by canonical path, so the key goes through
                                    // canonicalMediaPathOf and is not the raw constant. The
                                    // coordinator is reached through the panel's parameters
                                    // because makeStackPanel returns the panel alone.
                                    panel->parameters().transcription->setStatusByPath(
                                        {{canonicalMediaPathOf(kStackMedia), TranscriptStatus::partial(summary)}});
                                    return panel;
                                });

const ViewGalleryEntry kSelection("transcript.panel.selection",
                                  "Three selected rows summed up as Moments with their total under the rows",
                                  QSize(340, 460), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                      auto panel = makeStackPanel(fixture);
                                      TranscriptPanelInteraction& interaction = *panel->parameters().interaction;
                                      // Rows 1 and 2 are neighbours and row 5 stands apart, so the
                                      // selection holds a run and a single row. Their own
                                      // durations add up to 12.4 seconds (4.1 + 3.9 + 4.4).
                                      interaction.setSelectedSegmentIDs({1, 2, 5});
                                      interaction.setSelectionAnchorID(1);
                                      return panel;
                                  });

// The popup drawn as a plain widget, as the row menu's shot does.
const ViewGalleryEntry kMomentEditor("transcript.panel.moment-editor",
                                     "The Moment range editor the panel opens, showing a refused save's message",
                                     QSize(300, 200), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                         // The fixture keeps the panel here, because the widget
                                         // returned is the editor and the panel would otherwise be
                                         // destroyed on return.
                                         auto& panel = fixture.make<std::unique_ptr<TranscriptSidebarView>>(
                                             makeStackPanel(fixture));
                                         MomentEditRequest request;
                                         request.url = kStackMedia;
                                         request.tagIDs = {"7d1a8b52-0c4e-4f0b-9a57-2f4c1f0e9b10"};
                                         request.tagNames = {"Bridge"};
                                         // The span of row 2, from 8.6 to 8.6 + 3.9.
                                         request.range = MomentInterval(8.6, 12.5);
                                         request.duration = 300;
                                         // Comes before momentEditor(), since this request is what
                                         // makes the panel open the editor.
                                         panel->setEditingMoment(request);
                                         MomentRangeEditorPopover* editor = panel->momentEditor();
                                         // Cleared before hide(), so that putting the popup away
                                         // cannot call back into the panel.
                                         editor->onDone = nullptr;
                                         editor->hide();
                                         editor->setErrorMessage(std::string(UserTagController::kBusyChangeMessage));
                                         // Taking the editor out of its parent stops Qt from
                                         // deleting it with that parent, which the unique_ptr
                                         // returned below depends on as its one owner.
                                         editor->setParent(nullptr);
                                         editor->setWindowFlags(Qt::Widget);
                                         // With this attribute on, closing the widget would delete
                                         // it, and the unique_ptr would then delete it again.
                                         editor->setAttribute(Qt::WA_DeleteOnClose, false);
                                         return std::unique_ptr<QWidget>(editor);
                                     });

}  // namespace
}  // namespace tovrin
