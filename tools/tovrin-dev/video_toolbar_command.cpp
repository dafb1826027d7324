// The video viewer's toolbar, snapshots and play mode from outside: the
// toolbar laid out offscreen at a width over a state read from JSON (the
// row shown, each control's enabled state and help text), the snapshot
// destination flow on a lavfi clip with a real video model, and the play
// mode's clamps and widths; the toolbar's rows, the More Actions menu and
// play mode for ui shot.
//
//   tovrin-dev video toolbar --width 560 --state toolbar.json
//   tovrin-dev video snapshot-flow --source clip.mp4 --destination folder:/tmp/out:Note [--alt]
//   tovrin-dev video play-mode-clamp --surface 1000 800 --bar 520 120 --panel 320 400 --offset 0 -900
//
// State: {"returnEntries": 1, "momentPlaylist": false, "searchNavigation": true, "canMoveToTrash": true,
// "zoomScale": 2.5, "fitScale": 1, "loaded": true, "saving": false, "status": "Saved a.jpg",
// "lastSnapshot": true, "lastSnapshotFailed": false}; every key optional.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "command_registry.h"
#include "core_application.h"
#include "fixed_look_application.h"
#include "script_numbers.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/videoviewer/video_play_mode_layout.h"
#include "Tovrin/videoviewer/video_toolbar_decisions.h"
#include "Tovrin/videoviewer/videoviewer_control/video_snapshot_flow.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_toolbar.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_view.h"
#include "Tovrin/videoviewer/videoviewer_control/video_viewer_controller.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

