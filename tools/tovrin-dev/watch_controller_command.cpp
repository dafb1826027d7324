// tovrin-dev's Moment Watch controller, on real files and an event loop:
//
//   watch controller run --script STEPS.json --watches FILE --transcripts FILE [--tags FILE]
//                        [--library FILE] --enabled DIR [--enabled DIR]...
//
// --watches names the "moment-watches.sqlite" file (created when missing),
// --transcripts the transcript index, --tags the tag database and --library
// the library database (first-observed dates); without --tags there is no
// tag access, without --library the engine's dates stay. Failures the
// controller reports go to the diagnostic journal of the support folder.
//
// STEPS.json is an array; each step is an object {"step": NAME, ...} or, for
// steps with at most one argument, the text "NAME [ARGUMENT]":
//   load | create {definition} | update {definition} | rename {id, name} | delete {id}
//   delete-unsupported {storageID} | reorder {ids: [...]} | backup {out} | restore {in}
//   preview {definition} | next-page {id} | activate {id | null} | refresh-tags
//   corpus-change {revision, phase: "settled"|"rebuilding", directories: [...] (absent: every folder)}
//   wait {seconds}
// A step ends when its command answers and the evaluations it started have ended.
// After each step one line of JSON: {"step", "state": the published state,
// "result": the step's answer or null}, or with "error": {"case", "message"}
// instead of "result", after which the command exits 1 with the message.
// restore reads the backup with the tag names (and aliases) of --tags.
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/backups/moment_watch_backup.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Two minutes in milliseconds. Each call of runUntil starts a bound of its own, so a step that
// waits first for its answer and then for its evaluations may take longer than this in all.
constexpr int kStepBoundMs = 120'000;

// Detaches the journal from the shared router however the command ends.
struct AttachedJournal {
    // Held here as well as by the router, because the destructor still has to drain it.
    std::shared_ptr<DiagnosticJournal> journal;
    AttachedJournal() {
        std::error_code error;
        const auto support = appSupportDirectory(true, error);
        // Throwing from the constructor means the destructor does not run. That is right here,
        // since nothing has been attached yet.
        if (error) throw CommandError("the support folder is unavailable: " + error.message());
        journal = std::make_shared<DiagnosticJournal>(DiagnosticJournal::fileIn(support));
        TovrinDiagnosticRouter::shared().attach(journal);
    }
    ~AttachedJournal() {
        // The journal is drained while it is still attached, and only then does the shared router
        // let go of it.
        journal->drain();
        TovrinDiagnosticRouter::shared().attach(nullptr);
    }
};

