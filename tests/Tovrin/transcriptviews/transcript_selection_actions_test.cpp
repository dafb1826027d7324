// The selection's actions offscreen: Export and Merge… with their keys, the
// status row while an export runs, copies on the clipboard, the options
// popover storing all four keys, and Stop kept while Moments play.
#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/searchresults/search_selection_bar.h"
#include "Tovrin/transcriptviews/transcript_find_row.h"
#include "Tovrin/transcriptviews/transcript_selection_actions.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/event_wait.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Drives the selection's actions with a fake export service and a host whose merge, play and stop
// callbacks only record, so no clip is written or played. A click or key goes from the view
// through the actions to the service or host, and the tests check the ranges and options that
// arrive. The fake's state is set by hand, followed by a refresh of the view, to show an export
// running, saved or failed. Most tests share SelectionActionsFixture; the last three build a whole
// sidebar from parameters instead. Tests that store settings do so in a temporary directory.
class ScriptedClipExports final : public TranscriptClipExporting {
public:
    TranscriptExportServiceState state;
    std::vector<ClipExportRequest> requests;
    int cancels = 0;
    int reveals = 0;
    TranscriptExportServiceState exportState() const override { return state; }
    void exportRequest(const ClipExportRequest& request) override { requests.push_back(request); }
    // Marks the cancel as pending but leaves isExporting alone, so a running export still counts
    // as running until the test resets the state.
    void cancel() override {
        ++cancels;
        state.isCancelling = true;
    }
    void revealLastOutputs() override { ++reveals; }
};

struct SelectionActionsFixture {
    // Members are destroyed in reverse order: the window goes before the actions, model,
    // interaction and settings declared above it, and the directory goes last, once the settings
    // object on the file in it is gone.
    QTemporaryDir dir;
    QSettings defaults{dir.filePath("defaults.ini"), QSettings::IniFormat};
    VirtualContinuousClock clock;
    TranscriptPanelInteraction interaction;
    TranscriptSidebarModel model{interaction, nullptr, clock.timer()};
    TranscriptPanelActions actions{&model, defaults};
    ScriptedClipExports exports;
    std::vector<ClipExportRequest> merges;
    std::vector<std::vector<ClipRange>> played;
    int stops = 0;
    QWidget window;
    TranscriptSelectionActionsView* view = nullptr;

    SelectionActionsFixture() {
        model.setMediaURL(std::filesystem::path("/media/talk.mov"));
        // Each row has an id, a start and a length in seconds, an unset optional and a text. Rows
        // 4 and 5 meet at 85 s, while row 6 starts 3 s after row 5 ends; the expected ranges and
        // quotes below rest on this.
        model.showSegments({{3, 80, 2, std::nullopt, "Intro"},
                            {4, 83, 2, std::nullopt, "Hello"},
                            {5, 85, 2, std::nullopt, "world"},
                            {6, 90, 2, std::nullopt, "again"}});
        TranscriptPanelActionHost host;
        host.exporter = &exports;
        host.onRequestMerge = [this](const ClipExportRequest& r) { merges.push_back(r); };
        host.onPlayMoments = [this](const std::vector<ClipRange>& r) { played.push_back(r); };
        host.onStopMoments = [this] { ++stops; };
        host.setClipboardText = [](const std::string& text) {
            QApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
        };
        host.mediaDuration = 120;
        actions.setHost(host);
        window.resize(600, 120);
        view = new TranscriptSelectionActionsView(actions, &window, &window);
        view->onOptionsChange = [this](const ClipExportOptions& options) {
            actions.setExportOptions(options, defaults);
            view->refresh();
        };
        view->resize(600, 60);
        window.show();
        interaction.setSelectedSegmentIDs({4, 5});
        view->refresh();
        window.activateWindow();
        window.setFocus();
    }
};

