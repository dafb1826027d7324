// ui shot pictures of the transcription settings' Engine card (statuses
// undetermined, installed, not installed; preparing; rescanning), the
// Overview (before a load, loaded, Related Search preparing, details open)
// and the Moment Watches list (empty; watches in each freshness). Over the
// real stores of a temporary support folder and a speech model folder made
// for the picture.
#include "command_registry.h"
#include "settings_shot_frame.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/embeddings/table_embedding_provider.h"
#include "Tovrin/library/library.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/settings/settings_ui/engine_section.h"
#include "Tovrin/settings/settings_ui/moment_watches_settings_section.h"
#include "Tovrin/settings/settings_ui/overview_section.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_gate.h"

#include <QVBoxLayout>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace tovrin::dev {
namespace {

namespace fs = std::filesystem;
using Model = TranscriptionAdminModel;

// Builds the stores, services and app state that one picture of a settings section is drawn over.
// The options choose the providers and the monitored folders. The constructor enters all of that
// in the services and the library, then makes the state and waits for its transcription folders to
// load. The builders below pass parts of the state by reference or raw pointer to the widgets they
// return, so the fixture has to live as long as the widget.
struct SectionsFixture {
    struct Folder {
        const char* name;
        bool transcription;
        bool visualSearch;
    };
    struct Options {
        bool embeddingModel = false;
        // Makes speech asset preparation wait at the gate, which stays closed until the destructor
        // opens it.
        bool holdPreparation = false;
        // The order counts: the member of the same name in the fixture holds the canonical path
        // for each entry at the same index.
        std::vector<Folder> folders = {};
    };
    // Everything that shapes the state comes before makeState(): the embedding provider, the
    // preparation hook and the library's folder capabilities. The hook captures this, so the
    // fixture must stay at one address.
    explicit SectionsFixture(Options options) {
        if (options.embeddingModel)
            services.inputs.embeddingProvider =
                std::make_shared<TableEmbeddingProvider>("table-v1", std::map<std::string, std::vector<float>>{},
                                                         std::vector<float>{1, 0});
        if (options.holdPreparation) {
            // Closed before the state exists, so no preparation can slip past. The hook ignores
            // its stop token, which means a stop request does not end the wait; opening the gate
            // does.
            gate.close();
            services.inputs.prepareSpeechAssets = [this](std::stop_token) { gate.pass(); };
        }
        for (const Folder& made : options.folders) folders.push_back(folder(made.name, made.transcription, made.visualSearch));
        state = services.makeState();
        state->intelligence().setRestoringFolderIntelligence(false);
        // The reload ends asynchronously, so events are run until its future is finished. A
        // section built afterwards starts from the loaded folder list.
        const QFuture<void> reload = state->transcription().reloadEnabledDirectories();
        test::runEventsUntil([&] { return reload.isFinished(); });
    }
    // The body runs before any member is destroyed, so a preparation still waiting at the gate is
    // let go while the gate and the state exist.
    ~SectionsFixture() { gate.open(); }

    // A model folder entry the engine's check finds complete.
    fs::path speechModels() {
        const fs::path root = temporary / "models";
        // An entry nests a folder of its own name for the acoustic model files and keeps the
        // language model and the dictionary beside it, so the paths are models/en-us/en-us/means
        // and models/en-us/en-us.lm.bin.
        const fs::path entry = root / "en-us";
        fs::create_directories(entry / "en-us");
        for (const char* name : {"mdef", "feat.params", "means", "variances", "transition_matrices"})
            std::ofstream(entry / "en-us" / name) << "model";
        std::ofstream(entry / "en-us.lm.bin") << "lm";
        std::ofstream(entry / "cmudict-en-us.dict") << "hello HH AH L OW\n";
        // The German entry gets its directories and none of the files written for en-us, so the
        // root holds one filled and one empty entry.
        fs::create_directories(root / "de-de" / "de-de");
        return root;
    }
    // Returns the path in the form under which the library knows the folder. With both flags false
    // the folder exists on disk but no capability is recorded for it.
    std::string folder(const char* name, bool transcription, bool visualSearch) {
        const fs::path path = temporary / "Library" / name;
        // Has to come before fs::canonical, which throws for a path that does not exist.
        fs::create_directories(path);
        // The temporary folder may be reached through a symbolic link. Using the resolved path for
        // the library and for the return value keeps later index entries and watch scopes matching
        // the monitored folder.
        const std::string canonical = fs::canonical(path).string();
        const auto now = std::chrono::system_clock::now();
        if (transcription) services.library->setCapability(LibraryStore::kTranscriptionCapability, true, canonical, {}, now);
        if (visualSearch) services.library->setCapability(LibraryStore::kVisualSearchCapability, true, canonical, {}, now);
        return canonical;
    }
    // Takes the system environment and replaces its support directory, so the model reads the
    // databases the services write below temporary / "support". The lambda holds its own copy of
    // the path and does not refer back to the fixture.
    Model::Environment environment() const {
        Model::Environment environment = Model::Environment::system();
        environment.supportDirectory = [support = temporary / "support"] { return std::optional<fs::path>(support); };
        return environment;
    }

