// The bound operations of the production controller.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "Tovrin/library/library_store.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QPointer>

#include <optional>
#include <utility>

namespace tovrin {

// One launcher serves every controller in the process. It is built on the first call, which the
// language makes thread-safe for a local static.
TaskLauncher& MomentWatchController::tasks() {
    static TaskLauncher launcher(4);
    return launcher;
}

// Collects the distinct paths of the page and asks the library for all of them in one call, then
// writes the answers back to each match. Matches at a, a and b lead to a request for a and b, and
// both matches at a get the same date.
void MomentWatchController::fillFirstObservedDates(MomentPage& page, const LibraryStore& library) {
    if (page.matches.empty()) return;
    std::vector<std::string> paths;
    std::set<std::string> seen;
    for (const MomentMatch& match : page.matches) {
        if (seen.insert(match.mediaPath).second) paths.push_back(match.mediaPath);
    }
    const std::map<std::string, SystemTime> dates = library.firstObservedDates(paths);
    for (MomentMatch& match : page.matches) {
        auto found = dates.find(match.mediaPath);
        // A path the library has no date for is reset to none, so a date already on the match does
        // not survive.
        match.firstObservedAt = found == dates.end() ? std::nullopt : std::optional<SystemTime>(found->second);
    }
}

// Returns a copy of the definition whose rule maps tag name keys to tag ids. The input comes back
// unchanged when the query does not compile, has no tag clause, or no tag store can be had; in
// those cases the rule's bindings stay as they were, absent ones included.
MomentWatchDefinition MomentWatchController::bindTagNames(const MomentWatchDefinition& definition,
                                                          const TagStoreProvider& tagStore) {
    std::optional<CanonicalSearchExpression> expression;
    try {
        expression = compileTranscriptQuery(definition.rule().query()).expression;
    } catch (const std::exception&) {
        return definition;  // the definition's own validation speaks for it
    }
    if (!expression->containsTagClause() || !tagStore) return definition;
    const std::shared_ptr<UserTagStore> store = tagStore();
    if (!store) return definition;
    const UserTagArchive archive = store->archive();

    // A tag's own name wins over an alias of the same key.
    std::map<std::string, Uuid> lookup = archive.aliases;
    // Assignment overwrites the alias entry: if alias "work" points to tag A and tag B is named
    // "work", the key ends up at B. Using emplace here would let the alias win.
    for (const UserTag& tag : archive.tags) lookup[tag.name.key()] = tag.id;

    TranscriptMomentRule::TagBindings bindings =
        definition.rule().tagBindings().value_or(TranscriptMomentRule::TagBindings());
    for (const std::string& key : expression->tagNameKeys()) {
        // A key bound earlier keeps its id even if the name now belongs to another tag, so
        // preparing a definition again does not move it to a different tag. A key found neither
        // here nor in the lookup stays unbound.
        if (bindings.count(key)) continue;
        if (auto found = lookup.find(key); found != lookup.end()) bindings.emplace(key, found->second);
    }
    TranscriptMomentRule rule = definition.rule();
    rule.setTagBindings(std::move(bindings));  // present, possibly empty
    // Id, dates and all else are carried over, so binding alone does not change updatedAt.
    return MomentWatchDefinition(definition.id(), definition.name(), definition.scopes(), std::move(rule),
                                 definition.resultPolicy(), definition.createdAt(), definition.updatedAt());
}

namespace {

struct EvaluationEnvironment {
    std::shared_ptr<LibraryStore> library;
    MomentWatchController::TagStoreProvider tagStore;
};

// Called inside each evaluation task, so every page or summary gets its own engine and asks the
// provider afresh for the tag store.
MomentWatchQueryEngine makeEngine(std::shared_ptr<TranscriptStore> transcripts, const EvaluationEnvironment& environment) {
    std::shared_ptr<UserTagStore> tags = environment.tagStore ? environment.tagStore() : nullptr;
    return MomentWatchQueryEngine(std::move(transcripts), std::move(tags), MomentWatchQueryEngine::defaultScanDirectory,
                                  MomentWatchQueryEngine::defaultMediaDuration);
}

}  // namespace

MomentWatchBoundOperations MomentWatchController::productionOperations(TranscriptionCoordinator& coordinator,
                                                                       std::shared_ptr<LibraryStore> libraryStore,
                                                                       TagStoreProvider tagStore,
                                                                       std::shared_ptr<MomentWatchStoreAccess> access) {
    // The operations may outlive the coordinator. Once it is destroyed the pointer reads null, and
    // they go on with no transcript store and no enabled folders.
    const QPointer<TranscriptionCoordinator> source(&coordinator);
    return engineOperations([source] { return source ? source->openStore() : nullptr; },
                            [source] { return source ? source->enabledDirectories() : EnabledPaths(); },
                            std::move(libraryStore), std::move(tagStore), std::move(access));
}

MomentWatchBoundOperations MomentWatchController::engineOperations(
    std::function<std::shared_ptr<TranscriptStore>()> transcripts, std::function<EnabledPaths()> enabled,
    std::shared_ptr<LibraryStore> libraryStore, TagStoreProvider tagStore, std::shared_ptr<MomentWatchStoreAccess> access) {
    MomentWatchBoundOperations operations;
    // Without access, the operations that load and change stored watches are not set here.
    if (access) MomentWatchStoreAccess::bind(operations, std::move(access));
    // tagStore is copied, not moved, because prepareDefinition below captures it too. The shared
    // environment keeps the library store alive for as long as an operation or a running task
    // holds it.
    auto environment = std::make_shared<const EvaluationEnvironment>(EvaluationEnvironment{std::move(libraryStore), tagStore});
    operations.enabledDirectoryPaths = std::move(enabled);

    // The transcript store is taken here, on the main thread; the engine and
    // the library read run on the workers.
    operations.evaluatePage = [transcripts, environment](const MomentWatchDefinition& definition,
                                                         const EnabledPaths& enabled, const MomentPageRequest& request,
                                                         std::stop_token stop, MomentWatchReply<MomentPage> reply) {
        std::shared_ptr<TranscriptStore> store = transcripts ? transcripts() : nullptr;
        // The capture by value copies definition, enabled and request, which are references to the
        // caller's objects and may be gone when the worker runs. The task's own stop token is
        // ignored; the engine is given the caller's.
        tasks().launch("moment-watch-page", [=](std::stop_token) {
            // The engine and the date lookup both run inside settle, so an exception from either
            // one fails the reply instead of leaving it unanswered.
            reply.settle([&] {
                MomentPage page = makeEngine(store, *environment).evaluatePage(definition, enabled, request, stop);
                if (environment->library) fillFirstObservedDates(page, *environment->library);
                return page;
            });
        });
    };
    operations.evaluateSummary = [transcripts, environment](const MomentWatchDefinition& definition,
                                                            const EnabledPaths& enabled, std::stop_token stop,
                                                            MomentWatchReply<MomentWatchExactSummary> reply) {
        std::shared_ptr<TranscriptStore> store = transcripts ? transcripts() : nullptr;
        // Same hand-over as for a page: the store is taken before the launch, and the arguments
        // are copied into the task.
        tasks().launch("moment-watch-summary", [=](std::stop_token) {
            reply.settle([&] {
                return makeEngine(store, *environment).exactSummary(definition, enabled, kSummaryPageSize, stop);
            });
        });
    };
    // The tag store provider is called on a worker here and in makeEngine, unlike the transcripts
    // provider, so it must allow calls off the main thread. No stop token is passed: once
    // launched, the binding runs to its end.
    operations.prepareDefinition = [tagStore](const MomentWatchDefinition& definition,
                                              MomentWatchReply<MomentWatchDefinition> reply) {
        tasks().launch("moment-watch-prepare", [=](std::stop_token) {
            reply.settle([&] { return bindTagNames(definition, tagStore); });
        });
    };
    operations.isMediaReachable = &MomentWatchBoundOperations::mediaExists;
    return operations;
}

}  // namespace tovrin
