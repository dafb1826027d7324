// tovrin-dev commands of a folder's transcription setting and its transcript
// cleanup over a support folder (see transcription_session.h): turning the
// setting on or off, the deletion inventory, turning off with the
// transcripts deleted, forgetting the capability record, and the segments
// the transcript panel would show. The enabled folders are those the library
// records, as at launch; queued work waits, no worker runs.
#include "command_registry.h"
#include "transcript_deletion_json.h"
#include "transcription_session.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"

#include <QTimer>

#include <stop_token>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace tm = transcription_maintenance;

// A std::set iterates in ascending order without duplicates, so the printed array is stable
// between runs and can be compared as text; an empty set prints as [].
Json paths(const std::set<std::string>& set) { return Json(std::vector<std::string>(set.begin(), set.end())); }

// --items FILE: a JSON array of paths, listed in that order as the catalogue would list them.
std::vector<FileItem> itemsFrom(const std::string& file) {
    const Json list = readJsonFile(file);
    if (!list.is_array()) throw CommandError("--items " + file + " is not a JSON array of paths");
    std::vector<FileItem> items;
    for (const auto& entry : list) {
        if (!entry.is_string()) throw CommandError("--items " + file + " holds something that is not a path");
        const std::filesystem::path url(entry.get<std::string>());
        // The error_code overload keeps a missing or unreadable path from throwing. It reports
        // false, so such an entry is still listed, as a file rather than a directory. This lets a
        // list name paths that are not on disk.
        std::error_code error;
        const bool isDirectory = std::filesystem::is_directory(url, error);
        // Built from the path and the directory flag alone, so the media kind follows from the
        // name, not from the file's content.
        items.push_back(FileItem::placeholder(url, url.filename().string(), isDirectory,
                                              classifyMediaKind(url.string(), std::nullopt, isDirectory).kind, false,
                                              std::nullopt));
    }
    return items;
}

// The switch has no default, so a compiler can warn when an enumerator is added without a name;
// the return after it covers a value outside the enumerators.
const char* controlStateName(TranscriptionCoordinator::DirectoryControlState state) {
    switch (state) {
    case TranscriptionCoordinator::DirectoryControlState::running: return "running";
    case TranscriptionCoordinator::DirectoryControlState::pausing: return "pausing";
    case TranscriptionCoordinator::DirectoryControlState::paused: return "paused";
    case TranscriptionCoordinator::DirectoryControlState::stopping: return "stopping";
    }
    return "running";
}

// The folder's transcription activity with its job, or null.
Json activityJson(const TranscriptionSession& s, const std::string& folder) {
    // Looked up by exact string, so the caller has to pass the resolved path; a folder spelled
    // through a link would find nothing and print null.
    const auto& activities = s.coordinator->directoryActivities();
    const auto found = activities.find(folder);
    if (found == activities.end()) return nullptr;
    const auto& activity = found->second;
    // The activity and its job are held in two places and share an id. The job stays null when the
    // activity centre has no record with that id, while the counts and control state are still
    // printed.
    Json job = nullptr;
    for (const auto& record : s.center->records())
        if (record.id == activity.id) job = encodeBackgroundActivityRecord(record);
    return {{"id", activity.id.string()},
            {"totalCount", activity.totalCount},
            {"completedCount", activity.completedCount},
            {"controlState", controlStateName(activity.controlState)},
            {"job", job}};
}

// Rethrows to get the dynamic type back. Handlers are tried in order, so a deletion error gives
// its description() before the general what() is considered. The pointer must not be null: the
// caller takes it from std::current_exception() inside a handler.
std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TranscriptDeletionError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Whether the library still records the folder's transcription capability (the folder as the setting keys it).
bool hasCapabilityRecord(const LibraryStore& library, const std::string& folder) {
    // Standardized first, then resolved, so the argument may be given as typed; the result is
    // compared whole with the record's canonical path.
    const std::string persisted = tm::resolvedPath(standardizedPath(folder));
    // Matches on the directory alone and does not look at the projection's enabled flag: a record
    // of a folder that is turned off still counts as recorded.
    for (const auto& projection : library.capabilityProjections(TranscriptionIntelligenceQueue::kCapabilityID))
        if (projection.directory.canonicalPath == persisted) return true;
    return false;
}

}  // namespace

