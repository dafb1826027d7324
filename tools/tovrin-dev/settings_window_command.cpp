// The settings window, offscreen over a headless state with preferences of
// its own, step by step, and its pictures for ui shot.
//
//   settings window [--pref VALUE] [--select RAW] [--request-dismissal]
//                   [--request-dismissal-while-hidden] [--close-and-reopen]
//
// --pref is written as "preferences.settingsPanel" before the state is
// built; the steps run in the order given, after the window first opens.
// After the opening and each step it prints the tab titles, the selected
// panel, the window title, whether the window is presented, its minimum
// size, for each panel whether its model is new since the step before
// ("new", "kept", or null while the panel is not made or has none), the
// stored "preferences.settingsPanel" and the dismissal counter.
#include "Tovrin/appstate/window/window_state.h"
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/design/design.h"
#include "Tovrin/library/library.h"
#include "Tovrin/outputs/outputs_ui/output_settings_panel.h"
#include "Tovrin/settings/settings_ui/search_index_settings_panel.h"
#include "Tovrin/settings/settings_ui/settings_dashboard_view.h"
#include "Tovrin/settings/settings_ui/support_settings_panel.h"
#include "Tovrin/settings/settings_ui/transcription_settings_panel.h"
#include "Tovrin/shell/shell.h"
#include "Tovrin/shell/shell_ui/scene_manager.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/app_state_services.h"
#include "tests/support/fake_update_service.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>

#include <array>
#include <map>
#include <memory>

