// The operations of `appstate run` for transcription actions and transcript
// exports, and the options that set their stand-ins up:
//
//   --save-answer PATH|cancel    what the save dialog of an "ask" destination answers
//   --recognizer script:FILE     the coordinator transcribes through the speech
//                                engine with that recogniser (and --model-root,
//                                --locale, --window-seconds); without it, it has none
//   --hold-transcription         nothing claims the queued work, so a script sees it queued
//
// Each operation's result carries the state it leaves: the pending one-time
// request with its title and message, the pending folder with its message,
// lastErrorMessage, the coordinator's enabled folders and its one-time jobs,
// and the user-defaults keys the step touched.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "appstate_transcription_options.h"

#include "app_state_script.h"
#include "command_registry.h"
#include "speech_engine_option.h"
#include "transcript_status_name.h"

#include "Tovrin/browser/save_location_choosing.h"
#include "Tovrin/externalopen/tovrin_intent_error.h"
#include "Tovrin/files/files.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <QSettings>

namespace tovrin::dev {

// Has to run before the state is made from these services, because it changes the coordinator that
// the state is given. Without either option the services stay as they are.
void applyTranscriptionOptions(const Arguments& a, test::AppStateServices& services) {
    // As during a hand-off: queued work waits in the durable queue, nothing claims it.
    if (a.has("hold-transcription")) services.transcription->setQuiescingForOwnershipHandoff(true);
    if (!a.value("recognizer")) return;
    // The path is copied into the factory below, which opens a new TranscriptStore on the same
    // database file each time it is called, so no store object is shared between its callers.
    const auto transcripts = services.supportFolder / TranscriptStore::kDatabaseFileName;
    services.transcription = std::make_shared<TranscriptionCoordinator>(
        std::make_shared<SpeechAnalyzerEngine>(speechEngineConfigurationFrom(a)), services.fileCatalog,
        services.fileActions, services.scheduler, [transcripts] { return std::make_shared<TranscriptStore>(transcripts); },
        [library = services.library]() -> std::shared_ptr<LibraryStore> {
            // The coordinator gets the library through a call, so a missing one shows as an
            // exception when it is asked for and not as a null pointer.
            if (!library) throw std::runtime_error("no library store");
            return library;
        },
        services.defaults, TranscriptionCoordinator::defaultBookmarkResolver);
    // Both places must name the new coordinator: the inputs are what the state is built from,
    // while other users of the services go through services.transcription. Updating one alone
    // would leave two coordinators in use.
    services.inputs.transcription = services.transcription;
}

void applySaveAnswer(const Arguments& a, AppState& state) {
    const auto answer = a.value("save-answer");
    // Without the option the state keeps the chooser it has.
    if (!answer) return;
    // The word "cancel" stands for a dismissed dialog and is passed on as no path. Any other text
    // is made absolute against the current directory, so a file of that very name can still be
    // given as "./cancel".
    state.intelligence().setSaveLocationChooser(std::make_shared<FixedSaveLocationChooser>(
        *answer == "cancel" ? std::nullopt : std::optional<std::filesystem::path>(std::filesystem::absolute(*answer))));
}

}  // namespace tovrin::dev

