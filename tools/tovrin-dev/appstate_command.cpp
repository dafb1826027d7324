// tovrin-dev appstate: the application state built over the landed services
// of a support folder, its properties, initial folder, preference keys and
// launch intervals printed (init), a script of steps run on it (run), its
// places (locations) and this machine's mounted volumes as the sidebar
// lists them (volumes).
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "app_state_script.h"
#include "appstate_file_mutation_options.h"
#include "appstate_forgetting_options.h"
#include "appstate_transcription_options.h"
#include "command_registry.h"
#include "core_application.h"
#include "merge_review_script.h"
#include "recording_file_manager.h"
#include "tests/support/recording_viewer_states.h"
#include "tests/support/scripted_file_access_backend.h"
#include "script_changes.h"
#include "script_listings.h"
#include "script_trash.h"
#include "volume_facts_option.h"

#include "tests/support/app_state_services.h"
#include "tests/support/recording_file_actions.h"
#include "tests/support/temp_folder.h"

#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/jobs/job_completion_notifier.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <QSettings>
#include <QStringList>

#include "Tovrin/library/asset_change_source.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Builds one application state from command-line options, with recorders standing in for several
// outward services, and prints what it holds and does as JSON. ScriptedState is the centre: its
// constructor fills the service inputs, builds the state, then attaches what needs a finished
// state, and its destructor takes this apart in a fixed order. The run command hands steps to
// runStep, which listens to the state's signals during one step, dispatches to a property or a
// registered operation, and reports what happened. Recorders append to the shared serviceCalls
// list, and a step prints the part added since it began.
const std::vector<std::string> kFlags{"no-library", "no-visual-search", "recovery-placeholder", "live-text",
                                      "record-controllers", "hold-transcription", "real-file-actions"};
// Shared help text for the commands that build a ScriptedState. Its constructor reads these
// options itself, so a new one has to be added in both places.
constexpr const char* kOptions =
    "[--config-dir D] [--support-dir S] [--library DB] [--transcripts DB] [--favorite PATH]... [--mode production|ui-testing|demo-studio] "
    "[--no-library] [--no-visual-search] [--system-font-size N] [--live-text] [--video-failure TEXT] "
    "[--recovery-placeholder] [--volumes FILE.json] [--media-root DIR] [--access-script FILE.json]"
    " [--clock real|virtual] [--choose-folder PATH|cancel] [--real-file-actions]";

// The desktop's notifications as a script sees them.
class RecordingPoster final : public UserNotificationPosting {
public:
    // Keeps a reference to the caller's list, so that list has to outlive the poster. In
    // ScriptedState it does: serviceCalls is declared ahead of the state that holds the poster.
    explicit RecordingPoster(std::vector<Json>& calls) : m_calls(calls) {}
    void requestAuthorization() override { m_calls.push_back({{"service", "notifications"}, {"call", "requestAuthorization"}}); }
    void post(const std::string& identifier, const std::string& title, const std::string& body) override {
        m_calls.push_back(
            {{"service", "notifications"}, {"call", "post"}, {"identifier", identifier}, {"title", title}, {"body", body}});
    }

private:
    std::vector<Json>& m_calls;
};

// The launch intervals measured while it lives, passed on to the process's trace too.
class IntervalRecorder final : public TraceSink {
public:
    // The exchange installs this recorder and fetches the previous sink in one step, so no other
    // sink can slip in between and be lost. Recorders that overlap have to end in reverse order,
    // since each puts back the sink it found.
    IntervalRecorder() : m_previous(detail::g_processTraceSink.exchange(this)) {}
    ~IntervalRecorder() override { detail::g_processTraceSink.store(m_previous); }
    void record(const TraceEvent& event) override {
        // Every event is forwarded, whatever its category, so the process's own trace stays
        // complete while this recorder is in front of it. Just the launch category is kept here.
        if (m_previous) m_previous->record(event);
        if (event.category == "LaunchPerformance") m_events.push_back(event);
    }
    // [{"name": ..., "microseconds": ...}] in the order they ended.
    Json intervals() const {
        Json out = Json::array();
        // Begin events by id, so that overlapping intervals pair up correctly. The pointers lead
        // into m_events, which this const method leaves unchanged while they are in use.
        std::map<std::uint64_t, const TraceEvent*> begun;
        for (const TraceEvent& event : m_events) {
            if (event.phase == 'b') begun[event.id] = &event;
            // An end whose begin was not seen, for example because it came before the recorder was
            // installed, is skipped. A begin without an end prints nothing either.
            if (event.phase != 'e' || !begun.count(event.id)) continue;
            // The length is the difference of the two timestamps: a begin at 1000 and an end at
            // 4500 with the same id give 3500 microseconds.
            out.push_back({{"name", event.name}, {"microseconds", event.timestampUs - begun[event.id]->timestampUs}});
        }
        return out;
    }

private:
    TraceSink* m_previous;
    std::vector<TraceEvent> m_events;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new rule. The return after it serves values outside the enumeration.
const char* ruleName(LocationsState::InitialFolderRule rule) {
    switch (rule) {
    case LocationsState::InitialFolderRule::unavailableRestoration: return "unavailableRestoration";
    case LocationsState::InitialFolderRule::currentFolderPath: return "currentFolderPath";
    case LocationsState::InitialFolderRule::firstFavorite: return "firstFavorite";
    case LocationsState::InitialFolderRule::home: return "home";
    }
    return "home";
}

// Chooses the JSON form by the type the QVariant holds now. The three number types all go through
// double, so integers beyond 2^53 would lose digits. Lists recurse element by element, other valid
// types print as their text, and an invalid value prints as an empty array.
Json settingJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong: return value.toDouble();
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QString& text : value.toStringList()) list.push_back(text.toStdString());
        return list;
    }
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant& element : value.toList()) list.push_back(settingJson(element));
        return list;
    }
    case QMetaType::QByteArray: return value.toByteArray().toStdString();
    default: return value.isValid() ? Json(value.toString().toStdString()) : Json::array();
    }
}