// Runs the event loop until done() holds; CommandError after the bound.
void runUntil(const std::function<bool()>& done, const std::string& what) {
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The timer also wakes the loop: WaitForMoreEvents sleeps until some event arrives, and with
    // no other event the timeout is what ends the sleep. A single-shot timer is inactive once it
    // has fired, so the loop then stops. done() is tested before the first sleep, so a condition
    // that already holds returns at once.
    bound.start(kStepBoundMs);
    while (!done() && bound.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    // Asked once more, because the last batch of events can fire the bound and meet the condition
    // together; that counts as finished.
    if (!done()) throw CommandError(what + " did not finish");
}

// Looks at the watches one by one, where perform also asks the controller as a whole. The
// freshness is what the state publishes; isEvaluating(id) covers a watch whose published freshness
// does not say refreshing.
bool anyRefreshing(const MomentWatchController& controller) {
    for (const auto& [id, state] : controller.states()) {
        // An evaluation asked for and not begun yet counts too, so a step
        // that starts one ends with its results.
        if (state.freshness.kind == MomentWatchFreshness::Kind::refreshing || controller.isEvaluating(id)) return true;
    }
    return false;
}

// Reads a required UUID. An absent member and one that is not text give the same message; text
// that does not parse is quoted back. Both are CommandErrors, so they end the command without a
// line for the step.
Uuid uuidField(const Json& step, const char* name) {
    if (!step.contains(name) || !step[name].is_string()) throw CommandError(std::string("the step needs \"") + name + "\"");
    const auto id = Uuid::parse(step[name].get<std::string>());
    if (!id) throw CommandError(std::string("\"") + name + "\" is not a UUID: " + step[name].get<std::string>());
    return *id;
}

// Only presence and type are checked, so an empty text is returned like any other.
std::string textField(const Json& step, const char* name) {
    if (!step.contains(name) || !step[name].is_string()) throw CommandError(std::string("the step needs \"") + name + "\"");
    return step[name].get<std::string>();
}

// Turns a decoding failure into a CommandError, which ends the command without printing the step.
// Any other exception leaves unchanged, and runCommand then prints it as the step's error beside
// the state.
MomentWatchDefinition definitionField(const Json& step) {
    if (!step.contains("definition")) throw CommandError("the step needs \"definition\"");
    try {
        return decodeMomentWatchDefinition(step["definition"]);
    } catch (const json::DecodingError& e) {
        throw CommandError(std::string("definition: ") + e.what());
    }
}

// "wait 0.3" -> {"step": "wait", "seconds": 0.3}; the argument's name by step.
Json normalisedStep(const Json& raw) {
    // An object passes through unchecked; perform checks the members that its step uses.
    if (raw.is_object()) return raw;
    if (!raw.is_string()) throw CommandError("a step is an object or a text");
    std::istringstream words(raw.get<std::string>());
    std::string name, argument;
    words >> name;
    // Takes the rest of the line, not one word, so "backup my watches.json" gives the argument "my
    // watches.json". With a name alone nothing is left to read and the argument stays empty.
    std::getline(words >> std::ws, argument);
    Json step{{"step", name}};
    // A step that needs an argument passes here without one and is refused later, when perform
    // looks for the member. "activate" alone is valid and clears the active watch.
    if (argument.empty()) return step;
    // Only steps with a single plain argument are listed. A new step of that kind needs an entry
    // here as well as a branch in perform, and the name must be the member that the branch reads.
    static const std::map<std::string, std::string> argumentNames = {
        {"delete", "id"},       {"next-page", "id"}, {"activate", "id"},           {"backup", "out"},
        {"restore", "in"},      {"wait", "seconds"}, {"delete-unsupported", "storageID"}};
    const auto found = argumentNames.find(name);
    if (found == argumentNames.end()) throw CommandError("the step " + name + " takes no argument in text form");
    // The one argument that must become a number, since perform refuses "seconds" given as text.
    // std::stod throws both for text without a number and for one out of range.
    if (name == "wait") {
        try {
            step["seconds"] = std::stod(argument);
        } catch (const std::exception&) {
            throw CommandError("wait: not a number: " + argument);
        }
    } else {
        step[found->second] = argument;
    }
    return step;
}

// Rethrows the stored exception to sort it by type. Handlers are tried from top to bottom, so the
// one for std::exception has to stay below the specific ones, or it could take their errors and
// print only "error" as the case.
Json errorJson(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const MomentWatchStoreError& e) {
        return {{"case", momentWatchStoreErrorKindName(e.kind())}, {"message", e.what()}};
    } catch (const MomentWatchModelError& e) {
        return {{"case", momentWatchModelErrorKindName(e.kind())}, {"message", e.what()}};
    } catch (const MomentWatchControllerError& e) {
        return {{"case", "mutationUnavailable"}, {"message", e.what()}};
    } catch (const MomentWatchQueryError& e) {
        return {{"case", "unavailable"}, {"message", e.what()}};
    } catch (const MomentWatchBackupReadError& e) {
        // Indexed by the numeric value of errorCase, so the order of the names must follow that
        // enumeration.
        static const char* cases[] = {"", "wrongKind", "newerFormat", "unreadable"};
        return {{"case", cases[static_cast<int>(e.error().errorCase)]}, {"message", e.what()}};
    } catch (const std::exception& e) {
        return {{"case", "error"}, {"message", e.what()}};
    } catch (...) {
        return {{"case", "error"}, {"message", "unknown error"}};
    }
}

// Keeps the order of the matches and prints only their identities, which keeps a preview's sample
// short.
Json matchIDs(const std::vector<MomentMatch>& matches) {
    Json out = Json::array();
    for (const auto& match : matches) out.push_back(encodeMomentMatchID(match.id()));
    return out;
}

// Collects the keys that a restore compares tag names with: the key of each tag's name and each
// alias, which the archive already holds as a key. Without a tag store the set is empty.
std::set<std::string> currentTagKeys(const std::shared_ptr<UserTagStore>& tags) {
    std::set<std::string> keys;
    if (!tags) return keys;
    const UserTagArchive archive = tags->archive();
    for (const auto& tag : archive.tags) keys.insert(tag.name.key());
    for (const auto& [alias, id] : archive.aliases) keys.insert(alias);
    return keys;
}

// Carries what the steps share. The controller is a reference and must outlive this object; tags
// may be null and is used only by restore.
struct Run {
    MomentWatchController& controller;
    std::shared_ptr<UserTagStore> tags;

