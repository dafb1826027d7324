// tovrin-dev commands of the durable transcription queue over a support
// folder's "library.sqlite" and "transcripts.sqlite" (--support DIR): the
// recipe identifier, enqueue, claim, execute, the cancellations, the hand-off
// and "run" (enqueue, claim, execute). A claim is printed as JSON and read
// back with --claim FILE; leases live in one process only, so releasing the
// lease of a claim made by another invocation does nothing.
//
// Driver-only faults (--fail-at): "checkpoint" fails the run right after the
// first checkpoint was saved, "checkpoint-kill" ends the process there with
// SIGKILL (nothing unwinds, as when the system kills it), "index-update" makes the index refuse the
// finished transcript (a temporary trigger on the store's one writer
// connection, armed once transcription is done) after the sidecar was
// written, "after-publish" fails the run after the sidecar and index were
// written; the last two make the pipeline roll the publication back.
#include "command_registry.h"
#include "device_snapshot_option.h"
#include "speech_engine_option.h"

#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/transcription/transcription.h"
#include "Tovrin/volumes/volumes.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// These are the options that are asked for with has() and carry no value; the enqueue and run
// commands share the list.
const std::vector<std::string> kFlags{"replace"};

// An explicit --preference wins, and the stored preference is consulted only without it, so the
// result depends on the machine's settings unless both options are given. openSession builds the
// capability's descriptor from this same function, so "transcription recipe" prints the identifier
// that a session with the same options works with.
std::string recipeFrom(const Arguments& a) {
    const auto preference = a.value("preference") ? a.value("preference")
                                                  : TranscriptIntelligenceCapability::storedLocalePreference();
    return TranscriptIntelligenceCapability::recipeIdentifier(
        preference, a.value("locale").value_or(TranscriptIntelligenceCapability::systemLocaleIdentifier()));
}

// The two checkpoint faults and indexUpdate are carried out by FaultingEngine; afterPublish is a
// hook given to the capability and leaves the engine unwrapped.
enum class Fault { none, checkpoint, checkpointKill, indexUpdate, afterPublish };

// An unknown name is an error rather than a run without a fault, since a misspelt option would
// otherwise look like a run that survived its fault.
Fault faultFrom(const Arguments& a) {
    const auto text = a.value("fail-at");
    if (!text) return Fault::none;
    if (*text == "checkpoint") return Fault::checkpoint;
    if (*text == "checkpoint-kill") return Fault::checkpointKill;
    if (*text == "index-update") return Fault::indexUpdate;
    if (*text == "after-publish") return Fault::afterPublish;
    throw CommandError("--fail-at is checkpoint, checkpoint-kill, index-update or after-publish");
}