// The keys the defaults hold now, with their values.
Json keysJson(QSettings& defaults) {
    // allKeys also returns keys inside groups, written with a slash, so a grouped setting appears
    // flat under a name like "group/key".
    Json keys = Json::object();
    for (const QString& key : defaults.allKeys()) keys[key.toStdString()] = settingJson(defaults.value(key));
    return keys;
}

// One state over the landed services, with the script's recording stand-ins.
struct ScriptedState {
    // Declared first and so destroyed last: the services and the state, whose files may lie in
    // this folder, are gone before it. It stays empty when both directories are given.
    std::optional<test::TempFolder> scratch;
    std::optional<VirtualContinuousClock> clock;  // before the state, which reads it
    std::filesystem::path supportFolder;
    std::filesystem::path configFolder;
    // Recorders and lambdas hold references to this list, so it is declared before the services
    // and the state. The list grows for the whole run and is not cleared between steps; a step
    // finds its own calls by position.
    std::vector<Json> serviceCalls;
    // Keeps its own list of calls apart from serviceCalls; runStep copies each step's new entries
    // over.
    std::shared_ptr<test::RecordingFileActions> fileActions = std::make_shared<test::RecordingFileActions>();
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;
    // Member initialisation ends before the constructor's body begins, so this recorder is already
    // listening when the body builds the state, although it is declared after it.
    IntervalRecorder intervals;

    // changes: the browser's change source (none: the folder is not watched).
    explicit ScriptedState(const Arguments& a, std::shared_ptr<AssetChangeSource> changes = nullptr) {
        // Takes the options in three stages: folders and services, then the inputs, then the built
        // state. What the state receives through inputs has to be set before makeState, and the
        // setters that act on the state come after it. A wrong option throws CommandError, so no
        // half-configured state is handed out.
        const auto config = a.value("config-dir");
        const auto support = a.value("support-dir");
        // One missing directory is enough to make the scratch folder. With just --support-dir S,
        // the support folder is S and the configuration lives in the scratch folder's "config".
        if (!config || !support) scratch.emplace();
        supportFolder = support ? std::filesystem::path(*support) : *scratch / "support";
        configFolder = config ? std::filesystem::path(*config) : *scratch / "config";
        test::AppStateServices::Options options;
        options.withLibrary = !a.has("no-library");
        options.withVisualSearch = !a.has("no-visual-search");
        if (const auto library = a.value("library")) options.libraryFile = *library;
        if (const auto transcripts = a.value("transcripts")) options.transcriptsFile = *transcripts;
        try {
            // The services open their files under the two folders here, and what() of a failure is
            // carried into the command's own error.
            services = std::make_unique<test::AppStateServices>(supportFolder, configFolder, options);
        } catch (const std::exception& error) {
            throw CommandError(std::string("the services of the application state could not be made: ") + error.what());
        }
        auto& inputs = services->inputs;
        for (const std::string& path : a.values("favorite")) inputs.favorites.push_back(FavoriteLocation::fromURL(path));
        if (const auto mode = a.value("mode")) {
            // An unknown mode is refused rather than replaced by a default, so a misspelt one
            // cannot pass for a production run.
            const auto parsed = appRuntimeModeFromArgument(*mode);
            if (!parsed) throw CommandError("--mode takes production, ui-testing or demo-studio, not \"" + *mode + "\"");
            inputs.runtimeMode = *parsed;
        }
        if (const auto size = a.optionalDouble("system-font-size")) inputs.systemFontSize = *size;
        const bool liveText = a.has("live-text");
        // The flag is captured by value because the function is called later, when this
        // constructor's locals are gone.
        inputs.isLiveTextAvailable = [liveText] { return liveText; };
        // With the option, setting up video playback throws this text whenever it is tried. The
        // text is copied into the lambda, which outlives the local option value.
        if (const auto failure = a.value("video-failure"))
            inputs.setUpVideoPlayback = [text = *failure] { throw VideoViewerUnavailable(text); };
        inputs.isRecoveryPlaceholder = a.has("recovery-placeholder");
        inputs.fileManagerActionService =
            std::make_shared<FileManagerActionService>(std::make_shared<RecordingWorkspace>(serviceCalls));
        inputs.fileActionService = std::make_shared<ScriptTrash>(fileActions, services->fileActions);
        // A missing --clock and "real" both skip this block and leave the inputs' own clock and
        // timer in place.
        if (const auto kind = a.value("clock"); kind && *kind != "real") {
            if (*kind != "virtual") throw CommandError("--clock takes real or virtual, not \"" + *kind + "\"", 2);
            clock.emplace();
            // Clock and delay timer are replaced together, so that the time the state reads and
            // the delays it waits for advance on the same virtual time. The lambda keeps the
            // address of the member, which holds because the optional is not filled again.
            inputs.continuousClock = [shared = &*clock] { return shared->now(); };
            inputs.delayTimer = clock->timer();
            // A change source passed in by the caller wins, and scriptChanges then stays null,
            // also for the operations that receive it. On the real clock with no source given, the
            // folder is not watched.
            if (!changes) changes = scriptChanges = std::make_shared<ScriptChanges>();
        }
        inputs.browsedFolderChangeSource = changes;
        // The wrapper takes over the catalogue already in the inputs and then replaces it, so the
        // state's listings pass through it. The member keeps it reachable for scripts and for the
        // destructor.
        listings = std::make_shared<ScriptListings>(inputs.fileCatalogService);
        inputs.fileCatalogService = listings;
        inputs.volumeFacts = rereadVolumeFactsOption(a, "volumes");
        if (const auto file = a.value("volumes")) volumesFile = *file;
        if (const auto root = a.value("media-root")) inputs.removableMediaRoot = *root;
        applyTranscriptionOptions(a, *services);
        applyFileMutationOptions(a, *services, serviceCalls);
        // Without the option access stays null and the coordinator already in the inputs is used.
        // With it, the backend has its answers before the coordinator is made, so no request can
        // come ahead of the script.
        if (const auto script = a.value("access-script")) {
            access = std::make_shared<test::ScriptedFileAccessBackend>();
            try {
                access->scriptFromJson(readJsonFile(*script));
            } catch (const std::invalid_argument& error) {
                throw CommandError(std::string("--access-script: ") + error.what(), 2);
            }
            inputs.fileAccess = std::make_shared<FileAccessCoordinator>(access);
        }
        inputs.webPages = WebPageAddresses::fromBuildInfo(currentBuildInfo());
        // Records the address and answers true, so the state goes on as if a browser had opened
        // it. The lambda holds this, so the object has to stay where it was built.
        inputs.webPageOpener = [this](const QUrl& url) {
            serviceCalls.push_back({{"service", "webBrowser"}, {"call", "open"}, {"url", url.toString().toStdString()}});
            return true;
        };
        // Failures go to the support folder's journal, where `journal list` reads them.
        journal = std::make_shared<DiagnosticJournal>(DiagnosticJournal::fileIn(supportFolder));
        inputs.diagnosticJournal = journal;
        // The router is shared by the process and outlives this object, which is why the
        // destructor attaches null again.
        TovrinDiagnosticRouter::shared().attach(journal);
        try {
            // The composition root builds the state inside this interval.
            state = LaunchPerformance::measure("AppStateConstruction", [&] { return services->makeState(); });
        } catch (const std::exception& error) {
            throw CommandError(std::string("the application state could not be built: ") + error.what());
        }
        // From here on the calls need a finished state: they replace or configure parts of an
        // AppState that makeState has already put together.
        state->viewers().setViewerStateCalls(std::make_shared<test::RecordingViewerStates>(serviceCalls));
        recordMergeExportCalls(*state, serviceCalls);
        applySaveAnswer(a, *state);
        applyForgettingOptions(a, *state);
        // The text goes both to clipboardText, which holds the latest copy, and to serviceCalls,
        // which keeps every copy in order.
        state->viewers().setTextClipboard([this](const std::string& text) {
            clipboardText = text;
            serviceCalls.push_back({{"service", "clipboard"}, {"call", "setText"}, {"text", text}});
        });
    }