TEST(TranscriptSelectionActions, ExportAndMergeReachTheirTargetsByButtonAndKey) {
    SelectionActionsFixture f;
    // Rows 4 and 5 run from 83 to 87 s as one stretch, and the default padding of 0.5 s on each
    // side makes it 82.5 to 87.5.
    const std::vector<ClipRange> expected{{82.5, 87.5}};
    EXPECT_EQ(f.view->exportButton()->text(), "Export 1 Moment");
    EXPECT_EQ(f.view->mergeButton()->toolTip(), "Merge the selected ranges into one file (Ctrl+Shift+E)");
    EXPECT_EQ(f.view->exportButton()->toolTip(), "Export one file per range (Ctrl+E, Alt-click to choose where)");
    f.view->exportButton()->click();
    ASSERT_EQ(f.exports.requests.size(), 1u);
    EXPECT_EQ(f.exports.requests[0].ranges, expected);
    EXPECT_FALSE(f.exports.requests[0].merged);
    f.view->mergeButton()->click();
    ASSERT_EQ(f.merges.size(), 1u);
    EXPECT_EQ(f.merges[0].ranges, expected);
    EXPECT_TRUE(f.merges[0].merged);
    EXPECT_EQ(f.exports.requests.size(), 1u);  // never the service for a merge

    // The keys, while the bar shows.
    ASSERT_TRUE(f.view->exportShortcut()->isEnabled());
    QWidget* focus = f.view->exportButton();
    focus->setFocus();
    // The shortcuts answer only while their window is active, and activation is asynchronous, so
    // the test waits for it before it types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window, test::eventWaitMs()));
    QTest::keyClick(focus, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.exports.requests.size(), 2u);
    EXPECT_FALSE(f.exports.requests[1].forceAsk);
    EXPECT_EQ(f.merges.size(), 2u);
    EXPECT_EQ(f.view->exportShortcut()->key(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(f.view->mergeShortcut()->key(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));

    // While an export runs the status row replaces the bar and the keys are off.
    f.exports.state.isExporting = true;
    // The fake's state is a plain field that tells nobody when it changes, so the view has to be
    // refreshed after an edit to it.
    f.view->refresh();
    EXPECT_FALSE(f.view->bar()->isVisible());
    EXPECT_TRUE(f.view->statusRow()->isVisible());
    EXPECT_EQ(f.view->progressLabel()->text(), "Exporting\u2026");
    EXPECT_FALSE(f.view->exportShortcut()->isEnabled());
    EXPECT_FALSE(f.view->mergeShortcut()->isEnabled());
    // With both shortcuts disabled, the presses must leave the two counts at 2, as they were
    // before the export began.
    QTest::keyClick(&f.window, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(&f.window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.exports.requests.size(), 2u);
    EXPECT_EQ(f.merges.size(), 2u);
    EXPECT_EQ(f.view->cancelButton()->text(), "Cancel Export");
    f.view->cancelButton()->click();
    EXPECT_EQ(f.exports.cancels, 1);
    // No refresh stands between the click and these checks, so the click itself must bring the
    // button up to date.
    EXPECT_EQ(f.view->cancelButton()->text(), "Cancelling\u2026");
    EXPECT_FALSE(f.view->cancelButton()->isEnabled());
    f.exports.state = {};
    f.view->refresh();
    EXPECT_TRUE(f.view->bar()->isVisible());
    EXPECT_TRUE(f.view->exportShortcut()->isEnabled());
}

// Beneath the bar once this panel exported: the link reveals the service's
// outputs, the note takes the error colour for a failure, and both go while
// an export runs and when the selection changes.
TEST(TranscriptSelectionActions, TheResultLineFollowsTheServicesOutputs) {
    SelectionActionsFixture f;
    ExportResultLine* result = f.view->resultLine();
    // Outputs and a note that were there before this view exported anything, which it must not
    // show as its own result.
    f.exports.state.lastOutputURLs = {"/out/talk 1.mp4", "/out/talk 2.mp4"};
    f.exports.state.lastNote = "Export failed: the disk is full.";
    f.view->refresh();
    EXPECT_FALSE(result->isVisibleTo(f.view)) << "not before this panel exported";

    f.view->exportButton()->click();
    ASSERT_TRUE(result->isVisibleTo(f.view));
    LinkButton* link = result->linkButton();
    ASSERT_TRUE(link->isVisibleTo(f.view));
    EXPECT_EQ(link->text(), "Show 2 saved files in File Manager");
    EXPECT_EQ(result->noteLabel()->text(), "Export failed: the disk is full.");
    // Kept for comparison: the test doesn't spell the colour out, it only requires a failed
    // merge's note to have a different one below.
    const QColor error = result->noteLabel()->palette().color(QPalette::WindowText);
    link->click();
    EXPECT_EQ(f.exports.reveals, 1);

    f.exports.state.lastOutputURLs = {"/out/talk.mp4"};
    f.exports.state.lastNote = "Merge failed: try again.";
    f.view->refresh();
    EXPECT_EQ(link->text(), "Show 1 saved file in File Manager");
    EXPECT_NE(result->noteLabel()->palette().color(QPalette::WindowText), error) << "only an export failure is an error";

    f.exports.state.isExporting = true;
    f.view->refresh();
    EXPECT_FALSE(result->isVisibleTo(f.view)) << "hidden while an export runs";
    f.exports.state.isExporting = false;
    f.view->refresh();
    EXPECT_TRUE(result->isVisibleTo(f.view));

    f.exports.state.lastOutputURLs.clear();
    f.view->refresh();
    EXPECT_FALSE(link->isVisibleTo(f.view)) << "no outputs, no link";
    EXPECT_TRUE(result->noteLabel()->isVisibleTo(f.view));

    // Called directly while the selected ids stay the same, so it is this call that parts the line
    // from the export it described.
    f.actions.selectionChanged();
    f.view->refresh();
    EXPECT_FALSE(result->isVisibleTo(f.view)) << "the line belonged to the selection it exported";
}

// The probes a runner outside the process waits on: the selected row count,
// and the export's state once this view exported.
TEST(TranscriptSelectionActions, ProbesReportTheSelectionAndTheExport) {
    SelectionActionsFixture f;
    EXPECT_EQ(f.view->selectedRowsProbe()->text(), "2");
    f.exports.state.lastOutputURLs = {"/out/earlier.mp4"};
    f.view->refresh();
    EXPECT_EQ(f.view->exportStatusProbe()->text(), "") << "another panel's export is not this one's";
    // From here on the view takes the service's state as its own export. The fake doesn't alter
    // that state on a request, so the cases below set it whole.
    f.view->exportButton()->click();
    struct Case {
        const char* name;
        bool exporting;
        bool cancelling;
        std::vector<std::string> outputs;
        std::optional<std::string> note;
        const char* text;
    };
    // A running export wins over outputs: the first case still lists an earlier file and must read
    // "exporting", and cancelling reads the same. Once it has ended, outputs give "saved" and
    // their number, a note follows after a semicolon, and a note without outputs stands alone.
    const Case cases[] = {
        {"running", true, false, {"/out/earlier.mp4"}, std::nullopt, "exporting"},
        {"cancelling", true, true, {}, std::nullopt, "exporting"},
        {"saved", false, false, {"/out/a.mp4", "/out/b.mp4"}, std::nullopt, "saved 2"},
        {"saved with a note", false, false, {"/out/a.mp4"}, "1 Moment was skipped", "saved 1; 1 Moment was skipped"},
        {"failed", false, false, {}, "Export failed: the disk is full", "Export failed: the disk is full"},
    };
    for (const Case& c : cases) {
        f.exports.state = {};
        f.exports.state.isExporting = c.exporting;
        f.exports.state.isCancelling = c.cancelling;
        f.exports.state.lastOutputURLs = c.outputs;
        f.exports.state.lastNote = c.note;
        f.view->refresh();
        EXPECT_EQ(f.view->exportStatusProbe()->text().toStdString(), c.text) << c.name;
    }
    f.interaction.setSelectedSegmentIDs({3, 4, 5, 6});
    f.view->refresh();
    EXPECT_EQ(f.view->selectedRowsProbe()->text(), "4");
    f.interaction.setSelectedSegmentIDs({});
    f.view->refresh();
    EXPECT_EQ(f.view->selectedRowsProbe()->text(), "0");
}

TEST(TranscriptSelectionActions, CopyQuotePutsOneLinePerRunOnTheClipboard) {
    SelectionActionsFixture f;
    QMenu* menu = f.view->moreButton()->menu();
    ASSERT_NE(menu, nullptr);
    QAction* quote = nullptr;
    QAction* text = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Copy Quote") quote = action;
        if (action->text() == "Copy Text") text = action;
    }
    ASSERT_TRUE(quote && text);
    struct Case {
        std::set<std::int64_t> rows;
        QString expected;
    };
    // Rows 4 and 5 form one run and so one line, stamped with row 4's start: 83 s is 01:23.
    // Without row 5 the run breaks, and row 6 gets its own line at 90 s, 01:30. The times are the
    // rows' own, not the padded 82.5 s, which falls within 01:22.
    for (const Case& c : std::vector<Case>{
             {{4, 5}, QString::fromUtf8("\u201cHello world\u201d \u2014 talk.mov @ 01:23")},
             {{4, 6}, QString::fromUtf8("\u201cHello\u201d \u2014 talk.mov @ 01:23\n\u201cagain\u201d \u2014 talk.mov @ 01:30")}}) {
        f.interaction.setSelectedSegmentIDs(c.rows);
        // Nothing is refreshed after the new selection, so the action has to read the selection at
        // the moment it is triggered.
        quote->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), c.expected);
    }
    text->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Hello\nagain");
}