namespace {

using namespace tovrin;
using namespace tovrin::dev;
namespace fs = std::filesystem;

// Turns the URLs back into local paths, the form in which scripts pass files in, so that results
// can be compared with the arguments.
Json pathsJson(const std::vector<QUrl>& urls) {
    Json out = Json::array();
    for (const QUrl& url : urls) out.push_back(url.toLocalFile().toStdString());
    return out;
}

Json preflightJson(const std::optional<TranscriptionSelectionPreflight>& preflight) {
    // Null means that no request is waiting. A request whose processing time could not be
    // estimated is still an object, with only its range null.
    if (!preflight) return Json();
    const auto& range = preflight->estimatedProcessingRange;
    return {{"eligible", pathsJson(preflight->eligibleURLs)},
            {"existing", pathsJson(preflight->existingTranscriptURLs)},
            {"unavailableCount", preflight->unavailableCount},
            {"unsupportedCount", preflight->unsupportedCount},
            {"knownMediaDurationSeconds", preflight->knownMediaDurationSeconds},
            {"unknownDurationCount", preflight->unknownDurationCount},
            {"estimatedProcessingRange",
             range ? Json{{"lower", range->lowerBoundSeconds}, {"upper", range->upperBoundSeconds}} : Json()}};
}

Json transcriptionStateJson(const AppState& state) {
    Json enabled = Json::array();
    for (const std::string& folder : state.transcription().enabledDirectories()) enabled.push_back(folder);
    Json jobs = Json::array();
    // Each one-time job is listed with its id and the paths it works on, apart from the activity
    // records below, which carry the visible title, phase and message.
    for (const auto& [id, activity] : state.transcription().explicitActivities()) {
        Json paths = Json::array();
        for (const std::string& path : activity.workPaths) paths.push_back(path);
        jobs.push_back({{"id", id.string()}, {"paths", std::move(paths)}});
    }
    Json records = Json::array();
    for (const BackgroundActivityRecord& record : state.backgroundActivities().records())
        if (record.kind == BackgroundActivityKind::transcription)
            records.push_back({{"title", record.title},
                               {"state", backgroundActivityStateRaw(record.state)},
                               {"phase", record.phase ? Json(*record.phase) : Json()},
                               {"message", record.message ? Json(*record.message) : Json()}});
    Json statuses = Json::object();
    // Keyed by path and reduced to the kind of status, so details carried by a status do not show
    // here.
    for (const auto& [path, status] : state.transcription().statusByPath())
        statuses[path] = transcriptStatusKindName(status.kind());
    const auto& folder = state.intelligence().pendingTranscriptionEnableDirectory();
    return {{"pendingExplicitTranscription", preflightJson(state.intelligence().pendingExplicitTranscription())},
            {"pendingExplicitTranscriptionTitle", state.intelligence().pendingExplicitTranscriptionTitle()},
            {"pendingExplicitTranscriptionMessage", state.intelligence().pendingExplicitTranscriptionMessage()},
            {"pendingTranscriptionEnableDirectory", folder ? Json(folder->string()) : Json()},
            {"pendingTranscriptionEnableMessage", state.intelligence().pendingTranscriptionEnableMessage()},
            {"isCurrentFolderTranscriptionEnabled", state.intelligence().isCurrentFolderTranscriptionEnabled()},
            {"lastErrorMessage", state.desktop().lastErrorMessage() ? Json(*state.desktop().lastErrorMessage()) : Json()},
            {"enabledDirectories", std::move(enabled)},
            {"oneTimeBatches", std::move(jobs)},
            {"transcriptionJobs", std::move(records)},
            {"statusByPath", std::move(statuses)}};
}

// The defaults' keys and values now.
std::map<std::string, std::string> defaultsNow(QSettings& defaults) {
    // Sync writes out pending changes and reads in those made elsewhere, so both snapshots of a
    // step describe the stored values.
    defaults.sync();
    std::map<std::string, std::string> out;
    // Values are kept as text, which is enough to compare two snapshots.
    for (const QString& key : defaults.allKeys()) out[key.toStdString()] = defaults.value(key).toString().toStdString();
    return out;
}

// Runs the step, then describes the state and the keys it touched.
Json transcriptionStep(AppStateScript& s, const std::function<Json()>& body) {
    QSettings& defaults = s.state.defaults();
    // Taken before the body runs. The body has to wait for its own background work, because the
    // second snapshot and the state are read as soon as it returns, and later changes would be
    // missed.
    const auto before = defaultsNow(defaults);
    Json out = {{"result", body()}};
    const auto after = defaultsNow(defaults);
    Json touched = Json::array();
    // New and changed keys come first, then removed ones. From {a: 1, b: 2, d: 5} to {a: 1, b: 3,
    // c: 4} the result is b, c, d. A key written again with the same value does not count as
    // touched.
    for (const auto& [key, value] : after)
        if (const auto old = before.find(key); old == before.end() || old->second != value) touched.push_back(key);
    for (const auto& [key, value] : before)
        if (!after.contains(key)) touched.push_back(key);
    // Described after the body, so it shows what the step left behind. If the body throws, there
    // is no report at all.
    out["state"] = transcriptionStateJson(s.state);
    out["keysTouched"] = std::move(touched);
    return out;
}

void await(AppStateScript& s, const QFuture<void>& future, const char* what) {
    // Waits through the script, so its time bound applies. Only the end of the future is checked;
    // whether the work succeeded has to be read from the state that the step reports.
    if (!s.waitUntil([&] { return future.isFinished(); })) throw CommandError(std::string(what) + " did not finish");
}

std::vector<QUrl> fileURLs(const Json& arguments) {
    std::vector<QUrl> urls;
    // A missing "files" key gives an empty list, not an error. Relative paths are resolved against
    // the current directory, so the state sees absolute ones.
    for (const Json& path : arguments.value("files", Json::array()))
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(fs::absolute(path.get<std::string>()).string())));
    return urls;
}