    ~ScriptedState() {
        // Workers waiting on held enrichment calls are answered, so the state's pools can join them.
        if (listings) listings->releaseEnrichment(0, true);
        if (scriptChanges) scriptChanges->finishAll();
        state.reset();
        // Draining follows the state's end so that failures reported during its teardown are
        // written too. The journal is detached from the shared router last, once nothing more is
        // expected from the state.
        journal->drain();
        TovrinDiagnosticRouter::shared().attach(nullptr);
    }

    // Writes the defaults out, so the file holds what the state wrote.
    void sync() { services->defaults->sync(); }

    // Made in the constructor's body before the state, and kept here so the destructor can drain
    // it after the state is gone.
    std::shared_ptr<DiagnosticJournal> journal;
    std::optional<std::filesystem::path> volumesFile;
    std::optional<std::string> clipboardText;
    std::shared_ptr<ScriptListings> listings;
    std::shared_ptr<test::ScriptedFileAccessBackend> access;
    std::shared_ptr<ScriptChanges> scriptChanges;
};

TOVRIN_DEV_COMMAND("appstate init", std::string("Build the application state and print it ") + kOptions, kFlags,
                   [](Arguments& a) {
    // The application object has to exist before the state is built and before processEvents can
    // deliver queued work.
    ensureCoreApplication();
    ScriptedState scripted(a);
    // Delivers the work that building the state has queued, so the printed properties include its
    // results. The defaults are written out afterwards, so that the keys and the file agree with
    // them.
    QCoreApplication::processEvents();
    scripted.sync();
    const AppState& state = *scripted.state;
    printJson(
        Json{{"properties", appStatePropertiesJson(state)},
             {"initialFolder",
              {{"path", state.locationsDestination().currentFolder().string()},
               {"rule", ruleName(state.locations().initialFolderRule())}}},
             {"services",
              {{"libraryStore", bool(state.libraryStore())},
               {"imageEmbeddings", bool(state.imageEmbeddings())},
               {"visualSearch", bool(state.visualSearch())},
               {"intelligenceOwnershipLease", bool(state.intelligenceOwnershipLease())},
               {"jobsHistoryFile", state.backgroundActivities().historyFile()
                                       ? Json(state.backgroundActivities().historyFile()->string())
                                       : Json()},
               {"intelligenceWorkers", state.intelligence().intelligenceWorkers().workers().size()},
               {"runtimeMode", rawValue(state.runtimeMode())}}},
             {"keys", keysJson(*scripted.services->defaults)},
             {"defaultsFile", scripted.services->defaultsFile.string()},
             {"launchIntervals", scripted.intervals.intervals()}});
    return 0;
});

