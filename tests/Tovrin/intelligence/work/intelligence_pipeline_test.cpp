/*
 * Runs the pipeline over the fixture's store with a scripted capability, then checks both the
 * steps that were called and the row and events left behind. A typical case sets a script, gets
 * running work from started(), calls run() and compares the call list. run() goes through prepare,
 * produceArtifact and publish in that order. If it ends badly once an artifact exists, the
 * artifact is discarded, and a failure also asks which reference is still published. Clock and
 * placeholder answers come from fixture members, so time moves only when a case moves it.
 */
#include "work_test_support.h"

#include "Tovrin/files/cloud_placeholder.h"

#include <mutex>
#include <thread>

namespace tovrin {
namespace {

using test::at;
using S = LibraryIntelligenceState;
using P = LibraryIntelligencePriority;
using W = LibraryIntelligenceWorkScale;
using Media = IntelligenceMediaType;
using FactoryKind = IntelligenceCapabilityFactoryError::Kind;

enum class Step { prepare = 1, produce, publish };
// cancelInside throws CancellationError out of the step. stopRequested only triggers the stop
// token and lets the step return normally, so the pipeline itself has to notice it.
enum class Action { succeed = 1, fail, cancelInside, stopRequested, cloudUnavailable };

// Records every call; each step does what its script says.
class RecordingCapability : public IntelligenceCapability {
public:
    explicit RecordingCapability(IntelligenceCapabilityDescriptor d) : m_descriptor(std::move(d)) {}
    const IntelligenceCapabilityDescriptor& descriptor() const override { return m_descriptor; }