namespace tovrin::dev {
namespace {

namespace fs = std::filesystem;

// ---- play-mode-clamp

QSizeF pairOption(Arguments& a, const std::string& name, bool required) {
    // "--name X Y": X is the option's value, Y the next positional in order.
    const auto isPair = [](const std::string& option) {
        // Each of these four options leaves its second number among the positional arguments. An
        // option that takes a pair has to be listed here, or its second number is counted against
        // the others.
        return option == "surface" || option == "bar" || option == "panel" || option == "offset";
    };
    const auto pairs = std::count_if(a.ordered().begin(), a.ordered().end(), [&](const auto& o) { return isPair(o.first); });
    // Only the second numbers are positional, so each pair must have its own.
    if (std::size_t(pairs) != a.positional().size())
        throw CommandError("--surface, --bar, --panel and --offset each take two numbers: W H");
    // This counts the pair options passed so far, which is also the index of the current option's
    // second number. For "--surface 1000 800 --bar 520 120" the positional numbers are 800 and
    // 120. When the walk reaches --bar the index is 1, so the result is 520 by 120.
    std::size_t positional = 0;
    for (const auto& [option, value] : a.ordered()) {
        if (!isPair(option)) continue;
        // The first occurrence returns at once, so if an option is given twice the earlier pair is
        // used. Both numbers go through the same finite-number check, and an error names the
        // option either way.
        if (option == name)
            return {scriptFiniteNumber(value, ("--" + name).c_str()),
                    scriptFiniteNumber(a.positional()[positional], ("--" + name).c_str())};
        // Only pair options get here, because the others are skipped above without moving the
        // index. Their order on the command line is therefore free.
        ++positional;
    }
    if (required) throw CommandError("--" + name + " W H is required");
    // Reached only for an optional pair that was not given. Here that is --offset, so the clamps
    // start from no displacement.
    return {0, 0};
}

// A QSizeF serves as a plain pair of numbers here. The keys are x and y because the values printed
// through it are offsets, not sizes.
Json sizeJson(QSizeF s) { return {{"x", s.width()}, {"y", s.height()}}; }

// One offset is put through both clamps, the control bar's and the transcript panel's, so a single
// run shows how each limits the same drag. The surface, bar and panel sizes are required.
int playModeClampCommand(Arguments& a) {
    const QSizeF surface = pairOption(a, "surface", true);
    const QSizeF bar = pairOption(a, "bar", true);
    const QSizeF panel = pairOption(a, "panel", true);
    const QSizeF offset = pairOption(a, "offset", false);
    const bool fullScreen = a.has("full-screen");
    // Only the bar's clamp takes this inset. The panel's clamp gets no inset, so --full-screen can
    // change topInset and barOffset but not panelOffset.
    const double inset = playModeTopInset(fullScreen);
    printJson({{"topInset", inset},
               {"barWidth", playModeControlBarWidth(surface.width())},
               {"panelWidth", playModeTranscriptPanelWidth(surface.width())},
               {"panelMaxHeight", playModeTranscriptPanelMaxHeight(surface.height())},
               {"barOffset", sizeJson(clampPlayModeControlBarOffset(offset, surface, bar, inset))},
               {"panelOffset", sizeJson(clampPlayModeTranscriptPanelOffset(offset, surface, panel))}});
    return 0;
}

// ---- toolbar

VideoToolbarFacts readFacts(const std::string& path) {
    const Json json = readJsonFile(path);
    if (!json.is_object()) throw CommandError(path + ": the state is a JSON object");
    // A missing key reads as false, but a present key of the wrong type is an error, so 1 or
    // "true" is refused instead of being converted. The contains test has to come first because
    // json is const and a lookup cannot add the missing entry.
    auto flag = [&](const char* key) {
        if (!json.contains(key)) return false;
        if (!json[key].is_boolean()) throw CommandError(path + ": \"" + key + "\" is true or false");
        return json[key].get<bool>();
    };
    // Works like flag, except that the caller chooses the value for a missing key.
    auto number = [&](const char* key, double fallback) {
        if (!json.contains(key)) return fallback;
        if (!json[key].is_number()) throw CommandError(path + ": \"" + key + "\" is a number");
        return json[key].get<double>();
    };
    VideoToolbarFacts f;
    // The count is reduced to whether there is anything to return to: 1 and 3 both give true,
    // while 0, a negative number or a missing key gives false.
    f.hasReturnEntries = number("returnEntries", 0) > 0;
    f.hasMomentPlaylist = flag("momentPlaylist");
    f.hasSearchNavigation = flag("searchNavigation");
    f.canMoveToTrash = flag("canMoveToTrash");
    // Both scales fall back to 1, so a state that names neither describes a picture shown exactly
    // at its fit scale.
    f.zoomScale = number("zoomScale", 1);
    f.fitScale = number("fitScale", 1);
    f.hasLoadedFile = flag("loaded");
    f.isSavingSnapshot = flag("saving");
    // The message is assigned only when the key is present. An empty string counts as a message,
    // while null is refused because it is not text.
    if (json.contains("status")) {
        if (!json["status"].is_string()) throw CommandError(path + ": \"status\" is text");
        f.snapshotStatusMessage = json["status"].get<std::string>();
    }
    f.hasLastSnapshot = flag("lastSnapshot");
    f.lastSnapshotFailed = flag("lastSnapshotFailed");
    return f;
}

// A null pointer becomes JSON null. toolbarCommand filters out null widgets before calling this,
// so in its output a control that the row lacks is absent, not null.
Json controlJson(const QWidget* w) {
    if (!w) return nullptr;
    return {{"enabled", w->isEnabled()}, {"help", w->toolTip().toStdString()}};
}

int toolbarCommand(Arguments& a) {
    // The range is checked before the value is narrowed to int for the resize, so the conversion
    // cannot overflow.
    const auto width = a.requiredInt("width");
    if (width <= 0 || width > 100000) throw CommandError("--width: a width in pixels");
    // The state is read before any application or widget exists, so a bad file ends the command
    // before the costly setup.
    const VideoToolbarFacts facts = readFacts(a.required("state"));
    // Qt chooses its platform plugin while the application object is constructed, so this must
    // come before makeFixedLookApplication(). A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The declaration order matters from here on. Locals are destroyed in reverse, so the toolbar
    // goes first, then the temporary state it was given, and the application last, as widgets need
    // it to the end.
    auto app = makeFixedLookApplication();
    test::TemporaryAppState temporary;
    VideoViewerToolbar toolbar(*temporary.state, {});
    toolbar.resize(int(width), VideoViewerToolbar::kHeight);
    // The lambda holds its own copy of the facts and returns the same values on each call, so the
    // toolbar sees one fixed state however often it asks.
    toolbar.setFactsSource([facts] { return facts; });
    toolbar.show();
    // The event loop has to run before the row and the decisions are read, since showing and
    // resizing a widget leaves work to queued events.
    awaitEvents(20);
    const auto& d = toolbar.decisions();
    const auto& row = toolbar.row(toolbar.currentRow());
    Json controls = Json::object();
    // A row need not have every control. Passing a null widget leaves its name out of the output,
    // so the set of keys tells which controls the row has.
    auto add = [&](const char* name, QWidget* w) {
        if (w) controls[name] = controlJson(w);
    };
    // The row's navigation and trash members are dereferenced in this list, so every row must
    // provide both. The plain widget pointers may be null.
    add("back", row.back);
    add("previous", row.navigation->previousButton());
    add("next", row.navigation->nextButton());
    add("zoomOut", row.zoomOut);
    add("zoomIn", row.zoomIn);
    add("fit", row.fit);
    add("actualSize", row.actualSize);
    add("zoomSlider", row.zoomSlider);
    add("snapshot", row.snapshot);
    add("moreActions", row.moreActions);
    add("transcript", row.transcript);
    add("playMode", row.playMode);
    add("trash", row.trash->button());
    Json out{{"row", videoToolbarRowName(toolbar.currentRow())}, {"width", width}, {"controls", controls}};
    if (row.zoomPercentage) out["zoomPercentage"] = row.zoomPercentage->text().toStdString();
    // The range comes from the decisions, not from the slider widget, whose own minimum and
    // maximum are integers.
    if (row.zoomSlider) out["zoomRange"] = {d.zoomMinimum, d.zoomMaximum};
    // Separators are dropped, but disabled items are kept with their state, so an item that is
    // present but unavailable can be told from one that is not in the menu.
    if (row.moreMenu) {
        Json items = Json::array();
        for (QAction* action : row.moreMenu->actions())
            if (!action->isSeparator())
                items.push_back({{"title", action->text().toStdString()}, {"enabled", action->isEnabled()}});
        out["moreActions"] = items;
    }
    // A row without a status label gets no "status" key at all, whereas a row whose label is
    // currently hidden gets null. The saving label is looked at only when the status label is
    // hidden, so at most one of them is reported.
    if (row.status) {
        // isVisibleTo asks whether the label would show if the toolbar did, so the answer depends
        // on the row's layout and not on a window being on screen.
        if (row.status->isVisibleTo(&toolbar))
            out["status"] = {{"text", d.status.text},
                             {"enabled", row.status->isEnabled()},
                             {"underlined", row.status->font().underline()},
                             {"color", d.status.isFailure ? "error" : "secondaryText"}};
        else if (row.saving->isVisibleTo(&toolbar))
            out["status"] = {{"text", row.saving->text().toStdString()}, {"color", "secondaryText"}};
        else
            out["status"] = nullptr;
    }
    printJson(out);
    return 0;
}

// ---- snapshot-flow

class ScriptChooser final : public SaveDestinationChooser {
public:
    std::optional<std::string> choice;  // none: cancel
    // Stays null until the flow asks for a file. The wait in snapshotFlowCommand relies on this to
    // tell a cancelled choice from one that was never offered.
    Json asked = nullptr;
    std::optional<fs::path> chooseSaveFile(const fs::path& folder, const std::string& name) override {
        // The question is recorded before it is answered, so the suggested folder and name are
        // printed even when the choice is cancelled.
        asked = {{"folder", folder.string()}, {"name", name}};
        if (!choice) return std::nullopt;
        return fs::path(*choice);
    }
};

// Stands in for the desktop's file manager, so a run with --reveal opens no window and instead
// keeps the paths it was asked to show.
class RecordingWorkspace final : public FileManagerWorkspaceOpening {
public:
    bool open(const QUrl&) override { return true; }
    void activateFileViewer(const std::vector<QUrl>& urls) override {
        // Paths are appended, so several reveals in one run would all be listed in the order they
        // came.
        for (const QUrl& url : urls) revealed.push_back(url.toLocalFile().toStdString());
    }
    std::vector<std::string> revealed;
};

// Runs one real save with the destination scripted, then waits until the flow has given an
// outcome. Bad arguments are rejected before any state is built.
int snapshotFlowCommand(Arguments& a) {
    const fs::path source = fs::absolute(a.required("source"));
    if (!fs::is_regular_file(source)) throw CommandError("--source: no such file: " + source.string());
    const std::string destination = a.required("destination");
    // Stays empty for "fail". The resolver below takes the failing branch first in that case, so
    // the empty value is never dereferenced.
    std::optional<OutputDestination> fixed;
    bool fails = false;
    if (destination == "ask") {
        fixed = OutputDestination::ask();
    } else if (destination == "fail") {
        fails = true;
    } else if (destination.rfind("folder:", 0) == 0) {
        // The prefix "folder:" is seven characters long. For "folder:/tmp/out:Note" the rest is
        // "/tmp/out:Note", the colon is at 8, the folder is "/tmp/out" and the notice "Note".
        const std::string rest = destination.substr(7);
        // The first colon ends the folder and any later ones belong to the notice. With no colon,
        // find returns npos, substr takes the whole rest and there is no notice. A trailing colon
        // gives an empty notice, which is not the same as none.
        const auto colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        if (folder.empty()) throw CommandError("--destination folder:DIR[:NOTICE] needs a folder");
        fixed = OutputDestination::folder(folder, colon == std::string::npos ? std::nullopt
                                                                             : std::optional(rest.substr(colon + 1)));
    } else {
        throw CommandError("--destination: folder:DIR[:NOTICE], ask or fail");
    }
    ScriptChooser chooser;
    // Leaving out --choose and passing "cancel" mean the same: the choice stays empty and the
    // chooser answers as a user who closed the dialog. Any other text is the path returned.
    if (const auto choose = a.value("choose"); choose && *choose != "cancel") chooser.choice = *choose;
    const bool alt = a.has("alt");
    const bool reveal = a.has("reveal");

    // Timers and the event loop need an application object, and both are used below.
    ensureCoreApplication();
    // Declared before the services and the state that keep their files in it, so it is destroyed
    // after them.
    test::TempFolder folder;
    // The service shares ownership of this object, and the local pointer remains so that the
    // recorded paths can be read when the save is over.
    auto workspace = std::make_shared<RecordingWorkspace>();
    test::AppStateServices services{folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false}};
    // The replacement is put into the inputs before makeState() is called, so that the state is
    // built with it.
    services.inputs.fileManagerActionService = std::make_shared<FileManagerActionService>(workspace);
    auto state = services.makeState();
    state->outputDestinations().setRevealAfterSaving(reveal);
    auto video = state->viewers().videoViewerState();
    video->load(FileItem::placeholder(source, source.filename().string(), false, MediaKind::video, false, std::nullopt));
    // load() gives no result here, so an empty loadedURL is how a file the model did not accept is
    // noticed.
    if (!video->loadedURL()) throw CommandError("--source: not a video the viewer opens: " + source.string());