namespace tovrin::dev {
namespace {

// The Output tab's panel, as the application gives it.
QWidget* settingsOutputPanel(AppStateAreas& state) {
    // No parent is passed here. The function is handed by name to both places that build a
    // SettingsDashboardView, the WindowRun builder and windowShot, so the two show the same Output
    // panel.
    return new OutputSettingsPanel(state.services().outputDestinations(), state.services().directoryChooser());
}
// Its own names: the unity build joins this file with others.
namespace settings_window {

// The position in this array serves as the tab index in select() and as the slot in m_models, so
// the tabs must stand in the same order as the enum's cases.
constexpr auto kPanels = allCases<SettingsPanel>();
constexpr char kPanelKey[] = "preferences.settingsPanel";

// The command's own application object, unless one runs already; it goes
// before the process's statics do.
std::unique_ptr<QApplication> widgetApplication() {
    // Null means that an application with widgets already runs and belongs to someone else, so the
    // caller must not take null for a failure.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    // Qt allows one application object per process, and one without widget support cannot carry a
    // window, so there is nothing to fall back on.
    if (QCoreApplication::instance()) throw CommandError("a non-widget application object already exists");
    // This comes before the QApplication is built, because Qt picks its platform plugin in that
    // constructor.
    preferOffscreenWithoutDisplay();
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and outlast this function.
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// Drives one settings window through its steps and describes it after each. Opening and selecting
// wait until the shown panel is made, so the report that follows does not catch a half-built
// window. It must not be moved or copied, since the builder given to m_scenes captures its
// address.
class WindowRun {
public:
    explicit WindowRun(const std::optional<std::string>& pref) {
        // The value is stored as given, without a check against kPanels, so the report shows what
        // the state makes of a name no panel has. Without --pref the key stays unwritten, which is
        // a different case from an empty value.
        if (pref) {
            m_services.defaults->setValue(kPanelKey, QString::fromStdString(*pref));
            m_services.defaults->sync();
        }
        m_state = m_services.makeState();
        // The builder runs only when a window is wanted and reads m_state through the captured
        // pointer at that moment, so m_state has to be filled by then.
        m_scenes.setSettingsBuilder(
            [this] { return std::make_unique<SettingsDashboardView>(*m_state, QStringList{"--ui-testing"}, settingsOutputPanel); });
        m_scenes.bindSettingsState(&m_state->window());
    }
    ~WindowRun() {
        // The window is closed while the state and the scene manager still exist; members are
        // destroyed only after this body, and closeWindow reads m_state.
        closeWindow();
    }

    // Gives null once the window is destroyed, because m_window clears itself, and also when the
    // widget is of another type. Callers test for both at once.
    SettingsDashboardView* view() const { return qobject_cast<SettingsDashboardView*>(m_window.data()); }

    void open() {
        m_window = m_scenes.openSettings();
        SettingsDashboardView* shown = view();
        if (!shown) throw CommandError("the settings window did not open");
        awaitShownPanel();
    }
    // The window must be open: the pointer is used without a test, and both callers check view()
    // first.
    void awaitShownPanel() {
        SettingsDashboardView* shown = view();
        const SettingsPanel panel = shown->shownPanel();
        // The output page has no model; every other panel makes its own as it first shows.
        if (!awaitCondition([&] { return shown->panel(panel) && (panel == SettingsPanel::output || shown->panelModel(panel)); }))
            throw CommandError("the " + rawValue(panel) + " panel did not appear");
    }
    void closeWindow() {
        // With no window left this does nothing, so the destructor can call it after a dismissal
        // has already removed the window.
        if (!m_window) return;
        m_window->close();
        // Closing ends in two separate effects, the destruction of the widget and the cleared flag
        // in the state. Both are waited for, so that a following open() does not start while the
        // old window is still going away.
        awaitCondition([&] { return m_window.isNull(); });
        awaitCondition([&] { return !m_state->window().isSettingsPresented(); });
    }
    void requestDismissal() {
        // Only the request is raised here and close() is not called, so the window has to react by
        // itself. If it does not, no error is thrown: the next report simply shows "open": true.
        m_state->window().requestSettingsDismissal();
        awaitCondition([&] { return m_window.isNull(); });
        // When the window was closed beforehand, the condition above already holds, and this turn
        // gives work queued by the request a chance to run.
        awaitEvents();
    }
    void select(const std::string& raw) {
        const auto panel = fromRawValue<SettingsPanel>(raw);
        if (!panel) throw CommandError("no settings panel is called " + raw);
        // A dismissal step leaves no window behind, so a --select placed after it ends here unless
        // a reopening step stands between them.
        if (!view()) throw CommandError("--select needs the settings window open");
        // As a click on the tab does.
        for (std::size_t i = 0; i < kPanels.size(); ++i)
            if (kPanels[i] == *panel) view()->tabs()->tabBar()->setCurrentIndex(static_cast<int>(i));
        awaitShownPanel();
    }

    // Call this exactly once per step: it replaces the remembered models, and a second call would
    // turn each "new" into "kept". For example, after opening on the support panel its model is
    // "new"; after selecting the output panel it is "kept", while the output panel itself prints
    // null.
    Json report(const std::string& step) {
        Json models = Json::object();
        SettingsDashboardView* shown = view();
        for (std::size_t i = 0; i < kPanels.size(); ++i) {
            QObject* model = shown ? shown->panelModel(kPanels[i]) : nullptr;
            Json word;
            // The null test matters after a reopening. A destroyed model clears its QPointer, so a
            // successor reads as "new" even if it is allocated at the same address.
            if (model) word = m_models[i].isNull() || m_models[i].data() != model ? "new" : "kept";
            models[rawValue(kPanels[i])] = word;
            // Null is remembered as well, so a report taken without a window resets every slot and
            // the models of the next window count as new.
            m_models[i] = model;
        }
        Json tabs = Json::array();
        if (shown)
            for (int i = 0; i < shown->tabs()->count(); ++i) tabs.push_back(shown->tabTitle(i).toStdString());
        // The value is read from the preferences again and not taken from the state, so the report
        // shows whether a selection was really stored. A key that was never written prints null.
        const QVariant stored = m_services.defaults->value(kPanelKey);
        // Members read from the window are null, or an empty list for the tabs, while it is
        // closed. Those read from the state are filled in either way, so "selected" can be
        // compared with "shownPanel".
        return {{"step", step},
                {"open", shown != nullptr},
                {"tabs", tabs},
                {"selected", rawValue(m_state->window().selectedSettingsPanel())},
                {"shownPanel", shown ? Json(rawValue(shown->shownPanel())) : Json()},
                {"windowTitle", shown ? Json(shown->windowTitle().toStdString()) : Json()},
                {"presented", m_state->window().isSettingsPresented()},
                {"minimumSize", shown ? Json::array({shown->minimumWidth(), shown->minimumHeight()}) : Json()},
                {"models", models},
                {"storedPanel", stored.isValid() ? Json(stored.toString().toStdString()) : Json()},
                {"dismissRequest", m_state->window().settingsDismissRequest()}};
    }

private:
    // The order of these members matters: they are built downwards and destroyed upwards. The
    // folder goes last because the services have their directories in it, and the scene manager
    // goes before the state it is bound to.
    test::TempFolder m_folder;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> m_state;
    HelpTopicSelection m_topic;
    TovrinFixedAppearanceSource m_appearance;
    // Takes the topic and the appearance source declared above, which therefore have to be built
    // first.
    SceneManager m_scenes{m_topic, &m_appearance};
    // The window can be destroyed by closing, outside this class, so it is watched through a
    // QPointer and not owned.
    QPointer<QWidget> m_window;
    std::array<QPointer<QObject>, kPanels.size()> m_models{};
};

int windowCommand(Arguments& a) {
    const std::map<std::string, bool> known{{"pref", true},
                                            {"select", true},
                                            {"request-dismissal", false},
                                            {"request-dismissal-while-hidden", false},
                                            {"close-and-reopen", false}};
    // All names are checked before an application or a state is made, so a misspelt last step
    // fails at once and not after the earlier steps have run.
    for (const auto& [name, value] : a.ordered())
        if (!known.contains(name)) throw CommandError("unknown step --" + name);
    // This catches a stray word, such as a panel name given without --select.
    if (!a.positional().empty()) throw CommandError("unknown step " + a.positional().front());
    // Declared before the run so that it is destroyed after it: widgets must be gone before their
    // QApplication.
    const auto application = widgetApplication();
    WindowRun run(a.value("pref"));
    Json steps = Json::array();
    run.open();
    // This first report is also the baseline against which the next step's models are called "new"
    // or "kept".
    steps.push_back(run.report("open"));
    // Steps run in the order of the command line, and the preference is passed over because the
    // constructor has already used it.
    for (const auto& [name, value] : a.ordered()) {
        if (name == "pref") continue;
        if (name == "select") {
            run.select(value);
        } else if (name == "request-dismissal") {
            run.requestDismissal();
        } else if (name == "request-dismissal-while-hidden") {
            // The request is raised while no window exists and the window is opened afterwards, so
            // the report tells whether the new window stays open despite the raised counter.
            run.closeWindow();
            run.requestDismissal();
            run.open();
        } else if (name == "close-and-reopen") {
            run.closeWindow();
            run.open();
        }
        steps.push_back(run.report(name == "select" ? "select " + value : name));
    }
    // Printing waits until the last step is done, so a step that throws leaves no partial list on
    // the output.
    printJson(steps);
    return 0;
}

// ---- ui shot: the window on each panel, and with the update footer.

struct WindowShotFixture {
    // All inputs are put into services before makeState() at the end, since the state is made from
    // them.
    explicit WindowShotFixture(bool withUpdates) {
        if (withUpdates) {
            updates = std::make_shared<FakeUpdateService>();
            updates->fakeDriver.automatic = true;
            updates->fakeDriver.last = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::LocalTime);
            // The fake driver's values are set first and then carried into the service by this
            // call, so the order of these lines matters.
            updates->refreshFromDriver();
            services.inputs.updates = updates;
        }
        // Two reported failures for the Support panel's history.
        const auto now = std::chrono::system_clock::now();
        std::vector<DiagnosticEvent> events;
        // Settlement and recovery come from the catalogue entry of the code, so a caller gives
        // only the code, operation, severity and age. An age of 30 seconds gives a time of now
        // minus 30 seconds.
        const auto event = [&](TovrinErrorCode code, TovrinOperationID operation, TovrinFailureSeverity severity,
                               std::chrono::seconds ago) {
            const auto& entry = catalogEntry(code);
            events.push_back({Uuid::random(), now - ago, code, operation, severity, entry.settlement, entry.recovery,
                              {}, Uuid::random()});
        };
        event(TovrinErrorCode::folderLoadFailed, TovrinOperationID::folderLoad, TovrinFailureSeverity::warning,
              std::chrono::hours(3));
        event(TovrinErrorCode::thumbnailFailed, TovrinOperationID::thumbnailGeneration, TovrinFailureSeverity::notice,
              std::chrono::seconds(30));
        // The list is moved away here, so the event helper, which appends to it by reference, must
        // not be called after this line.
        services.inputs.diagnosticJournal = std::make_shared<DiagnosticJournal>(
            std::nullopt, DiagnosticJournalLimits{}, FileOperations::system(), std::move(events));
        // Two folders of the Intelligence panel.
        for (const auto& [name, capability] : {std::pair{"Interviews", LibraryStore::kTranscriptionCapability},
                                               std::pair{"Field Photos", LibraryStore::kVisualSearchCapability}}) {
            const auto folderPath = folder / "Library" / name;
            // The directory has to exist before the next line, because std::filesystem::canonical
            // fails on a path that does not.
            std::filesystem::create_directories(folderPath);
            services.library->setCapability(capability, true, std::filesystem::canonical(folderPath).string(), {}, now);
        }
        state = services.makeState();
        // Set by hand once the state exists, so the picture does not depend on how the flag starts
        // out.
        state->intelligence().setRestoringFolderIntelligence(false);
    }

    // Stays null when the fixture is made without updates, and services.inputs.updates is then
    // left as it was.
    std::shared_ptr<FakeUpdateService> updates;
    test::TempFolder folder;
    // Built from folder, which must therefore be declared above it; it also makes the folder
    // outlive the services.
    test::AppStateServices services{folder / "support", folder / "config",
                                    {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state;
};

// Builds the window on one panel and returns it when its first loads are done. The view refers to
// the state held by the fixture object, so that object has to outlive the returned widget.
std::unique_ptr<QWidget> windowShot(ViewFixture& fixture, SettingsPanel panel, bool withUpdates) {
    auto& f = fixture.make<WindowShotFixture>(withUpdates);
    // The panel is chosen before the view is built, so the window opens on it and no tab change is
    // needed.
    f.state->window().setSelectedSettingsPanel(panel);
    auto view = std::make_unique<SettingsDashboardView>(*f.state, QStringList{"--ui-testing"}, settingsOutputPanel);
    // Set before show(): the widget then gets its layout and show events without appearing on a
    // screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    awaitCondition([&] { return view->panel(panel) && (panel == SettingsPanel::output || view->panelModel(panel)); });
    // Let the first loads land before the picture.
    awaitCondition([&] {
        if (auto* support = view->supportPanel()) return !support->model().isLoading();
        if (auto* intelligence = view->transcriptionPanel()) return intelligence->appearanceRefresh().isFinished();
        return true;
    });
    // Further rounds of the event loop let queued updates and layout settle after the loads have
    // finished.
    for (int turn = 0; turn < 20; ++turn) awaitEvents();
    return view;
}

// Stands above the entries because objects of one file are initialised in order and each entry
// reads it.
const QSize kWindowSize(SettingsDashboardView::kDefaultWidth, SettingsDashboardView::kDefaultHeight);

const ViewGalleryEntry kTranscription("settings.window.transcription", "The settings window on Intelligence with two folders",
                                      kWindowSize, [](ViewFixture& f) {
                                          return windowShot(f, SettingsPanel::transcription, false);
                                      });
const ViewGalleryEntry kSearchIndex("settings.window.searchIndex", "The settings window on Search & Index",
                                    kWindowSize,
                                    [](ViewFixture& f) { return windowShot(f, SettingsPanel::searchIndex, false); });
const ViewGalleryEntry kOutput("settings.window.output", "The settings window on Output", kWindowSize,
                               [](ViewFixture& f) { return windowShot(f, SettingsPanel::output, false); });
const ViewGalleryEntry kBackground("settings.window.background", "The settings window on Background", kWindowSize,
                                   [](ViewFixture& f) { return windowShot(f, SettingsPanel::background, false); });
const ViewGalleryEntry kSupport("settings.window.support", "The settings window on Support with two issues",
                                kWindowSize, [](ViewFixture& f) { return windowShot(f, SettingsPanel::support, false); });
// Uses the Background panel again with updates switched on, so it differs from the plain
// Background picture by the strip alone.
const ViewGalleryEntry kUpdatesFooter("settings.window.updates-footer",
                                      "The settings window with the software-update strip under the tabs", kWindowSize,
                                      [](ViewFixture& f) { return windowShot(f, SettingsPanel::background, true); });
// The outcome of an action taken at the list's end, with the update strip under the tabs.
const ViewGalleryEntry kSearchIndexOutcome(
    "settings.window.searchIndex.outcome",
    "Search & Index with the update strip after Clear Image Caches: the status line in view", kWindowSize,
    [](ViewFixture& f) {
        auto view = windowShot(f, SettingsPanel::searchIndex, true);
        // The cast holds because windowShot builds nothing but a SettingsDashboardView, even
        // though it returns a plain QWidget.
        auto* dashboard = static_cast<SettingsDashboardView*>(view.get());
        // The caches are cleared only after the panel reports that it has loaded, so the outcome
        // is not pictured on a list that is still filling.
        awaitCondition([&] { return dashboard->searchIndexPanel()->probeText() == QStringLiteral("loaded"); });
        dashboard->searchIndexPanel()->clearImageCaches();
        for (int turn = 0; turn < 20; ++turn) awaitEvents();
        return view;
    });

}  // namespace settings_window
}  // namespace

// The braces list the steps that stand alone; --pref and --select are left out because they take a
// value.
TOVRIN_DEV_COMMAND("settings window",
                   "The real settings window offscreen over a headless state: [--pref VALUE] [--select RAW] "
                   "[--request-dismissal] [--request-dismissal-while-hidden] [--close-and-reopen], in order; prints "
                   "the window after the opening and each step (exit 1 on an unknown step or panel)",
                   {"request-dismissal", "request-dismissal-while-hidden", "close-and-reopen"},
                   settings_window::windowCommand);

}  // namespace tovrin::dev
