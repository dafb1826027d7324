// tovrin-dev settings transcription-admin: the transcription settings'
// administration model over the database files of a support folder.
//
//   settings transcription-admin refresh --support DIR [--volumes FILE]
//   settings transcription-admin statuses --fixture FILE.json
//   settings transcription-admin op NAME ARGS... --support DIR [--volumes FILE]
//
// refresh runs one refresh and prints every field; op runs one folder
// operation, then prints its result and the fields after it; statuses prints
// the retryable count and the skipped-or-failed list of a status table
// {"PATH": {"kind": "failed", "message": "…"} | {"kind": "partial",
// "finalizedThroughSeconds": 65} | {"kind": "noAudio"} | …}.
#include "command_registry.h"
#include "core_application.h"
#include "transcript_deletion_json.h"

#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/volumes/volume_facts.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tovrin::dev {
namespace {

namespace fs = std::filesystem;
using Model = TranscriptionAdminModel;

// A missing text becomes null, while an empty one stays an empty string, so the output keeps the
// two apart.
Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }
// In the same way a size of 0 prints as 0, and null means that there is no figure.
Json optionalInteger(const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(); }

// Every key is printed for every row. A missing observation time or availability gives null and
// does not drop the key. The reconnection flag is computed by the row when asked, and the other
// values are read from its fields.
Json rowJson(const IntelligenceDirectoryAdminRow& row) {
    return {{"directoryID", row.directoryID},
            {"path", row.path},
            {"transcriptionEnabled", row.transcriptionEnabled},
            {"visualSearchEnabled", row.visualSearchEnabled},
            {"transcribedFileCount", row.transcribedFileCount},
            {"retainedAssetCount", row.retainedAssetCount},
            {"retainedVectorCount", row.retainedVectorCount},
            {"retainedWorkItemCount", row.retainedWorkItemCount},
            {"lastObservedAt", row.lastObservedAt ? Json(formatDatetimeText(*row.lastObservedAt)) : Json()},
            {"availability",
             row.availability ? Json(json::enumRaw(*row.availability, kLibraryDirectoryAvailabilityNames)) : Json()},
            {"hasStableFilesystemIdentity", row.hasStableFilesystemIdentity},
            {"needsReconnection", row.needsReconnection()}};
}

// Reads the model and changes nothing, so it must be called once the work has finished. Before
// that it prints whatever the fields hold at the time.
Json fieldsJson(const Model& model) {
    Json statistics;
    if (const auto& s = model.statistics())
        statistics = {{"fileCount", s->fileCount},
                      {"segmentCount", s->segmentCount},
                      {"totalDurationSeconds", s->totalDurationSeconds},
                      {"embeddingCount", s->embeddingCount}};
    // Started as an array so that a model without folders prints [] and not null. The other two
    // lists do the same, whereas statistics starts as null and stays so when the model has none.
    Json directories = Json::array();
    for (const auto& row : model.directories()) directories.push_back(rowJson(row));
    Json recent = Json::array();
    for (const auto& row : model.recentTranscripts())
        recent.push_back({{"filePath", row.filePath},
                          {"directoryPath", row.directoryPath},
                          {"language", row.language},
                          {"durationSeconds", row.durationSeconds},
                          {"segmentCount", row.segmentCount},
                          {"indexedAt", formatDatetimeText(row.indexedAt)}});
    Json incomplete = Json::array();
    for (const auto& path : model.incompleteDeletionPaths()) incomplete.push_back(path);
    // Errors are fields like the others here. An operation that fails inside the model is seen in
    // these messages, not in the exit code.
    return {{"statistics", statistics},
            {"directories", directories},
            {"recentTranscripts", recent},
            {"databaseSizeBytes", optionalInteger(model.databaseSizeBytes())},
            {"intelligenceStorageBytes", optionalInteger(model.intelligenceStorageBytes())},
            {"hasLoaded", model.hasLoaded()},
            {"loadErrorMessage", optionalText(model.loadErrorMessage())},
            {"isPreparingDeletion", model.isPreparingDeletion()},
            {"isDeletingTranscripts", model.isDeletingTranscripts()},
            {"forgettingDirectoryID", optionalText(model.forgettingDirectoryID())},
            {"deletionErrorMessage", optionalText(model.deletionErrorMessage())},
            {"reauthorizationErrorMessage", optionalText(model.reauthorizationErrorMessage())},
            {"lastDeletionResult", model.lastDeletionResult()
                                       ? encodeTranscriptDirectoryDeletionResult(*model.lastDeletionResult())
                                       : Json()},
            {"incompleteDeletionPaths", incomplete},
            {"refreshGeneration", model.refreshGeneration()}};
}