    // The launcher is passed to the failing service by reference and is declared first so that it
    // outlives it.
    TaskLauncher launcher(1);
    // No rule store: the folder rules cannot be read, as when the database is gone.
    OutputDestinationService broken(launcher, [] { return std::shared_ptr<OutputRuleStoring>(); });
    // The flow's report callback writes to this through a reference, so it must be declared before
    // the flow.
    Json reports = Json::array();
    // The flow gets two callbacks. The first resolves the destination, either through the broken
    // service or by handing back the fixed one from a zero-length timer. That timer fires only
    // once events are processed, so the answer arrives after save() has returned. The second
    // collects failures, which also ends the wait.
    VideoSnapshotFlow flow(
        *state, video, chooser,
        [&](const fs::path& file, OutputDestinationService::Completion<OutputDestination> done) {
            if (fails) return broken.resolveDestination(OutputType::snapshot, file.string(), std::move(done));
            QTimer::singleShot(0, [done = std::move(done), fixed] { done(*fixed); });
        },
        [&](const TovrinFailure& f, TovrinErrorArea area) {
            // The code and area are copied into strings of their own, so the list keeps nothing
            // that belongs to the failure object.
            reports.push_back({{"code", std::string(rawValue(f.code))},
                               {"area", std::string(rawValue(area))},
                               {"title", f.presentation.title},
                               {"message", f.errorDescription()}});
        });
    flow.save(alt);
    QElapsedTimer clock;
    clock.start();
    // Settled: a report, a finished save, or a cancelled choice.
    const auto settled = [&] {
        // A report ends the wait before the saving flag is looked at, so a failed run finishes
        // even if the flag is still set.
        if (!reports.empty()) return true;
        if (video->isSavingSnapshot()) return false;
        // An empty choice alone proves nothing, since it is also empty for folder destinations.
        // Without the test on asked, such a run would count as settled before its destination had
        // been resolved.
        return video->snapshotStatusMessage().has_value() || (!chooser.asked.is_null() && !chooser.choice);
    };
    while (clock.elapsed() < 20000 && !settled()) awaitEvents(20);
    // The loop also ends when time runs out, so the condition is checked once more. A save that
    // settles during the last wait still counts.
    if (!settled()) throw CommandError("snapshot-flow: no answer within 20 s");
    printJson({{"status", video->snapshotStatusMessage() ? Json(*video->snapshotStatusMessage()) : Json(nullptr)},
               {"failed", video->lastSnapshotFailed()},
               {"written", video->lastSnapshotURL() ? Json(video->lastSnapshotURL()->string()) : Json(nullptr)},
               {"asked", chooser.asked},
               {"reports", reports},
               {"lastErrorMessage",
                state->desktop().lastErrorMessage() ? Json(*state->desktop().lastErrorMessage()) : Json(nullptr)},
               {"revealed", workspace->revealed}});
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("video toolbar",
                   "Lay the video viewer's toolbar out offscreen: --width W --state FILE.json (the row shown, each "
                   "control's enabled state and help text, the More Actions items and the snapshot status)",
                   {}, toolbarCommand);
// The names in braces are the options that the handler tests with a.has(). Those that carry a
// value are not listed.
TOVRIN_DEV_COMMAND("video snapshot-flow",
                   "Save a snapshot through the destination flow: --source FILE --destination folder:DIR[:NOTICE]|ask|fail "
                   "[--choose PATH|cancel] [--alt] [--reveal] (status, failure flag, written file, reports, reveals)",
                   {"alt", "reveal"}, snapshotFlowCommand);
TOVRIN_DEV_COMMAND("video play-mode-clamp",
                   "The play mode's clamped offsets and widths: --surface W H --bar W H --panel W H [--offset X Y] "
                   "[--full-screen]",
                   {"full-screen"}, playModeClampCommand);

}  // namespace tovrin::dev

// Named, not anonymous: the tool's sources are compiled in batches.
namespace viewer_video_shots {
std::unique_ptr<QWidget> videoViewerShot(tovrin::ViewFixture& fixture, bool withTranscript);
}  // namespace viewer_video_shots

namespace video_toolbar_shots {

using namespace tovrin;

// Kept in the fixture and not on the stack, because the toolbar that toolbarShot returns goes on
// using this state after the function has ended.
struct ToolbarShot {
    test::TemporaryAppState temporary;
};

std::unique_ptr<QWidget> toolbarShot(ViewFixture& fixture, int width) {
    auto& shot = fixture.make<ToolbarShot>();
    auto toolbar = std::make_unique<VideoViewerToolbar>(*shot.temporary.state, VideoViewerToolbar::Actions{});
    // The width is the only thing that differs between the row pictures, and it decides which row
    // the toolbar shows. No facts source is set here.
    toolbar->resize(width, VideoViewerToolbar::kHeight);
    return toolbar;
}

std::unique_ptr<QWidget> moreActionsShot(ViewFixture& fixture) {
    auto host = std::make_unique<QWidget>();
    // release() leaves the toolbar without an owner until setParent() gives it to the host on the
    // next line. The cast holds because toolbarShot always builds a VideoViewerToolbar.
    auto* toolbar = static_cast<VideoViewerToolbar*>(toolbarShot(fixture, 460).release());
    toolbar->setParent(host.get());
    toolbar->resize(460, VideoViewerToolbar::kHeight);
    // The menu's items drawn below the row, as the open menu shows them.
    auto* menu = toolbar->row(VideoToolbarRow::compact).moreMenu;
    // The menu above is taken from the compact row by name, not from the current row, so the list
    // does not depend on which row the layout has chosen. The host owns this label.
    auto* list = new QLabel(host.get());
    QStringList lines;
    for (QAction* action : menu->actions())
        lines << (action->isSeparator() ? QStringLiteral("\u2014\u2014\u2014")
                                        : action->text() + (action->isEnabled() ? QString() : QStringLiteral("  (disabled)")));
    list->setText(lines.join('\n'));
    list->setObjectName(QStringLiteral("viewer.video.more-actions.items"));
    list->move(300, VideoViewerToolbar::kHeight + 4);
    // Sizes the label to its text, so it must follow setText().
    list->adjustSize();
    return host;
}

std::unique_ptr<QWidget> playModeShot(ViewFixture& fixture, bool controlsShown) {
    auto viewer = viewer_video_shots::videoViewerShot(fixture, true);
    // The cast is unchecked, so videoViewerShot must go on returning a VideoViewerView itself and
    // not a widget wrapped around one.
    auto* view = static_cast<VideoViewerView*>(viewer.get());
    // As the picture is taken: no fades, and no hide and show that would reset the overlay.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->controller().video().setImmersive(true);
    // The overlay is fetched after play mode is switched on and may be null. In that case
    // controlsShown has no effect on the picture.
    if (auto* overlay = view->overlayController()) overlay->setVisible(controlsShown);
    awaitEvents(400);
    return viewer;
}

// The width is written twice, once as the picture's size and once for the toolbar. The two must be
// changed together, or the row drawn no longer fits its frame. The same goes for the medium and
// compact entries.
const ViewGalleryEntry kWide("viewer.video.toolbar.wide",
                             "The video toolbar's wide row: titles, the zoom slider and percentage", QSize(1300, 46),
                             [](ViewFixture& f) { return toolbarShot(f, 1300); });
const ViewGalleryEntry kMedium("viewer.video.toolbar.medium", "The medium row: symbols only, no slider or status",
                               QSize(720, 46), [](ViewFixture& f) { return toolbarShot(f, 720); });
const ViewGalleryEntry kCompact("viewer.video.toolbar.compact",
                                "The compact row: zooming and snapshots in More Actions", QSize(360, 46),
                                [](ViewFixture& f) { return toolbarShot(f, 360); });
// The extra height below the row is where moreActionsShot puts the list of items.
const ViewGalleryEntry kMoreActions("viewer.video.more-actions",
                                    "The compact row with its More Actions items (snapshots disabled without a video)",
                                    QSize(460, 200), moreActionsShot);
const ViewGalleryEntry kPlayMode("viewer.video.play-mode",
                                 "Play mode over a lavfi clip: back, the control cluster, the bar and the floating transcript",
                                 QSize(960, 620), [](ViewFixture& f) { return playModeShot(f, true); });
// Differs from the entry above only in passing false, so the two pictures can be compared for what
// hiding the controls removes.
const ViewGalleryEntry kPlayModeHidden("viewer.video.play-mode.hidden",
                                       "Play mode with the controls hidden: the picture and the floating transcript",
                                       QSize(960, 620), [](ViewFixture& f) { return playModeShot(f, false); });

}  // namespace video_toolbar_shots