    // Performs one step; the answer, or throws the step's error.
    Json perform(const Json& step) {
        const std::string name = textField(step, "step");
        std::optional<std::exception_ptr> error;
        Json result = nullptr;
        bool finished = false;
        // The common answer for commands that report only success or failure. It and the other
        // callbacks write to locals of this call by reference, so they must run while perform is
        // still on the stack.
        const auto completion = [&](std::exception_ptr e) {
            if (e) error = e;
            finished = true;
        };
        if (name == "load") {
            // This callback brings no error, so the step's result stays null whatever happened;
            // the printed state is where to look.
            controller.load([&] { finished = true; });
        } else if (name == "create") {
            controller.create(definitionField(step), completion);
        } else if (name == "update") {
            controller.update(definitionField(step), completion);
        } else if (name == "rename") {
            controller.rename(uuidField(step, "id"), textField(step, "name"), completion);
        } else if (name == "delete") {
            controller.delete_(uuidField(step, "id"), completion);
        } else if (name == "delete-unsupported") {
            controller.deleteUnsupported(textField(step, "storageID"), completion);
        } else if (name == "reorder") {
            std::vector<Uuid> order;
            if (!step.contains("ids") || !step["ids"].is_array()) throw CommandError("the step needs \"ids\"");
            // Each id is wrapped in a small object so that uuidField can check it. An entry that
            // is not text is therefore reported as a missing "id".
            for (const auto& id : step["ids"]) order.push_back(uuidField(Json{{"id", id}}, "id"));
            controller.reorder(std::move(order), completion);
        } else if (name == "backup") {
            const std::string out = textField(step, "out");
            const std::string bytes = controller.backupData();
            std::ofstream file(out, std::ios::binary | std::ios::trunc);
            file << bytes;
            // Closed before the test, because buffered bytes may be written only now and a failure
            // of that write must count. A file that could not be opened is caught by the same
            // test.
            file.close();
            if (!file) throw CommandError("could not write " + out);
            result = Json{{"file", out}, {"bytes", bytes.size()}, {"watches", controller.orderedIDs().size()}};
            finished = true;
        } else if (name == "restore") {
            const std::string in = textField(step, "in");
            std::ifstream file(in, std::ios::binary);
            if (!file) throw CommandError("could not read " + in);
            std::stringstream bytes;
            // The whole file is read as bytes. An empty file still reaches restoreBackup, as an
            // empty text.
            bytes << file.rdbuf();
            controller.restoreBackup(bytes.str(), currentTagKeys(tags),
                                     [&](std::optional<MomentWatchRestorePlan> plan, std::exception_ptr e) {
                                         // The plan is read only when there is no error, so the
                                         // callback has to bring one or the other.
                                         if (e) {
                                             error = e;
                                         } else {
                                             Json restored = Json::array();
                                             for (const auto& d : plan->definitions) restored.push_back(d.id().lowercase());
                                             result = Json{{"restored", restored},
                                                           {"alreadyPresent", plan->alreadyPresentCount},
                                                           {"missingTagNames", plan->missingTagNames},
                                                           {"summary", MomentWatchBackup::restoreSummary(
                                                                           plan->definitions.size(), plan->alreadyPresentCount,
                                                                           plan->missingTagNames)}};
                                         }
                                         finished = true;
                                     });
        } else if (name == "preview") {
            controller.preview(definitionField(step), [&](std::optional<MomentWatchPreview> preview, std::exception_ptr e) {
                if (e) {
                    error = e;
                } else {
                    const auto& summary = preview->summary;
                    result = Json{{"summary",
                                   {{"rawSegmentCount", summary.rawSegmentCount},
                                    {"momentCount", summary.momentCount},
                                    {"fileCount", summary.fileCount}}},
                                  {"sample", matchIDs(preview->sample)},
                                  {"coverage", encodeMomentWatchCoverage(preview->coverage)}};
                }
                finished = true;
            });
        } else if (name == "next-page") {
            controller.loadNextPage(uuidField(step, "id"), [&] { finished = true; });
        } else if (name == "activate") {
            // An absent id and a null one both clear the active watch. In text form the argument
            // is always text, so "activate null" looks for a UUID named null and is refused; write
            // "activate" instead.
            if (step.contains("id") && !step["id"].is_null()) {
                controller.setActiveWatchID(uuidField(step, "id"));
            } else {
                controller.setActiveWatchID(std::nullopt);
            }
            // The call has no callback, so the step counts as answered at once. Evaluations it set
            // off are still waited for below.
            finished = true;
        } else if (name == "refresh-tags") {
            controller.refreshTagDependentWatches();
            finished = true;
        } else if (name == "corpus-change") {
            TranscriptCorpusChange change;
            if (!step.contains("revision") || !step["revision"].is_number_integer())
                throw CommandError("the step needs an integer \"revision\"");
            change.revision = step["revision"].get<std::int64_t>();
            // Zero is accepted, -1 is not.
            if (change.revision < 0) throw CommandError("a corpus revision is never negative");
            const std::string phase = step.value("phase", std::string("settled"));
            if (phase == "settled") {
                change.phase = TranscriptCorpusChangePhase::settled;
            } else if (phase == "rebuilding") {
                change.phase = TranscriptCorpusChangePhase::rebuilding;
            } else {
                throw CommandError("unknown phase: " + phase);
            }
            // Left out, the scope keeps its default. An empty array is not the same thing: it
            // makes a scope of directories that names no folder.
            if (step.contains("directories")) {
                change.affectedScope =
                    TranscriptCorpusAffectedScope::directories(step["directories"].get<std::set<std::string>>());
            }
            controller.handleCorpusChange(change);
            finished = true;
        } else if (name == "wait") {
            if (!step.contains("seconds") || !step["seconds"].is_number()) throw CommandError("the step needs \"seconds\"");
            // Fractions of a millisecond are cut off, so 0.5 becomes 500 and 0.0004 becomes 0. A
            // negative time is raised to 0 below and ends on the next turn of the loop.
            const auto ms = static_cast<int>(step["seconds"].get<double>() * 1000);
            QTimer::singleShot(std::max(ms, 0), Qt::PreciseTimer, [&] { finished = true; });
        } else {
            throw CommandError("unknown step: " + name);
        }
        // A callback that ran during the call itself has already set finished, and this returns at
        // once.
        runUntil([&] { return finished; }, name);
        // The evaluations the step started, and those they lead to, end too.
        do {
            // Events handled after the evaluations seem to have ended can start further ones, so
            // pending events are run once more and the wait is repeated while the controller is
            // evaluating. Each round has a bound of its own.
            runUntil([&] { return !controller.isEvaluating() && !anyRefreshing(controller); }, name + "'s evaluations");
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } while (controller.isEvaluating());
        // Thrown only after the evaluations have ended, so the state printed beside the error is a
        // settled one too.
        if (error) std::rethrow_exception(*error);
        return result;
    }
};

