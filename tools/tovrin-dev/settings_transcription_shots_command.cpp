// ui shot pictures of the transcription settings page: the page loaded,
// loading and failing; the folder section empty and listing folders; each
// case of the transcript cleanup card; the error strip; the three
// confirmations. Over the real stores of a temporary support folder.
#include "command_registry.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/library/library.h"
#include "Tovrin/settings/settings_ui/directories_section.h"
#include "Tovrin/settings/settings_ui/settings_confirmation_alert.h"
#include "Tovrin/settings/settings_ui/settings_error_banner.h"
#include "Tovrin/settings/settings_ui/transcript_cleanup_card.h"
#include "Tovrin/settings/settings_ui/transcription_settings_panel.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_gate.h"
#include "tests/support/temp_folder.h"

#include <QVBoxLayout>

#include <chrono>
#include <filesystem>
#include <memory>

namespace tovrin::dev {
namespace {

namespace fs = std::filesystem;
using Model = TranscriptionAdminModel;

// A state over fresh stores with the named folders monitored, each with
// transcription, Visual Search or both.
struct SettingsFixture {
    // The name becomes a subfolder of the temporary Library folder. The two flags are independent,
    // and with both false the folder is created without being recorded in the library.
    struct Folder {
        const char* name;
        bool transcription;
        bool visualSearch;
    };
    // Records the folders in the library first and makes the state afterwards, so the state is
    // built over a library that already knows them. An empty list is valid and gives a state
    // without monitored folders.
    explicit SettingsFixture(std::initializer_list<Folder> folders) {
        for (const Folder& folder : folders) {
            const fs::path path = temporary / "Library" / folder.name;
            // The directory must exist before fs::canonical resolves it, since that call throws
            // for a missing path.
            fs::create_directories(path);
            const auto now = std::chrono::system_clock::now();
            const std::string canonical = fs::canonical(path).string();
            if (folder.transcription) services.library->setCapability(LibraryStore::kTranscriptionCapability, true, canonical, {}, now);
            if (folder.visualSearch) services.library->setCapability(LibraryStore::kVisualSearchCapability, true, canonical, {}, now);
        }
        state = services.makeState();
        state->intelligence().setRestoringFolderIntelligence(false);
    }
    // Opens the gate before the members are destroyed, so a statistics read still held there can
    // end. Opening it again after the page has done so is expected here.
    ~SettingsFixture() { gate.open(); }

    // The model of a picture: the support folder as given, the statistics read held or failing.
    Model::Environment environment() const {
        Model::Environment environment = Model::Environment::system();
        // The path is copied into the lambda, so an environment stays usable apart from the
        // fixture. It is the same folder that services writes to.
        environment.supportDirectory = [support = temporary / "support"] { return std::optional<fs::path>(support); };
        return environment;
    }
    // The model keeps working on this fixture's state through a raw pointer, so it must not
    // outlive the fixture. An empty hook leaves the reads as they are.
    std::unique_ptr<Model> model(Model::ReadHook hook = {}) {
        auto made = std::make_unique<Model>(state.get(), environment());
        // Set before the model is handed out, so that even its first refresh passes through the
        // hook.
        if (hook) made->setReadHook(std::move(hook));
        return made;
    }
    // Runs events while it waits, as the refresh reports its end through a future. It suits
    // refreshes that can end by themselves, not one held at the closed gate.
    void settle(const QFuture<void>& refresh) const {
        test::runEventsUntil([&] { return refresh.isFinished(); });
    }