TEST(TranscriptSelectionActions, OptionsPopoverStoresAllFourKeysAndTheNextExportCarriesThem) {
    SelectionActionsFixture f;
    // The store starts empty, so the keys found later were written in the course of this test.
    EXPECT_TRUE(f.defaults.allKeys().isEmpty());
    f.view->openOptions();
    ExportOptionsPopover* popover = f.view->optionsPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_FALSE(popover->stripToggle()->isVisibleTo(popover));
    EXPECT_EQ(popover->paddingStepper()->value(), 0.5);
    // The group's button ids are the enum's integer values. ClipExportMode::original is stored
    // under the name "fast", as checked below.
    popover->modeGroup()->button(int(ClipExportMode::original))->click();
    popover->paddingStepper()->stepBy(4);  // 0.5 -> 2.5
    popover->sidecarToggle()->click();
    EXPECT_EQ(popover->paddingStepper()->text(), "2.5s");
    // Out of range: 9 is cut to the maximum of 5. The value then goes back to 2.5, which is what
    // the file and the next export are checked for.
    popover->paddingStepper()->setValue(9);
    EXPECT_EQ(popover->paddingStepper()->value(), 5);
    popover->paddingStepper()->setValue(2.5);
    // sync() writes pending changes out, and the checks then read through a second QSettings on
    // the same file instead of the object the fixture holds.
    f.defaults.sync();
    QSettings fresh(f.dir.filePath("defaults.ini"), QSettings::IniFormat);
    EXPECT_EQ(fresh.value(kClipExportModeKey).toString(), "fast");
    EXPECT_EQ(fresh.value(kClipExportPaddingSecondsKey).toDouble(), 2.5);
    EXPECT_FALSE(fresh.value(kClipExportWritesSidecarKey).toBool());
    // The strip toggle was not touched. toBool() on a missing key gives false, so true shows that
    // changing other options stores this one too.
    EXPECT_TRUE(fresh.value(kClipExportStripsIdentifyingMetadataKey).toBool());
    f.view->exportButton()->click();
    ASSERT_EQ(f.exports.requests.size(), 1u);
    const ClipExportOptions sent = f.exports.requests[0].options;
    EXPECT_EQ(sent, ClipExportOptions::load(fresh));
    // The wider padding applies to the same two rows: 83 - 2.5 = 80.5 and 87 + 2.5 = 89.5.
    EXPECT_EQ(f.exports.requests[0].ranges, (std::vector<ClipRange>{{80.5, 89.5}}));
}