// The engine with a checkpoint that fails once the first partial is saved,
// or one that arms the index refusal when it is done.
class FaultingEngine final : public Transcribing {
public:
    // The store must be the same object that the capability publishes through, because the index
    // fault is tied to that store's writer connection. openSession passes one shared pointer to
    // both.
    FaultingEngine(std::shared_ptr<Transcribing> inner, Fault fault, std::shared_ptr<TranscriptStore> store)
        : m_inner(std::move(inner)), m_fault(fault), m_store(std::move(store)) {}
    double nominalRealtimeSpeed() const override { return m_inner->nominalRealtimeSpeed(); }
    // No fault applies here: this path takes no checkpoint callback, and the index trigger is set
    // only by transcribe.
    TranscriptDocument transcribePlain(const std::filesystem::path& media, std::stop_token stop) override {
        return m_inner->transcribePlain(media, stop);
    }
    TranscriptDocument transcribe(const std::filesystem::path& media, const std::optional<TranscriptDocument>& previous,
                                  const TranscriptionProgressHandler& progress, const TranscriptCheckpoint& checkpoint,
                                  std::stop_token stop) override {
        if (m_fault == Fault::indexUpdate) {
            // The caller's checkpoint is passed on untouched, so partial transcripts are saved as
            // in a normal run. If the inner engine throws, the trigger below is not created.
            auto document = m_inner->transcribe(media, previous, progress, checkpoint, stop);
            m_store->writer()->write([](Connection& c) {
                // A TEMP trigger belongs to the connection that creates it and vanishes when that
                // connection closes, so the database file is unchanged and the next invocation can
                // index again. RAISE(ABORT) makes the insert fail with an error and undoes what
                // that statement did. A second CREATE on the same connection would fail because
                // the name is taken; the commands here execute one claim per process.
                c.execute("CREATE TEMP TRIGGER injected_index_fault BEFORE INSERT ON transcripts"
                          " BEGIN SELECT RAISE(ABORT, 'injected fault at index-update'); END");
            });
            return document;
        }
        // Any fault other than indexUpdate ends up here, so the class must not be built with none
        // or afterPublish: the first checkpoint would fail the run. A transcription that finishes
        // without making a checkpoint returns its document normally, and the fault does not occur.
        return m_inner->transcribe(media, previous, progress, [&](const TranscriptDocument& partial) {
            // The real checkpoint runs first, so the partial is already saved when the run breaks
            // off, which is what lets a later run be tested against it. If saving itself throws,
            // that error leaves instead of the injected one.
            checkpoint(partial);
            if (m_fault == Fault::checkpointKill) ::kill(::getpid(), SIGKILL);
            // The exception travels out through the inner engine's transcribe, as an error from
            // the real checkpoint would. With checkpoint-kill the process has ended before this
            // line.
            throw std::runtime_error("injected fault at checkpoint");
        }, stop);
    }

private:
    std::shared_ptr<Transcribing> m_inner;
    Fault m_fault;
    std::shared_ptr<TranscriptStore> m_store;
};

// The order of the members matters: they are destroyed in reverse, so the queue goes first and the
// two stores, on which the rest is built, go after the capability, pipeline and scheduler.
struct Session {
    std::filesystem::path support;
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<TranscriptStore> transcripts;
    std::shared_ptr<TranscriptIntelligenceCapability> capability;
    std::shared_ptr<IntelligencePipeline> pipeline;
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler;
    std::unique_ptr<TranscriptionIntelligenceQueue> queue;
    // The capability's failure callback appends to this array while a claim is executed, and
    // executeClaim prints it as recoveryFailures; it stays an empty array when nothing was
    // reported.
    Json reportedFailures = Json::array();
};

// Builds the whole chain from the options: stores, engine, capability, pipeline, scheduler, queue.
// Each step uses the ones before it, so the order is fixed. The session lives on the heap because
// the failure callback keeps its address; returning the unique_ptr moves the pointer and not the
// object.
std::unique_ptr<Session> openSession(const Arguments& a) {
    auto s = std::make_unique<Session>();
    // There is no fallback to the application's own support folder here, as the maintenance
    // commands have.
    s->support = a.required("support");
    std::filesystem::create_directories(s->support);
    s->library = std::make_shared<LibraryStore>(LibraryStore::open(s->support / LibraryStore::kFileName));
    s->transcripts = std::make_shared<TranscriptStore>(s->support / TranscriptStore::kDatabaseFileName);

    // Held as the interface type so that the wrapper below can take the engine's place. This must
    // be settled before the capability is made, since the capability is given the engine in its
    // constructor.
    std::shared_ptr<Transcribing> engine = std::make_shared<SpeechAnalyzerEngine>(speechEngineConfigurationFrom(a));
    const Fault fault = faultFrom(a);
    if (fault == Fault::checkpoint || fault == Fault::checkpointKill || fault == Fault::indexUpdate)
        engine = std::make_shared<FaultingEngine>(engine, fault, s->transcripts);
    // Left empty unless the after-publish fault is chosen, so other runs pass no hook.
    TranscriptIntelligenceCapability::AfterPublish afterPublish;
    if (fault == Fault::afterPublish)
        afterPublish = [](const IntelligenceCapabilityRequest&) { throw std::runtime_error("injected fault after publish"); };
    // A plain pointer, because a copy of the unique_ptr cannot be captured. It is valid while the
    // session lives, so the capability must not report a failure after that.
    Session* raw = s.get();
    s->capability = std::make_shared<TranscriptIntelligenceCapability>(
        TranscriptIntelligenceCapability::makeDescriptor(recipeFrom(a)), engine, s->transcripts,
        TranscriptIntelligenceCapability::ProgressHandler{}, afterPublish, [raw](const TovrinFailure& failure) {
            // The failure goes to the usual error reporting and is also kept, so that it appears
            // in the command's JSON output.
            failure.report(TovrinErrorArea::transcription);
            raw->reportedFailures.push_back(encodeFailure(failure));
        });
    s->pipeline = std::make_shared<IntelligencePipeline>(*s->library, IntelligenceCapabilityFactory({s->capability}),
                                                         [] { return std::chrono::system_clock::now(); });
    AdaptiveIntelligenceScheduler::Configuration scheduling;
    // The scheduler gets the resource profile keyed by capability and the queue gets it directly;
    // both come from resourceProfile(), so the two cannot differ.
    scheduling.resourceProfiles = {{TranscriptIntelligenceCapability::kCapabilityID,
                                    TranscriptIntelligenceCapability::resourceProfile()}};
    scheduling.applicationSupportURL = s->support.string();
    s->scheduler = makeScheduler(std::move(scheduling));
    s->queue = std::make_unique<TranscriptionIntelligenceQueue>(s->library, s->pipeline, s->scheduler,
                                                               TranscriptIntelligenceCapability::resourceProfile());
    return s;
}

