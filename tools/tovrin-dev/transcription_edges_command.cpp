// tovrin-dev commands that drive the transcription coordinator's maintenance
// edges headless over a support folder (--support DIR: "transcripts.sqlite",
// "library.sqlite", "jobs-history.json"): media to the Trash with its
// sidecar and index rows, moves and renames that keep transcripts,
// automatic exclusions, the folder rescan job with its Retry, and one status
// pass over a folder or the adoption of one sidecar.
// --trace-corpus adds the published corpus changes to the output.
#include "command_registry.h"
#include "coordinator_command.h"
#include "transcription_session.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"

#include <QFile>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace tm = transcription_maintenance;

// Lists each exclusion with the path its bookmark leads to now. Where a file was moved, filePath
// and bookmarkResolvesTo can be compared to see whether the stored path followed it; null means
// the entry has no bookmark or no path came out of it.
Json exclusionsJson(const TranscriptStore& store) {
    Json out = Json::array();
    for (const auto& e : store.exclusions()) {
        std::optional<std::string> resolved;
        if (e.bookmark) resolved = resolveMediaLocator(*e.bookmark);
        out.push_back({{"filePath", e.filePath},
                       {"directoryPath", e.directoryPath},
                       {"bookmarkResolvesTo", resolved ? Json(*resolved) : Json(nullptr)}});
    }
    return out;
}

// Returns a reference into the arguments, so it is valid as long as they are. Both a missing and a
// surplus path end in the usage text.
const std::string& single(const Arguments& a, const char* usage) {
    if (a.positional().size() != 1) throw CommandError(std::string("usage: ") + usage);
    return a.positional()[0];
}

}  // namespace

// "coordinator run --at transcribing:exclude": the running file leaves
// automatic transcription, which skips it.
static const bool excludeActionAdded = addCoordinatorAction("exclude", [](CoordinatorRun& run) {
    // There may be no running file at this step, in which case the action does nothing. The future
    // of the exclusion is not awaited here, so the run goes on while it is being saved.
    if (const auto path = run.coordinator.activePath()) run.coordinator.setAutomaticTranscriptionExcluded(*path, true);
});