    void prepare(const IntelligenceCapabilityRequest& r) override { act(Step::prepare, "prepare", r); }
    IntelligenceCapabilityArtifact produceArtifact(const IntelligenceCapabilityRequest& r) override {
        act(Step::produce, "produceArtifact", r);
        return {IntelligenceBytes{7}, nullptr};
    }
    std::optional<IntelligenceBytes> publish(const IntelligenceCapabilityArtifact& artifact,
                                             const IntelligenceCapabilityRequest& r) override {
        // The byte produced above has to arrive here, which shows that the pipeline hands on the
        // artifact it was given.
        EXPECT_EQ(artifact.opaqueValue, IntelligenceBytes{7});
        act(Step::publish, "publish", r);
        return publishReference;
    }
    void discard(const IntelligenceCapabilityArtifact&, const IntelligenceCapabilityRequest&) noexcept override {
        // record() takes and releases the mutex itself, so it has to finish before the lock below;
        // the mutex is not recursive.
        record("discard");
        std::lock_guard lock(m_mutex);
        discardThread = std::this_thread::get_id();
    }
    std::optional<IntelligenceBytes> publishedArtifactReference(const IntelligenceCapabilityRequest&) noexcept override {
        record("publishedArtifactReference");
        return existingReference;
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // A step without an entry succeeds.
    std::map<Step, Action> script;
    std::optional<IntelligenceBytes> publishReference = IntelligenceBytes{'o', 'k'};
    // The answer of publishedArtifactReference(), empty unless a case sets it. Failed rows are
    // expected to carry it.
    std::optional<IntelligenceBytes> existingReference;
    // A case passes this source's token to run(), so a stopRequested step cancels the very run it
    // belongs to.
    std::stop_source stopSource;
    std::function<void()> duringPublish;
    // Holds no thread's id until discard() runs, so it differs from the caller's id even when no
    // clean-up took place. Check the call list before comparing it.
    std::thread::id discardThread;

private:
    void record(const std::string& call) {
        // Calls can arrive from more than one thread, because the clean-up after a cancellation
        // runs away from the caller.
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    void act(Step step, const char* name, const IntelligenceCapabilityRequest&) {
        record(name);
        // Runs after the call is recorded and before the scripted action, with no lock held, so
        // the hook is free to change the store in the middle of a publish.
        if (step == Step::publish && duringPublish) duringPublish();
        switch (script.contains(step) ? script.at(step) : Action::succeed) {
        case Action::succeed: return;
        case Action::fail: throw std::runtime_error(std::string(name) + " failed");
        case Action::cancelInside: throw CancellationError();
        case Action::stopRequested: stopSource.request_stop(); return;
        case Action::cloudUnavailable: throw CloudPlaceholder::UnavailableError{};
        }
    }

    IntelligenceCapabilityDescriptor m_descriptor;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// The recipe follows from the id: "transcription" gives "transcription-recipe", which the replan
// case below repeats literally. Concurrency is left at the struct's default, which has to pass the
// factory's checks.
IntelligenceCapabilityDescriptor descriptorFor(const std::string& id, std::set<Media> media,
                                               IntelligenceRetryPolicy retry = IntelligenceRetryPolicy::bounded(3)) {
    IntelligenceCapabilityDescriptor d;
    d.capabilityID = id;
    d.displayName = id;
    d.recipeIdentifier = id + "-recipe";
    d.supportedMedia = std::move(media);
    d.retryPolicy = retry;
    return d;
}

class Pipeline : public test::WorkStoreFixture {
protected:
    void SetUp() override {
        WorkStoreFixture::SetUp();
        addAsset("a", "r1");
        // A second revision of the same asset, so that cases can make work planned for r1
        // outdated.
        addAsset("a", "r2", false);
        make(descriptorFor("transcription", {Media::audio, Media::video}));
    }
    // Replaces capability and pipeline together, so the fixture's pointer is the object that the
    // factory holds. A script or reference set before this call is lost with the old capability.
    void make(IntelligenceCapabilityDescriptor d) {
        pipeline.reset();
        capability = std::make_shared<RecordingCapability>(std::move(d));
        // Both lambdas read the members when they are called, so a case may change clock or
        // placeholders after the pipeline is built.
        pipeline.emplace(*store, IntelligenceCapabilityFactory({capability}), [this] { return clock; },
                         [this](const std::filesystem::path& p) { return placeholders.contains(p.string()); });
    }
    // Takes asset "a" from enqueue to running, the state that run() demands. The capability has to
    // support audio, and the row must be one that enqueue leaves queued, because the result of the
    // start is dereferenced without a check.
    LibraryIntelligenceWork started() {
        const auto q = pipeline->enqueue(capability->descriptor().capabilityID, "a", "r1", Media::audio, P::nearline,
                                         W::small, false);
        return *work->startIntelligenceWork(q, clock, "scheduler");
    }
    LibraryIntelligenceWork stored() const {
        return *work->intelligenceWork("a", capability->descriptor().capabilityID);
    }

    SystemTime clock = at("2026-04-01 12:00:00.000");
    std::set<std::string> placeholders;
    std::shared_ptr<RecordingCapability> capability;
    std::optional<IntelligencePipeline> pipeline;
};

TEST_F(Pipeline, SuccessPublishesAndRecords) {
    const auto item = started();
    // Moved between start and run, so that settledAt can match only the time of settling and not
    // the time of the start.
    clock += std::chrono::seconds(5);
    const auto done = pipeline->run(item, Media::audio, "/media/a.wav");
    EXPECT_EQ(capability->calls(), (std::vector<std::string>{"prepare", "produceArtifact", "publish"}));
    EXPECT_EQ(done.state, S::succeeded);
    EXPECT_EQ(done.artifactReference, (IntelligenceBytes{'o', 'k'}));
    EXPECT_EQ(done.settledAt, clock);
    // The returned row equals the stored one, so a caller need not read it again.
    EXPECT_EQ(done, stored());
    // One enqueue accounts for two events, planned and queued. The start adds the third under the
    // name "scheduler", and the run adds just the last.
    EXPECT_EQ(events(), (std::vector<std::string>{"planned pipeline - 0", "queued pipeline - 0",
                                                  "running scheduler - 0", "succeeded pipeline - 0"}));
}

TEST_F(Pipeline, FailureHandlingByKind) {
    struct Case {
        const char* name;
        std::map<Step, Action> script;
        std::vector<std::string> calls;
        S state;
        enum { none, cancellation, failure } thrown;
    };
    const std::vector<std::string> all = {"prepare", "produceArtifact", "publish"};
    // There are three ways to end without success. A failure is rethrown after the existing
    // reference has been asked for; an unavailable cloud file is not thrown but puts the work back
    // to queued; a cancellation is thrown and leaves the row cancelled. "discard" appears only
    // where produceArtifact had returned: "produce fails" has none, while "stop during produce"
    // does, because that step still delivered its artifact. A stop during publish no longer
    // counts, and the work succeeds.
    const std::vector<Case> cases = {
        {"prepare fails", {{Step::prepare, Action::fail}}, {"prepare", "publishedArtifactReference"}, S::failed,
         Case::failure},
        {"produce fails", {{Step::produce, Action::fail}},
         {"prepare", "produceArtifact", "publishedArtifactReference"}, S::failed, Case::failure},
        {"publish fails", {{Step::publish, Action::fail}},
         {"prepare", "produceArtifact", "publish", "discard", "publishedArtifactReference"}, S::failed, Case::failure},
        {"prepare cloud", {{Step::prepare, Action::cloudUnavailable}}, {"prepare"}, S::queued, Case::none},
        {"produce cloud", {{Step::produce, Action::cloudUnavailable}}, {"prepare", "produceArtifact"}, S::queued,
         Case::none},
        {"publish cloud", {{Step::publish, Action::cloudUnavailable}},
         {"prepare", "produceArtifact", "publish", "discard"}, S::queued, Case::none},
        {"stop during prepare", {{Step::prepare, Action::stopRequested}}, {"prepare"}, S::cancelled,
         Case::cancellation},
        {"stop during produce", {{Step::produce, Action::stopRequested}}, {"prepare", "produceArtifact", "discard"},
         S::cancelled, Case::cancellation},
        {"stop during publish is too late", {{Step::publish, Action::stopRequested}}, all, S::succeeded, Case::none},
        {"prepare cancelled", {{Step::prepare, Action::cancelInside}}, {"prepare"}, S::cancelled, Case::cancellation},
        {"publish cancelled", {{Step::publish, Action::cancelInside}},
         {"prepare", "produceArtifact", "publish", "discard"}, S::cancelled, Case::cancellation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one asset. A row left in succeeded by an earlier case would count as up
        // to date, so enqueue would leave it alone and started() would have nothing to start.
        sql("DELETE FROM intelligence_state");
        make(descriptorFor("transcription", {Media::audio}));
        capability->script = c.script;
        // Set for each case, so that finding it in a failed row shows that the answer was stored,
        // and its absence from a cancelled row shows that cancellation does not store it.
        capability->existingReference = IntelligenceBytes{'e'};
        const auto item = started();
        bool cancelled = false, failed = false;
        try {
            pipeline->run(item, Media::audio, "/media/a.wav", capability->stopSource.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (const std::runtime_error& error) {
            failed = true;
            // The scripted text names the step and ends in "failed", so this shows that the
            // capability's own error reaches the caller and is not replaced by a general one.
            EXPECT_NE(std::string(error.what()).find("failed"), std::string::npos) << error.what();
        }
        EXPECT_EQ(cancelled, c.thrown == Case::cancellation);
        EXPECT_EQ(failed, c.thrown == Case::failure);
        EXPECT_EQ(capability->calls(), c.calls);
        const auto row = stored();
        EXPECT_EQ(row.state, c.state);
        if (c.state == S::failed) {
            EXPECT_EQ(row.failureCode, std::optional<std::string>("capability-execution-failed"));
            EXPECT_EQ(row.artifactReference, IntelligenceBytes{'e'});
        }
        if (c.state == S::queued) {
            // Waiting for a cloud file does not count as an attempt, so it cannot use up the retry
            // limit.
            EXPECT_EQ(row.attemptCount, 0);
            EXPECT_EQ(events().back(), "queued cloud-input-deferral cloud-input-unavailable 0");
        }
        if (c.state == S::cancelled) {
            EXPECT_EQ(row.artifactReference, std::nullopt);
            EXPECT_EQ(events().back(), "cancelled pipeline - 0");
        }
        const auto calls = capability->calls();
        // The call list is searched first because a thread id that was never set would also differ
        // from this thread's and let the check pass for nothing. Only cancelled runs are held to a
        // clean-up on another thread.
        if (std::find(calls.begin(), calls.end(), "discard") != calls.end() && c.state == S::cancelled) {
            EXPECT_NE(capability->discardThread, std::this_thread::get_id()) << "clean-up ran on the caller";
        }
    }
}

TEST_F(Pipeline, CancelledBeforeTheFirstCheckCallsNothing) {
    const auto item = started();
    std::stop_source stop;
    stop.request_stop();
    // The stop comes before run() is entered, so not even prepare may be called. The row still has
    // to be settled as cancelled and not left running.
    EXPECT_THROW(pipeline->run(item, Media::audio, "/media/a.wav", stop.get_token()), CancellationError);
    EXPECT_TRUE(capability->calls().empty());
    EXPECT_EQ(stored().state, S::cancelled);
}

TEST_F(Pipeline, OversizedReferenceIsDiscardedAndFails) {
    // publish() itself succeeds here, and it is recording its 8193-byte reference that fails. The
    // pipeline then has to undo a finished publish: it discards the artifact, and the failed row
    // keeps the earlier reference instead.
    capability->publishReference = IntelligenceBytes(8193, 1);
    capability->existingReference = IntelligenceBytes{'e'};
    const auto item = started();
    try {
        pipeline->run(item, Media::audio, "/media/a.wav");
        ADD_FAILURE() << "no error";
    } catch (const LibraryStoreError& error) {
        EXPECT_EQ(error.kind(), LibraryStoreError::Kind::artifactReferenceTooLarge);
    }
    EXPECT_EQ(capability->calls(), (std::vector<std::string>{"prepare", "produceArtifact", "publish", "discard",
                                                             "publishedArtifactReference"}));
    EXPECT_EQ(stored().state, S::failed);
    EXPECT_EQ(stored().artifactReference, IntelligenceBytes{'e'});
}

TEST_F(Pipeline, LateResultAfterReplanIsRefused) {
    const auto item = started();
    // Replans the same work for r2 while the result for r1 is being published. The work in hand
    // then belongs to an older generation than the row, so its result may not be recorded.
    capability->duringPublish = [this] {
        work->planIntelligenceWork("a", "transcription", "transcription-recipe", "r2", P::nearline, W::small, clock,
                                   "test");
    };
    try {
        pipeline->run(item, Media::audio, "/media/a.wav");
        ADD_FAILURE() << "no error";
    } catch (const LibraryStoreError& error) {
        EXPECT_EQ(error.kind(), LibraryStoreError::Kind::staleIntelligenceGeneration);
        EXPECT_STREQ(error.what(), "The intelligence work was superseded before it could publish.");
    }
    EXPECT_EQ(capability->calls(), (std::vector<std::string>{"prepare", "produceArtifact", "publish", "discard",
                                                             "publishedArtifactReference"}));
    // Handling the error must not touch the newer plan. The row is still planned for r2 and not
    // marked failed, although the old artifact was discarded.
    const auto row = stored();
    EXPECT_EQ(row.state, S::planned);
    EXPECT_EQ(row.generation, 1);
    EXPECT_EQ(row.revisionID, "r2");
}

TEST_F(Pipeline, InputTestByCapability) {
    struct Case {
        const char* capability;
        const char* placeholder;
        bool missing;
    };
    // Transcription depends on the media file and on its sidecar, whose path is the media path
    // with ".transcript.json" added. Transcript-embedding depends on neither, and visual-search on
    // the media file alone. The last row shows that ids are compared case-sensitively:
    // "Transcript-Embedding" gets no exemption, so a media placeholder counts as missing input.
    const std::vector<Case> cases = {
        {"transcription", "/m/a.wav", true},
        {"transcription", "/m/a.wav.transcript.json", true},
        {"transcription", "/m/other.wav", false},
        {"transcript-embedding", "/m/a.wav", false},
        {"transcript-embedding", "/m/a.wav.transcript.json", false},
        {"visual-search", "/m/a.wav", true},
        {"visual-search", "/m/a.wav.transcript.json", false},
        {"Transcript-Embedding", "/m/a.wav", true},
    };
    for (const auto& c : cases) {
        // Just one path is a placeholder in each case, so the result shows which file the
        // capability depends on.
        const IntelligencePlaceholderTest test = [&](const std::filesystem::path& p) { return p == c.placeholder; };
        EXPECT_EQ(intelligenceInputIsCloudPlaceholder("/m/a.wav", c.capability, test), c.missing)
            << c.capability << " " << c.placeholder;
        if (c.missing)
            EXPECT_THROW(requireLocalIntelligenceInput("/m/a.wav", c.capability, test),
                         CloudPlaceholder::UnavailableError);
        else
            EXPECT_NO_THROW(requireLocalIntelligenceInput("/m/a.wav", c.capability, test));
    }
    // Without the third argument the default placeholder test is used, here on a path in the test
    // folder.
    EXPECT_FALSE(intelligenceInputIsCloudPlaceholder(folder / "library.sqlite", "transcription"));

    // A sidecar placeholder requeues transcription work without calling the capability.
    placeholders = {"/media/a.wav.transcript.json"};
    // The placeholder is already set when the work is enqueued and started, so neither of those
    // refuses it; run() is what sends it back.
    const auto item = started();
    const auto requeued = pipeline->run(item, Media::audio, "/media/a.wav");
    EXPECT_EQ(requeued.state, S::queued);
    EXPECT_TRUE(capability->calls().empty());

    // Embedding work runs although the media file is a placeholder.
    sql("DELETE FROM intelligence_state");
    make(descriptorFor("transcript-embedding", {Media::audio}));
    placeholders = {"/media/a.wav"};
    EXPECT_EQ(pipeline->run(started(), Media::audio, "/media/a.wav").state, S::succeeded);
}

TEST_F(Pipeline, EnqueueRefusalsAndRetryLimit) {
    make(descriptorFor("visual-search", {Media::image}));
    // Taken before the refused calls, to show that a refusal writes nothing.
    const std::string before = snapshot();
    // The second call names an asset that the fixture never added and still expects
    // unsupportedMedia. The media type is therefore checked before the asset could matter.
    const std::vector<std::pair<std::function<void()>, IntelligenceCapabilityFactoryError>> refusals = {
        {[&] { pipeline->enqueue("transcription", "a", "r1", Media::image, P::nearline, W::small, false); },
         {FactoryKind::unknownCapability, "transcription"}},
        {[&] { pipeline->enqueue("visual-search", "zz", "r1", Media::audio, P::nearline, W::small, false); },
         {FactoryKind::unsupportedMedia, "visual-search"}},
    };
    for (const auto& [call, expected] : refusals) {
        try {
            call();
            ADD_FAILURE() << expected.what();
        } catch (const IntelligenceCapabilityFactoryError& error) {
            EXPECT_EQ(error, expected);
        }
    }
    EXPECT_EQ(snapshot(), before);

    struct Case {
        IntelligenceRetryPolicy policy;
        S state;
        std::int64_t attempts;
        const char* revision;
        bool ignoring;
        bool planned;
    };
    const auto bounded3 = IntelligenceRetryPolicy::bounded(3);
    const auto never = IntelligenceRetryPolicy::never();
    // bounded(3) refuses a row with 3 attempts and plans one with 2; never() plans at 0 and
    // refuses at 1. The limit holds for failed and deferred rows of the same revision. A new
    // revision or a cancelled row gets past it even at 3 attempts, and the ignoring flag gets past
    // it even at 9.
    const std::vector<Case> cases = {
        {bounded3, S::failed, 3, "r1", false, false}, {bounded3, S::failed, 2, "r1", false, true},
        {bounded3, S::failed, 9, "r1", true, true},   {bounded3, S::deferred, 3, "r1", false, false},
        {never, S::failed, 0, "r1", false, true},     {never, S::failed, 1, "r1", false, false},
        {bounded3, S::failed, 3, "r2", false, true},  {bounded3, S::cancelled, 3, "r1", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.state)) + " " + std::to_string(c.attempts) + " " + c.revision);
        sql("DELETE FROM intelligence_state");
        make(descriptorFor("transcription", {Media::audio}, c.policy));
        pipeline->enqueue("transcription", "a", "r1", Media::audio, P::nearline, W::small, false);
        // Sets the state and count directly instead of running the work that often. There is no
        // WHERE clause, which is fine only because the table was just emptied and holds this one
        // row.
        sql(std::string("UPDATE intelligence_state SET state = '") + rawValue(c.state) +
            "', attempt_count = " + std::to_string(c.attempts));
        try {
            const auto row = pipeline->enqueue("transcription", "a", c.revision, Media::audio, P::nearline, W::small,
                                               c.ignoring);
            EXPECT_TRUE(c.planned);
            EXPECT_EQ(row.state, S::queued);
            // Generation 1 tells a replanned row from the one that the first enqueue created.
            EXPECT_EQ(row.generation, 1);
        } catch (const IntelligenceCapabilityFactoryError& error) {
            EXPECT_FALSE(c.planned);
            EXPECT_EQ(error, IntelligenceCapabilityFactoryError(FactoryKind::retryLimitReached, "transcription"));
        }
    }
}

TEST_F(Pipeline, EnqueueLeavesUpToDateWorkAlone) {
    // For an unchanged revision and recipe, these three states mean that there is nothing to plan
    // again.
    for (S state : {S::queued, S::running, S::succeeded}) {
        sql("DELETE FROM intelligence_state");
        pipeline->enqueue("transcription", "a", "r1", Media::audio, P::nearline, W::small, false);
        sql(std::string("UPDATE intelligence_state SET state = '") + rawValue(state) + "'");
        const std::string before = snapshot();
        // Asks for another priority and scale on purpose. The row keeps nearline, so enqueueing
        // again is no way to raise the priority of work that is already up to date.
        const auto row = pipeline->enqueue("transcription", "a", "r1", Media::audio, P::interactive, W::sustained, false);
        EXPECT_EQ(row.state, state);
        EXPECT_EQ(row.priority, P::nearline);
        EXPECT_EQ(snapshot(), before) << rawValue(state);
    }
}

TEST_F(Pipeline, RunRefusesMismatchedWork) {
    // The item stays queued, which is reason enough for run() to refuse it. The first copy below
    // has the right state but another recipe. The second is still queued as well, yet expects
    // unknownCapability, so the capability is looked up before the state is checked.
    const auto q = pipeline->enqueue("transcription", "a", "r1", Media::audio, P::nearline, W::small, false);
    auto other = q;
    other.state = S::running;
    other.recipeIdentifier = "old-recipe";
    auto unknown = q;
    unknown.capabilityID = "visual-search";
    const std::vector<std::pair<LibraryIntelligenceWork, IntelligenceCapabilityFactoryError>> cases = {
        {q, {FactoryKind::incompatibleWork, "transcription"}},
        {other, {FactoryKind::incompatibleWork, "transcription"}},
        {unknown, {FactoryKind::unknownCapability, "visual-search"}},
    };
    for (const auto& [item, expected] : cases) {
        try {
            pipeline->run(item, Media::audio, "/media/a.wav");
            ADD_FAILURE() << expected.what();
        } catch (const IntelligenceCapabilityFactoryError& error) {
            EXPECT_EQ(error, expected);
        }
    }
    // Only this copy is marked running and the stored row stays queued. State and recipe now
    // match, which leaves the media type as the one thing wrong.
    auto running = q;
    running.state = S::running;
    try {
        pipeline->run(running, Media::image, "/media/a.wav");
        ADD_FAILURE() << "accepted";
    } catch (const IntelligenceCapabilityFactoryError& error) {
        EXPECT_EQ(error.kind(), FactoryKind::unsupportedMedia);
    }
    EXPECT_TRUE(capability->calls().empty());
    // Refused work is not settled as failed: the row is exactly as enqueue left it, with no
    // attempt spent.
    EXPECT_EQ(stored(), q);
}

}  // namespace
}  // namespace tovrin