// Takes exactly one path and returns it absolute, with symbolic links and dots resolved: from /m,
// the argument clips/../a.mov gives /m/a.mov when /m/clips is an ordinary folder. The library is
// searched by this string. The commands call this before openSession, so a mistyped file name ends
// them before a support folder is created.
std::filesystem::path mediaArgument(const Arguments& a, const char* usage) {
    if (a.positional().size() != 1) throw CommandError(std::string("usage: ") + usage);
    std::error_code ec;
    // canonical needs the file to exist. The overload with an error code is used so that a missing
    // file becomes a CommandError naming the argument as typed.
    auto path = std::filesystem::canonical(a.positional().front(), ec);
    if (ec) throw CommandError("cannot find " + a.positional().front() + ": " + ec.message());
    return path;
}

// The media's asset: its folder is registered as a monitored folder and taken
// in by one reconciliation pass when the library does not know the file yet.
LibraryIntelligenceTarget targetFor(Session& s, const std::filesystem::path& media) {
    // A known file is answered from the library at once, without a new census of its folder.
    if (auto target = s.library->intelligenceTargetAtPath(media.string())) return *target;
    // The census covers the parent folder and not just this file, so one call can also bring the
    // file's neighbours into the library.
    const auto folder = media.parent_path();
    const auto now = std::chrono::system_clock::now();
    const std::string directoryID = s.library->registerMonitoredDirectory(folder.string(), {}, now);
    // One object with the facts about the volumes serves both the census and the identity evidence
    // below, so both rest on the same view of the mounts.
    const auto volumes = std::make_shared<MountedVolumeFacts>();
    const DirectoryReconciler reconciler(std::make_shared<DirectoryCensusService>(volumes));
    const DirectoryReconciliation census = reconciler.reconcile(folder);
    // The census carries its own root path, and the locator and the identity evidence are made
    // from that rather than from the folder variable. The flag before the time is true when at
    // least one path was unstable during the census.
    s.library->applyDirectoryCensus(directoryID, census, makeFolderLocator(census.rootPath),
                                    FilesystemResourceIdentityEvidence::forURL(census.rootPath, *volumes), 0,
                                    !census.unstablePaths.empty(), now);
    // Applying the census does not guarantee an entry for this file, so the lookup is repeated and
    // a miss is reported.
    if (auto target = s.library->intelligenceTargetAtPath(media.string())) return *target;
    throw CommandError("the library did not take in " + media.string() + " (not a media file, or still changing)");
}

// Only audio and video map to a queue type; any other kind is refused here. The callers evaluate
// this as an argument of enqueue, so a refused file is not queued.
IntelligenceMediaType mediaTypeOf(const std::filesystem::path& media) {
    switch (classifyMediaKind(media.string(), std::nullopt, false).kind) {
    case MediaKind::audio: return IntelligenceMediaType::audio;
    case MediaKind::video: return IntelligenceMediaType::video;
    default: throw CommandError("not an audio or video file: " + media.string());
    }
}