// A live pass as tools print it; its start relative to start.
Json livePassJson(const AppState& state, const LiveFolderMerge::Result& result, std::chrono::nanoseconds start) {
    // Prints the last path component, so "/t/a.mov" becomes "a.mov". Output then stays the same
    // between runs in different temporary folders.
    const auto names = [](const std::vector<std::filesystem::path>& ids) {
        Json out = Json::array();
        for (const auto& id : ids) out.push_back(id.filename().string());
        return out;
    };
    Json renamed = Json::object();
    for (const auto& [from, to] : result.renamed) renamed[from.filename().string()] = to.filename().string();
    Json selected = Json::array();
    for (const auto& id : state.browserSelection().selectedItemIDs()) selected.push_back(id.filename().string());
    const auto name = [](const std::optional<std::filesystem::path>& id) { return id ? Json(id->filename().string()) : Json(); };
    Json items = Json::array();
    for (const FileItem& item : state.browserListing().folderSnapshot().items) items.push_back(item.displayName);
    // Without a live update so far, value_or falls back to start and the difference is 0. With
    // start at 2.0 s and the update at 2.25 s, startedMilliseconds is 250.
    const auto startedAt = state.browser().lastLiveUpdateAt().value_or(start) - start;
    return {{"pass", {{"startedMilliseconds", std::chrono::duration<double, std::milli>(startedAt).count()},
                      {"added", names(result.added)},
                      {"removed", names(result.removed)},
                      {"changed", names(result.changed)},
                      {"renamed", std::move(renamed)},
                      {"deferredRemovals", names(result.deferredRemovals)},
                      {"items", std::move(items)},
                      {"selectedItemIDs", std::move(selected)},
                      {"selectedItemID", name(state.browserSelection().selectedItemID())},
                      {"browserSelectionAnchorID", name(state.browserSelection().browserSelectionAnchorID())},
                      {"hasDeferredLiveUpdate", state.browser().hasDeferredLiveUpdate()}}}};
}

// Runs one step and describes it: {"step": N, "changes": {...}, "followUps": [...],
// "keysWritten": [...], "keysRemoved": [...], "serviceCalls": [...], ...}.
Json runStep(ScriptedState& scripted, const Json& step, std::size_t index) {
    // Notes the lengths of the two call lists, connects listeners, carries out one action, lets
    // queued events arrive and then assembles the report. The order matters: listeners connected
    // after the action would miss its changes, and a report made before the events would miss late
    // answers. A failing step throws, and no line is printed for it.
    AppState& state = *scripted.state;
    if (!step.is_object()) throw CommandError("step " + std::to_string(index) + " is not an object");
    Json changes = Json::object();
    Json followUps = Json::array();
    Json written = Json::array();
    Json removed = Json::array();
    // Positions rather than copies: with 5 calls recorded before the step and 7 after it, the
    // report holds entries 5 and 6.
    const std::size_t callsBefore = scripted.serviceCalls.size();
    const std::size_t filesBefore = scripted.fileActions->calls.size();
    // Receiver for all connections of this step. Its destruction at the end of the function
    // disconnects them, so a later step is not written into this step's locals.
    QObject context;
    // Changes are counted by name, so a property that changes twice shows 2. Follow-ups are listed
    // in order instead, with repeats.
    observeAppStateProperties(
        state, &context, [&](const char* name) { changes[name] = changes.value(name, 0) + 1; },
        [&](const char* name) { followUps.push_back(name); });
    QObject::connect(&state, &AppState::preferenceWritten, &context,
                     [&](const QString& key) { written.push_back(key.toStdString()); });
    QObject::connect(&state, &AppState::preferenceRemoved, &context,
                     [&](const QString& key) { removed.push_back(key.toStdString()); });
    Json enrichment = Json::object();
    // Time on the virtual clock, where 1,500,000 ns reads as 1.5. On the real clock the value is
    // null, because it would differ from run to run.
    const auto atMilliseconds = [&]() -> Json {
        return scripted.clock ? Json(std::chrono::duration<double, std::milli>(scripted.clock->now()).count()) : Json();
    };
    QObject::connect(&state.browser(), &BrowserState::enrichmentCallHandedOut, &context,
                     [&](const QString& id) { enrichment["handedOut"].push_back(id.toStdString()); });
    QObject::connect(&state.browser(), &BrowserState::enrichmentBatchFlushed, &context,
                     [&](qsizetype size, qint64 generation, bool applied) {
                         enrichment["batches"].push_back({{"size", size},
                                                          {"generation", generation},
                                                          {"applied", applied},
                                                          {"atMilliseconds", atMilliseconds()}});
                     });
    // Passes are measured from zero here, so startedMilliseconds is the clock's own reading and
    // not a time since the step began. The outer "pass" key is removed, as the list already has a
    // name.
    Json livePasses = Json::array();
    QObject::connect(&state.browser(), &BrowserState::liveFolderMergeApplied, &context,
                     [&](const LiveFolderMerge::Result& result) {
                         livePasses.push_back(livePassJson(state, result, std::chrono::nanoseconds(0))["pass"]);
                     });
    QObject::connect(&state.browser(), &BrowserState::liveEnrichmentPatched, &context,
                     [&](qsizetype size, qint64 generation) {
                         enrichment["livePatches"].push_back({{"size", size}, {"generation", generation}});
                     });
    QObject::connect(
        &state.browser(), &BrowserState::enrichmentFinished, &context, [&](qint64 generation, bool resorted) {
            enrichment["finished"].push_back(
                {{"generation", generation}, {"resorted", resorted}, {"atMilliseconds", atMilliseconds()}});
        });

    Json out = {{"step", index}};
    // The three forms are tested in this order, so a step with both "assign" and "call" runs the
    // assignment and ignores the call.
    if (step.contains("assign")) {
        const std::string name = step.at("assign").get<std::string>();
        const AppStatePropertyEntry* entry = appStateProperty(name);
        // Three separate refusals, all before the setter runs: an unknown name, a property without
        // a setter from JSON, and a step without a value. An explicit null counts as a value and
        // reaches the setter.
        if (!entry) throw CommandError("step " + std::to_string(index) + ": no property \"" + name + "\"", 2);
        if (!entry->assign) throw CommandError("step " + std::to_string(index) + ": \"" + name + "\" is not assignable from a script", 2);
        if (!step.contains("value")) throw CommandError("step " + std::to_string(index) + ": assign needs a value", 2);
        try {
            entry->assign(state, step.at("value"));
        } catch (const CommandError& error) {
            throw CommandError("step " + std::to_string(index) + ": " + name + ": " + error.what(), 2);
        }
        out["assign"] = name;
        // Read back from the state rather than copied from the step, so the report shows any
        // adjustment the setter made.
        out["value"] = entry->read(state);
    } else if (step.contains("call")) {
        const std::string name = step.at("call").get<std::string>();
        const auto& operations = appStateOperations();
        const auto operation = operations.find(name);
        if (operation == operations.end())
            throw CommandError("step " + std::to_string(index) + ": no operation \"" + name + "\"", 2);
        // The members are filled by position, so this list has to follow the declaration order of
        // AppStateScript. The raw pointers are borrowed from scripted and are null where an option
        // did not create the object.
        AppStateScript script{state, scripted.serviceCalls, scripted.volumesFile, scripted.listings.get(),
                              scripted.access.get(), scripted.clock ? &*scripted.clock : nullptr,
                              scripted.scriptChanges.get()};
        out["call"] = name;
        // An operation sees an empty object when the step has no "arguments", so it can look up
        // keys without first checking for null.
        out["result"] = operation->second.run(script, step.value("arguments", Json::object()));
    } else if (step.contains("print")) {
        const Json& names = step.at("print");
        // One unknown name in the list fails the whole step, so a misspelt name cannot be mistaken
        // for a property without a value.
        if (names == "all") {
            out["properties"] = appStatePropertiesJson(state);
        } else {
            Json properties = Json::object();
            for (const Json& name : names) {
                const AppStatePropertyEntry* entry = appStateProperty(name.get<std::string>());
                if (!entry) throw CommandError("step " + std::to_string(index) + ": no property " + name.dump(), 2);
                properties[entry->name] = entry->read(state);
            }
            out["properties"] = std::move(properties);
        }
    } else {
        throw CommandError("step " + std::to_string(index) + " has none of assign, call and print", 2);
    }
    // Answers on the main thread arrive before the step is described.
    QCoreApplication::processEvents();
    // File actions are copied after the events have run, so those caused by queued work are
    // included. They land behind the step's other service calls even when they happened earlier,
    // so the list is not strictly in time order.
    for (std::size_t i = filesBefore; i < scripted.fileActions->calls.size(); ++i) {
        const auto& call = scripted.fileActions->calls[i];
        scripted.serviceCalls.push_back(
            {{"service", "fileActions"}, {"call", call.kind}, {"items", call.items}, {"destination", call.destination}});
    }
    // The enriching flag is added after the emptiness test; added before it, every step would
    // carry an "enrichment" entry.
    if (!enrichment.empty()) {
        enrichment["isEnrichingMetadata"] = state.browserListing().isEnrichingMetadata();
        out["enrichment"] = std::move(enrichment);
    }
    if (!livePasses.empty()) out["livePasses"] = std::move(livePasses);
    out["changes"] = std::move(changes);
    out["followUps"] = std::move(followUps);
    out["keysWritten"] = std::move(written);
    out["keysRemoved"] = std::move(removed);
    // Takes what was appended since callsBefore, including the file actions copied above. Offsets
    // stay valid when the vector grows, where an iterator saved before the step would not.
    out["serviceCalls"] = Json(std::vector<Json>(scripted.serviceCalls.begin() + static_cast<long>(callsBefore),
                                                 scripted.serviceCalls.end()));
    return out;
}

