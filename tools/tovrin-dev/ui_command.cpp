// Views drawn alone: `ui shot` renders one registered view with fixture data
// offscreen to PNG; `ui views` lists what is registered. The views register
// here, where both the views and their fixtures are in reach.
#include "command_registry.h"
#include "fixed_look_application.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/browserui/browserui.h"
#include "Tovrin/design/design.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle_ui/background_intelligence_settings_panel.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/jobsui/jobs_ui.h"
#include "Tovrin/transcriptviews/transcriptviews.h"
#include "Tovrin/uikit/uikit.h"
#include "tools/tovrin-design-demo/design_demo_window.h"

#include <QApplication>
#include <QImage>
#include <QPromise>
#include <QLabel>
#include <QVBoxLayout>

#include <cerrno>
#include <chrono>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Fixture times: one fixed instant, so elapsed and "ago" texts do not move.
const SystemTime kNow = json::fromSecondsSince2001(800000000);

// Counts back from kNow, not the wall clock, so a job's times are the same on every run:
// minutesBefore(30) and minutesBefore(28) are two minutes apart whenever the picture is drawn.
SystemTime minutesBefore(int minutes) { return kNow - std::chrono::minutes(minutes); }

// A jobs centre with a running, a completed and a failed job.
std::shared_ptr<BackgroundActivityCenter> jobsFixture(ViewFixture& fixture) {
    // The centre gets no history file (std::nullopt), so the jobs live in memory alone. Its start
    // time and its clock are both kNow, and the progress interval of 0 keeps the update made right
    // after a start from being held back.
    auto shared = fixture.share<BackgroundActivityCenter>(std::nullopt, 50, kNow, [] { return kNow; }, 0);
    auto& center = *shared;
    const auto nothing = [] {};
    const Uuid running = Uuid::random();
    BackgroundActivityHandlers handlers;
    handlers.cancel = nothing;
    handlers.pause = nothing;
    // The id ties the later progress and finish calls to this job, so each job is started before
    // it is updated or ended.
    center.start(running, BackgroundActivityKind::transcription, "Transcribe Interviews", "12 files",
                 "Recognizing speech", minutesBefore(4), handlers);
    center.updateProgress(running, "Recognizing speech", 0.42);
    const Uuid exported = Uuid::random();
    center.start(exported, BackgroundActivityKind::clipExport, "Export Clip", std::nullopt, std::nullopt,
                 minutesBefore(30));
    // The end time is passed explicitly, so this export took two minutes (30 to 28 before kNow).
    // It has no handlers, unlike the running and the failed job.
    center.finish(exported, BackgroundActivityState::succeeded, "Exported 1 clip.", std::nullopt, std::nullopt, {},
                  minutesBefore(28));
    const Uuid failed = Uuid::random();
    BackgroundActivityHandlers retry;
    retry.retry = nothing;
    // The one job with a retry handler. It starts 90 minutes before kNow and fails at 89, with
    // both a reason and a next step for the row to show.
    center.start(failed, BackgroundActivityKind::rescan, "Rescan Library", std::nullopt, std::nullopt,
                 minutesBefore(90), retry);
    center.finish(failed, BackgroundActivityState::failed, "The folder is not available.",
                  "Reconnect the drive and try again.", std::nullopt, {}, minutesBefore(89));
    return shared;
}

// Every call builds a new jobs centre with new random ids and a new temporary state. A view that
// needs several parts of the state must therefore call this once and keep the reference. The
// fixture owns the state, so the fixture has to outlive the view.
AppStateAreas& stateFixture(ViewFixture& fixture) {
    return *fixture.make<test::TemporaryAppState>(jobsFixture(fixture)).state;
}

// All four parts come from the same state, so a view acts on the centre whose jobs it shows.
BackgroundActivityModels jobsModels(AppStateAreas& state) {
    return {state.services().backgroundActivities(), state.desktop(), state.window(), state.locationsNavigation()};
}

