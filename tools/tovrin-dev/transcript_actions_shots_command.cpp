// ui shot entries of the transcript panel's selection actions: the action
// row's Play button over the bar of Tags…, Export, Merge…, options and More
// Actions (full and compact), the status row of a running export, the
// result line after one,
// export options popover and a tagged row's Moment menu.
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/searchresults/search_selection_bar.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/transcriptviews/transcript_selection_actions.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace tovrin {
namespace {

// Used both by the full panel and by the fixture of the bare action row, so the rows and the media
// path agree in all the entries that take kActionRows.
constexpr char kActionsMedia[] = "/Movies/Harbour walk.mp4";

// After the id come start and duration in seconds, not start and end: row 2 starts at 8.6 and
// lasts 3.9, so it ends at 12.5. The ids equal the positions in the list, and the selections and
// rowContextMenu(2) further down rely on these numbers.
const std::vector<TranscriptSegment> kActionRows = {
    {0, 0.5, 3.5, std::nullopt, "Good morning, and thanks for joining the harbour walk."},
    {1, 4.2, 4.1, std::nullopt, "We start at the old customs house by the quay."},
    {2, 8.6, 3.9, std::nullopt, "The budget for the new footbridge was agreed last spring."},
    {3, 12.8, 5.0, std::nullopt, "From here you can see the cranes of the container port."},
    {4, 18.1, 3.2, std::nullopt, "Mind the steps on the way down."},
    {5, 21.6, 4.4, std::nullopt, "The lighthouse was rebuilt in nineteen ninety-two."},
};

// Member order matters. The launcher is handed to outputs, exports and tags, and outputs to
// exports, so each must be declared before its users: members are built from top to bottom and
// destroyed in reverse.
struct ActionsShotFixture {
    TranscriptPanelInteraction interaction;
    TaskLauncher launcher{1};
    // The factory returns an empty pointer, so no rule store stands behind the destinations and
    // the shot does not depend on saved rules.
    OutputDestinationService outputs{launcher, [] { return std::shared_ptr<OutputRuleStoring>(); }};
    ClipExportService exports{outputs, ClipExportWorker{}, ClipExportBoundaryHooks{}, {}, launcher};
    // No store: the menu is only drawn.
    UserTagController tags{launcher};
    // The interval is exactly the span of row 2, 8.6 to 8.6 + 3.9 = 12.5. That gives the row its
    // tag and gives the Moment menu entry something to open; if the row's times change, this must
    // change with them.
    std::vector<ViewerTagRange> ranges{
        {MomentInterval(8.6, 12.5), {"Bridge"}, {"7d1a8b52-0c4e-4f0b-9a57-2f4c1f0e9b10"}}};
};

// Builds the panel shared by the full, compact and Moment menu entries. The parameters hold raw
// pointers to the interaction, exports and tags, so these live in the view fixture, which must
// outlast the returned panel.
std::unique_ptr<TranscriptSidebarView> makeActionsPanel(ViewFixture& fixture) {
    auto& f = fixture.make<ActionsShotFixture>();
    auto panel = std::make_unique<TranscriptSidebarView>();
    TranscriptSidebarParameters p;
    p.interaction = &f.interaction;
    p.mediaURL = kActionsMedia;
    p.mediaDuration = 300;
    // The callbacks from here on are set but empty: an action that reaches them changes nothing in
    // the shot.
    p.onSeek = [](double) {};
    p.clipExports = &f.exports;
    p.onTagRanges = [](const std::vector<MomentInterval>&) {};
    p.onRequestMerge = [](const ClipExportRequest&) {};
    p.onPlayMoments = [](const std::vector<ClipRange>&) {};
    p.onStopMoments = [] {};
    p.onRangeAction = [](const TaggedRangeAction&, const std::filesystem::path&, const std::vector<MomentInterval>&,
                         std::optional<double>) {};
    p.tagRanges = f.ranges;
    p.userTags = &f.tags;
    // Ten seconds falls inside row 2 (8.6 to 12.5), so the current row is also a selected and a
    // tagged one.
    p.currentTime = 10;
    panel->setParameters(p);
    panel->setSegments(kActionRows);
    // Selected after setSegments, when the rows these ids name are in the panel. Rows 1 and 2 are
    // neighbours (4.2 to 12.5) and row 5 stands apart (21.6 to 26.0), so the selection has a gap
    // in it.
    f.interaction.setSelectedSegmentIDs({1, 2, 5});
    f.interaction.setSelectionAnchorID(1);
    return panel;
}

const ViewGalleryEntry kActions("transcript.panel.actions",
                                "Three selected rows: Play Moments above, the full bar of Tags, Export, Merge and more",
                                QSize(400, 480), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                    return makeActionsPanel(fixture);
                                });

// Nothing asks for the compact form explicitly. The builder is the one the 400 wide entry uses, so
// the narrower width of 270 is the whole difference.
const ViewGalleryEntry kActionsCompact("transcript.panel.actions.compact",
                                       "The same selection in a narrow panel: the bar's compact form",
                                       QSize(270, 480), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                           return makeActionsPanel(fixture);
                                       });

// A service in one state: exporting puts the status row in the bar's place.
class ExportingShotService final : public TranscriptClipExporting {
public:
    // Defaults to a running export with its progress text, no output files and no closing message.
    // The export result entry replaces the whole value with a finished state before its view is
    // made.
    TranscriptExportServiceState state{true, false, std::string("Exporting 2 of 3 clips\u2026"), {}, std::nullopt};
    // Returns a copy, so a later change to state shows up only when the caller asks again.
    TranscriptExportServiceState exportState() const override { return state; }
    // Does not touch state: a request neither starts an export nor clears the result an entry has
    // put there.
    void exportRequest(const ClipExportRequest&) override {}
    void cancel() override {}
    void revealLastOutputs() override {}
};