TOVRIN_DEV_COMMAND("transcription trash",
                   "Move MEDIA to the Trash with the file actions, then clean up its sidecar, index rows and queued "
                   "work: MEDIA --support DIR [--queued] [--trace-corpus]; --queued first enqueues it as "
                   "one-time work that no worker runs",
                   {"trace-corpus", "queued"}, [](Arguments& a) {
                       // Resolved while the file is still in place; after the move a link could no
                       // longer be followed. The same string then serves the queueing, the move
                       // and the cleanup, so they all mean the same file.
                       const std::string media = tm::resolvedPath(single(a, "transcription trash MEDIA --support DIR"));
                       auto s = openTranscriptionSession(a);
                       // Stays null without --queued. With it, the value printed is true, because
                       // an enqueue that does not register ends the command below.
                       Json enqueued = nullptr;
                       if (a.has("queued")) {
                           // Held as a hand-off holds it: the request waits, no worker claims it.
                           s->coordinator->setQuiescingForOwnershipHandoff(true);
                           // The request is filed under the media's parent folder, with a fresh id
                           // as its explicit selection.
                           const auto result = awaitFuture(s->coordinator->enqueue(
                               media, std::filesystem::path(media).parent_path().string(),
                               TranscriptionRequestOrigin::explicitSelection(Uuid::random()),
                               LibraryIntelligencePriority::interactive, false));
                           enqueued = result.kind == TranscriptionCoordinator::EnqueueResult::Kind::registered;
                           // The store's own message is preferred; without one, the numeric kind
                           // of the result is what tells the refusals apart.
                           if (enqueued != true) throw CommandError("the media could not be queued first: " + s->coordinator->storeErrorMessage().value_or(std::to_string(int(result.kind))));
                       }
                       try {
                           // A failed move ends the command here, so the sidecar, index rows and
                           // queued work of a file that is still in place are not cleaned up.
                           awaitFuture(s->fileActions->moveToTrash(media));
                       } catch (const std::exception& e) {
                           throw CommandError(std::string("the media could not be moved to the Trash: ") + e.what());
                       }
                       // By now the media is in the Trash, so a failed cleanup is not an error of
                       // the command: it is printed as "failure" and the exit status stays 0.
                       const auto failure = awaitFuture(s->coordinator->cleanUpAfterTrash(media));
                       // pendingRequests counts the coordinator's whole queue, not just this
                       // media. If nothing else was waiting, 0 after --queued shows that the
                       // cleanup withdrew the request.
                       Json out = {{"media", media},
                                   {"queuedFirst", enqueued},
                                   {"pendingRequests", s->coordinator->pendingRequestContexts().size()},
                                   {"failure", failure ? encodeFailure(*failure) : Json(nullptr)}};
                       addSessionTrace(out, a, *s);
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcription move",
                   "Move or rename OLD to NEW with its sidecar, then relink its transcript: OLD NEW --support DIR "
                   "[--trace-corpus]",
                   {"trace-corpus"}, [](Arguments& a) {
                       if (a.positional().size() != 2) throw CommandError("usage: transcription move OLD NEW --support DIR");
                       // Both paths are resolved before anything moves, since the folders derived
                       // from them name the barrier and the old path is needed for the relink
                       // afterwards.
                       const std::string from = tm::resolvedPath(a.positional()[0]);
                       const std::string to = tm::resolvedPath(a.positional()[1]);
                       auto s = openTranscriptionSession(a);
                       const std::string fromFolder = std::filesystem::path(from).parent_path().string();
                       const std::string toFolder = std::filesystem::path(to).parent_path().string();
                       // Taken before any file is touched, and refused while a deletion holds
                       // either folder. Once it is taken, both the failure and the success path
                       // below have to end it with the same two folders.
                       if (!s->coordinator->tryBeginCompanionMutation(fromFolder, toFolder))
                           throw CommandError("A transcript deletion is under way in one of the folders.");
                       // Holds the destination the operation reports, not the one asked for; the
                       // relink and the output use it, so they follow the file to where it really
                       // went.
                       std::string moved;
                       try {
                           // A change of folder with the name kept is a move; anything else goes
                           // through a companion plan. /a/x.mov to /b/x.mov takes the first
                           // branch, while /a/x.mov to /a/y.mov or to /b/y.mov takes the second.
                           // In the first, at(0) throws on an empty result, which the handler
                           // below reports as a failed move.
                           if (fromFolder != toFolder && std::filesystem::path(from).filename() == std::filesystem::path(to).filename())
                               moved = awaitFuture(s->fileActions->moveItems({from}, toFolder, {}, nullptr)).at(0);
                           else
                               moved = awaitFuture(s->companions->execute(MediaCompanionPlan::between(from, to))).mediaDestination;
                       } catch (const std::exception& e) {
                           // Ended before the new error is thrown, because the throw skips the
                           // regular end below and the folders would stay blocked.
                           s->coordinator->endCompanionMutationBarrier(fromFolder, toFolder);
                           throw CommandError(std::string("the media could not be moved: ") + e.what());
                       }
                       s->coordinator->endCompanionMutationBarrier(fromFolder, toFolder);
                       // Runs after the files have settled and the barrier is down. It needs the
                       // old path to find the transcript and the reported new one to attach it to.
                       awaitFuture(s->coordinator->relinkMovedTranscript(from, moved));
                       // A reference to the coordinator's own set, read after the relink, so an
                       // exclusion of the moved file can be checked under its new path.
                       const auto& excluded = s->coordinator->automaticExclusionPaths();
                       // sidecarMoved tests for a sidecar beside the destination; it is also false
                       // when the media had none to begin with.
                       Json out = {{"from", from},
                                   {"to", moved},
                                   {"sidecarMoved", TranscriptSidecar::exists(moved)},
                                   {"automaticExclusionPaths", Json(std::vector<std::string>(excluded.begin(), excluded.end()))},
                                   {"exclusions", exclusionsJson(*s->transcripts)}};
                       addSessionTrace(out, a, *s);
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcription exclude",
                   "Exclude MEDIA from automatic transcription, or with --include take it back: MEDIA --support DIR",
                   {"include", "trace-corpus"}, [](Arguments& a) {
                       // Resolved because the result is looked up below by exact path in the
                       // coordinator's set.
                       const std::string media = tm::resolvedPath(single(a, "transcription exclude MEDIA --support DIR"));
                       auto s = openTranscriptionSession(a);
                       // One call serves both directions: the flag is true by default and false
                       // with --include.
                       awaitFuture(s->coordinator->setAutomaticTranscriptionExcluded(media, !a.has("include")));
                       const auto& excluded = s->coordinator->automaticExclusionPaths();
                       // "excluded" is read back from the coordinator rather than taken from the
                       // arguments, so a change that did not take effect shows as a mismatch with
                       // the request.
                       Json out = {{"media", media},
                                   {"excluded", excluded.contains(media)},
                                   {"exclusions", exclusionsJson(*s->transcripts)}};
                       addSessionTrace(out, a, *s);
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("coordinator rescan",
                   "Run the rescan job over the enabled transcription folders (or one --folder F) and print the jobs: "
                   "--support DIR [--enable F]... [--folder F] [--at settled:retry]",
                   {"trace-corpus"}, [](Arguments& a) {
                       auto s = openTranscriptionSession(a);
                       // Joins the folders the library records as enabled with those given by
                       // --enable. Records that are turned off are skipped, and a folder named by
                       // both appears once. The coordinator receives the joined set as a whole.
                       std::set<std::string> enabled;
                       for (const auto& projection :
                            s->library->capabilityProjections(TranscriptionIntelligenceQueue::kCapabilityID))
                           if (projection.enabled) enabled.insert(projection.directory.canonicalPath);
                       for (const auto& folder : a.values("enable")) enabled.insert(tm::resolvedPath(folder));
                       s->coordinator->setEnabledDirectories(enabled);
                       // Evaluated on the spot, before the rescan starts, so a wrong --at value
                       // fails without a job having run. Repeating settled:retry has the same
                       // effect as giving it once.
                       const bool retryWhenSettled = [&] {
                           const auto at = a.values("at");
                           for (const auto& entry : at)
                               if (entry != "settled:retry") throw CommandError("--at takes settled:retry here, not " + entry);
                           return !at.empty();
                       }();
                       if (const auto folder = a.value("folder")) {
                           // Titled by the folder as given: a link by its own name.
                           awaitFuture(s->coordinator->rescanFolder(*folder));
                       } else {
                           awaitFuture(s->coordinator->rescanAllFolders());
                       }
                       // Stays null both without --at and when no failed job could be retried, for
                       // instance because the rescan succeeded.
                       Json retried = nullptr;
                       if (retryWhenSettled) {
                           // A job qualifies only if it is a rescan, has failed and offers a
                           // Retry. The loop does not stop at the first match, so with several the
                           // last one listed is retried.
                           std::optional<Uuid> failedJob;
                           for (const auto& record : s->center->records())
                               if (record.kind == BackgroundActivityKind::rescan &&
                                   record.state == BackgroundActivityState::failed && record.capabilities.canRetry)
                                   failedJob = record.id;
                           if (failedJob) {
                               s->center->requestRetry(*failedJob);
                               // The Retry starts its rescan from the event loop.
                               const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                               // Events are processed before the first check: right after the
                               // request nothing is running yet and the failed record may still be
                               // listed, so testing first could end the wait before the Retry
                               // began. The second condition keeps waiting while no rescan record
                               // is listed, so that an empty list is not taken for a finished one.
                               // A timeout ends the command with status 3.
                               do {
                                   awaitEvents();
                                   if (std::chrono::steady_clock::now() > deadline) throw CommandError("timed out", 3);
                               } while (s->coordinator->isManualRescanRunning() ||
                                        std::none_of(s->center->records().begin(), s->center->records().end(),
                                                     [](const auto& r) { return r.kind == BackgroundActivityKind::rescan; }));
                               // The id of the job that had failed, to be matched against the
                               // records printed below.
                               retried = failedJob->string();
                           }
                       }
                       // "jobs" holds the records as they stand at the end, of whatever kind. A
                       // rescan that failed shows there in its state, while the exit status is 0
                       // either way.
                       Json out = {{"enabledDirectories", Json(std::vector<std::string>(enabled.begin(), enabled.end()))},
                                   {"retriedJob", retried},
                                   {"jobs", encodeBackgroundActivityRecords(s->center->records())}};
                       addSessionTrace(out, a, *s);
                       printJson(out);
                       return 0;
                   });


TOVRIN_DEV_COMMAND("transcription reconcile",
                   "List FOLDER through the catalogue and run one transcript status pass over it; prints the result, "
                   "every audio and video file's status (by resolved path), the enqueued, relinked and kept paths: "
                   "FOLDER --support DIR [--enable] [--trace-corpus]; --enable turns automatic transcription on for "
                   "the folder (queued work waits, no worker runs)",
                   {"enable", "trace-corpus"}, [](Arguments& a) {
                       const std::string folder =
                           tm::resolvedPath(single(a, "transcription reconcile FOLDER --support DIR"));
                       ReportingJournal journal;
                       auto s = openTranscriptionSession(a, {.lazyStore = true});
                       // Without --enable the coordinator is given no enabled folder here. With
                       // it, this folder is the whole set, and the hand-off hold is in place
                       // before the pass can enqueue anything.
                       if (a.has("enable")) {
                           s->coordinator->setEnabledDirectories({folder});
                           // As during a hand-off: requests wait in the durable queue, nothing claims them.
                           s->coordinator->setQuiescingForOwnershipHandoff(true);
                       }
                       std::vector<FileItem> items;
                       try {
                           // get() blocks until the listing is complete and rethrows its error,
                           // which the handler turns into a command error. The same items feed the
                           // pass and the status output, so both describe one listing.
                           items = s->coordinator->fileCatalog()->listFolder(folder).get().items;
                       } catch (const std::exception& e) {
                           throw CommandError(std::string("the folder could not be listed: ") + e.what());
                       }
                       // Filled by the callback, which captures both by reference. It has to be
                       // registered before the pass starts, as relinked and kept paths are not
                       // part of the pass's result; a pass that reports none leaves {} and [].
                       Json relinked = Json::object();
                       Json kept = Json::array();
                       s->coordinator->setFolderRelinkingDidFinish(
                           [&](const std::string&, const TranscriptionCoordinator::VanishedRelinking& relinking) {
                               for (const auto& [from, to] : relinking.relinkedPaths) relinked[from] = to;
                               for (const auto& path : relinking.keptPaths) kept.push_back(path);
                           });
                       // False means the pass did not go through; the output is still built, and
                       // the reason is added further down.
                       const bool passed = awaitFuture(s->coordinator->reconcileFolderStatuses(folder, items));
                       Json statuses = Json::object();
                       for (const auto& item : items) {
                           if (item.isDirectory || (item.mediaKind != MediaKind::audio && item.mediaKind != MediaKind::video))
                               continue;
                           // Statuses are asked for and printed by resolved path, so a file and a
                           // link to it in the same folder share one entry.
                           const std::string path = tm::resolvedPath(item.url);
                           statuses[path] = transcriptStatusJson(s->coordinator->transcriptStatus(path));
                       }
                       // Collected by path, so several requests for one file print once, in sorted
                       // order.
                       std::set<std::string> enqueued;
                       for (const auto& [asset, context] : s->coordinator->pendingRequestContexts())
                           enqueued.insert(context.path);
                       Json out = {{"folder", folder},
                                   {"result", passed},
                                   {"statuses", statuses},
                                   {"enqueued", Json(std::vector<std::string>(enqueued.begin(), enqueued.end()))},
                                   {"relinked", relinked},
                                   {"kept", kept}};
                       addSessionTrace(out, a, *s);
                       if (!passed) {
                           // The default applies when neither store problem below is found. A
                           // store that could not be created is tested first, then a message that
                           // ends in the rows error code; a message with text after that code
                           // would fall back to the default.
                           std::string reason = "a transcript deletion or a companion move holds the folder";
                           if (s->coordinator->storeCreationFailed())
                               reason = "the transcript index could not be opened";
                           else if (s->coordinator->storeErrorMessage() &&
                                    s->coordinator->storeErrorMessage()->ends_with("TVR-IDX-0002"))
                               reason = "the folder's index rows could not be read";
                           // Added to the full output, so a failed pass still prints its statuses
                           // and trace beside the reason; status 1 marks it for scripts.
                           out["reason"] = reason;
                           printJson(out);
                           return 1;
                       }
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcription adopt",
                   "Adopt MEDIA's sidecar into the index and print the new summary, or null when it is not adopted: "
                   "MEDIA --support DIR [--trace-corpus]",
                   {"trace-corpus"}, [](Arguments& a) {
                       // Kept as typed, unlike in the commands above; the folder passed to the
                       // indexing below is the resolved one.
                       const std::string media = single(a, "transcription adopt MEDIA --support DIR");
                       ReportingJournal journal;
                       auto s = openTranscriptionSession(a, {.lazyStore = true});
                       // The session opens its store lazily, so it is opened here explicitly. A
                       // null store ends the command with the coordinator's message, before the
                       // sidecar is looked at.
                       const auto store = s->coordinator->openStore();
                       if (!store) throw CommandError(s->coordinator->storeErrorMessage().value_or("no transcript index"));
                       // The date doubles as the test for a sidecar: without one the indexing is
                       // skipped and the command prints null.
                       const auto sidecarDate = TranscriptSidecar::modificationDate(media);
                       std::optional<TranscriptSummary> adopted;
                       if (sidecarDate) {
                           const std::filesystem::path url(media);
                           // Made from the path alone, with no folder listing; the kind comes from
                           // the name, and the item is marked as a file without a check on disk.
                           const FileItem item = FileItem::placeholder(
                               url, url.filename().string(), false,
                               classifyMediaKind(url.string(), std::nullopt, false).kind, false, std::nullopt);
                           // Takes the dates of both the sidecar and the media along with the
                           // opened store. The result may be empty even though a sidecar exists.
                           adopted = awaitFuture(s->coordinator->indexSidecar(
                               item, tm::resolvedFolder(media), *sidecarDate,
                               TranscriptionCoordinator::mediaModificationDate(media), store));
                       }
                       // null stands both for media without a sidecar and for a sidecar that was
                       // not adopted; the exit status is 0 in either case.
                       Json out = {{"media", media}, {"adopted", adopted ? transcriptSummaryJson(*adopted) : Json(nullptr)}};
                       addSessionTrace(out, a, *s);
                       printJson(out);
                       return 0;
                   });