TranscriptExportFormat formatArgument(const Json& arguments) {
    const std::string raw = arguments.value("format", std::string("srt"));
    // The text must match a name of the enumeration exactly, so "webvtt" is refused where "webVTT"
    // is accepted. A missing format means srt.
    for (const auto& [format, name] : ChoiceEnumerationTraits<TranscriptExportFormat>::names)
        if (raw == name) return format;
    throw CommandError("format is srt, webVTT or json, not \"" + raw + "\"");
}

TOVRIN_APPSTATE_OPERATION(
    "transcribeItems",
    "{\"files\": [PATH...], \"durations\": {PATH: SECONDS}}: the one-time request to confirm, or the refusal",
    [](AppStateScript& s, const Json& arguments) {
        return transcriptionStep(s, [&] {
            const Json durations = arguments.value("durations", Json::object());
            std::vector<FileItem> items;
            for (const QUrl& url : fileURLs(arguments)) {
                const fs::path path = url.toLocalFile().toStdString();
                std::error_code ignored;
                // An error counts as "not a directory", so a path that does not exist goes on as a
                // file and the state decides what to do with it.
                const bool directory = fs::is_directory(path, ignored);
                FileItem item = FileItem::placeholder(path, path.filename().string(), directory,
                                                      classifyMediaKind(path.string(), std::nullopt, directory).kind,
                                                      false, std::nullopt);
                // Both sides are made absolute, so with /w as the current directory the key
                // "a.mov" matches the file "a.mov" as /w/a.mov. Values that are not numbers are
                // skipped, and a file without an entry keeps the placeholder's duration.
                for (const auto& [key, value] : durations.items())
                    if (fs::absolute(key) == path && value.is_number()) item.durationSeconds = value.get<double>();
                items.push_back(std::move(item));
            }
            // Returns nothing to report, so the result is null. The outcome is in the step's
            // state: a pending one-time request with its title and message, or a last error
            // message.
            s.state.intelligence().transcribeItems(items);
            return Json();
        });
    });

TOVRIN_APPSTATE_OPERATION("confirmPendingExplicitTranscription",
                          "Start the pending one-time request (cloud files retrieved first) and wait for its enqueue",
                          [](AppStateScript& s, const Json&) {
                              return transcriptionStep(s, [&] {
                                  // Acts on the request that an earlier operation of the same
                                  // script left pending. The wait ends with the enqueue, not with
                                  // the transcription, whose progress shows in the jobs and
                                  // statuses.
                                  await(s, s.state.intelligence().confirmPendingExplicitTranscription(),
                                        "the one-time request");
                                  return Json();
                              });
                          });

TOVRIN_APPSTATE_OPERATION(
    "planTranscribeOnce",
    "{\"files\": [PATH...], \"replace\": BOOL, \"start\": BOOL}: the outside actions' plan (and its start), or "
    "{\"error\": \"nothingToTranscribe\"}",
    [](AppStateScript& s, const Json& arguments) {
        // The return type is spelled out because both returns are braced lists, from which a
        // lambda cannot deduce one.
        return transcriptionStep(s, [&]() -> Json {
            try {
                const auto plan =
                    s.state.intelligence().planTranscribeOnce(fileURLs(arguments), arguments.value("replace", false));
                // Without "start" only the plan is reported and nothing is queued. With it, the
                // very preflight that is printed is the one started.
                if (arguments.value("start", false))
                    await(s, s.state.intelligence().startPlannedTranscription(plan.preflight),
                          "the planned transcription");
                return {{"fileCount", plan.fileCount}, {"preflight", preflightJson(plan.preflight)}};
            } catch (const TovrinIntentError& error) {
                // The refusal becomes the step's result and is not thrown further, so the state
                // and the touched keys are still reported and the script goes on. Other exceptions
                // are not caught here.
                return {{"error", "nothingToTranscribe"}, {"message", error.what()}};
            }
        });
    });

