// tovrin-dev outputs: the output destination service over a preferences file
// and a transcript database (or none), and the commit of a partial output.
#include "command_registry.h"
#include "core_application.h"
#include "optional_json.h"

#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <QSettings>

#include <filesystem>
#include <memory>

namespace tovrin::dev {
namespace {
// Its own names: the unity build joins this file with others.
namespace outputs_command {

namespace fs = std::filesystem;

// The raw text is matched through outputTypeFromRaw, and an unknown word ends the command with a
// message that quotes it, as in --type movie. The commands call this before they build a Service,
// so a mistyped option fails before the preferences or the database are opened.
OutputType typeOption(Arguments& a) {
    const std::string raw = a.required("type");
    if (auto type = outputTypeFromRaw(raw)) return *type;
    throw CommandError("--type must be snapshot, clip, mergedClip or transcriptExport, not \"" + raw + "\"");
}

OutputRuleMode modeOption(Arguments& a) {
    const std::string raw = a.required("mode");
    if (auto mode = outputRuleModeFromRaw(raw)) return *mode;
    throw CommandError("--mode must be nextToSource, fixedFolder or askEveryTime, not \"" + raw + "\"");
}

// Builds an object keyed by the raw name of the output type. Types without a rule have no key, and
// a folder without rules prints {} rather than null because the value starts as an object. A rule
// without a folder still has its "path" key.
Json rulesJson(const OutputRules& rules) {
    Json out = Json::object();
    for (const auto& [type, rule] : rules)
        out[std::string(rawValue(type))] = {{"mode", std::string(rawValue(rule.mode))},
                                            {"path", optionalJson(rule.folderPath)}};
    return out;
}

// The service as the application builds it, over --prefs and --db (or --no-store).
struct Service {
    // Order matters here: the core application comes first, then the settings, then the store, and
    // the service last because it is handed all of them. --db is required unless --no-store is
    // given or the caller passes withStore as false, in which case neither option is looked at.
    explicit Service(Arguments& a, bool withStore = true) {
        ensureCoreApplication();
        defaults = std::make_shared<QSettings>(QString::fromStdString(a.required("prefs")), QSettings::IniFormat);
        if (withStore && !a.has("no-store")) {
            const std::string db = a.required("db");
            try {
                // A database that does not open becomes a CommandError that names its path, so the
                // user sees which file was meant and not just the store's own message.
                store = std::make_shared<TranscriptStore>(db);
            } catch (const std::exception& e) {
                throw CommandError("the transcript database " + db + " did not open: " + e.what());
            }
        }
        // The lambda copies the store pointer at this moment, so the store must be set before this
        // line. Without a store it hands the service a null pointer.
        outputs = std::make_unique<OutputDestinationService>(
            launcher, defaults, [s = store]() -> std::shared_ptr<OutputRuleStoring> { return s; });
    }

    // Turns a callback-style call of the service into a plain return value: the call receives a
    // callback that fills a local, and awaitCondition waits until it is filled or gives up. T has
    // to be named by the caller, since it cannot be deduced from a lambda.
    template <typename T>
    T await(const std::function<void(std::function<void(T)>)>& call) {
        // The outer optional means "answered", apart from what the answer says. For change(), T is
        // itself an optional failure: success arrives as an empty inner value inside a filled
        // outer one, so has_value() is true and the wait ends.
        std::optional<T> answer;
        call([&](T value) { answer = std::move(value); });
        if (!awaitCondition([&] { return answer.has_value(); })) throw CommandError("the service did not answer");
        return std::move(*answer);
    }

    // The service answers with either the rules or a failure. The failure is thrown with its
    // message, so callers deal with plain rules.
    OutputRules folderRules(const std::string& folder) {
        auto result = await<OutputDestinationResult<OutputRules>>(
            [&](auto done) { outputs->directoryRules(folder, done); });
        if (auto* failure = std::get_if<OutputDestinationFailure>(&result)) throw CommandError(failure->message());
        return std::get<OutputRules>(result);
    }

    // An empty answer means the change went through. A failure is thrown, which keeps the commands
    // from printing an "after" state for a change that was refused.
    void change(const std::function<void(OutputDestinationService::Done)>& call) {
        auto failure = await<std::optional<OutputDestinationFailure>>(call);
        if (failure) throw CommandError(failure->message());
    }