TEST(TranscriptSelectionActions, StopStaysEnabledWhenTheSelectionGoesDuringPlayback) {
    SelectionActionsFixture f;
    TranscriptPlayMomentsButton play(&f.window);
    play.refresh(f.actions);
    EXPECT_EQ(play.text(), "Play Moments");
    play.click();
    ASSERT_EQ(f.played.size(), 1u);
    // The play callback only recorded the ranges, so the test sets the playing state itself, in
    // the host's place.
    f.actions.setPlayingMoments(true);
    f.interaction.setSelectedSegmentIDs({});
    play.refresh(f.actions);
    EXPECT_TRUE(f.actions.showsActionRow());
    EXPECT_EQ(play.text(), "Stop");
    EXPECT_EQ(play.toolTip(), "Stop playing matching transcript search hits");
    EXPECT_TRUE(play.isEnabled());
    play.click();
    EXPECT_EQ(f.stops, 1);
    f.actions.setPlayingMoments(false);
    play.refresh(f.actions);
    EXPECT_FALSE(play.isEnabled());  // nothing selected, no search
}

// In the panel: the action row and its Stop outlive the selection while Moments play.
TEST(TranscriptSelectionActions, ThePanelKeepsStopWhileMomentsPlay) {
    TranscriptPanelInteraction interaction;
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.mediaURL = "/media/talk.mov";
    p.mediaDuration = 120;
    p.onSeek = [](double) {};
    std::vector<std::vector<ClipRange>> played;
    int stops = 0;
    p.onPlayMoments = [&](const std::vector<ClipRange>& r) { played.push_back(r); };
    p.onStopMoments = [&] { ++stops; };
    // Declared after interaction, played and stops, which its parameters reach by pointer or
    // reference, so it is destroyed before them.
    TranscriptSidebarView sidebar;
    sidebar.setParameters(p);
    sidebar.setSegments({{0, 10, 2, std::nullopt, "Hello"}, {1, 12, 2, std::nullopt, "world"}});
    sidebar.resize(320, 420);
    sidebar.show();
    QWidget* row = sidebar.findRow()->actionRow();
    TranscriptPlayMomentsButton* play = sidebar.playButton();
    EXPECT_FALSE(row->isVisibleTo(&sidebar)) << "no selection, no search";
    interaction.setSelectedSegmentIDs({0, 1});
    ASSERT_TRUE(row->isVisibleTo(&sidebar));
    EXPECT_EQ(play->text(), "Play Moments");
    EXPECT_EQ(play->toolTip(), "Play the selected transcript rows in order");
    play->click();
    ASSERT_EQ(played.size(), 1u);
    // Row 0 covers 10 to 12 s and row 1 covers 12 to 14 s: one stretch, widened by 0.5 s at each
    // end.
    EXPECT_EQ(played[0], (std::vector<ClipRange>{{9.5, 14.5}}));
    // The panel learns from its parameters that playback runs, so the flag is set there and the
    // parameters are passed again.
    p.isPlayingMoments = true;
    sidebar.setParameters(p);
    interaction.setSelectedSegmentIDs({});
    EXPECT_TRUE(row->isVisibleTo(&sidebar));
    EXPECT_EQ(play->text(), "Stop");
    EXPECT_TRUE(play->isEnabled());
    play->click();
    // The click only reports Stop to the host. The row goes once isPlayingMoments is passed as
    // false, because the selection is empty by then.
    EXPECT_EQ(stops, 1);
    p.isPlayingMoments = false;
    sidebar.setParameters(p);
    EXPECT_FALSE(row->isVisibleTo(&sidebar));
}