TOVRIN_DEV_COMMAND("appstate run",
                   std::string("Run a script of steps on one application state --script FILE.json ") + kOptions +
                       "; each step {\"assign\": NAME, \"value\": V}, {\"call\": OPERATION, \"arguments\": {...}} or "
                       "{\"print\": [NAME...] | \"all\"}, one JSON line out per step; --record-controllers: "
                       "recorders take the search controllers' place; " + kTranscriptionScriptOptions + " " +
                       kForgettingScriptOptions,
                   kFlags, [](Arguments& a) {
    ensureCoreApplication();
    const Json script = readJsonFile(a.required("script"));
    // Accepts the bare array or an object with "steps"; an object without that key throws from
    // at(). The reference leads into script, which therefore stays alive for the loop.
    const Json& steps = script.is_object() ? script.at("steps") : script;
    if (!steps.is_array()) throw CommandError("the script is an array of steps, or {\"steps\": [...]}");
    ScriptedState scripted(a);
    // The recorders take their places before the first events run, so work queued during
    // construction already meets them.
    if (a.has("record-controllers")) recordControllerCalls(*scripted.state, scripted.serviceCalls);
    // Launch work is delivered before step 0, so its property changes are not counted as that
    // step's effects.
    QCoreApplication::processEvents();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Json line = runStep(scripted, steps[i], i);
        // One line per step, flushed at once, so a reader can follow a long script and keeps the
        // finished steps when a later one throws.
        std::cout << json::encodeCompact(line) << "\n" << std::flush;
    }
    scripted.sync();
    return 0;
});

// ---- Live updates of a real folder