    // Declared first because the initializer of services uses it. Members are destroyed in reverse
    // order, so the state goes before the services it was made from, and the temporary folder goes
    // last.
    test::TempFolder temporary;
    std::vector<std::string> folders;
    test::AppStateServices services{temporary / "support", temporary / "config",
                                    {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state;
    test::TestGate gate;
};

// Undetermined stops before any status is read. The other four read the statuses once, and the
// last two then add an activity on top.
enum class EngineCase { undetermined, installed, notInstalled, preparing, rescanning };

std::unique_ptr<QWidget> engine(ViewFixture& fixture, EngineCase shown) {
    // The table provider is set for the installed case alone; the others keep the provider the
    // services come with.
    auto& f = fixture.make<SectionsFixture>(SectionsFixture::Options{.embeddingModel = shown == EngineCase::installed,
                                                                     .holdPreparation = shown == EngineCase::preparing,
                                                                     .folders = {{"Interviews", true, false}}});
    SpeechAnalyzerEngine::Configuration configuration;
    // The folder "no-models" is never created, so the engine is pointed at a missing root. The
    // undetermined case gets the filled root too, but its section is not asked to read it.
    configuration.modelRoot = shown == EngineCase::notInstalled ? f.temporary / "no-models" : f.speechModels();
    // A fixed locale keeps the picture independent of the computer's language and matches the
    // en-us model entry.
    configuration.currentLocale = [] { return std::string("en_US.UTF-8"); };
    const auto& services = f.state->services();
    auto* section = new EngineSection({services.jobNotifications(), services.searchIndexMaintenance(),
                                       services.transcription(), services.transcriptEmbeddings(), services.defaults()},
                                      std::move(configuration));
    auto frame = settingsShotFrame(section);
    if (shown == EngineCase::undetermined) {
        // Without this the section would read the statuses as soon as it is shown, and the
        // undetermined look would be gone.
        section->setRefreshesOnAppearance(false);
        return frame;
    }
    section->refreshModelStatus();
    test::runEventsUntil([&] { return section->refreshesFinished() >= 1; });
    if (shown == EngineCase::preparing) {
        // Started after the status refresh, so the rows already hold a result when the preparation
        // begins. Waiting for one arrival at the gate makes sure that the preparation is under way
        // and held there when the widget is returned.
        f.state->searchIndexMaintenance().prepareOnDeviceModels();
        f.gate.waitForArrivals(1);
    }
    // Sets the running flag; no rescan is started here that would clear it again.
    if (shown == EngineCase::rescanning) f.state->transcription().setManualRescanRunning(true);
    // The picture's own refresh would only read the same again.
    section->setRefreshesOnAppearance(false);
    return frame;
}

// Empty neither stores transcripts nor refreshes the model. The other three share the same stored
// data and differ in what is switched on after the load.
enum class OverviewCase { empty, loaded, backfilling, details };

std::unique_ptr<QWidget> overview(ViewFixture& fixture, OverviewCase shown) {
    // Three folders cover each combination: transcription alone, Visual Search alone and both.
    // Interviews has to stay first, because the transcripts below are stored under folders[0].
    auto& f = fixture.make<SectionsFixture>(SectionsFixture::Options{
        .folders = {{"Interviews", true, false}, {"Stills", false, true}, {"Both", true, true}}});
    auto& model = *fixture.share<Model>(f.state.get(), f.environment());
    if (shown != OverviewCase::empty) {
        const std::string interviews = f.folders[0];
        // If no store can be opened, the transcripts are skipped and the refresh below still runs.
        if (auto store = f.state->transcription().openStore()) {
            // Three files of 1500 seconds with 40 segments each give 120 segments and 4500
            // seconds, or 1 hour 15 minutes. Segments begin every 30 seconds, the last at 39 * 30
            // = 1170, inside the file's duration.
            for (int file = 0; file < 3; ++file) {
                TranscriptDocument document;
                document.engine = "pocketsphinx";
                document.languageCode = "en-US";
                document.durationSeconds = 1500;
                for (int i = 0; i < 40; ++i)
                    document.segments.push_back({std::int64_t(i), 30.0 * i, 2.0, std::nullopt, "words " + std::to_string(i)});
                // The .mov files are not created; the index gets their paths. Default times in
                // place of the clock keep the stored rows the same on each run.
                store->indexTranscript(interviews + "/take-" + std::to_string(file) + ".mov", interviews, document,
                                       SystemTime{}, SystemTime{}, document.effectiveCompletion());
            }
        }
        // Has to follow the writes, since the model takes its figures from the databases at
        // refresh time.
        const QFuture<void> refresh = model.refresh();
        test::runEventsUntil([&] { return refresh.isFinished(); });
    }
    auto* section = new OverviewSection(f.state->services().transcriptEmbeddings(), model);
    if (shown == OverviewCase::backfilling) f.state->transcriptEmbeddings().setBackfilling(true);
    if (shown == OverviewCase::details) section->details()->setExpanded(true);
    return settingsShotFrame(section);
}

// The list is pictured from the controller's live states: the watches are really created and
// evaluated, then their states are overwritten so that all five freshness values appear together.
std::unique_ptr<QWidget> watches(ViewFixture& fixture, bool withWatches) {
    auto& f = fixture.make<SectionsFixture>(
        SectionsFixture::Options{.folders = {{"Interviews", true, false}, {"Field Recordings", true, false}}});
    if (withWatches) {
        const std::string a = f.folders[0];
        const std::string b = f.folders[1];
        MomentWatchController& controller = f.state->momentWatches();
        // Index i pairs a watch with shown[i] below, so this table and that array must keep the
        // same length, five at present.
        struct Watch {
            const char* name;
            std::vector<std::string> folders;
            const char* query;
        } made[] = {
            {"Budget talks", {a}, "budget"},
            {"Launch plans", {a, b}, "launch OR release OR \"go live\" OR rollout OR announcement OR press"},
            {"Hiring", {b}, "hiring"},
            {"Customer calls", {a, b}, "customer"},
            {"Weather", {b}, "rain"},
        };
        std::vector<Uuid> ids;
        for (const Watch& watch : made) {
            std::vector<MomentWatchScope> scopes;
            for (const auto& path : watch.folders) scopes.emplace_back(path);
            const auto now = std::chrono::system_clock::now();
            // Chosen here rather than read back, because the completion handler passes no
            // identifier and the live state is looked up by it later.
            const Uuid id = Uuid::random();
            bool done = false;
            controller.create(MomentWatchDefinition(id, watch.name, scopes, TranscriptMomentRule(2, 1, watch.query),
                                                    MomentResultPolicy(2, 3, 1), now, now),
                              [&done](std::exception_ptr) { done = true; });
            // Waiting for each creation keeps the captured reference to done valid and makes the
            // watches in table order. The handler sets done whether or not it is given an
            // exception.
            test::runEventsUntil([&] { return done; });
            ids.push_back(id);
        }
        // Let the evaluations settle, then picture each freshness in turn.
        test::runEventsUntil([&] { return !controller.isEvaluating(); });
        const MomentWatchFreshness shown[] = {MomentWatchFreshness::current(), MomentWatchFreshness::stale(),
                                              MomentWatchFreshness::refreshing(), MomentWatchFreshness::rebuilding(),
                                              MomentWatchFreshness::error("The Moment Watch could not be refreshed.")};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // A copy of the live state is changed and stored back, so fields other than freshness
            // and summary stay as the evaluation left them. An evaluation ending after this could
            // replace them, hence the wait above.
            MomentWatchLiveState state = *controller.state(ids[i]);
            state.freshness = shown[i];
            // The stale watch at index 1 has no summary. The others get segments and moments of 0
            // and 1, 6 and 4, 9 and 6, 12 and 8 for i = 0, 2, 3 and 4; the first thus shows a
            // count of one.
            state.summary = i == 1 ? std::nullopt
                                   : std::optional(MomentWatchExactSummary{.rawSegmentCount = std::int64_t(i * 3),
                                                                           .momentCount = std::int64_t(i == 0 ? 1 : i * 2),
                                                                           .fileCount = 1});
            controller.storeLiveStateForTools(ids[i], std::move(state));
        }
    }
    return settingsShotFrame(new MomentWatchesSettingsSection(f.state->watches(), f.state->window(), f.state->services().momentWatches()));
}

// The sizes must stay above the entries: constants of one source file are initialized from top to
// bottom, and the entries read these while they are constructed.
const QSize kEngineSize(680, 380);
const QSize kOverviewSize(720, 260);
const QSize kWatchesSize(680, 420);

const ViewGalleryEntry kUndetermined("settings.transcription.engine.undetermined",
                                     "Engine before the model statuses are read", kEngineSize,
                                     [](ViewFixture& f) { return engine(f, EngineCase::undetermined); });
const ViewGalleryEntry kInstalled("settings.transcription.engine.installed", "Engine with both models installed",
                                  kEngineSize, [](ViewFixture& f) { return engine(f, EngineCase::installed); });
const ViewGalleryEntry kNotInstalled("settings.transcription.engine.not-installed",
                                     "Engine without a speech or an embedding model", kEngineSize,
                                     [](ViewFixture& f) { return engine(f, EngineCase::notInstalled); });
const ViewGalleryEntry kPreparing("settings.transcription.engine.preparing", "Engine while the models are prepared",
                                  kEngineSize, [](ViewFixture& f) { return engine(f, EngineCase::preparing); });
const ViewGalleryEntry kRescanning("settings.transcription.engine.rescanning", "Engine while every folder is rescanned",
                                   kEngineSize, [](ViewFixture& f) { return engine(f, EngineCase::rescanning); });
const ViewGalleryEntry kOverviewEmpty("settings.transcription.overview.empty", "Overview before the first load",
                                      kOverviewSize, [](ViewFixture& f) { return overview(f, OverviewCase::empty); });
const ViewGalleryEntry kOverviewLoaded("settings.transcription.overview.loaded", "Overview of three folders",
                                       kOverviewSize, [](ViewFixture& f) { return overview(f, OverviewCase::loaded); });
const ViewGalleryEntry kOverviewBackfilling("settings.transcription.overview.backfilling",
                                            "Overview while Related Search prepares", kOverviewSize,
                                            [](ViewFixture& f) { return overview(f, OverviewCase::backfilling); });
// Taller than kOverviewSize by 80, to make room for the opened detail rows.
const ViewGalleryEntry kOverviewDetails("settings.transcription.overview.details",
                                        "Overview with the index and storage details open", QSize(720, 340),
                                        [](ViewFixture& f) { return overview(f, OverviewCase::details); });
const ViewGalleryEntry kWatchesEmpty("settings.intelligence.moment-watches.empty", "Moment Watches without watches",
                                     QSize(680, 220), [](ViewFixture& f) { return watches(f, false); });
const ViewGalleryEntry kWatches("settings.intelligence.moment-watches", "Moment Watches in each freshness",
                                kWatchesSize, [](ViewFixture& f) { return watches(f, true); });

}  // namespace
}  // namespace tovrin::dev