// The state over the support folder's own databases, and the model over it.
struct AdminSession {
    // The order matters: the folder is checked, then the application object is made, then the
    // services, then the volumes are put into their inputs, and only then are the state and the
    // model built.
    explicit AdminSession(const Arguments& a) {
        const fs::path support = a.required("support");
        std::error_code error;
        // The overload with an error code does not throw, so a missing folder, a plain file and a
        // folder that can't be examined all end in the same message.
        if (!fs::is_directory(support, error))
            throw CommandError("not a support folder (no such directory): " + support.string());
        // The awaits below turn events, which needs an application object.
        ensureCoreApplication();
        test::AppStateServices::Options options;
        options.takesLease = false;
        // The support folder is the one named by the caller, so operations change its databases
        // for good. The configuration goes to a temporary folder and disappears with the session.
        services = std::make_unique<test::AppStateServices>(support, config / "config", options);
        Model::Environment environment = Model::Environment::system();
        environment.supportDirectory = [support] { return std::optional<fs::path>(support); };
        // One object serves both the model's environment and the state's services, so the two
        // can't disagree about which volumes are mounted. Without the option each keeps its own
        // default.
        if (const auto file = a.value("volumes")) {
            auto volumes = std::make_shared<InjectedVolumeFacts>(InjectedVolumeFacts::fromFile(*file));
            environment.volumes = volumes;
            services->inputs.volumeFacts = volumes;
        }
        state = services->makeState();
        model = std::make_unique<Model>(state.get(), environment);
    }
    // Turns events until the future is finished, and fails with the given name if that takes too
    // long, as in "the refresh did not finish". It does not look at the future's result, so a
    // finished future says only that the work ended, not that it succeeded.
    template <typename T>
    void await(const QFuture<T>& future, const char* what) const {
        if (!awaitCondition([&] { return future.isFinished(); })) throw CommandError(std::string(what) + " did not finish");
    }

    // Declared first and so destroyed last, after the model, the state and the services that may
    // still use the folder. The members below follow the same order of dependence.
    test::TempFolder config;
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Model> model;
};

// Accepts just the two exact lower-case words. "True", "1" and "yes" are errors, so a slip can't
// be taken for false.
bool booleanArgument(const std::string& text) {
    if (text == "true") return true;
    if (text == "false") return false;
    throw CommandError("expected true or false, not " + text);
}

// Turns one entry of the status table into a status. A missing kind or a value of the wrong type
// makes the JSON library throw, and the caller turns that into a command error.
TranscriptStatus statusFromJson(const Json& value) {
    const std::string kind = value.at("kind").get<std::string>();
    TranscriptSummary summary;
    // For {"kind": "partial", "finalizedThroughSeconds": 65} the summary carries 65. Without the
    // key it keeps its default, and kinds that take no summary ignore the value.
    if (value.contains("finalizedThroughSeconds")) summary.finalizedThroughSeconds = value.at("finalizedThroughSeconds").get<double>();
    // Read before the kind is looked at, so a message that is not a string is an error even for a
    // kind that does not use it. A missing message becomes an empty one.
    const std::string message = value.contains("message") ? value.at("message").get<std::string>() : std::string();
    if (kind == "transcribed") return TranscriptStatus::transcribed(summary);
    if (kind == "partial") return TranscriptStatus::partial(summary);
    if (kind == "failed") return TranscriptStatus::failed(message);
    if (kind == "none") return TranscriptStatus::none();
    if (kind == "queued") return TranscriptStatus::queued();
    if (kind == "transcribing") return TranscriptStatus::transcribing();
    if (kind == "noAudio") return TranscriptStatus::noAudio();
    if (kind == "unreadable") return TranscriptStatus::unreadable(message);
    throw CommandError("unknown status kind: " + kind);
}

TOVRIN_DEV_COMMAND("settings transcription-admin refresh",
                   "One refresh of the transcription settings' model over the database files of a support folder; "
                   "prints every field: --support DIR [--volumes FILE]",
                   {}, [](Arguments& a) {
                       AdminSession s(a);
                       // The session does not refresh by itself, so this has to finish before the
                       // fields are printed.
                       s.await(s.model->refresh(), "the refresh");
                       printJson(fieldsJson(*s.model));
                       return 0;
                   });