    // Members are destroyed in reverse order, so the launcher, declared first, outlives the
    // service that was given it. Keep outputs last.
    TaskLauncher launcher{2};
    std::shared_ptr<QSettings> defaults;
    std::shared_ptr<TranscriptStore> store;
    std::unique_ptr<OutputDestinationService> outputs;
};

// The braces are evaluated left to right, so the rules are fetched before the revision is read.
// The value is a finished copy, and a later change does not alter it.
Json folderState(Service& s, const std::string& folder) {
    return {{"rules", rulesJson(s.folderRules(folder))}, {"revision", s.outputs->directoryRulesRevision()}};
}

TOVRIN_DEV_COMMAND("outputs app-rule",
                   "Set an app-wide output rule: --prefs FILE --type T --mode M [--path P]; prints the rules", {},
                   [](Arguments& a) {
                       const OutputType type = typeOption(a);
                       const OutputRuleMode mode = modeOption(a);
                       Service s(a, /*withStore=*/false);  // the app-wide rules need none
                       // The rules printed below are read back from the service, so the output
                       // shows what it now holds and not an echo of the options.
                       s.outputs->setAppRule(mode, a.value("path"), type);
                       printJson({{"appRules", rulesJson(s.outputs->appRules())},
                                  {"revealAfterSaving", s.outputs->revealAfterSaving()},
                                  {"revision", s.outputs->directoryRulesRevision()}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("outputs folder-rule",
                   "Set or remove a folder's rule: --prefs FILE (--db FILE | --no-store) --folder F --type T "
                   "(--mode M [--path P] | --remove)",
                   {"no-store", "remove"}, [](Arguments& a) {
                       const std::string folder = a.required("folder");
                       const OutputType type = typeOption(a);
                       std::optional<OutputRule> rule;
                       // With --remove the rule stays empty, which is how setDirectoryRule is told
                       // to remove, and --mode and --path are not read. Without it --mode is
                       // required and --path may be left out.
                       if (!a.has("remove")) rule = OutputRule{modeOption(a), a.value("path")};
                       Service s(a);
                       // Taken before the change so that the rules and the revision on both sides
                       // of it can be compared in one output.
                       const Json before = folderState(s, folder);
                       s.change([&](auto done) { s.outputs->setDirectoryRule(rule, type, folder, done); });
                       printJson({{"before", before}, {"after", folderState(s, folder)}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("outputs clear-folder-rules",
                   "Remove every rule of a folder: --prefs FILE (--db FILE | --no-store) --folder F", {"no-store"},
                   [](Arguments& a) {
                       const std::string folder = a.required("folder");
                       Service s(a);
                       const Json before = folderState(s, folder);
                       s.change([&](auto done) { s.outputs->clearDirectoryRules(folder, done); });
                       printJson({{"before", before}, {"after", folderState(s, folder)}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("outputs folder-rules", "A folder's rules: --prefs FILE (--db FILE | --no-store) --folder F",
                   {"no-store"}, [](Arguments& a) {
                       const std::string folder = a.required("folder");
                       Service s(a);
                       // The key is computed from the path alone by a static function. Printing it
                       // beside the rules shows under which name the folder was looked up.
                       printJson({{"folderKey", OutputDestinationService::directoryRuleKey(folder)},
                                  {"state", folderState(s, folder)}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("outputs resolve",
                   "Where a new output goes: --prefs FILE (--db FILE | --no-store) --type T --source PATH", {"no-store"},
                   [](Arguments& a) {
                       const OutputType type = typeOption(a);
                       const std::string source = a.required("source");
                       Service s(a);
                       auto result = s.await<OutputDestinationResult<OutputDestination>>(
                           [&](auto done) { s.outputs->resolveDestination(type, source, done); });
                       if (auto* failure = std::get_if<OutputDestinationFailure>(&result))
                           throw CommandError(failure->message());
                       const auto& where = std::get<OutputDestination>(result);
                       // An "ask" destination prints its kind alone, because there is no folder to
                       // name. Otherwise the folder is printed with its note, or null when there
                       // is none.
                       if (where.kind == OutputDestination::Kind::ask)
                           printJson({{"kind", "ask"}});
                       else
                           printJson({{"kind", "folder"}, {"folder", where.folderPath}, {"note", optionalJson(where.note)}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("outputs commit",
                   "Move a partial output onto its name without replacing anything: --partial P --target T --base B "
                   "[--no-rename-flag]",
                   {"no-rename-flag"}, [](Arguments& a) {
                       const fs::path partial = a.required("partial");
                       const fs::path target = a.required("target");
                       const std::string base = a.required("base");
                       // The flag swaps in file operations without the rename flag, so the other
                       // way of moving without replacing can be tried on a system that has it.
                       const auto files = a.has("no-rename-flag") ? fileOperationsWithoutRenameFlag() : FileOperations::system();
                       try {
                           const fs::path saved = movePartialOutput(partial, target, base, files);
                           // Whether the partial file is still there is looked up on disk after
                           // the move. Errors of that lookup are system errors too and end in the
                           // same handler.
                           printJson({{"saved", saved.string()}, {"partialKept", fs::exists(partial)}});
                       } catch (const std::system_error& e) {
                           throw CommandError(e.what());
                       }
                       return 0;
                   });

TOVRIN_DEV_COMMAND("outputs ui-test-defaults",
                   "Write the automation launch's output defaults: --prefs FILE --folder F; prints what a service loads",
                   {}, [](Arguments& a) {
                       ensureCoreApplication();
                       const std::string folder = a.required("folder");
                       {
                           // The inner block ends the life of these settings before the file is
                           // opened again below. Their destructor writes pending changes, so the
                           // service loads what was stored.
                           QSettings defaults(QString::fromStdString(a.required("prefs")), QSettings::IniFormat);
                           OutputDestinationService::applyUITestDefaults(defaults, folder);
                       }
                       TaskLauncher launcher(1);
                       // The store provider returns null because the output needs just the
                       // app-wide rules and the reveal setting. The launcher is declared before
                       // the service and so outlives it.
                       OutputDestinationService loaded(
                           launcher,
                           std::make_shared<QSettings>(QString::fromStdString(a.required("prefs")), QSettings::IniFormat),
                           [] { return std::shared_ptr<OutputRuleStoring>(); });
                       printJson({{"appRules", rulesJson(loaded.appRules())},
                                  {"revealAfterSaving", loaded.revealAfterSaving()}});
                       return 0;
                   });

}  // namespace outputs_command
}  // namespace
}  // namespace tovrin::dev