// Without the option the priority is interactive. An unknown name is an error and does not fall
// back to that default.
LibraryIntelligencePriority priorityFrom(const Arguments& a) {
    const std::string text = a.value("priority").value_or("interactive");
    if (auto p = json::enumFromRaw(text, kLibraryIntelligencePriorityNames)) return *p;
    throw CommandError("--priority is interactive, nearline or maintenance");
}

// claimFrom reads this shape back, so the keys result, leaseID, work and target must change in
// both places together.
Json claimJson(const ClaimedTranscriptionIntelligenceWork& c) {
    return {{"result", "claimed"},
            {"leaseID", c.leaseID.string()},
            {"work", encodeIntelligenceWork(c.work)},
            {"target", toJson(c.target)}};
}

// The result key tells the three outcomes apart: claimed, deferred with a reason, or none. The
// claimed work and the reason are read only after the matching test. Of the three, claimFrom
// accepts only claimed.
Json claimResultJson(const TranscriptionIntelligenceClaimResult& r) {
    if (r.isClaimed()) return claimJson(r.claimedWork());
    if (r.isDeferred()) return {{"result", "deferred"}, {"reason", rawValue(r.deferralReason())}};
    return {{"result", "none"}};
}

ClaimedTranscriptionIntelligenceWork claimFrom(const Arguments& a) {
    // Read outside the try block, so an error about the file itself keeps its own message and is
    // not reported as a malformed claim.
    const Json j = readJsonFile(a.required("claim"));
    try {
        // at() throws on a missing key, so an absent result ends in the general handler below,
        // while a result of "none" or "deferred" gets this more exact message.
        if (j.at("result") != "claimed") throw CommandError("the claim file holds no claimed work");
        const auto lease = Uuid::parse(j.at("leaseID").get<std::string>());
        if (!lease) throw CommandError("the claim's leaseID is not a UUID");
        const Json& t = j.at("target");
        return {*lease, decodeIntelligenceWork(j.at("work")),
                {t.at("assetID").get<std::string>(), t.at("revisionID").get<std::string>(),
                 t.at("canonicalPath").get<std::string>()}};
    } catch (const CommandError&) {
        // Passes on the two messages thrown above unchanged. This handler has to stand before the
        // general one, because handlers are tried in order and the general one could otherwise
        // wrap a finished message in a second text.
        throw;
    } catch (const std::exception& e) {
        throw CommandError(std::string("the claim file is not a claim: ") + e.what());
    }
}

// An exception_ptr cannot be inspected directly, so it is thrown again and caught by type. The
// pointer must not be null, as rethrow_exception requires.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Prints one JSON object for either outcome. On an execution failure the object is printed first
// and the error thrown afterwards, so a script gets the work's state as well as a failed command.
// Other exceptions pass through without JSON, and checkpoint-kill ends the process before anything
// is printed.
int executeClaim(Session& s, const ClaimedTranscriptionIntelligenceWork& claim) {
    try {
        const auto done = s.queue->execute(claim);
        // The recovery failures are read only after execute has ended, since the callback fills
        // them during the run. They can accompany a success too.
        printJson({{"work", encodeIntelligenceWork(done.work)}, {"target", toJson(done.target)},
                   {"recoveryFailures", s.reportedFailures}});
        return 0;
    } catch (const TranscriptionIntelligenceExecutionFailure& failure) {
        printJson({{"failure", describe(failure.underlyingError())},
                   {"work", encodeIntelligenceWork(failure.work())},
                   {"target", toJson(failure.target())},
                   {"recoveryFailures", s.reportedFailures}});
        throw CommandError(describe(failure.underlyingError()));
    }
}

}  // namespace