// A themed surface holding one view, as a window would.
std::unique_ptr<QWidget> surface(QWidget* content, TovrinColorRole role = TovrinColorRole::window) {
    // The layout belongs to the host, and adding the content to it makes the host the content's
    // parent. Callers can therefore pass a plain new widget and keep just the returned host.
    auto host = std::make_unique<TovrinColorSurface>(role);
    auto* column = new QVBoxLayout(host.get());
    // The margins come out of the entry's size: the 140 by 60 jobs.button picture leaves 116 by 36
    // for the content.
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(content);
    // The stretch takes the spare height, so the content stays at the top.
    column->addStretch(1);
    return host;
}

// Returns a copy of the first match. The fixture holds one job for each of running, succeeded and
// failed, so the first is also the only one.
BackgroundActivityRecord recordOf(AppStateAreas& state, BackgroundActivityState wanted) {
    for (const auto& record : state.services().backgroundActivities().records())
        if (record.state == wanted) return record;
    // Reached for a state jobsFixture does not produce. The command then ends with an error
    // instead of drawing an empty row.
    throw CommandError("the jobs fixture has no such job");
}

// The lambda runs when ui shot builds the view, after the application exists. No widget may be
// created while these constants are initialized.
const ViewGalleryEntry kJobsButton("jobs.button", "The toolbar's Jobs button with a running job", QSize(140, 60),
                                   [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                       BackgroundActivityButton::Options options;
                                       // The same instant as the fixture's clock, so the running
                                       // job's age is four minutes on every run.
                                       options.now = [] { return kNow; };
                                       return surface(new BackgroundActivityButton(jobsModels(stateFixture(fixture)), nullptr,
                                                                                   std::move(options)));
                                   });

const ViewGalleryEntry kJobsPanel("jobs.panel", "The Jobs panel: one running, one completed, one failed job",
                                  QSize(BackgroundActivityPanel::kWidth, BackgroundActivityPanel::kHeight),
                                  [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                      // Not wrapped in surface(): the entry already has the
                                      // panel's own width and height, and the 12-pixel margins
                                      // would take 24 pixels from each. The panel gets its
                                      // background directly instead.
                                      auto panel = std::make_unique<BackgroundActivityPanel>(
                                          jobsModels(stateFixture(fixture)), [] {}, [] { return kNow; });
                                      tovrinBackground(panel.get(), TovrinColorRole::window);
                                      return panel;
                                  });

// The record and the models must come from one state. A second stateFixture call would give a
// centre whose jobs have other ids, and the row's actions would not find its record.
std::unique_ptr<QWidget> jobRow(ViewFixture& fixture, BackgroundActivityState state) {
    AppStateAreas& appState = stateFixture(fixture);
    return surface(new BackgroundActivityRow(recordOf(appState, state), jobsModels(appState), [] {}, [] { return kNow; }));
}

const ViewGalleryEntry kRunningRow("jobs.row.running", "A running transcription job's row", QSize(440, 200),
                                   [](ViewFixture& f) { return jobRow(f, BackgroundActivityState::running); });
const ViewGalleryEntry kCompletedRow("jobs.row.completed", "A completed export's row", QSize(440, 140),
                                     [](ViewFixture& f) { return jobRow(f, BackgroundActivityState::succeeded); });
const ViewGalleryEntry kFailedRow("jobs.row.failed", "A failed rescan's row with its next step", QSize(440, 200),
                                  [](ViewFixture& f) { return jobRow(f, BackgroundActivityState::failed); });

TranscriptRowContent rowContent(std::int64_t index, double start, std::string text, bool current, bool selected) {
    TranscriptRowContent content;
    // Filled by position, so the order must match the segment's fields. The rows differ in index,
    // start and text; the other two numbers are shared. The text arrives by value and is moved in.
    content.segment = {index, start, 4.0, 0.9f, std::move(text)};
    content.isCurrent = current;
    content.isSelected = selected;
    content.timeTemplate = "00:00";
    return content;
}

