// The transcript-embedding capability on its own: what a run embeds, the
// publish check against the segments read again, the two writes and their
// reference, the revert, the run's stop, and other recipes' vectors.
#include "related_search_test_support.h"

#include "Tovrin/intelligencework/intelligence_run_stop.h"

namespace tovrin {
namespace {

using CapabilityError = TranscriptEmbeddingIntelligenceCapabilityError;

// Builds the capability directly over the base fixture's transcripts, so most tests call its steps
// by hand: produceArtifact computes and writes no vectors, publish checks and writes, and discard
// takes the writes back. The callbacks passed to capability() let a test act in the middle of a
// run. One test goes through the pipeline and queue instead, to see the revert.
class TranscriptEmbeddingCapability : public test::RelatedSearchFixture {
protected:
    std::shared_ptr<TranscriptEmbeddingIntelligenceCapability> capability(
        std::shared_ptr<EmbeddingProviding> provider = test::tableProvider(),
        TranscriptEmbeddingIntelligenceCapability::AfterPublish afterPublish = {},
        TranscriptEmbeddingIntelligenceCapability::Progress progress = {}) {
        // The recipe comes from the provider, so the descriptor and the vectors agree on it. It is
        // read here, before the provider is moved into the capability below.
        auto descriptor = TranscriptEmbeddingIntelligenceCapability::makeDescriptor(provider->modelIdentifier());
        return std::make_shared<TranscriptEmbeddingIntelligenceCapability>(std::move(descriptor), std::move(provider),
                                                                           transcripts, std::move(afterPublish),
                                                                           std::move(progress));
    }
    // The asset and revision are constants, so the path is what tells one file's request from
    // another's in these tests.
    static IntelligenceCapabilityRequest requestFor(const std::string& path) {
        return {"asset", "revision", 1, IntelligenceMediaType::audio, path};
    }
    // An absent reference becomes "none", which cannot be mistaken for one of the JSON texts the
    // tests expect.
    static std::string text(const std::optional<IntelligenceBytes>& bytes) {
        return bytes ? std::string(bytes->begin(), bytes->end()) : "none";
    }
    // Runs and publishes; the reference as text.
    std::string runAndPublish(IntelligenceCapability& c, const std::string& path) {
        // One request serves all three steps, as publish compares the artifact with the segments
        // of the same file.
        const auto request = requestFor(path);
        c.prepare(request);
        const auto artifact = c.produceArtifact(request);
        return text(c.publish(artifact, request));
    }
};

TEST_F(TranscriptEmbeddingCapability, DescriptorIsTheBuiltInDeclarationWithTheRecipeAndThreeAttempts) {
    const auto descriptor = TranscriptEmbeddingIntelligenceCapability::makeDescriptor("recipe-x");
    EXPECT_EQ(descriptor.capabilityID, "transcript-embedding");
    EXPECT_EQ(descriptor.displayName, "Semantic Search");
    EXPECT_EQ(descriptor.recipeIdentifier, "recipe-x");
    EXPECT_EQ(descriptor.supportedMedia, (std::set<IntelligenceMediaType>{IntelligenceMediaType::audio,
                                                                         IntelligenceMediaType::video}));
    // Three is the limit on attempts. It belongs to the descriptor, so the capability itself holds
    // no retry loop that these tests would see.
    EXPECT_EQ(descriptor.retryPolicy, IntelligenceRetryPolicy::bounded(3));
}

// Blank text gets no vector but a skip record. Of the four segments, "alpha" and "beta" give the
// two vectors, and the spaces and the empty text give the two skips.
TEST_F(TranscriptEmbeddingCapability, PublishWritesVectorsAndSkipsOfBlankSegmentsAndCountsThem) {
    const auto path = addMedia("a.m4a", {"alpha", "   ", "beta", ""});
    const auto other = addMedia("b.m4a", {"gamma"});
    auto c = capability(test::tableProvider({{"alpha", {0, 1, 0}}, {"beta", {0, 0, 1}}}));

    EXPECT_EQ(runAndPublish(*c, path), R"({"skipped":2,"vectors":2})");
    EXPECT_EQ(vectorCount(), 2);
    EXPECT_EQ(transcriptSQL("SELECT COUNT(*) FROM transcript_vector_skips"), "2");
    // Only the other file is left, and a second run of this one finds nothing to do.
    EXPECT_EQ(pendingCount(), 1);
    // A skip settles a segment just as a vector does. If blank segments stayed pending, this
    // second run would count two skips again.
    EXPECT_EQ(runAndPublish(*c, path), R"({"skipped":0,"vectors":0})");
    EXPECT_EQ(runAndPublish(*c, other), R"({"skipped":0,"vectors":1})");
    EXPECT_EQ(pendingCount(), 0);

    // The stored vectors are the table's, so the nearest to "beta" is its segment.
    const auto rows = DurableTranscriptEmbeddingService::findRelatedSegments(
        *test::tableProvider({{"beta", {0, 0, 1}}}), *transcripts, "beta", std::nullopt);
    // Three vectors are stored by now, yet one row may come back: the vector of "alpha", {0, 1,
    // 0}, is at right angles to the query's {0, 0, 1}. The assert also ends the test before
    // rows[0] is read from an empty result.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "beta");
}

TEST_F(TranscriptEmbeddingCapability, ProgressSeesEachRowBeforeItIsEmbedded) {
    const auto path = addMedia("a.m4a", {"one", "two", "three"});
    auto provider = std::make_shared<test::ScriptedEmbeddingProvider>();
    std::vector<std::string> calls;
    // The provider's hook and the progress callback write to the same list, which is what makes
    // their order visible.
    provider->beforeEmbedding = [&](std::string_view text) { calls.push_back("embed " + std::string(text)); };
    auto c = capability(provider, {}, [&](const auto&, const TranscriptSegmentTextRow& row, std::int64_t position,
                                          std::int64_t count) {
        calls.push_back(std::to_string(position) + "/" + std::to_string(count) + " " + row.text);
    });
    runAndPublish(*c, path);
    // Positions start at 1, and progress is reported before the matching embedding starts, so
    // "2/3" means that one segment is done.
    EXPECT_EQ(calls, (std::vector<std::string>{"1/3 one", "embed one", "2/3 two", "embed two", "3/3 three", "embed three"}));
}

// Each edit happens between producing and publishing. The artifact was made from the segments as
// they were then, and publish has to notice that they no longer match.
TEST_F(TranscriptEmbeddingCapability, PublishRefusesWhenTheSegmentsChangedAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(TranscriptEmbeddingCapability&, const std::string&)> edit;
    };
    const Case cases[] = {
        {"a segment's text edited",
         [](auto& f, const std::string& path) { f.indexTranscript(path, {"one", "two edited"}); }},
        {"a segment added", [](auto& f, const std::string& path) { f.indexTranscript(path, {"one", "two", "three"}); }},
        {"a segment embedded meanwhile",
         [](auto& f, const std::string& path) {
             // The limit of 1 takes a single pending segment of the two, so the file ends up half
             // embedded by someone else.
             const auto rows = f.transcripts->vectorRepository().pendingSegments(test::kTableRecipe, 1, path);
             f.transcripts->storeEmbeddings(
                 {{rows.at(0).segmentID, test::tableProvider()->normalizedEmbedding("x")}});
         }},
        {"the transcript removed", [](auto& f, const std::string& path) { f.transcripts->deleteTranscript(path); }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        // Every row starts from a file with two unembedded segments, so nothing left by the
        // previous edit can cause the refusal.
        transcripts->deleteAllTranscripts();
        const auto path = addMedia("a.m4a", {"one", "two"});
        auto c = capability();
        const auto request = requestFor(path);
        const auto artifact = c->produceArtifact(request);
        edit(*this, path);
        // Counted after the edit, because the "embedded meanwhile" row stores a vector itself.
        // Zero would be the wrong expectation there; what matters is that publish adds nothing.
        const auto before = vectorCount();
        try {
            c->publish(artifact, request);
            // ADD_FAILURE records the error and lets the loop go on to the remaining rows, where
            // FAIL would leave the test.
            ADD_FAILURE() << "published";
        } catch (const CapabilityError& error) {
            EXPECT_EQ(error.kind(), CapabilityError::Kind::transcriptChanged);
        }
        EXPECT_EQ(vectorCount(), before);
        EXPECT_EQ(transcriptSQL("SELECT COUNT(*) FROM transcript_vector_skips"), "0");
    }
}

TEST_F(TranscriptEmbeddingCapability, PublishRefusesAnArtifactItDidNotProduce) {
    const auto path = addMedia("a.m4a", {"one"});
    try {
        // The file does have a segment to embed, so the refusal comes from the empty artifact. Its
        // kind is invalidArtifact, distinct from the transcriptChanged of a stale one.
        capability()->publish({}, requestFor(path));
        FAIL() << "published";
    } catch (const CapabilityError& error) {
        EXPECT_EQ(error.kind(), CapabilityError::Kind::invalidArtifact);
    }
}

TEST_F(TranscriptEmbeddingCapability, DiscardAfterPublishRemovesVectorsAndSkipsAndNothingBefore) {
    const auto path = addMedia("a.m4a", {"one", " ", "two"});
    const auto kept = addMedia("b.m4a", {"kept"});
    auto c = capability();
    // This file is published first so that its one vector can show that discarding the other
    // file's artifact leaves it alone.
    runAndPublish(*c, kept);

    const auto request = requestFor(path);
    const auto artifact = c->produceArtifact(request);
    c->discard(artifact, request);  // not published: nothing to remove
    EXPECT_EQ(vectorCount(), 1);
    c->publish(artifact, request);
    // One vector from the kept file and two from "one" and "two"; the blank segment between them
    // is a skip and is not counted here.
    EXPECT_EQ(vectorCount(), 3);
    c->discard(artifact, request);
    EXPECT_EQ(vectorCount(), 1);
    EXPECT_EQ(transcriptSQL("SELECT COUNT(*) FROM transcript_vector_skips"), "0");
    // All three segments of the file are pending again. The blank one is among them because its
    // skip was removed together with the vectors.
    EXPECT_EQ(pendingCount(), 3);
}

TEST_F(TranscriptEmbeddingCapability, AFailingAfterPublishIsThePublishFailureAndThePipelineReverts) {
    const auto path = addMedia("a.m4a", {"one", "two"});
    const auto target = registerTarget(path);
    // The callback belongs to publishing, so its exception counts as a failure of publish even
    // though the capability's own work went well.
    auto c = capability(test::tableProvider(), [](const auto&) { throw std::runtime_error("after publish"); });
    auto pipeline = std::make_shared<IntelligencePipeline>(*library, IntelligenceCapabilityFactory({c}),
                                                           [] { return std::chrono::system_clock::now(); },
                                                           [](const std::filesystem::path&) { return false; });
    TranscriptEmbeddingIntelligenceQueue queue(library, pipeline, scheduler, c->descriptor().resources);
    queue.enqueue(target, IntelligenceMediaType::audio, LibraryIntelligencePriority::interactive, 2, false);
    const auto claim = queue.claimNext().claim();
    ASSERT_TRUE(claim);
    // The original exception reaches the caller, while the work item is stored as failed under the
    // pipeline's own code. Both halves are checked, here and on the next line.
    EXPECT_THROW(queue.process(*claim), std::runtime_error);
    EXPECT_EQ(workOf(path), "failed capability-execution-failed");
    EXPECT_EQ(vectorCount(), 0);
    // With the vectors taken back, both segments are pending, so a later run can embed them from
    // the start.
    EXPECT_EQ(pendingCount(), 2);
}

TEST_F(TranscriptEmbeddingCapability, TheRunsStopIsSeenBetweenSegments) {
    const auto path = addMedia("a.m4a", {"one", "two", "three"});
    std::stop_source stop;
    std::int64_t embedded = 0;
    // Progress comes before the embedding, so position - 1 is the number already done. Position 1
    // sets 0, position 2 sets 1 and asks for the stop, and the value staying at 1 proves that a
    // third segment was not begun.
    auto c = capability(test::tableProvider(), {}, [&](const auto&, const auto&, std::int64_t position, std::int64_t) {
        embedded = position - 1;
        if (position == 2) stop.request_stop();
    });
    // The token reaches the capability through this scope and not as an argument, so the scope has
    // to be alive while produceArtifact runs.
    IntelligenceRunStopScope scope(stop.get_token());
    EXPECT_THROW(c->produceArtifact(requestFor(path)), CancellationError);
    EXPECT_EQ(embedded, 1);
    EXPECT_EQ(vectorCount(), 0);
}

TEST_F(TranscriptEmbeddingCapability, AnotherRecipesVectorsCountForNothing) {
    const auto path = addMedia("a.m4a", {"one", "two"});
    // The same file is first embedded under another recipe. Those two vectors exist, yet both
    // segments still count as pending for the current one.
    runAndPublish(*capability(test::tableProvider({}, "older-recipe")), path);
    EXPECT_EQ(vectorCount("older-recipe"), 2);
    EXPECT_EQ(pendingCount(), 2);
    EXPECT_EQ(runAndPublish(*capability(), path), R"({"skipped":0,"vectors":2})");
    EXPECT_EQ(vectorCount(), 2);
    // Publishing under the current recipe replaces the older vectors, so the file does not keep
    // two sets.
    EXPECT_EQ(vectorCount("older-recipe"), 0);
}

TEST_F(TranscriptEmbeddingCapability, TheProvidersOtherErrorsEndTheRun) {
    const auto path = addMedia("a.m4a", {"one", "unknown"});
    // The table has "one" but lacks "unknown", so the run fails on its second segment, after a
    // first one that worked.
    auto strict = std::make_shared<TableEmbeddingProvider>(test::kTableRecipe,
                                                           std::map<std::string, std::vector<float>>{{"one", {1, 0}}});
    // The provider's error keeps its own type on the way out; it is neither turned into a skip nor
    // wrapped in the capability's error.
    EXPECT_THROW(capability(strict)->produceArtifact(requestFor(path)), TableEmbeddingProvider::MissingTextError);
    auto noModel = std::make_shared<ContextualEmbeddingProvider>(nullptr);
    try {
        capability(noModel)->produceArtifact(requestFor(path));
        FAIL() << "embedded without a model";
    } catch (const EmbeddingError& error) {
        EXPECT_EQ(error.kind(), EmbeddingError::Kind::modelUnavailable);
    }
}

}  // namespace
}  // namespace tovrin
