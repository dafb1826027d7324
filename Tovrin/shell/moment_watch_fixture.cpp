/*
 * Builds one watch definition with synthetic moments and wraps them in controller operations that
 * answer from memory. make() computes the values once; momentWatchFixtureOperations() shares them,
 * read-only, among the closures that load, page and summarise, and the controller is made over
 * those bindings. Saves either succeed at once or go through failAfterDelay(), where a timer and a
 * stop request compete to answer the same reply.
 */
#include "Tovrin/shell/moment_watch_fixture.h"

#include "Tovrin/files/standardized_path.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <optional>
#include <utility>

namespace tovrin {

namespace {

std::exception_ptr unavailable() { return std::make_exception_ptr(MomentWatchControllerError()); }

// The failing save: mutationUnavailable once the delay has passed, or
// CancellationError as soon as stop is requested (the first answer counts).
void failAfterDelay(MomentWatchDelayTimer& timer, std::chrono::nanoseconds delay, const std::stop_token& stop,
                    MomentWatchDone reply) {
    using OnStop = std::stop_callback<std::function<void()>>;
    // std::stop_callback can be neither copied nor moved, so it is built in place inside a shared
    // holder that the timer's closure keeps and can empty.
    auto onStop = std::make_shared<std::optional<OnStop>>();
    // A stop requested before this line runs the callback inside emplace, so the reply fails with
    // CancellationError before the wait begins. A token without a stop source never runs it.
    onStop->emplace(stop, std::function<void()>([reply] { reply.fail(std::make_exception_ptr(CancellationError())); }));
    timer.sleep(delay, stop, [reply, onStop] {
        // Unregisters the stop callback, so a stop after the delay no longer touches the reply.
        onStop->reset();
        reply.fail(unavailable());
    });
}

}  // namespace

std::optional<MomentWatchFixtureKind> momentWatchFixtureKind(std::string_view name) {
    for (const MomentWatchFixtureKind& kind : kMomentWatchFixtureKinds)
        if (name == kind.name) return kind;
    return std::nullopt;
}

const Uuid& momentWatchFixtureID() {
    // The constant must stay a parsable UUID, as the result is dereferenced without a test.
    static const Uuid id = *Uuid::parse(kMomentWatchFixtureIDText);
    return id;
}

MomentWatchFixture MomentWatchFixture::make(const std::filesystem::path& root, std::int64_t momentsPerFile,
                                            double momentLength, const std::function<SystemTime()>& now) {
    // The scope, the media paths and the enabled paths all derive from this one string, so they
    // agree however the caller spelt the root.
    const std::string rootPath = standardizedPath(root.native());
    std::vector<MomentWatchScope> scopes{MomentWatchScope(rootPath)};
    TranscriptMomentRule rule(TranscriptMomentRule::kSchemaVersion, TranscriptMomentRule::kGrammarVersion,
                              kMomentWatchFixtureQuery);
    // An injected clock is asked twice, so one that advances on each call gives the two dates
    // different values.
    const SystemTime created = now ? now() : std::chrono::system_clock::now();
    const SystemTime updated = now ? now() : std::chrono::system_clock::now();
    MomentWatchDefinition definition(momentWatchFixtureID(), kMomentWatchFixtureName, std::move(scopes), std::move(rule),
                                     MomentResultPolicy(0.5, 0.5, 0), created, updated);

    std::vector<MomentMatch> moments;
    for (std::size_t file = 0; file < kMomentWatchFixtureFiles.size(); ++file) {
        const std::string mediaPath = (std::filesystem::path(rootPath) / kMomentWatchFixtureFiles[file]).string();
        for (std::int64_t i = 0; i < momentsPerFile; ++i) {
            // Ten moments of 1.0 s run from 0 to 1, 1.5 to 2.5 and so on up to 13.5 to 14.5. With
            // a length above 1.5 neighbours in a file would overlap, which the 18 s kind avoids by
            // having one per file.
            const double start = static_cast<double>(i) * kMomentWatchFixtureSpacingSeconds;
            const MomentInterval interval(start, start + momentLength);
            MomentEvidence evidence;
            evidence.source = MomentEvidenceSource::transcriptSegment;
            evidence.mediaPath = mediaPath;
            evidence.directoryPath = rootPath;
            // Ten per file gives 0 to 9, then 10 to 19; one per file gives 0 and 10. The two
            // ranges stay apart only up to ten moments per file.
            evidence.segmentIndex = i + (file == 0 ? 0 : kMomentWatchFixtureSecondFileSegmentOffset);
            evidence.interval = interval;
            evidence.summary = kMomentWatchFixtureSummaryPrefix + std::to_string(i + 1);
            MomentMatch moment;
            moment.mediaPath = mediaPath;
            moment.directoryPath = rootPath;
            moment.interval = interval;
            moment.evidence.push_back(std::move(evidence));
            moments.push_back(std::move(moment));
        }
    }

    // Taken, like the id below, before the moves in the return empty their sources. Ten moments
    // per file give a summary of 20, 20 and 2.
    const auto count = static_cast<std::int64_t>(moments.size());
    const std::string storageID = definition.id().lowercase();
    return MomentWatchFixture{
        rootPath,
        MomentWatchStoredRecord{storageID, 0, StoredMomentWatchDefinition(std::move(definition))},
        std::move(moments),
        MomentWatchExactSummary{count, count, static_cast<std::int64_t>(kMomentWatchFixtureFiles.size())},
        {rootPath}};
}

MomentWatchBoundOperations momentWatchFixtureOperations(std::shared_ptr<const MomentWatchFixture> fixture,
                                                        bool failsSaves, MomentWatchFixtureOptions options) {
    using Records = MomentWatchBoundOperations::Records;
    MomentWatchBoundOperations operations;
    // Comes first, so the update and delete bindings set further down are the ones that last.
    MomentWatchBoundOperations::bindUnavailableMutations(operations);

    operations.loadRecords = [fixture](std::stop_token, MomentWatchReply<Records> reply) {
        reply.resolve({fixture->record});
    };
    operations.evaluatePage = [fixture](const MomentWatchDefinition&, const MomentWatchBoundOperations::EnabledPaths&,
                                        const MomentPageRequest& request, std::stop_token, MomentWatchReply<MomentPage> reply) {
        MomentPage page;
        // Only the cursor is looked at: a first page carries the whole list, 20 moments for
        // "controlled".
        if (!request.after) page.matches = fixture->moments;
        reply.resolve(std::move(page));
    };
    operations.evaluateSummary = [fixture](const MomentWatchDefinition&, const MomentWatchBoundOperations::EnabledPaths&,
                                           std::stop_token, MomentWatchReply<MomentWatchExactSummary> reply) {
        reply.resolve(fixture->summary);
    };
    operations.enabledDirectoryPaths = [fixture] { return fixture->enabledPaths; };
    if (failsSaves) {
        std::shared_ptr<MomentWatchDelayTimer> timer = options.timer;
        if (!timer) timer = std::shared_ptr<MomentWatchDelayTimer>(makePreciseDelayTimer());
        // The binding shares ownership of the timer, because failAfterDelay() only borrows it by
        // reference.
        operations.updateDefinition = [timer, stop = options.stop](const MomentWatchDefinition&, MomentWatchDone reply) {
            failAfterDelay(*timer, kMomentWatchFixtureSaveFailureDelay, stop, std::move(reply));
        };
    } else {
        operations.updateDefinition = [](const MomentWatchDefinition&, MomentWatchDone reply) {
            reply.resolve(std::monostate{});
        };
    }
    operations.deleteDefinition = [](const Uuid&, MomentWatchDone reply) { reply.resolve(std::monostate{}); };
    operations.isMediaReachable = &MomentWatchBoundOperations::mediaExists;
    operations.debounceDuration = MomentWatchBoundOperations::kDebounceDuration;
    return operations;
}

std::shared_ptr<MomentWatchController> makeMomentWatchFixtureController(const std::filesystem::path& root,
                                                                        std::int64_t momentsPerFile, bool failsSaves,
                                                                        double momentLength,
                                                                        MomentWatchFixtureOptions options) {
    auto fixture = std::make_shared<const MomentWatchFixture>(
        MomentWatchFixture::make(root, momentsPerFile, momentLength, options.now));
    return std::make_shared<MomentWatchController>(momentWatchFixtureOperations(std::move(fixture), failsSaves,
                                                                                std::move(options)));
}

}  // namespace tovrin