const ViewGalleryEntry kTranscriptRows(
    "transcript.rows", "Transcript rows: plain, current with a highlight, selected with tags", QSize(480, 200),
    [](ViewFixture&) -> std::unique_ptr<QWidget> {
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        // No margins here, since surface() adds its own around the whole column.
        rows->setContentsMargins(0, 0, 0, 0);
        rows->addWidget(new TranscriptRowView(rowContent(0, 3, "Welcome back to the show.", false, false)));
        auto current = rowContent(1, 7, "Today we talk about field recordings.", true, false);
        // The term occurs in this row's text ("field recordings"), so there is something to
        // highlight.
        current.highlightTerms = {"field"};
        rows->addWidget(new TranscriptRowView(current));
        auto selected = rowContent(2, 12, "The interview starts in the harbour.", false, true);
        selected.rowTags = {"interview", "harbour"};
        rows->addWidget(new TranscriptRowView(selected));
        return surface(column, TovrinColorRole::content);
    });

// The directory flag sets three things at once: the media kind and both feature flags. "Clips"
// thus becomes a folder with transcription and visual search on, while the two .mov items are
// videos with both off.
FileItem badgeItem(const char* name, bool directory, bool transcript, bool partial) {
    FileItem item = FileItem::placeholder(std::string("/media/") + name, name, directory,
                                          directory ? MediaKind::folder : MediaKind::video, false, std::nullopt);
    item.hasTranscript = transcript;
    item.hasPartialTranscript = partial;
    item.isTranscriptionEnabledDirectory = directory;
    item.isVisualSearchEnabledDirectory = directory;
    return item;
}

const ViewGalleryEntry kTranscriptBadges(
    "transcript.badges", "Thumbnail badges: a transcript, a partial one, a folder with both features on",
    QSize(240, 60), [](ViewFixture&) -> std::unique_ptr<QWidget> {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        // The second item sets both transcript flags, so partial is expressed as an addition to
        // having a transcript. The list lives until the loop ends, which keeps the reference to
        // each item valid.
        for (const FileItem& item : {badgeItem("a.mov", false, true, false), badgeItem("b.mov", false, true, true),
                                     badgeItem("Clips", true, false, false)}) {
            auto* badge = new TranscriptBadgeView(11, 6, 24);
            badge->configure(item);
            badge->apply(AppKitDesignSnapshot::capture(TovrinDesignContext()));
            line->addWidget(badge);
        }
        line->addStretch(1);
        return surface(row, TovrinColorRole::content);
    });

const ViewGalleryEntry kFolderDrop("browser.folder-drop", "A library folder row as a drop target", QSize(260, 60),
                                   [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                       auto* drop = new LibraryDirectoryDropView;
                                       drop->setContent(new QLabel(QStringLiteral("Clips")));
                                       drop->setDestination("/media/Clips");
                                       // The view gets a pointer into the fixture's state, so it
                                       // must be destroyed before the fixture; shotCommand resets
                                       // the view first.
                                       drop->setFileActions(&stateFixture(fixture).fileActions());
                                       drop->setAccessibility(QStringLiteral("sidebar.folder.Clips"),
                                                              QStringLiteral("Clips"));
                                       return surface(drop);
                                   });

// A login item that answers as told: the status it starts with, the one a
// registration leaves, or a registration that fails.
class FixtureBackgroundService final : public BackgroundIntelligenceServiceProviding {
public:
    using Status = BackgroundIntelligenceServiceStatus;
    // The second status matters just for a registration that succeeds; with fails set it is not
    // reached.
    FixtureBackgroundService(Status status, Status registered, bool fails)
        : m_status(status), m_registered(registered), m_fails(fails) {}