TOVRIN_DEV_COMMAND("settings transcription-admin statuses",
                   "The retryable failure count and the skipped-or-failed list of a table of statuses by path: "
                   "--fixture FILE.json",
                   {}, [](Arguments& a) {
                       // Works on the file alone. The two model functions used below are static,
                       // so no support folder, state or event loop is needed.
                       const Json fixture = readJsonFile(a.required("fixture"));
                       if (!fixture.is_object()) throw CommandError("the fixture is an object of statuses by path");
                       // Ordered by path, so the functions below go through the statuses in the
                       // same order however the file lists them.
                       std::map<std::string, TranscriptStatus> statuses;
                       try {
                           for (const auto& [path, status] : fixture.items()) statuses.emplace(path, statusFromJson(status));
                       } catch (const CommandError&) {
                           // Passed on unchanged, so an unknown kind keeps its own message. The
                           // handler below is for the JSON library's errors.
                           throw;
                       } catch (const std::exception& e) {
                           // An entry without a kind ends here, with the library's explanation
                           // after the prefix.
                           throw CommandError(std::string("unreadable status: ") + e.what());
                       }
                       Json items = Json::array();
                       for (const auto& [path, message] : Model::skippedOrFailedItems(statuses))
                           items.push_back({{"path", path}, {"message", message}});
                       printJson({{"retryableFailureCount", Model::retryableFailureCount(statuses)},
                                  {"skippedOrFailedItems", items}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("settings transcription-admin op",
                   "Run one folder operation of the transcription settings' model, then print its result and the "
                   "fields: NAME ARGS... --support DIR [--volumes FILE]; NAME is setTranscriptionEnabled PATH "
                   "true|false, enableIntelligence FOLDER true|false true|false, prepareTranscriptDeletion PATH, "
                   "deleteTranscripts PATH, forgetLibraryData DIRECTORY-ID, reauthorizeIntelligenceFolder "
                   "SAVED-PATH CHOSEN-FOLDER or removeFromList PATH",
                   {}, [](Arguments& a) {
                       const auto& words = a.positional();
                       if (words.empty()) throw CommandError("usage: settings transcription-admin op NAME ARGS...");
                       const std::string& name = words[0];
                       // Index 0 is the operation's name, so argument(1) is the first word after
                       // it. The arity check below already rules out a missing word, and the
                       // bounds check here guards against a branch that asks for more than the
                       // table allows.
                       const auto argument = [&](std::size_t index) -> const std::string& {
                           if (index >= words.size()) throw CommandError(name + ": missing argument " + std::to_string(index));
                           return words[index];
                       };
                       // The counts leave out the name itself. A new operation needs an entry here
                       // and a branch below.
                       static const std::map<std::string, std::size_t> arity{
                           {"setTranscriptionEnabled", 2}, {"enableIntelligence", 3}, {"prepareTranscriptDeletion", 1},
                           {"deleteTranscripts", 1},       {"forgetLibraryData", 1},  {"reauthorizeIntelligenceFolder", 2},
                           {"removeFromList", 1}};
                       const auto known = arity.find(name);
                       if (known == arity.end()) throw CommandError("unknown operation: " + name);
                       // The name takes one place, so enableIntelligence with its 3 arguments
                       // needs exactly 4 words. Surplus words are refused as well as missing ones.
                       if (words.size() != known->second + 1)
                           throw CommandError(name + " takes " + std::to_string(known->second) + " arguments");
                       // Opened only after the name and the number of words have passed, so a
                       // mistyped command ends before the databases are touched.
                       AdminSession s(a);
                       Model& model = *s.model;
                       // Stays null for every operation but prepareTranscriptDeletion. What the
                       // others did is read from the fields.
                       Json result;
                       if (name == "setTranscriptionEnabled") {
                           // The word is turned into a boolean before the model is called, so a
                           // bad one stops the command with the session open but the operation not
                           // started.
                           s.await(model.setTranscriptionEnabled(argument(1), booleanArgument(argument(2))), name.c_str());
                       } else if (name == "enableIntelligence") {
                           // Both words are parsed before the call, so a bad second flag can't
                           // leave the operation half applied.
                           s.await(model.enableIntelligence(argument(1), booleanArgument(argument(2)),
                                                            booleanArgument(argument(3))),
                                   name.c_str());
                       } else if (name == "prepareTranscriptDeletion") {
                           // The future is kept in a variable because its result is needed after
                           // the wait. The other branches wait and drop theirs.
                           const auto inventory = model.prepareTranscriptDeletion(argument(1));
                           s.await(inventory, name.c_str());
                           // Taken only after the await. Asking an unfinished future for its
                           // result would block this thread and stop the events it may depend on.
                           const auto taken = inventory.result();
                           // The inventory can be absent even though the future has finished, and
                           // the result is then null. The fields printed with it may hold the
                           // reason.
                           result = taken ? encodeTranscriptDeletionInventory(*taken) : Json();
                       } else if (name == "deleteTranscripts") {
                           s.await(model.deleteTranscripts(argument(1)), name.c_str());
                       } else if (name == "forgetLibraryData") {
                           s.await(model.forgetLibraryData(argument(1)), name.c_str());
                       } else if (name == "reauthorizeIntelligenceFolder") {
                           // The saved path comes first and the newly chosen folder second. Both
                           // are plain text, so the compiler would not notice them swapped.
                           s.await(model.reauthorizeIntelligenceFolder(argument(1), argument(2)), name.c_str());
                       } else {
                           // Reached only by removeFromList, because names missing from the table
                           // were refused above. A name added to the table without its own branch
                           // would end up here and remove a folder from the list.
                           s.await(model.removeFromList(argument(1)), name.c_str());
                       }
                       // No extra refresh is run, so the fields are as the operation left them.
                       printJson({{"operation", name}, {"result", result}, {"fields", fieldsJson(model)}});
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