TOVRIN_DEV_COMMAND("appstate watch",
                   std::string("Load DIR with the browser's inotify change source and print a JSON line per live pass "
                               "and per live-enrichment patch, and one when the load fails: DIR --for SECONDS "
                               "[--until-file PATH] [--viewer MODE --focus NAME]; it ends after SECONDS or once PATH "
                               "exists ") + kOptions,
                   kFlags, [](Arguments& a) {
    ensureCoreApplication();
    const std::filesystem::path folder = a.positional(1, "appstate watch DIR --for SECONDS")[0];
    const std::optional<double> seconds = a.optionalDouble("for");
    // Rules out a missing value, infinity, NaN and negative numbers before the value is used as a
    // duration. Zero is allowed and ends the watch at its first check.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) throw CommandError("--for takes a number of seconds", 2);
    const std::optional<std::string> untilFile = a.value("until-file");
    std::optional<ViewerMode> viewer;
    if (const auto mode = a.value("viewer")) {
        // The "browser" mode is not in this table, so it is refused like an unknown word.
        static const std::map<std::string, ViewerMode> kModes{{"image", ViewerMode::image}, {"video", ViewerMode::video},
                                                              {"audio", ViewerMode::audio}, {"document", ViewerMode::document},
                                                              {"filePreview", ViewerMode::filePreview}};
        if (const auto found = kModes.find(*mode); found != kModes.end()) viewer = found->second;
        if (!viewer) throw CommandError("--viewer takes a viewer mode, not \"" + *mode + "\"", 2);
        // The viewer mode is set inside the --focus branch below, so without a focused item the
        // option would have no effect.
        if (!a.value("focus")) throw CommandError("--viewer needs --focus NAME", 2);
    }
    FSEventsChangeSource::Options options;
    options.label = FSEventsChangeSource::kBrowserLabel;
    options.reportsPaths = true;
    options.latencyMs = 500;
    // Passing the source in keeps the constructor from making a scripted one, so changes come from
    // the real folder, even with --clock virtual.
    ScriptedState scripted(a, std::make_shared<FSEventsChangeSource>(options));
    AppState& state = *scripted.state;
    QFuture<FolderLoadOutcome> loaded = state.browserListing().loadFolder(folder);
    // The remaining members keep their null defaults, which is enough here because this object is
    // used just for waiting.
    AppStateScript script{state, scripted.serviceCalls};
    // The order of the two tests matters: result() on an unfinished future would block the thread
    // whose event loop the load may need.
    if (!script.waitUntil([&] { return loaded.isFinished(); }) || loaded.result() != FolderLoadOutcome::loaded)
        throw CommandError("the folder did not load: " + folder.string());
    // Renames are told by the file identifiers the enrichment reads.
    script.waitUntil([&] { return !state.browserListing().isEnrichingMetadata(); });
    if (const auto focus = a.value("focus")) {
        const auto& items = state.browserListing().folderSnapshot().items;
        // Matches the display name exactly and takes the first hit. The item has to be listed
        // already, which is why the search follows the load.
        const auto found = std::find_if(items.begin(), items.end(), [&](const FileItem& item) { return item.displayName == *focus; });
        if (found == items.end()) throw CommandError("no item \"" + *focus + "\" in " + folder.string(), 2);
        // Selects the item as a plain click would, with the item itself as the whole visible
        // order. The mode is set afterwards, so the viewer opens on a selection that is already in
        // place.
        state.browserSelection().updateBrowserSelection(*found, {found->id}, {});
        if (viewer) state.browserPresentation().setViewerMode(*viewer);
    }
    // Zero point for the printed pass times. It is taken after loading and focusing, so their
    // duration does not count.
    const std::chrono::nanoseconds start = continuousNow();
    QObject context;
    // Connected after the load and its enrichment, so the lines describe what happens from now on
    // and not the first listing.
    QObject::connect(&state.browser(), &BrowserState::liveFolderMergeApplied, &context,
                     [&](const LiveFolderMerge::Result& result) {
                         std::cout << json::encodeCompact(livePassJson(state, result, start)) << "\n" << std::flush;
                     });
    QObject::connect(
        &state.browser(), &BrowserState::liveEnrichmentPatched, &context, [&](qsizetype size, qint64 generation) {
            std::cout << json::encodeCompact(Json{{"patch", {{"size", size}, {"generation", generation}}}}) << "\n"
                      << std::flush;
        });
    QObject::connect(&state.browser(), &ObservableObject::changed, &context, [&](PropertyId id) {
        // The signal carries any property of the browser, so others are dropped here. The second
        // test drops the change that clears a failure, leaving nothing to print.
        if (id != BrowserProperty::folderLoadFailure || !state.browserListing().folderLoadFailure()) return;
        std::cout << json::encodeCompact(Json{{"failure", rawValue(state.browserListing().folderLoadFailure()->kind)}}) << "\n"
                  << std::flush;
    });
    // Printed after the connections are made, so a caller that waits for this line before touching
    // the folder does not miss the passes that follow.
    std::cout << json::encodeCompact(
                     Json{{"watching", folder.string()}, {"items", state.browserListing().folderSnapshot().items.size()}})
              << "\n"
              << std::flush;
    // A caller that waits for what it expects ends the watch with the file
    // rather than guessing how long the passes take.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(*seconds);
    // The deadline inside the condition decides the end; the bound behind it is a second longer,
    // so it does not cut in first. For 2.5 seconds the bound is 3500 ms. The result is not needed,
    // since reaching the time is a normal end.
    script.waitUntil(
        [&] {
            // The overload with an error code reports a path that cannot be examined as not
            // existing, so the watch goes on instead of ending in an exception.
            std::error_code ignored;
            return std::chrono::steady_clock::now() >= deadline ||
                   (untilFile && std::filesystem::exists(*untilFile, ignored));
        },
        int(*seconds * 1000) + 1000);
    const FolderLoadFailure* failure =
        state.browserListing().folderLoadFailure() ? &*state.browserListing().folderLoadFailure() : nullptr;
    // A failure still standing at the end is repeated here, and "watching" tells whether the
    // folder watch was still held, so the last line can be read without the earlier ones.
    std::cout << json::encodeCompact(Json{{"end", {{"items", state.browserListing().folderSnapshot().items.size()},
                                                   {"folderLoadFailure", failure ? Json(rawValue(failure->kind)) : Json()},
                                                   {"watching", bool(state.browser().browsedFolderWatch())}}}})
              << "\n" << std::flush;
    return 0;
});

// ---- The state's places