TOVRIN_APPSTATE_OPERATION(
    "toggleFolderTranscription", "{\"folder\": PATH}: turn an enabled folder off at once, or ask to turn it on",
    [](AppStateScript& s, const Json& arguments) {
        return transcriptionStep(s, [&] {
            // Turning a folder on only leaves it pending, so its path and message appear in the
            // state until confirmPendingTranscriptionEnable is run. Unlike the optional keys, a
            // missing "folder" throws.
            await(s, s.state.intelligence().toggleFolderTranscription(arguments.at("folder").get<std::string>()),
                  "the folder setting");
            return Json();
        });
    });

TOVRIN_APPSTATE_OPERATION("reloadTranscriptionFolders",
                          "Read the enabled folders from the library again, as the launch does",
                          [](AppStateScript& s, const Json&) {
                              return transcriptionStep(s, [&] {
                                  // Goes to the coordinator directly, past the intelligence state.
                                  // The folders read show under "enabledDirectories".
                                  await(s, s.state.transcription().reloadEnabledDirectories(), "the enabled folders");
                                  return Json();
                              });
                          });

TOVRIN_APPSTATE_OPERATION("confirmPendingTranscriptionEnable", "Turn the pending folder's transcription on",
                          [](AppStateScript& s, const Json&) {
                              return transcriptionStep(s, [&] {
                                  // Needs a folder left pending by toggleFolderTranscription; the
                                  // wait makes sure that "enabledDirectories" is read after the
                                  // change.
                                  await(s, s.state.intelligence().confirmPendingTranscriptionEnable(),
                                        "the folder setting");
                                  return Json();
                              });
                          });

TOVRIN_APPSTATE_OPERATION("toggleTranscriptSidebar", "Show or hide the transcript panel", [](AppStateScript& s, const Json&) {
    return transcriptionStep(s, [&] {
        s.state.window().toggleTranscriptSidebar();
        // The result is the visibility after the toggle, so running the operation twice shows both
        // positions.
        return Json(rawValue(s.state.window().transcriptSidebarVisibility()));
    });
});

TOVRIN_APPSTATE_OPERATION(
    "exportTranscript",
    "{\"media\": PATH, \"format\": \"srt|webVTT|json\", \"query\": TEXT}: export the sidecar; the written file or null",
    [](AppStateScript& s, const Json& arguments) {
        return transcriptionStep(s, [&] {
            std::optional<std::string> query;
            // A query that is null or not a string counts as no query.
            if (arguments.contains("query") && arguments.at("query").is_string()) query = arguments.at("query").get<std::string>();
            auto future = s.state.intelligence().exportTranscript(
                fs::absolute(arguments.at("media").get<std::string>()), formatArgument(arguments), query);
            if (!s.waitUntil([&] { return future.isFinished(); })) throw CommandError("the export did not finish");
            // A future can finish without a result, for example when it was cancelled, and asking
            // it for one would then be invalid. So null stands both for that and for an export
            // that wrote no file; lastErrorMessage in the state may tell more.
            const auto written = future.resultCount() ? future.result() : std::nullopt;
            return Json{{"written", written ? Json(written->string()) : Json()}};
        });
    });

TOVRIN_APPSTATE_OPERATION("momentDestinationLabel",
                          "{\"source\": PATH, \"merged\": BOOL}: where a Moment export goes, or null",
                          [](AppStateScript& s, const Json& arguments) {
                              return transcriptionStep(s, [&] {
                                  auto future = s.state.intelligence().momentDestinationLabel(
                                      fs::absolute(arguments.at("source").get<std::string>()),
                                      arguments.value("merged", false));
                                  if (!s.waitUntil([&] { return future.isFinished(); }))
                                      throw CommandError("the label did not arrive");
                                  // Guarded in the same way as the export: a future without a
                                  // result and an empty label both give null.
                                  const auto label = future.resultCount() ? future.result() : std::nullopt;
                                  return label ? Json(*label) : Json();
                              });
                          });

}  // namespace