TOVRIN_DEV_COMMAND("transcription recipe", "The transcription recipe identifier [--preference ID] [--locale ID]", {},
                   [](Arguments& a) {
                       // Needs no --support, since no session is opened.
                       printJson({{"recipeIdentifier", recipeFrom(a)}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcription enqueue",
                   "Queue a media file's transcription: <media> --support DIR [--replace] [--priority P]", kFlags,
                   [](Arguments& a) {
                       const auto media = mediaArgument(a, "transcription enqueue <media> --support DIR");
                       auto s = openSession(a);
                       const auto target = targetFor(*s, media);
                       printJson(encodeIntelligenceWork(
                           s->queue->enqueue(target, mediaTypeOf(media), priorityFrom(a), a.has("replace"))));
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcription claim", "Claim the next queued transcription: --support DIR", {}, [](Arguments& a) {
    auto s = openSession(a);
    // The output can be saved to a file and given to the commands that take --claim. Deferred and
    // none also return 0 here, whereas "transcription run" treats them as errors.
    printJson(claimResultJson(s->queue->claimNext()));
    return 0;
});

TOVRIN_DEV_COMMAND("transcription execute",
                   "Run a claim through the pipeline: --claim FILE --support DIR [--recognizer script:FILE] "
                   "[--window-seconds S] [--fail-at checkpoint|checkpoint-kill|index-update|after-publish]",
                   {}, [](Arguments& a) {
                       auto s = openSession(a);
                       return executeClaim(*s, claimFrom(a));
                   });

TOVRIN_DEV_COMMAND("transcription cancel-queued", "Cancel a media file's queued transcription: <media> --support DIR", {},
                   [](Arguments& a) {
                       const auto media = mediaArgument(a, "transcription cancel-queued <media> --support DIR");
                       auto s = openSession(a);
                       const auto target = targetFor(*s, media);
                       const auto work = LibraryIntelligenceWorkStore(*s->library)
                                             .intelligenceWork(target.assetID, TranscriptIntelligenceCapability::kCapabilityID);
                       if (!work) throw CommandError("no transcription work for " + media.string());
                       s->queue->cancelQueued(*work);
                       // Read again from the library, because the local copy still shows the state
                       // from before the cancellation.
                       printJson(encodeIntelligenceWork(*LibraryIntelligenceWorkStore(*s->library)
                                                            .intelligenceWork(target.assetID, work->capabilityID)));
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcription cancel-claim", "Cancel a claim: --claim FILE --support DIR", {}, [](Arguments& a) {
    auto s = openSession(a);
    const auto claim = claimFrom(a);
    s->queue->cancelClaim(claim);
    // Prints the stored work after the cancellation; the claim still holds the work as it was when
    // the file was written.
    printJson(encodeIntelligenceWork(
        *LibraryIntelligenceWorkStore(*s->library).intelligenceWork(claim.work.assetID, claim.work.capabilityID)));
    return 0;
});

TOVRIN_DEV_COMMAND("transcription handoff", "Hand a running claim to the next owner: --claim FILE --support DIR", {},
                   [](Arguments& a) {
                       auto s = openSession(a);
                       const auto claim = claimFrom(a);
                       s->queue->handOffOwnership(claim);
                       // As with the cancellations, the work is looked up again by asset and
                       // capability, so the output shows what the hand-off left in the library.
                       printJson(encodeIntelligenceWork(*LibraryIntelligenceWorkStore(*s->library)
                                                            .intelligenceWork(claim.work.assetID, claim.work.capabilityID)));
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcription run",
                   "Enqueue, claim and execute one media file: <media> --support DIR [--replace] [--priority P] "
                   "[--recognizer script:FILE] [--window-seconds S] [--fail-at checkpoint|checkpoint-kill|index-update|after-publish]",
                   kFlags, [](Arguments& a) {
                       const auto media = mediaArgument(a, "transcription run <media> --support DIR");
                       auto s = openSession(a);
                       const auto target = targetFor(*s, media);
                       s->queue->enqueue(target, mediaTypeOf(media), priorityFrom(a), a.has("replace"));
                       // Claim and execution share one session here, so the lease taken now is
                       // still held by this process when the claim is executed. With separate
                       // claim and execute commands it is not.
                       const auto claim = s->queue->claimNext();
                       if (!claim.isClaimed()) {
                           // The reason is printed before the error is thrown, so a deferred claim
                           // can be told from an empty queue.
                           printJson(claimResultJson(claim));
                           throw CommandError("nothing was claimed");
                       }
                       return executeClaim(*s, claim.claimedWork());
                   });