int runCommand(Arguments& a) {
    const Json script = readJsonFile(a.required("script"));
    if (!script.is_array()) throw CommandError("--script: the steps are a JSON array");
    // The timers and event loops of the steps need the application object, so it must exist before
    // the controller and the first step.
    ensureCoreApplication();
    // Declared before the controller and so destroyed after it: the journal is still attached
    // while the controller is being torn down.
    AttachedJournal journal;

    const std::filesystem::path watches = a.required("watches");
    auto transcripts = std::make_shared<TranscriptStore>(a.required("transcripts"));
    std::shared_ptr<UserTagStore> tags;
    if (const auto path = a.value("tags")) tags = UserTagStore::open(*path);
    std::shared_ptr<LibraryStore> library;
    if (const auto path = a.value("library")) library = std::make_shared<LibraryStore>(LibraryStore::open(*path));
    const auto enabledValues = a.values("enabled");
    const std::set<std::string> enabled(enabledValues.begin(), enabledValues.end());

    // Stays empty without --tags; that is how the controller is told there is no tag access.
    MomentWatchController::TagStoreProvider provider;
    if (tags) provider = [tags] { return tags; };
    // Passes a function that opens the file, not an open store, so a failure to open appears where
    // that function is called and not on this line.
    auto access = std::make_shared<MomentWatchStoreAccess>([watches] { return MomentWatchStore::open(watches); });
    MomentWatchController controller(MomentWatchController::engineOperations(
        [transcripts] { return transcripts; }, [enabled] { return enabled; }, library, provider, access));

    Run run{controller, tags};
    for (const Json& raw : script) {
        const Json step = normalisedStep(raw);
        // Prints the step in its object form: the text "wait 0.5" appears as {"step": "wait",
        // "seconds": 0.5}.
        Json line{{"step", step}};
        std::exception_ptr failure;
        Json result;
        try {
            result = run.perform(step);
        } catch (const CommandError&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        // Encoded for failed steps too, so the line shows what the failure left behind.
        line["state"] = encodeMomentWatchControllerState(controller);
        if (failure) {
            const Json error = errorJson(failure);
            line["error"] = error;
            std::cout << line.dump() << std::endl;
            // The line is already flushed, so the output ends with the failed step. Later steps
            // are not run.
            throw CommandError(step.value("step", std::string()) + ": " + error["message"].get<std::string>());
        }
        line["result"] = result;
        std::cout << line.dump() << std::endl;
    }
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("watch controller run",
                   "Run a Moment Watch controller's steps: --script STEPS.json --watches F --transcripts F "
                   "[--tags F] [--library F] --enabled DIR...",
                   {}, runCommand);