TOVRIN_DEV_COMMAND("transcription folder-setting",
                   "Turn FOLDER's continuous transcription on or off and print the enabled folders, the folder's "
                   "activity, the statuses its reconciliation set and the queued files: FOLDER on|off --support DIR "
                   "[--pause] [--items FILE] [--trace-corpus]; --pause pauses instead of stopping, --items reconciles "
                   "the paths of a JSON array instead of listing the folder; exit 1 when the setting is not saved",
                   {"pause", "trace-corpus"}, [](Arguments& a) {
                       const auto& args = a.positional(2, "transcription folder-setting FOLDER on|off --support DIR");
                       // Compared exactly, so "ON" or "true" is refused before a session is
                       // opened.
                       if (args[1] != "on" && args[1] != "off") throw CommandError("the setting is on or off, not " + args[1]);
                       const bool enabled = args[1] == "on";
                       std::optional<std::vector<FileItem>> items;
                       // Without --items the optional stays empty and the folder is listed; a file
                       // holding [] gives an engaged, empty list, which is a different request.
                       // Reading it here also makes a bad file fail before the support folder is
                       // opened.
                       if (const auto file = a.value("items")) items = itemsFrom(*file);
                       ReportingJournal journal;
                       auto s = openTranscriptionSession(a, {.lazyStore = true, .loadsEnabledFolders = true});
                       // As during a hand-off: queued work waits in the durable queue, nothing claims it.
                       s->coordinator->setQuiescingForOwnershipHandoff(true);
                       // The resolved form is for the output and the activity lookup; the
                       // coordinator is given the path as typed.
                       const std::string folder = tm::resolvedPath(args[0]);
                       const bool saved = awaitFuture(
                           s->coordinator->setTranscriptionEnabled(args[0], enabled, std::move(items), true, a.has("pause")));
                       // Requests are keyed by something other than the path, so the set folds two
                       // contexts for /a/x.mov into one printed entry.
                       std::set<std::string> queued;
                       for (const auto& [key, context] : s->coordinator->pendingRequestContexts()) queued.insert(context.path);
                       Json out = {{"folder", folder},
                                   {"saved", saved},
                                   {"enabledDirectories", paths(s->coordinator->enabledDirectories())},
                                   {"activity", activityJson(*s, folder)},
                                   {"statuses", s->statuses},
                                   {"queued", paths(queued)}};
                       // Has to come before printing, since it adds to the same object.
                       addSessionTrace(out, a, *s);
                       printJson(out);
                       return saved ? 0 : 1;
                   });

