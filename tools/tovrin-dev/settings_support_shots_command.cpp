// ui shot pictures of the Support panel: issues of each severity with a
// recovery hint and a source commit, loading, an empty history, an
// unreadable journal, and one issue row.
#include "command_registry.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/settings/settings_ui/support_issue_row.h"
#include "Tovrin/settings/settings_ui/support_settings_panel.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/recording_workspace.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_gate.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace tovrin::dev {
namespace {
// Its own names: the unity build joins this file with others.
namespace support_shots {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads wait at the gate, so the first reload stays outstanding.
class GatedFiles final : public FileOperations {
public:
    // Keeps only a reference, so the gate must outlive every read made through this object.
    explicit GatedFiles(test::TestGate& gate) : m_gate(gate) {}
    std::error_code readFile(const fs::path& path, std::string& bytes) const override {
        // Waits before the file is touched, then does the ordinary read. Only readFile is held
        // back, and the other file operations run as usual.
        m_gate.pass();
        return FileOperations::readFile(path, bytes);
    }

private:
    test::TestGate& m_gate;
};

// The kinds differ in what the journal finds: issues has events in memory and no file, held has a
// file behind a closed gate, empty has a path with no file at it, and unreadable has a file that
// is not JSON.
enum class Journal { issues, held, empty, unreadable };

struct SupportFixture {
    explicit SupportFixture(Journal kind) {
        const fs::path file = DiagnosticJournal::fileIn(temporary / "journal");
        if (kind == Journal::held || kind == Journal::unreadable) {
            // An ofstream does not create missing folders, so without this the file would silently
            // not be written.
            fs::create_directories(file.parent_path());
            std::ofstream(file) << (kind == Journal::unreadable ? "{ not json" : "{}");
        }
        // Closed before the journal and the state are made, so that no read can slip through
        // first.
        if (kind == Journal::held) gate.close();
        std::vector<DiagnosticEvent> events;
        if (kind == Journal::issues) {
            // Given as loaded: the journal itself records no notices.
            const auto event = [&](TovrinErrorCode code, TovrinOperationID operation, TovrinFailureSeverity severity,
                                   std::chrono::seconds ago) {
                // Settlement and recovery come from the catalog entry of the code, so each event
                // agrees with its code. Only the severity and the age are chosen here.
                const auto& entry = catalogEntry(code);
                events.push_back({Uuid::random(), now - ago, code, operation, severity, entry.settlement,
                                  entry.recovery, {}, Uuid::random()});
            };
            // One event per severity, given from oldest to newest. The ages of 26 hours, 3 hours,
            // 2 minutes and 30 seconds call for different units, and the first is more than a day.
            event(TovrinErrorCode::indexOpenFailed, TovrinOperationID::indexOpen, TovrinFailureSeverity::fault, 26h);
            event(TovrinErrorCode::folderLoadFailed, TovrinOperationID::folderLoad, TovrinFailureSeverity::warning, 3h);
            event(TovrinErrorCode::reportExportFailed, TovrinOperationID::diagnosticReport,
                  TovrinFailureSeverity::error, 2min);
            event(TovrinErrorCode::thumbnailFailed, TovrinOperationID::thumbnailGeneration,
                  TovrinFailureSeverity::notice, 30s);
        }
        // Must be in the inputs before makeState, which builds the state from them. For the kinds
        // other than issues the event list moved in here is empty, so what they show comes from
        // the file alone.
        services.inputs.diagnosticJournal = std::make_shared<DiagnosticJournal>(
            kind == Journal::issues ? std::nullopt : std::optional<fs::path>(file), DiagnosticJournalLimits{},
            kind == Journal::held ? std::make_shared<GatedFiles>(gate) : FileOperations::system(), std::move(events));
        state = services.makeState();
    }
    // Lets a waiting read finish while the members it uses still exist, since they are destroyed
    // only after this body.
    ~SupportFixture() { gate.open(); }