Json mountedLocationsJson(const std::vector<MountedLocation>& locations) {
    Json out = Json::array();
    for (const MountedLocation& location : locations)
        out.push_back({{"name", location.name}, {"url", location.url.string()}, {"isRemovable", location.isRemovable}});
    return out;
}

Json pathsJson(const std::vector<std::filesystem::path>& urls) {
    Json out = Json::array();
    for (const auto& url : urls) out.push_back(url.string());
    return out;
}

TOVRIN_DEV_COMMAND("appstate locations",
                   std::string("Print the recents, the menu's copy, the favourites with their availability, the mounted "
                               "volumes and the monitored folders of the state ") +
                       kOptions,
                   kFlags, [](Arguments& a) {
    ensureCoreApplication();
    ScriptedState scripted(a);
    AppState& state = *scripted.state;
    const AppStateScript script{state, scripted.serviceCalls};
    // The launch's order: favourites, then volumes (with favourites again), then monitored folders.
    for (QFuture<void> refresh :
         {state.locationsPlaces().refreshUnavailableFavorites(), state.locationsPlaces().refreshMountedLocations(),
          state.locationsPlaces().refreshMonitoredDirectories()})
        if (!script.waitUntil([&] { return refresh.isFinished(); })) throw CommandError("the places did not load");
    Json favorites = Json::array();
    for (const FavoriteLocation& favorite : state.locationsPlaces().favorites())
        favorites.push_back({{"name", favorite.name},
                             {"url", favorite.url.string()},
                             {"iconName", favorite.iconName},
                             {"available", !state.locationsPlaces().unavailableFavoritePaths().contains(
                                               standardizedPath(favorite.url.native()))}});
    Json monitored = Json::array();
    for (const MonitoredDirectoryLocation& folder : state.locationsPlaces().monitoredDirectories())
        monitored.push_back(
            {{"id", folder.id}, {"url", folder.url.string()}, {"availability", std::string(rawValue(folder.availability))}});
    printJson({{"recentLocations", pathsJson(state.locationsPlaces().recentLocations())},
               {"commandRecentLocations", pathsJson(state.locationsPlaces().commandRecentLocations())},
               {"favorites", std::move(favorites)},
               {"mountedLocations", mountedLocationsJson(state.locationsPlaces().mountedLocations())},
               {"monitoredDirectories", std::move(monitored)}});
    return 0;
});

TOVRIN_DEV_COMMAND("appstate volumes",
                   "Print this machine's mounted volumes as the sidebar lists them, sorted by name [--volumes FILE.json]",
                   {}, [](Arguments& a) {
    const auto injected = rereadVolumeFactsOption(a, "volumes");
    const MountedVolumeFacts machine;
    // The cast gives both branches one type, so the reference binds to the chosen object without a
    // copy. Both objects are locals that live until the command ends, and no application state is
    // built for this listing.
    const VolumeFactsProvider& volumes = injected ? *injected : static_cast<const VolumeFactsProvider&>(machine);
    printJson(mountedLocationsJson(LocationsState::listMountedLocations(volumes, FileNameCollator())));
    return 0;
});

// ---- The operations of the state a script calls

std::optional<double> optionalSeconds(const Json& arguments, const char* key) {
    // A missing key and null both mean no time was given, which stays distinct from 0, the very
    // start. A value that is not a number throws.
    if (!arguments.contains(key) || arguments.at(key).is_null()) return std::nullopt;
    return arguments.at(key).get<double>();
}

TOVRIN_APPSTATE_OPERATION("requestJobsPresentation", "Ask for the Jobs panel", [](AppStateScript& s, const Json&) {
    s.state.window().requestJobsPresentation();
    return Json(s.state.window().jobsPresentationRequest());
});
TOVRIN_APPSTATE_OPERATION("incrementSettingsPresentationRequest", "Ask for the settings window",
                          [](AppStateScript& s, const Json&) {
                              s.state.window().incrementSettingsPresentationRequest();
                              return Json(s.state.window().settingsPresentationRequest());
                          });
TOVRIN_APPSTATE_OPERATION("incrementSettingsDismissRequest", "Ask the settings window to close",
                          [](AppStateScript& s, const Json&) {
                              s.state.window().incrementSettingsDismissRequest();
                              return Json(s.state.window().settingsDismissRequest());
                          });
TOVRIN_APPSTATE_OPERATION("requestSettingsDismissal", "Close the settings window when it is shown",
                          [](AppStateScript& s, const Json&) {
                              s.state.window().requestSettingsDismissal();
                              return Json(s.state.window().settingsDismissRequest());
                          });
TOVRIN_APPSTATE_OPERATION("incrementDocumentAnchorRequestSequence", "Stamp a new anchor jump",
                          [](AppStateScript& s, const Json&) {
                              s.state.viewers().incrementDocumentAnchorRequestSequence();
                              return Json(s.state.viewers().documentAnchorRequestSequence());
                          });