// The host's defaults are what the panel reads once and writes on each change.
TEST(TranscriptSelectionActions, ThePanelReadsAndWritesTheHostsDefaults) {
    QTemporaryDir dir;
    QSettings defaults(dir.filePath("defaults.ini"), QSettings::IniFormat);
    // "fast" is the stored name of ClipExportMode::original. The sidecar key is left unset, so the
    // true expected below is its default.
    defaults.setValue(kClipExportModeKey, "fast");
    defaults.setValue(kClipExportPaddingSecondsKey, 1.5);
    TranscriptPanelInteraction interaction;
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.mediaURL = "/media/talk.mov";
    p.defaults = &defaults;
    TranscriptSidebarView sidebar;
    sidebar.setParameters(p);
    EXPECT_EQ(sidebar.exportOptions().mode, ClipExportMode::original);
    EXPECT_EQ(sidebar.exportOptions().paddingSeconds, 1.5);
    EXPECT_TRUE(sidebar.exportOptions().writesSidecar);
    ClipExportOptions changed = sidebar.exportOptions();
    changed.writesSidecar = false;
    sidebar.setExportOptions(changed);
    // A later rebuild keeps the panel's own options, even if the store changed meanwhile.
    defaults.setValue(kClipExportPaddingSecondsKey, 4.0);
    sidebar.setParameters(p);
    EXPECT_EQ(sidebar.exportOptions(), changed);
    defaults.sync();
    QSettings fresh(dir.filePath("defaults.ini"), QSettings::IniFormat);
    EXPECT_FALSE(fresh.value(kClipExportWritesSidecarKey).toBool());
    // This key was not in the starting file and a missing one would read as false, so the write
    // covered an option that hadn't changed.
    EXPECT_EQ(fresh.value(kClipExportStripsIdentifyingMetadataKey).toBool(), true);
}

