// ui shot pictures of the Intelligence panel's folder rows, capability sheet,
// recent activity (with transcripts and issues, and empty) and the retry
// confirmation. Over the real stores of a temporary support folder.
#include "command_registry.h"
#include "settings_shot_frame.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/settings/settings_ui/directory_row.h"
#include "Tovrin/settings/settings_ui/folder_intelligence_selection_sheet.h"
#include "Tovrin/settings/settings_ui/recent_activity_section.h"
#include "Tovrin/settings/settings_ui/settings_confirmation_alert.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/uikit/switch_toggle.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QFrame>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

namespace tovrin::dev {
namespace {

namespace fs = std::filesystem;

// A state and its administration model over fresh stores.
struct IntelligenceFixture {
    // Members are built before this body runs, so the services and their folders are there when
    // the state is made. The model comes last because it is given the state's pointer.
    IntelligenceFixture() {
        state = services.makeState();
        state->intelligence().setRestoringFolderIntelligence(false);
        TranscriptionAdminModel::Environment environment = TranscriptionAdminModel::Environment::system();
        // The lambda holds its own copy of the path, so it stays valid after the constructor ends.
        // It names the same folder the services were given, which keeps the model's view of the
        // files in step with the state's stores.
        environment.supportDirectory = [support = temporary / "support"] { return std::optional<fs::path>(support); };
        model = std::make_unique<TranscriptionAdminModel>(state.get(), environment);
    }
    // Writes one transcript straight into the store, with no media file behind it. The segments
    // are spaced by index and ignore the duration: with 412 of them the last starts at 822 s and
    // ends at 824 s, while the document still says 3599 s.
    void indexTranscript(const std::string& folder, const std::string& name, double seconds, int segments) {
        TranscriptDocument document;
        document.engine = "pocketsphinx";
        document.languageCode = "en-US";
        document.durationSeconds = seconds;
        for (int i = 0; i < segments; ++i)
            document.segments.push_back({std::int64_t(i), 2.0 * i, 2.0, std::nullopt, "words"});
        // The path is joined with a slash, so the folder is passed without one at its end. Both
        // times are the default value and not the clock, so the stored rows carry the same times
        // on every run.
        services.transcription->openStore()->indexTranscript(folder + "/" + name, folder, document, SystemTime{},
                                                             SystemTime{}, document.effectiveCompletion());
    }
    // Turns the event loop until the future finishes instead of blocking on it, so work that
    // reports back through events can complete. Call it after indexing, or the model's figures
    // miss the new transcripts.
    void refresh() {
        const QFuture<void> done = model->refresh();
        test::runEventsUntil([&] { return done.isFinished(); });
    }