    Status status() const override { return m_status; }
    QFuture<BackgroundIntelligenceServiceOutcome> registerItem() override { return change(m_registered); }
    // Goes through the same path as a registration, so a fixture that fails also fails to
    // unregister and keeps its status.
    QFuture<BackgroundIntelligenceServiceOutcome> unregisterItem() override { return change(Status::off); }
    // Does nothing, so drawing a view opens no settings on the desktop.
    void openLoginItemsSettings() override {}

private:
    // The status moves before the future is handed out, so whoever sees the result also sees the
    // new status. On failure the status stays as it was: off remains off.
    QFuture<BackgroundIntelligenceServiceOutcome> change(Status to) {
        if (!m_fails) m_status = to;
        QPromise<BackgroundIntelligenceServiceOutcome> promise;
        // The order is fixed by QPromise: start, then the result, then finish, as a result added
        // after finish is dropped. The returned future is already finished.
        promise.start();
        // An empty outcome means success; a failure carries the error kind together with the errno
        // value EACCES.
        promise.addResult(m_fails ? BackgroundIntelligenceServiceOutcome(AgentLoginItemError{AgentLoginItemError::Kind::cannotWriteEntry, EACCES})
                                  : std::nullopt);
        promise.finish();
        return promise.future();
    }
    Status m_status;
    Status m_registered;
    bool m_fails;
};

// The panel in one state; with `turnOn`, after the switch was turned on.
std::unique_ptr<QWidget> backgroundPanel(BackgroundIntelligenceServiceStatus status, bool turnOn,
                                         BackgroundIntelligenceServiceStatus registered =
                                             BackgroundIntelligenceServiceStatus::on,
                                         bool fails = false) {
    // The model owns the service and later moves into the panel, so the panel keeps both alive.
    auto model = std::make_unique<BackgroundIntelligenceSettingsModel>(
        std::make_unique<FixtureBackgroundService>(status, registered, fails));
    // The switch is turned on before the panel exists, so the panel is built on the settled state,
    // not halfway through the change.
    if (turnOn) {
        // The change ends on the event loop's next turns.
        const QFuture<void> done = model->setEnabled(true);
        // Stops as soon as the change ends. The limit of 100 turns keeps a change that does not
        // end from hanging the command; the panel is then drawn in the state reached so far.
        for (int turn = 0; turn < 100 && !done.isFinished(); ++turn) QCoreApplication::processEvents();
    }
    auto panel = std::make_unique<BackgroundIntelligenceSettingsPanel>(std::move(model));
    tovrinBackground(panel.get(), TovrinColorRole::window);
    return panel;
}

using BackgroundStatus = BackgroundIntelligenceServiceStatus;
const QSize kBackgroundPanelSize(560, 420);
const ViewGalleryEntry kBackgroundOff("settings.background.off", "Background Intelligence settings, off",
                                      kBackgroundPanelSize,
                                      [](ViewFixture&) { return backgroundPanel(BackgroundStatus::off, false); });
// Starts off and registers with the defaults, so the service goes from off to on.
const ViewGalleryEntry kBackgroundOn("settings.background.on", "Background Intelligence just turned on",
                                     kBackgroundPanelSize,
                                     [](ViewFixture&) { return backgroundPanel(BackgroundStatus::off, true); });
// The registration succeeds but leaves requiresApproval instead of on.
const ViewGalleryEntry kBackgroundApproval(
    "settings.background.approval", "Background Intelligence turned on, waiting for approval", kBackgroundPanelSize,
    [](ViewFixture&) { return backgroundPanel(BackgroundStatus::off, true, BackgroundStatus::requiresApproval); });
// With fails set, the on given here is not reached: the service stays off and the model receives
// the error.
const ViewGalleryEntry kBackgroundFailed(
    "settings.background.failed", "Background Intelligence could not be turned on", kBackgroundPanelSize,
    [](ViewFixture&) { return backgroundPanel(BackgroundStatus::off, true, BackgroundStatus::on, true); });