TOVRIN_APPSTATE_OPERATION("incrementDocumentWebJumpSequence", "Stamp a new web jump", [](AppStateScript& s, const Json&) {
    s.state.viewers().incrementDocumentWebJumpSequence();
    return Json(s.state.viewers().documentWebJumpSequence());
});
TOVRIN_APPSTATE_OPERATION("restorePersistedPreferences", "Read the stored interface preferences again",
                          [](AppStateScript& s, const Json&) {
                              s.state.restorePersistedPreferences();
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION(
    "activateSystemIntegrations", "Live Text availability and a recording notification poster; {\"showJobs\": true} "
                                  "then runs the poster's show-jobs action",
    [](AppStateScript& s, const Json& arguments) {
        // The state hands its show-jobs action to the factory, which stores it here. If the
        // factory is not called, the function stays empty, and the test before the call below
        // keeps it from being invoked.
        std::function<void()> showJobs;
        std::vector<Json>& calls = s.serviceCalls;
        s.state.activateSystemIntegrations([&](std::function<void()> action) {
            showJobs = std::move(action);
            // The poster writes to the script's own list, taken by reference, because it lives on
            // in the state after this operation returns.
            return std::make_shared<RecordingPoster>(calls);
        });
        // Runs after activation has returned, so the action meets the integrations in their
        // finished form. Without "showJobs" it is left alone.
        if (arguments.value("showJobs", false) && showJobs) showJobs();
        return Json(s.state.jobNotifications().poster() != nullptr);
    });
TOVRIN_APPSTATE_OPERATION("refreshLiveTextAvailability", "Live Text availability only", [](AppStateScript& s, const Json&) {
    s.state.desktop().refreshLiveTextAvailability();
    return Json(s.state.desktop().isLiveTextEnabled());
});
TOVRIN_APPSTATE_OPERATION("invalidateBrowserItems", "Drop the sorted and filtered items", [](AppStateScript& s, const Json&) {
    s.state.browserListing().invalidateBrowserItems();
    return Json(s.state.browser().sortedItemsGeneration());
});
TOVRIN_APPSTATE_OPERATION("invalidateFilteredItems", "Drop the filtered items", [](AppStateScript& s, const Json&) {
    s.state.browserListing().invalidateFilteredItems();
    return Json(s.state.browserListing().browserItemsRevision());
});
TOVRIN_APPSTATE_OPERATION("visualSearchCandidateKinds", "The kinds a visual search looks among",
                          [](AppStateScript& s, const Json&) {
                              Json kinds = Json::array();
                              for (MediaKind kind : s.state.search().visualSearchCandidateKinds())
                                  kinds.push_back(mediaKindName(kind));
                              return kinds;
                          });
TOVRIN_APPSTATE_OPERATION("openSourceWithViewerReturn",
                          "{\"path\", \"seconds\", \"from\"}: open a source of an exported file, with a way back to it",
                          [](AppStateScript& s, const Json& arguments) {
                              QFuture<void> opened = s.state.viewers().openSourceWithViewerReturn(
                                  arguments.at("path").get<std::string>(), optionalSeconds(arguments, "seconds"),
                                  arguments.value("from", std::string()));
                              // The size of the return stack is read after the opening has
                              // finished, so the answer counts an entry pushed along the way.
                              if (!s.waitUntil([&] { return opened.isFinished(); }))
                                  throw CommandError("the source did not open");
                              return Json(s.state.viewers().viewerReturnStack().size());
                          });
TOVRIN_APPSTATE_OPERATION("popViewerReturn", "Take the newest viewer return", [](AppStateScript& s, const Json&) {
    const auto entry = s.state.viewers().popViewerReturn();
    // An empty stack is an ordinary answer, null, and not an error, so a script can pop until
    // nothing is left.
    if (!entry) return Json();
    return Json{{"sourcePath", entry->sourcePath}, {"seconds", entry->seconds ? Json(*entry->seconds) : Json()}};
});
TOVRIN_APPSTATE_OPERATION("revealInFinder", "{\"urls\": [PATH...]}: show the items in the file manager",
                          [](AppStateScript& s, const Json& arguments) {
                              std::vector<QUrl> urls;
                              for (const Json& path : arguments.value("urls", Json::array()))
                                  urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.get<std::string>())));
                              s.state.desktop().revealInFileManager(urls);
                              // True means that the desktop area holds no error message after the
                              // call; it does not show that a window appeared.
                              return Json(!s.state.desktop().fileManagerActionErrorMessage().has_value());
                          });
TOVRIN_APPSTATE_OPERATION("filterBrowserByTag", "{\"tag\": UUID, \"folder\": PATH}: show a tag's files",
                          [](AppStateScript& s, const Json& arguments) {
                              const auto tag = Uuid::parse(arguments.at("tag").get<std::string>());
                              if (!tag) throw CommandError("tag is a UUID");
                              std::optional<QUrl> folder;
                              if (arguments.contains("folder"))
                                  folder = QUrl::fromLocalFile(QString::fromStdString(arguments.at("folder").get<std::string>()));
                              // The earlier navigation is copied before the call, because the wait
                              // recognises the result by its difference from it. Read afterwards,
                              // it could already be the new one.
                              const auto before = s.state.tags().browserTagNavigation();
                              s.state.tags().filterBrowserByTag(*tag, folder);
                              if (!s.waitUntil([&] { return s.state.tags().browserTagNavigation() != before; }))
                                  throw CommandError("the tag navigation did not finish");
                              const auto& done = *s.state.tags().browserTagNavigation();
                              return Json{{"folder", done.folder ? Json(*done.folder) : Json()}};
                          });
TOVRIN_APPSTATE_OPERATION("wait", "{\"milliseconds\": N}: run the event loop that long", [](AppStateScript& s, const Json& arguments) {
    const int ms = arguments.value("milliseconds", 0);
    // The condition is never true, so the wait uses up its whole bound while events are delivered.
    // The false it returns is the expected end here.
    s.waitUntil([] { return false; }, ms);
    return Json();
});

}  // namespace

namespace {

TOVRIN_DEV_COMMAND("appstate operations", "List the operations appstate run calls by name", {}, [](Arguments&) {
    Json out = Json::object();
    // Summaries come from the same table that runStep searches, so the names printed here are
    // exactly the ones a step can call.
    for (const auto& [name, entry] : appStateOperations()) out[name] = entry.summary;
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("appstate properties", "List the observed properties and whether a script can assign each", {},
                   [](Arguments&) {
    Json out = Json::array();
    // An entry's empty assign function converts to false, the same test on which runStep refuses
    // an assignment.
    for (const auto& entry : appStateProperties()) out.push_back({{"name", entry.name}, {"assignable", bool(entry.assign)}});
    printJson(out);
    return 0;
});

}  // namespace