// The application's own preferences file under a fresh config folder: what
// the popover sets is what tovrin-dev export options reads back.
TEST(TranscriptSelectionActions, OptionsChosenInThePanelAreTheStoredPreferences) {
    QTemporaryDir config;
    const std::filesystem::path file =
        SettingsPreferencesStore(std::filesystem::path(config.path().toStdString())).fileOfDomain(kAppPreferencesDomain);
    QSettings defaults(QString::fromStdString(file.string()), QSettings::IniFormat);
    TranscriptPanelInteraction interaction;
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.mediaURL = "/media/talk.mov";
    p.defaults = &defaults;
    TranscriptSidebarView sidebar;
    sidebar.setParameters(p);
    // Nothing has written none.ini, so loading from it gives the defaults, which a panel on a
    // fresh config folder must start with too.
    EXPECT_EQ(sidebar.exportOptions(), ClipExportOptions::load(QSettings(config.filePath("none.ini"), QSettings::IniFormat)));
    sidebar.selectionActions()->openOptions();
    ExportOptionsPopover* popover = sidebar.selectionActions()->optionsPopover();
    ASSERT_NE(popover, nullptr);
    popover->modeGroup()->button(int(ClipExportMode::original))->click();
    popover->paddingStepper()->stepBy(1);
    popover->sidecarToggle()->click();
    // Another process reads the file next, so the changes must be on disk before it starts.
    defaults.sync();
    // XDG_CONFIG_HOME points the command at the folder the panel's file lies under. detect_leaks=0
    // switches off AddressSanitizer's leak check, whose findings could otherwise make the exit
    // code checked below nonzero.
    const auto run = test::runTovrinDev({"export", "options"}, {{"XDG_CONFIG_HOME", config.path().toStdString()},
                                                                 {"ASAN_OPTIONS", "detect_leaks=0"}},
                                        std::filesystem::path(config.path().toStdString()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json stored = Json::parse(run.out);
    EXPECT_EQ(stored["mode"], "fast");
    EXPECT_EQ(stored["paddingSeconds"], 1.0);
    EXPECT_EQ(stored["writesSidecar"], false);
    EXPECT_EQ(stored["stripsIdentifyingMetadata"], true);
}

}  // namespace
}  // namespace tovrin