    // Must stay ahead of services, whose initializer builds its paths from it. Being destroyed
    // last, it also keeps the files in place until the state and the services are gone.
    test::TempFolder temporary;
    test::AppStateServices services{temporary / "support", temporary / "config",
                                    {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state;
    // Closed by the page's held case alone; the other pictures never wait at it.
    test::TestGate gate;
};

// Paints the background and passes the same widget on, ownership included, so builders can end
// with it.
std::unique_ptr<QWidget> onWindowColour(std::unique_ptr<QWidget> view) {
    tovrinBackground(view.get(), TovrinColorRole::window);
    return view;
}

// A page whose first refresh ends as `read` says: finished, held or failing.
enum class PageRead { finishes, held, fails };
// Shows the real panel off screen, so that its own appearance starts the first refresh, and steers
// that refresh through the model's read hook. The three folders cover transcription alone, both
// capabilities and Visual Search alone.
std::unique_ptr<QWidget> page(ViewFixture& fixture, PageRead read) {
    auto& f = fixture.make<SettingsFixture>(std::initializer_list<SettingsFixture::Folder>{
        {"Interviews", true, false}, {"Field Recordings", true, true}, {"Stills", false, true}});
    // Has to be closed before the panel is shown, or the statistics read could pass before the
    // picture is taken.
    if (read == PageRead::held) f.gate.close();
    // The panel takes a function that makes its model, which lets the hook be in place from the
    // start. The areas it is offered are ignored, as the model works on the fixture's state.
    auto panel = std::make_unique<TranscriptionSettingsPanel>(*f.state, [&f, read](AppStateAreas&) {
        return f.model([&f, read](Model::Read which, std::int64_t) {
            // Reads of other kinds go through untouched, so held and failing affect the statistics
            // and nothing else.
            if (which != Model::Read::statistics) return;
            if (read == PageRead::held) f.gate.pass();
            // Thrown inside the read, this makes the refresh end with an error whose text the page
            // can show.
            if (read == PageRead::fails) throw std::runtime_error("the transcript database is locked");
        });
    });
    // The held read lets go as the page's content (and with it the model's users) goes.
    QObject::connect(panel->widget(), &QObject::destroyed, [&f] { f.gate.open(); });
    // Must precede show(): the widget then gets its show event and layout without a window
    // appearing on the screen.
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    // The same measures as kPageSize below; change both together, so the page is laid out at the
    // size of its picture.
    panel->resize(720, 900);
    panel->show();
    // The refresh exists once the panel has been shown. In the held case it cannot end while the
    // gate is closed, so waiting for it here would block the picture.
    if (read != PageRead::held) f.settle(panel->appearanceRefresh());
    return onWindowColour(std::move(panel));
}

std::unique_ptr<QWidget> folders(ViewFixture& fixture, bool withFolders) {
    // One branch runs, so a single fixture is made. The element type is spelled out because a
    // braced list cannot be deduced through make().
    auto& f = withFolders ? fixture.make<SettingsFixture>(std::initializer_list<SettingsFixture::Folder>{
                                {"Interviews", true, false}, {"Field Recordings", true, true}})
                          : fixture.make<SettingsFixture>(std::initializer_list<SettingsFixture::Folder>{});
    auto& model = *fixture.share<Model>(f.state.get(), f.environment());
    // Refreshed before the section is built, for the empty list too, so that picture shows a model
    // that has loaded and found no folders.
    f.settle(model.refresh());
    auto section = std::make_unique<DirectoriesSection>(*f.state, model);
    auto frame = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(frame.get());
    column->setContentsMargins(20, 20, 20, 20);
    // The layout belongs to the frame, so adding the section makes the frame its parent and owner.
    // The unique_ptr has to let go, or the section would be deleted twice.
    column->addWidget(section.release());
    // The stretch takes the spare height, so the section keeps its place at the top.
    column->addStretch(1);
    return onWindowColour(std::move(frame));
}

// Makes up a result in memory; the paths are text and nothing is deleted. Without failures it
// counts 4 trashed sidecars and 1 removed row, with failures 2 and 3 plus one issue from the trash
// stage and one from verification.
TranscriptDirectoryDeletionResult deletionResult(bool withFailures) {
    TranscriptDirectoryDeletionResult result;
    result.directoryPath = "/media/Interviews";
    result.trashedSidecars = withFailures ? 2 : 4;
    result.removedIndexRows = withFailures ? 3 : 1;
    if (withFailures) {
        result.failures.push_back({TranscriptDeletionFailure::Stage::trash, "/media/Interviews/a.mov.transcript.json",
                                   "The Trash could not be reached."});
        result.failures.push_back({TranscriptDeletionFailure::Stage::verification, "/media/Interviews/b.mov",
                                   "A search entry is still present."});
    }
    return result;
}

// Needs no fixture, because the card draws just what display() is given.
std::unique_ptr<QWidget> cleanup(TranscriptCleanupCase shown) {
    auto frame = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(frame.get());
    column->setContentsMargins(20, 20, 20, 20);
    auto* card = new TranscriptCleanupCard;
    // Stays empty unless the case is complete or incomplete, the two that have an outcome to
    // report.
    std::optional<TranscriptDirectoryDeletionResult> result;
    if (shown == TranscriptCleanupCase::complete) result = deletionResult(false);
    if (shown == TranscriptCleanupCase::incomplete) result = deletionResult(true);
    // The error text goes with couldNotStart alone; each other case passes no message.
    card->display(shown, result,
                  shown == TranscriptCleanupCase::couldNotStart
                      ? std::optional<std::string>("The transcript index is unavailable.")
                      : std::nullopt);
    column->addWidget(card);
    column->addStretch(1);
    return onWindowColour(std::move(frame));
}

std::unique_ptr<QWidget> alert(const char* identifier, const char* fallback, const char* confirm,
                               QMessageBox::ButtonRole role, const SettingsAlertText& text) {
    // Built without a parent, so the returned pointer is the box's sole owner. The title and
    // button text are read as UTF-8, while the identifier is expected to be plain Latin-1.
    auto box = std::make_unique<SettingsConfirmationAlert>(QString::fromLatin1(identifier), QString::fromUtf8(fallback),
                                                           QString::fromUtf8(confirm), role, nullptr);
    // Set before present(), so the box is already marked as off screen when it is brought up.
    box->setAttribute(Qt::WA_DontShowOnScreen);
    box->present(text);
    return box;
}

// The two lists overlap on purpose of coverage: a.mov has a sidecar and no index entry, c.mov an
// index entry and no sidecar, b.mov both. That makes 2 sidecars and 2 indexed files, but 3
// different media files. One queued file and a running transcription are added for the alert's
// wording.
TranscriptDeletionInventory inventory() {
    TranscriptDeletionInventory made;
    made.directoryPath = "/media/Interviews";
    made.sidecarsByMediaPath = {{"/media/Interviews/a.mov", "/media/Interviews/a.mov.transcript.json"},
                                {"/media/Interviews/b.mov", "/media/Interviews/b.mov.transcript.json"}};
    made.indexedMediaPaths = {"/media/Interviews/b.mov", "/media/Interviews/c.mov"};
    made.queuedCount = 1;
    made.hasActiveTranscription = true;
    return made;
}

// Sets the path and a count of one; the remaining fields keep their defaults.
IntelligenceDirectoryAdminRow forgetRow() {
    IntelligenceDirectoryAdminRow row;
    row.path = "/media/Interviews";
    row.retainedAssetCount = 1;
    return row;
}

// Kept above the entries, which read these sizes while they are constructed: initialization within
// a source file follows the order of declaration.
const QSize kPageSize(720, 900);
const QSize kSectionSize(680, 420);
const QSize kCardSize(620, 200);
const QSize kAlertSize(480, 220);

const ViewGalleryEntry kLoaded("settings.transcription", "The transcription settings page with three folders",
                               kPageSize, [](ViewFixture& f) { return page(f, PageRead::finishes); });
const ViewGalleryEntry kLoading("settings.transcription.loading",
                                "The transcription settings page before its first refresh ends", kPageSize,
                                [](ViewFixture& f) { return page(f, PageRead::held); });
const ViewGalleryEntry kError("settings.transcription.error", "The transcription settings page whose figures failed",
                              kPageSize, [](ViewFixture& f) { return page(f, PageRead::fails); });
const ViewGalleryEntry kEmpty("settings.transcription.folders.empty", "Folder Intelligence without folders",
                              kSectionSize, [](ViewFixture& f) { return folders(f, false); });
const ViewGalleryEntry kList("settings.transcription.folders.list", "Folder Intelligence listing two folders",
                             kSectionSize, [](ViewFixture& f) { return folders(f, true); });
const ViewGalleryEntry kForgetting("settings.transcription.cleanup.forgetting", "Cleanup card: forgetting library data",
                                   kCardSize, [](ViewFixture&) { return cleanup(TranscriptCleanupCase::forgetting); });
const ViewGalleryEntry kChecking("settings.transcription.cleanup.checking", "Cleanup card: checking transcript files",
                                 kCardSize, [](ViewFixture&) { return cleanup(TranscriptCleanupCase::checking); });
const ViewGalleryEntry kDeleting("settings.transcription.cleanup.deleting", "Cleanup card: moving transcripts to Trash",
                                 kCardSize, [](ViewFixture&) { return cleanup(TranscriptCleanupCase::deleting); });
const ViewGalleryEntry kCouldNotStart("settings.transcription.cleanup.could-not-start",
                                      "Cleanup card: the cleanup could not start", kCardSize,
                                      [](ViewFixture&) { return cleanup(TranscriptCleanupCase::couldNotStart); });
const ViewGalleryEntry kComplete("settings.transcription.cleanup.complete", "Cleanup card: cleanup complete", kCardSize,
                                 [](ViewFixture&) { return cleanup(TranscriptCleanupCase::complete); });
const ViewGalleryEntry kIncomplete("settings.transcription.cleanup.incomplete",
                                   "Cleanup card: cleanup incomplete with two issues", kCardSize,
                                   [](ViewFixture&) { return cleanup(TranscriptCleanupCase::incomplete); });
const ViewGalleryEntry kBanner("settings.error-banner", "The settings pages' error strip with Retry", QSize(560, 60),
                               [](ViewFixture&) {
                                   // Built in place, without a fixture or margins, so the strip
                                   // reaches the edges of its 560 by 60 picture.
                                   auto frame = std::make_unique<QWidget>();
                                   auto* column = new QVBoxLayout(frame.get());
                                   column->setContentsMargins(0, 0, 0, 0);
                                   // The Retry handler is empty, as nothing stands behind the
                                   // strip that could be refreshed.
                                   column->addWidget(new SettingsErrorBanner(
                                       QStringLiteral("Could not refresh transcript information: the transcript "
                                                      "database is locked"),
                                       [] {}));
                                   return onWindowColour(std::move(frame));
                               });
const ViewGalleryEntry kDeleteAlert("settings.transcription.alert.delete", "The delete-transcripts confirmation",
                                    kAlertSize, [](ViewFixture&) {
                                        // The wording comes from transcriptDeletionAlert(), the
                                        // inventory being its input, so a change to that function
                                        // shows up in this picture.
                                        return alert("settings.transcription.alert.delete",
                                                     kTranscriptDeletionFallbackTitle, "Move to Trash",
                                                     QMessageBox::DestructiveRole, transcriptDeletionAlert(inventory()));
                                    });
const ViewGalleryEntry kRescanAlert("settings.transcription.alert.rescan", "The rescan confirmation", kAlertSize,
                                    [](ViewFixture&) {
                                        // Uses the accept role, unlike the delete and forget
                                        // alerts, which pass the destructive role for their
                                        // confirming button.
                                        return alert("settings.transcription.alert.rescan", kFolderRescanFallbackTitle,
                                                     "Rescan Folder", QMessageBox::AcceptRole,
                                                     folderRescanAlert("/media/Interviews"));
                                    });
const ViewGalleryEntry kForgetAlert("settings.transcription.alert.forget", "The forget-library-data confirmation",
                                    kAlertSize, [](ViewFixture&) {
                                        return alert("settings.transcription.alert.forget",
                                                     kLibraryDataForgetFallbackTitle, "Forget Library Data",
                                                     QMessageBox::DestructiveRole, libraryDataForgetAlert(forgetRow()));
                                    });

}  // namespace
}  // namespace tovrin::dev