const ViewGalleryEntry kBackgroundUnavailable(
    "settings.background.unavailable", "Background Intelligence in a copy without a usable agent", kBackgroundPanelSize,
    [](ViewFixture&) { return backgroundPanel(BackgroundStatus::unavailable, false); });

const ViewGalleryEntry kDesignDemo("design.demo", "Every design role and decoration (tovrin-design-demo)",
                                   QSize(1180, 1400), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                       auto window = std::make_unique<QWidget>();
                                       buildDesignDemo(window.get());
                                       return window;
                                   });


int shotCommand(Arguments& a) {
    const std::string name = a.required("widget");
    const std::string out = a.required("out");
    // The name is checked before the application starts, so a wrong one ends with exit code 2 and
    // no platform set up.
    const auto it = ViewGallery::views().find(name);
    if (it == ViewGallery::views().end())
        throw CommandError("no view named " + name + " (tovrin-dev ui views lists them)", 2);
    QSize size = it->second.defaultSize;
    // Each side overrides the default by itself: --width 300 alone draws jobs.button at 300 by 60.
    if (const auto width = a.optionalInt("width")) size.setWidth(static_cast<int>(*width));
    if (const auto height = a.optionalInt("height")) size.setHeight(static_cast<int>(*height));
    // Checked after the overrides are merged, so the limits hold for the default size too, and
    // before any image memory is needed.
    if (size.width() < 1 || size.height() < 1 || size.width() > 10000 || size.height() > 10000)
        throw CommandError("--width and --height need 1 to 10000 pixels", 2);

    // Offscreen unless the caller picked a platform. The application ends
    // with the command, before the statics its views filled.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt reads the platform variable when the application is constructed, so this has to follow
    // the qputenv above. Being declared before the fixture and the view, the application is
    // destroyed after them.
    const auto app = makeFixedLookApplication();
    ViewFixture fixture;
    TovrinAppearanceSettings appearance;
    appearance.colorScheme = a.has("dark") ? TovrinColorScheme::dark : TovrinColorScheme::light;
    TovrinFixedAppearanceSource source(appearance);
    std::unique_ptr<QWidget> view = ViewGallery::build(name, fixture);
    // Takes the source by pointer, so source is declared before the view and outlives it.
    auto* root = new TovrinDesignRootModifier(view.get(), &source);
    // The palette comes from the context the root worked out, so it follows --dark, and it must be
    // set before the view is rendered.
    QApplication::setPalette(tovrinPalette(root->context()));
    const QImage image = renderWidget(*view, size);
    if (image.isNull() || !image.save(QString::fromStdString(out), "PNG"))
        throw CommandError("could not write the picture " + out);
    // Reports the size of the picture written, read from the image and not from the request.
    printJson({{"widget", name}, {"out", out}, {"width", image.width()}, {"height", image.height()}});
    // The view may hold references into the fixture and the source, so it goes first, while those
    // and the application still exist.
    view.reset();
    return 0;
}

// Reads just the registered names, summaries and sizes. No view is built, so this needs neither an
// application nor a display.
int viewsCommand(Arguments&) {
    Json views = Json::array();
    for (const auto& [name, view] : ViewGallery::views())
        views.push_back({{"name", name},
                         {"summary", view.summary},
                         {"width", view.defaultSize.width()},
                         {"height", view.defaultSize.height()}});
    printJson({{"views", views}});
    return 0;
}

// "dark" is listed as a switch that takes no value; the other options are each followed by one.
TOVRIN_DEV_COMMAND("ui shot",
                   "Draw a registered view with fixture data offscreen: --widget NAME --out FILE.png "
                   "[--width W --height H] [--dark]",
                   (std::vector<std::string>{"dark"}), shotCommand);
TOVRIN_DEV_COMMAND("ui views", "List the views ui shot can draw", {}, viewsCommand);

}  // namespace