// What the action row needs without a whole panel around it. The order is a dependency chain: the
// settings file lies in dir, the model takes the interaction and the clock's timer, and actions
// takes the model and the settings.
struct ExportingShotFixture {
    QTemporaryDir dir;
    // An ini file in the temporary directory, so this settings object neither reads nor changes
    // the user's own settings, and one run leaves nothing for the next.
    QSettings defaults{dir.filePath("defaults.ini"), QSettings::IniFormat};
    VirtualContinuousClock clock;
    TranscriptPanelInteraction interaction;
    TranscriptSidebarModel model{interaction, nullptr, clock.timer()};
    ExportingShotService service;
    TranscriptPanelActions actions{&model, defaults};
};

const ViewGalleryEntry kExporting("transcript.panel.exporting",
                                  "The status row while a clip export runs: progress and Cancel Export",
                                  QSize(340, 44), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                      auto& f = fixture.make<ExportingShotFixture>();
                                      f.model.setMediaURL(std::filesystem::path(kActionsMedia));
                                      f.model.showSegments(kActionRows);
                                      // Only the exporter is filled in, because the status row
                                      // takes the bar's place while an export runs. The export
                                      // result entry, which shows the bar, also sets a merge
                                      // handler.
                                      TranscriptPanelActionHost host;
                                      host.exporter = &f.service;
                                      f.actions.setHost(host);
                                      f.interaction.setSelectedSegmentIDs({2});
                                      auto view = std::make_unique<TranscriptSelectionActionsView>(f.actions, nullptr);
                                      view->setContentsMargins(10, 10, 10, 10);
                                      // Media, rows, host and selection are all in place before
                                      // this call, so the refresh works from the complete state.
                                      view->refresh();
                                      return view;
                                  });

const ViewGalleryEntry kExportResult(
    "transcript.panel.export-result", "After this panel exported: the bar, the saved files' link and the service's note",
    QSize(400, 96), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        auto& f = fixture.make<ExportingShotFixture>();
        // Must be set by hand, as the service's exportRequest produces no files. The numbers fit
        // together: three rows are selected below, two files are listed as saved, and the message
        // reports one of three as failed.
        f.service.state = {false, false, std::nullopt, {"/Exports/Harbour walk 1.mp4", "/Exports/Harbour walk 2.mp4"},
                           std::string("Export failed: 1 of 3 clips could not be written; the others were saved.")};
        f.model.setMediaURL(std::filesystem::path(kActionsMedia));
        f.model.showSegments(kActionRows);
        TranscriptPanelActionHost host;
        host.exporter = &f.service;
        host.onRequestMerge = [](const ClipExportRequest&) {};
        f.actions.setHost(host);
        f.interaction.setSelectedSegmentIDs({1, 2, 5});
        auto view = std::make_unique<TranscriptSelectionActionsView>(f.actions, nullptr);
        view->setContentsMargins(10, 10, 10, 10);
        // Goes through the view's own export path so that this panel counts as the one that
        // exported, which the result line is about. The service ignores the request, so the
        // finished state set above is still there afterwards.
        view->exportSelection(false);
        return view;
    });

// The popup drawn as a plain widget, as the row menu's shot does.
const ViewGalleryEntry kExportOptions("transcript.panel.export-options",
                                      "The panel's export options: output mode, padding and the sidecar choice",
                                      QSize(320, 330), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                          // Made directly from values, with no panel, model or
                                          // service, which is why the view fixture is not used.
                                          ClipExportOptions options;
                                          options.paddingSeconds = 0.5;
                                          options.writesSidecar = true;
                                          options.stripsIdentifyingMetadata = true;
                                          auto popover = std::make_unique<ExportOptionsPopover>(options, nullptr);
                                          // The metadata option is on in the values, yet its
                                          // choice is not offered here, so the popover shows
                                          // output mode, padding and sidecar only.
                                          popover->setOffersMetadataChoice(false);
                                          return popover;
                                      });

const ViewGalleryEntry kMomentMenu("transcript.panel.moment-menu",
                                   "A tagged row's Moment menu: play, edit, trims, split, export, merge, remove",
                                   QSize(250, 215), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                       // The panel is stored in the fixture rather than left as a
                                       // local, because the menu made from it is what gets
                                       // returned and must not outlive the panel it came from.
                                       auto& panel = fixture.make<std::unique_ptr<TranscriptSidebarView>>(
                                           makeActionsPanel(fixture));
                                       // The unique_ptr takes over the raw pointer that
                                       // rowContextMenu returns. The row menu is kept in the
                                       // fixture as well, since the widget returned is one of its
                                       // submenus.
                                       auto& menu = fixture.make<std::unique_ptr<QMenu>>(panel->rowContextMenu(2));
                                       // Takes the first action that carries a submenu. The search
                                       // goes by structure and not by title, so another submenu
                                       // placed ahead of the Moment menu would be picked instead.
                                       for (QAction* action : menu->actions())
                                           if (QMenu* moment = action->menu()) {
                                               // Detaches the submenu from its Qt parent, which
                                               // would otherwise delete it as a child while the
                                               // returned unique_ptr also owns it.
                                               moment->setParent(nullptr);
                                               // A QMenu is a popup window by default; these flags
                                               // make it a plain widget that can be drawn in place.
                                               // They follow setParent because that call resets
                                               // window flags.
                                               moment->setWindowFlags(Qt::Widget);
                                               return std::unique_ptr<QWidget>(moment);
                                           }
                                       // Reached when no action of the row menu has a submenu; the
                                       // entry then yields no widget.
                                       return nullptr;
                                   });

}  // namespace
}  // namespace tovrin