    test::TempFolder temporary;
    // Declared after the temporary folder because its initializer reads that folder's paths.
    // Destruction runs the other way, so the folder goes last.
    test::AppStateServices services{temporary / "support", temporary / "config",
                                    {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state;
    // Declared after the state it points to, and so destroyed before it.
    std::unique_ptr<TranscriptionAdminModel> model;
};

// Makes a row by hand, so a picture can show combinations that no store has to hold. The counts
// are fixed and depend only on the two switches.
IntelligenceDirectoryAdminRow shotRow(std::string path, bool transcription, bool visualSearch,
                                      std::optional<LibraryDirectoryAvailability> availability) {
    IntelligenceDirectoryAdminRow row;
    // The identifier is copied before the next line moves the path away. In the other order it
    // would be taken from a moved-from string.
    row.directoryID = path;
    row.path = std::move(path);
    row.transcriptionEnabled = transcription;
    row.visualSearchEnabled = visualSearch;
    row.availability = availability;
    row.transcribedFileCount = transcription ? 12 : 0;
    row.retainedAssetCount = 40;
    // With visual search off one vector is still kept, so even a row with both switches off has
    // retained data to report.
    row.retainedVectorCount = visualSearch ? 38 : 1;
    row.retainedWorkItemCount = 3;
    return row;
}

// The fixture only lends the rows a state and a model. Nothing is indexed, and the figures shown
// come from the hand-made rows.
std::unique_ptr<QWidget> folderRows(ViewFixture& fixture) {
    auto& f = fixture.make<IntelligenceFixture>();
    using A = LibraryDirectoryAvailability;
    const std::vector<IntelligenceDirectoryAdminRow> rows = {
        shotRow("/media/Interviews", true, true, A::available),
        shotRow("/run/media/field/Field Recordings", true, false, A::offline),
        shotRow("/media/Stills", false, false, A::available),
        shotRow("/", false, true, A::available),
        shotRow("/media/projects/2026/a very long client name/raw footage from the second shooting day/Camera B",
                true, false, A::available),
    };
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A divider goes before each row but the first, so five rows get four dividers and none at
        // the edges.
        if (i > 0) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            tovrinForeground(divider, TovrinColorRole::separator);
            column->addWidget(divider);
        }
        column->addWidget(new DirectoryRow(f.state.get(), *f.model, rows[i], {}));
    }
    // The list has no parent until the frame's layout takes it, and from then on the frame deletes
    // it.
    return settingsShotFrame(list);
}

// Needs no stores, so the fixture goes unused, and both callbacks do nothing when a button is
// pressed.
std::unique_ptr<QWidget> capabilitySheet(ViewFixture&) {
    auto sheet = std::make_unique<FolderIntelligenceSelectionSheet>(
        fs::path("/media/Interviews"), [](bool, bool) {}, [] {});
    sheet->transcriptionToggle()->setChecked(true);
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    return sheet;
}

// Returns a section without a parent, so the caller must put it in a frame that will own it. The
// section refers to the fixture's model, which therefore has to outlive it.
RecentActivitySection* recentSection(IntelligenceFixture& f, bool withContent) {
    if (withContent) {
        // The durations lie on both sides of an hour: 3599 s is 59:59 and 3600 s is 1:00:00.
        f.indexTranscript("/media/Interviews", "opening remarks.mov", 3599, 412);
        f.indexTranscript("/media/Interviews", "panel discussion with a very long name that is shortened.mp4", 3600,
                          999);
        f.indexTranscript("/media/Field Recordings", "river.wav", 75, 18);
        // The two issues are statuses held by the state and are not written to the store. They
        // need no files at these paths.
        f.state->transcription().setStatusByPath(
            {{"/media/Interviews/broken.mov", TranscriptStatus::failed("The speech engine stopped unexpectedly")},
             {"/media/Field Recordings/silence.mov", TranscriptStatus::noAudio()}});
    }
    // Runs for the empty picture too, so that one shows a finished load with no results.
    f.refresh();
    return new RecentActivitySection(f.state->services().transcription(), *f.model);
}

std::unique_ptr<QWidget> recentActivity(ViewFixture& fixture, bool withContent) {
    auto& f = fixture.make<IntelligenceFixture>();
    return settingsShotFrame(recentSection(f, withContent));
}

std::unique_ptr<QWidget> retryConfirm(ViewFixture& fixture) {
    auto& f = fixture.make<IntelligenceFixture>();
    auto* section = recentSection(f, true);
    auto holder = settingsShotFrame(section);
    // The pending action is set before the alert is fetched, since the alert is there to confirm
    // that action.
    section->setPendingBulkAction(BulkTranscriptionAction::retryFailures);
    SettingsConfirmationAlert* alert = section->retryAlert();
    // The picture is the alert itself, taken out of its page.
    alert->setParent(nullptr);
    alert->setAttribute(Qt::WA_DontShowOnScreen);
    // The page is handed to the fixture instead of being destroyed on return, so the section that
    // made the alert lives on while the alert is drawn.
    fixture.share<std::unique_ptr<QWidget>>(std::move(holder));
    // With its parent removed the alert has no other owner in the widget tree, so this pointer
    // alone deletes it.
    return std::unique_ptr<QWidget>(alert);
}

const ViewGalleryEntry kFolderRows("settings.transcription.folder-rows",
                                   "Folder rows: both capabilities, offline needing reconnection, both off, the root, "
                                   "a long path",
                                   QSize(980, 420), folderRows);
const ViewGalleryEntry kCapabilitySheet("settings.transcription.capability-sheet",
                                        "The capability sheet of a folder being added", QSize(520, 440),
                                        capabilitySheet);
const ViewGalleryEntry kRecentActivity("settings.transcription.recent-activity",
                                       "Recent activity with three transcripts and two issues", QSize(720, 360),
                                       [](ViewFixture& f) { return recentActivity(f, true); });
const ViewGalleryEntry kRecentActivityEmpty("settings.transcription.recent-activity.empty",
                                            "Recent activity before anything is transcribed", QSize(720, 120),
                                            [](ViewFixture& f) { return recentActivity(f, false); });
const ViewGalleryEntry kRetryConfirm("settings.transcription.retry-confirm", "The Retry All Failed confirmation",
                                     QSize(480, 240), retryConfirm);

}  // namespace
}  // namespace tovrin::dev