TOVRIN_DEV_COMMAND("transcription inventory",
                   "What a transcript cleanup of FOLDER would touch: its sidecars by media path, its index rows, its "
                   "queued continuous requests and whether it is being transcribed: FOLDER --support DIR",
                   {}, [](Arguments& a) {
                       const std::string folder = a.positional(1, "transcription inventory FOLDER --support DIR")[0];
                       ReportingJournal journal;
                       auto s = openTranscriptionSession(a, {.lazyStore = true, .loadsEnabledFolders = true});
                       // Starting the inventory gives a future; its errors surface in the wait
                       // below, which is why that wait sits inside the try.
                       auto inventory = s->coordinator->deletionInventory(folder);
                       try {
                           printJson(encodeTranscriptDeletionInventory(awaitFuture(inventory)));
                       } catch (const CommandError&) {
                           // Passed on unchanged so that it keeps its own message and exit status;
                           // the handler below would otherwise wrap it in a second CommandError.
                           throw;
                       } catch (...) {
                           throw CommandError("no inventory: " + errorText(std::current_exception()));
                       }
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcription cleanup",
                   "Turn FOLDER's transcription off and move its transcripts to the Trash; prints the result with "
                   "one failure per item that was not removed (exit 1 when there is one): FOLDER --support DIR "
                   "[--cancel-after-ms N] [--active MEDIA] [--hold-move] [--trace-corpus]; --active acts as if "
                   "MEDIA of the folder were being transcribed (it never ends), --hold-move as if a media move "
                   "were settling in the folder",
                   {"hold-move", "trace-corpus"}, [](Arguments& a) {
                       const std::string given = a.positional(1, "transcription cleanup FOLDER --support DIR")[0];
                       const auto cancelAfter = a.optionalInt("cancel-after-ms");
                       // Zero is allowed: the stop is then due at the next turn of the event loop.
                       if (cancelAfter && *cancelAfter < 0) throw CommandError("--cancel-after-ms is 0 or more");
                       ReportingJournal journal;
                       auto s = openTranscriptionSession(a, {.lazyStore = true, .loadsEnabledFolders = true});
                       // Set before the deletion starts, so no queued request is claimed while the
                       // folder is being cleaned up.
                       s->coordinator->setQuiescingForOwnershipHandoff(true);
                       const std::string folder = tm::resolvedPath(given);
                       // Both the media and its folder go in resolved, the folder in the same form
                       // as the barrier below. Nothing in this command ends the active work again.
                       if (const auto media = a.value("active"))
                           s->coordinator->setActiveWork(tm::resolvedPath(*media), folder,
                                                         TranscriptionRequestOrigin::continuousDirectory(), 0);
                       // The left operand guards the call, so the barrier is taken only with
                       // --hold-move. Source and destination are the same folder, as for a move
                       // within it. The matching end call after the deletion must name the same
                       // pair.
                       if (a.has("hold-move") && !s->coordinator->tryBeginCompanionMutation(folder, folder))
                           throw CommandError("the folder is under a transcript deletion");
                       // Lives in the command's scope because the timer's callback holds it by
                       // reference and the deletion holds a token of its state.
                       std::stop_source stop;
                       // singleShot only queues the callback, so even with 0 the deletion is
                       // called with a token that is not stopped yet. With the coordinator as
                       // context, a shot still pending when it is destroyed does not fire.
                       if (cancelAfter)
                           QTimer::singleShot(std::chrono::milliseconds(*cancelAfter), s->coordinator.get(),
                                              [&stop] { stop.request_stop(); });
                       const auto result =
                           awaitFuture(s->coordinator->turnOffAndDeleteTranscripts(given, stop.get_token()));
                       // The barrier stays up for the whole deletion and comes down before the
                       // output is built.
                       if (a.has("hold-move")) s->coordinator->endCompanionMutationBarrier(folder, folder);
                       Json out = encodeTranscriptDirectoryDeletionResult(result);
                       // Read after the deletion, so it shows whether the folder really left the
                       // enabled set.
                       out["enabledDirectories"] = paths(s->coordinator->enabledDirectories());
                       addSessionTrace(out, a, *s);
                       printJson(out);
                       // The exit status follows the failure list alone: a cancelled run that
                       // lists no failure exits 0.
                       return result.failures.empty() ? 0 : 1;
                   });

TOVRIN_DEV_COMMAND("transcription forget-capability",
                   "Remove FOLDER's transcription capability record when it is not enabled; transcripts and files "
                   "stay: FOLDER --support DIR",
                   {}, [](Arguments& a) {
                       const std::string folder = a.positional(1, "transcription forget-capability FOLDER --support DIR")[0];
                       ReportingJournal journal;
                       auto s = openTranscriptionSession(a, {.lazyStore = true, .loadsEnabledFolders = true});
                       // The wait yields nothing that is printed; the effect is read back from the
                       // enabled set and the library below.
                       awaitFuture(s->coordinator->forgetTranscriptionCapability(folder));
                       // The enabled set is searched by resolved path, while hasCapabilityRecord
                       // takes the folder as typed because it resolves it itself.
                       Json out = {{"folder", tm::resolvedPath(folder)},
                                   {"enabled", s->coordinator->enabledDirectories().contains(tm::resolvedPath(folder))},
                                   {"capabilityRecorded", hasCapabilityRecord(*s->library, folder)}};
                       addSessionTrace(out, a, *s);
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcription segments",
                   "The segments the transcript panel shows for MEDIA: the index's, else its sidecar's; an empty "
                   "list for neither: MEDIA --support DIR",
                   {}, [](Arguments& a) {
                       const std::string media = a.positional(1, "transcription segments MEDIA --support DIR")[0];
                       ReportingJournal journal;
                       // Opened without the enabled folders, since reading one file's segments
                       // does not depend on them.
                       auto s = openTranscriptionSession(a, {.lazyStore = true});
                       // Starts as an array, so media without segments prints [] and not null.
                       Json segments = Json::array();
                       for (const auto& segment : awaitFuture(s->coordinator->transcriptSegments(media)))
                           segments.push_back(transcriptSegmentJson(segment));
                       Json out = {{"media", media}, {"segments", segments}};
                       addSessionTrace(out, a, *s);
                       printJson(out);
                       return 0;
                   });