    // Read once and used both for the events' times and for the panel's clock. An event made 2
    // minutes old stays exactly that old, however long the setup takes.
    SystemTime now = std::chrono::system_clock::now();
    test::TempFolder temporary;
    test::AppStateServices services{temporary / "support", temporary / "config",
                                    {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state;
    test::TestGate gate;
};

std::unique_ptr<QWidget> panel(ViewFixture& fixture, Journal kind) {
    auto& f = fixture.make<SupportFixture>(kind);
    SupportSettingsPanel::Environment environment;
    environment.workspace = std::make_shared<test::RecordingWorkspace>();
    // The path lies in the temporary folder and is copied into the lambda, so the picture does not
    // depend on crash reports of the computer it is taken on.
    environment.crashReportsFolder = [folder = f.temporary / "CrashReports"] { return folder; };
    environment.clock = [now = f.now] { return now; };
    // Fixed values in place of the real system's, so the summary reads the same on every computer.
    environment.system = SupportSystemSummary{"1.2", "45", "12.0.0", "x86_64", std::string("abc1234"), {"debian", "12"}};
    auto view = std::make_unique<SupportSettingsPanel>(f.state->services().defaults(), f.state->services().diagnosticJournal(),
                                                       f.state->services().backgroundActivities(), environment);
    // The held read lets go as the panel's content goes, before its model waits for it.
    QObject::connect(view->widget(), &QObject::destroyed, [&f] { f.gate.open(); });
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(720, 900);
    view->show();
    // The held kind is left out because its load can't end while the gate is closed, and this wait
    // would not end either.
    if (kind != Journal::held) test::runEventsUntil([&] { return !view->model().isLoading(); });
    // Set after the load, so the message stands over issues that are already listed.
    if (kind == Journal::issues) view->model().setOperationMessage("Issue details copied.");
    tovrinBackground(view.get(), TovrinColorRole::window);
    return view;
}

// A row needs just an event and a time, so this picture has no state, journal or fixture.
std::unique_ptr<QWidget> row() {
    DiagnosticEvent event;
    // Parsing gives an optional that is dereferenced unchecked, so the literal must stay a
    // well-formed UUID.
    event.id = *Uuid::parse("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b");
    // The clock is read again when the row is made, so the age shown is five minutes plus the
    // moment between the two reads.
    event.recordedAt = std::chrono::system_clock::now() - 5min;
    event.code = TovrinErrorCode::folderLoadFailed;
    event.operation = TovrinOperationID::folderLoad;
    event.severity = TovrinFailureSeverity::warning;
    // Settlement and recovery are written out here and not looked up in the catalog, so the hint
    // stays the same if the catalog's entry changes.
    event.settlement = TovrinFailureSettlement::failed;
    event.recovery = TovrinRecoveryAction::reselect;
    event.correlationID = Uuid::random();
    auto view = std::make_unique<SupportIssueRow>(event, std::chrono::system_clock::now(), [] {});
    tovrinBackground(view.get(), TovrinColorRole::window);
    return view;
}

// The same numbers as the resize in panel(), which stands above this constant. Change both
// together.
const QSize kPanelSize(720, 900);

const ViewGalleryEntry kLoaded("settings.support", "The Support panel with issues of each severity", kPanelSize,
                               [](ViewFixture& f) { return panel(f, Journal::issues); });
const ViewGalleryEntry kLoading("settings.support.loading", "The Support panel before its first reload ends",
                                kPanelSize, [](ViewFixture& f) { return panel(f, Journal::held); });
const ViewGalleryEntry kEmpty("settings.support.empty", "The Support panel with no issues", kPanelSize,
                              [](ViewFixture& f) { return panel(f, Journal::empty); });
const ViewGalleryEntry kFailure("settings.support.journal-failure", "The Support panel over an unreadable journal",
                                kPanelSize, [](ViewFixture& f) { return panel(f, Journal::unreadable); });
const ViewGalleryEntry kRow("settings.support.issue-row", "One Support issue row with a recovery hint",
                            QSize(640, 90), [](ViewFixture&) { return row(); });

}  // namespace support_shots
}  // namespace
}  // namespace tovrin::dev
