/*
 * Checks the capability that turns one image or video into a stored embedding, calling prepare,
 * resolveTarget, produceArtifact, publish and discard directly, with no queue or service in
 * between. The fixture builds it on a counting provider and scripted frames, so a test can tell a
 * fresh embedding from a reused vector by the call counters. Producing makes an artifact without
 * storing it, publishing checks eligibility again before it writes the vector, and discarding
 * takes back what publishing wrote. Failures are told apart by error kind, and a progress callback
 * collects the stage names for the order checks.
 */
#include "indexing_fixture.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::at;
using test::testSpace;
using Error = ImageEmbeddingIntelligenceCapabilityError;

class Capability : public test::IndexingFixture {
protected:
    void SetUp() override {
        IndexingFixture::SetUp();
        trips = folderWithVisualSearch("d1");
        still = visualFile("a", "d1", "beach.jpg");
        clip = visualFile("v", "d1", "surf.mov");
        rebuild();
    }
    // Replaces the capability but keeps the provider, repository and library, so stored vectors
    // and call counts carry over. A test calls this again when it needs a hook that runs after the
    // vector is written.
    void rebuild(ImageEmbeddingIntelligenceCapability::AfterPublish afterPublish = {}) {
        capability = std::make_shared<ImageEmbeddingIntelligenceCapability>(
            visualSearchDescriptor(testSpace()), provider, repository, library, frames, std::move(afterPublish),
            [this](VisualEmbeddingStage stage) {
                // The lock lets the callback come from any thread. The tests read stages without
                // it, after the reporting call has returned.
                std::lock_guard lock(mutex);
                stages.push_back(rawValue(stage));
            });
    }
    // The revision is derived from the asset, so "a" gives "a-r1". It has to match the asset's
    // current revision, or the request is refused as stale.
    IntelligenceCapabilityRequest request(const std::string& asset, IntelligenceMediaType type, const std::string& path) {
        return {asset, asset + "-r1", 1, type, path};
    }
    // Catches the capability's own error type and no other. A different exception leaves the
    // helper and fails the test there, so a database error can't pass for a refusal.
    template <typename Body>
    void expectError(Error::Kind kind, Body body, const std::string& label) {
        try {
            body();
            ADD_FAILURE() << label << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), kind) << label;
        }
    }

    std::shared_ptr<test::CountingProvider> provider = std::make_shared<test::CountingProvider>();
    std::shared_ptr<test::ScriptedFrames> frames = std::make_shared<test::ScriptedFrames>();
    std::shared_ptr<ImageEmbeddingIntelligenceCapability> capability;
    std::mutex mutex;
    std::vector<std::string> stages;
    std::string trips, still, clip;
};

TEST_F(Capability, DescriptorCarriesTheRecipeProfileAndBoundedRetries) {
    const auto& d = capability->descriptor();
    EXPECT_EQ(d.capabilityID, "visual-search");
    EXPECT_EQ(d.displayName, "Visual Search");
    // The recipe is the space's identifier followed by the candidate rule. Work is matched by this
    // text, so a change to any part of it makes queued work of the old text incompatible.
    EXPECT_EQ(d.recipeIdentifier, "test-space|v1;visual-candidates=avfoundation-representative-frame-v2;time=10-or-zero;"
                                  "max=1024;sdr=true;tolerance=0.5");
    EXPECT_EQ(d.supportedMedia, (std::set<IntelligenceMediaType>{IntelligenceMediaType::image, IntelligenceMediaType::video}));
    EXPECT_EQ(d.retryPolicy, IntelligenceRetryPolicy::bounded(3));
    EXPECT_EQ(d.resources.intensity, IntelligenceResourceIntensity::intensive);
    EXPECT_EQ(d.resources.maximumConcurrency, 1);
    EXPECT_FALSE(d.resources.defersDuringPlayback);
    EXPECT_TRUE(d.resources.defersInLowPowerMode);
    EXPECT_TRUE(IntelligenceCapabilityFactory::isValidDescriptor(d));
}

TEST_F(Capability, TargetResolutionChecksMediaTypeExtensionEligibilityAndPath) {
    const auto upper = visualFile("u", "d1", "SHOUT.JPG");
    const auto gif = visualFile("g", "d1", "loop.gif");
    struct Case {
        const char* label;
        IntelligenceCapabilityRequest request;
        std::optional<Error::Kind> error;
    };
    // An empty error means that the target must resolve. The dot segments case reduces
    // "/./x/../beach.jpg" to "/beach.jpg" under the same folder, so it names the stored file,
    // while "/copy.jpg" names another path and is refused even though the asset ID is right.
    const Case cases[] = {
        {"upper-case JPG as image", request("u", IntelligenceMediaType::image, upper), std::nullopt},
        {"dot segments standardise to the path", request("a", IntelligenceMediaType::image, trips + "/./x/../beach.jpg"),
         std::nullopt},
        {"mov as video", request("v", IntelligenceMediaType::video, clip), std::nullopt},
        {"gif", request("g", IntelligenceMediaType::image, gif), Error::Kind::unsupportedVisualMedia},
        {"mov sent as image", request("v", IntelligenceMediaType::image, clip), Error::Kind::unsupportedVisualMedia},
        {"jpg sent as video", request("a", IntelligenceMediaType::video, still), Error::Kind::unsupportedVisualMedia},
        {"audio", request("a", IntelligenceMediaType::audio, still), Error::Kind::unsupportedVisualMedia},
        {"document", request("a", IntelligenceMediaType::document, still), Error::Kind::unsupportedVisualMedia},
        {"another path to the asset", request("a", IntelligenceMediaType::image, trips + "/copy.jpg"),
         Error::Kind::staleOrDisabledSubject},
        {"an older revision", {"a", "a-r0", 1, IntelligenceMediaType::image, still}, Error::Kind::staleOrDisabledSubject},
    };
    for (const auto& c : cases) {
        if (c.error) {
            expectError(*c.error, [&] { capability->prepare(c.request); }, c.label);
        } else {
            EXPECT_EQ(capability->resolveTarget(c.request).canonicalPath, standardizedPath(c.request.mediaURL.string()))
                << c.label;
        }
    }
}

TEST_F(Capability, UnsupportedMediaFailsBeforeTheLibraryIsRead) {
    // With the library's tables gone any read would fail with a database error.
    sql("DROP TABLE directory_capabilities");
    expectError(Error::Kind::unsupportedVisualMedia,
                [&] { capability->prepare(request("a", IntelligenceMediaType::audio, still)); }, "audio");
    // The same call with a supported type gets past the media check and hits the dropped table.
    // This proves that the drop takes effect, so the audio case above really did fail earlier.
    EXPECT_THROW(capability->prepare(request("a", IntelligenceMediaType::image, still)), std::exception);
}

TEST_F(Capability, StillImageIsEmbeddedPublishedAndThenReusedWithoutDecoding) {
    const auto r = request("a", IntelligenceMediaType::image, still);
    auto artifact = capability->produceArtifact(r);
    EXPECT_EQ(provider->fileCalls, 1);
    EXPECT_TRUE(artifact.opaqueValue.empty());
    const auto reference = capability->publish(artifact, r);
    ASSERT_TRUE(reference);
    EXPECT_EQ(std::string(reference->begin(), reference->end()), R"({"vectors":1})");
    // Thirteen bytes: two braces, nine for the quoted key, the colon and the digit. The reference
    // is therefore compact JSON with no spaces or terminator.
    EXPECT_EQ(reference->size(), 13u);
    EXPECT_EQ(stages, (std::vector<std::string>{"Processing image", "Saving visual search"}));
    const auto subjects = repository->publishedSubjects(testSpace());
    ASSERT_EQ(subjects.size(), 1u);
    EXPECT_EQ(subjects.begin()->candidateID, "a#still-image-v1");
    EXPECT_EQ(subjects.begin()->scopeID, "d1");

    // Emptied so that the check below sees the second call alone. Reuse reports no stage at all,
    // not even the one for processing.
    stages.clear();
    (void)capability->produceArtifact(r);
    EXPECT_EQ(provider->fileCalls, 1) << "a stored vector of the same revision and space is reused";
    EXPECT_TRUE(stages.empty());
}

TEST_F(Capability, VectorOfAnotherSpaceIsNotReused) {
    // Same three dimensions but another identifier, so the vector would fit by size. The
    // identifier alone has to rule it out.
    const auto other = EmbeddingSpaceIdentity::make("test-space|v0", 3);
    repository->publish(test::stillSubject("a", "d1", "a-r1"), NormalizedEmbedding::make({1, 0, 0}, other, 1e-3),
                        at("2026-01-01 00:00:00.000"));
    (void)capability->produceArtifact(request("a", IntelligenceMediaType::image, still));
    EXPECT_EQ(provider->fileCalls, 1);
}

TEST_F(Capability, EmbeddingOfAnotherSpaceIsRefused) {
    // The reverse of the case above: the identifier matches and the dimension is 4 instead of 3.
    // The space is compared as a whole, so this fails while producing, before anything could be
    // published.
    provider->answerSpace = EmbeddingSpaceIdentity::make("test-space|v1", 4);
    EXPECT_THROW(capability->produceArtifact(request("a", IntelligenceMediaType::image, still)), EmbeddingVectorError);
}

TEST_F(Capability, VideoUsesTheFrameAtTenSecondsAndItsActualTime) {
    frames->timestamp = 0;  // a short video: the generator fell back to the start
    const auto r = request("v", IntelligenceMediaType::video, clip);
    auto artifact = capability->produceArtifact(r);
    ASSERT_EQ(frames->requests.size(), 1u);
    // The request still asks for ten seconds although the scripted frame comes from time 0. The
    // time that was asked for and the time that was delivered are separate values.
    EXPECT_EQ(frames->requests[0], (std::pair<double, bool>{10, true}));
    EXPECT_EQ(provider->imageCalls, 1);
    (void)capability->publish(artifact, r);
    EXPECT_EQ(stages, (std::vector<std::string>{"Reading video frame", "Embedding", "Saving visual search"}));
    const auto subjects = repository->publishedSubjects(testSpace());
    ASSERT_EQ(subjects.size(), 1u);
    EXPECT_EQ(subjects.begin()->candidateID, "v#video-thumbnail-v2");
    EXPECT_EQ(subjects.begin()->candidateKind, VisualEmbeddingCandidateKind::videoThumbnail);
}

TEST_F(Capability, FrameFailureReachesTheCaller) {
    frames->failure = std::make_exception_ptr(VisualThumbnailGeneratorError::timedOut());
    EXPECT_THROW(capability->produceArtifact(request("v", IntelligenceMediaType::video, clip)),
                 VisualThumbnailGeneratorError);
    EXPECT_EQ(provider->imageCalls, 0);
}

TEST_F(Capability, PublishIsRefusedWhenEligibilityChangedAfterProduce) {
    struct Change {
        const char* label;
        std::string apply;
        std::string undo;
    };
    // The second case points the asset at "a-r2", so that revision is added beforehand. The asset
    // itself stays on "a-r1", which the first produce call relies on.
    addAsset("a", "a-r2", false);
    const Change changes[] = {
        {"Visual Search turned off", "UPDATE directory_capabilities SET enabled = 0",
         "UPDATE directory_capabilities SET enabled = 1"},
        {"a new revision", "UPDATE assets SET current_revision_id = 'a-r2' WHERE asset_id = 'a'",
         "UPDATE assets SET current_revision_id = 'a-r1' WHERE asset_id = 'a'"},
        {"folder offline", "UPDATE monitored_directories SET availability = 'offline'",
         "UPDATE monitored_directories SET availability = 'available'"},
    };
    for (const auto& change : changes) {
        const auto r = request("a", IntelligenceMediaType::image, still);
        const auto artifact = capability->produceArtifact(r);
        // The change falls between producing and publishing. The artifact was valid when it was
        // made, so the refusal must come from a check that publish makes itself.
        sql(change.apply);
        expectError(Error::Kind::staleOrDisabledSubject, [&] { capability->publish(artifact, r); }, change.label);
        EXPECT_EQ(storedSubjects(), 0) << change.label;
        // Restores eligibility for the next case, whose produce call would otherwise be refused
        // before publish is reached.
        sql(change.undo);
    }
    // Undone, the same artifact publishes.
    const auto r = request("a", IntelligenceMediaType::image, still);
    EXPECT_TRUE(capability->publish(capability->produceArtifact(r), r));
}

TEST_F(Capability, PublishRefusesAnArtifactOfAnotherKind) {
    // Shares the base class with the real context but is another type, so holding a non-null
    // context isn't enough for publish to accept it.
    struct Foreign final : IntelligenceCapabilityArtifactContext {};
    const auto r = request("a", IntelligenceMediaType::image, still);
    expectError(Error::Kind::invalidArtifact, [&] { capability->publish({{}, nullptr}, r); }, "no context");
    expectError(Error::Kind::invalidArtifact, [&] { capability->publish({{}, std::make_shared<Foreign>()}, r); },
                "foreign context");
    // Discard is a cleanup step, so it ignores an artifact it doesn't recognise where publish
    // throws.
    EXPECT_NO_THROW(capability->discard({{}, std::make_shared<Foreign>()}, r));
}

TEST_F(Capability, DiscardRemovesOnlyWhatPublishWrote) {
    // The hook throws once the vector is written. That leaves a failed publish with a stored row
    // behind it, the state that discard has to clean up.
    rebuild([](const IntelligenceCapabilityRequest&) { throw std::runtime_error("after publish"); });
    const auto r = request("a", IntelligenceMediaType::image, still);
    const auto unpublished = capability->produceArtifact(r);
    // This artifact was never published, so there is nothing to take back and the call must not
    // fail.
    capability->discard(unpublished, r);
    EXPECT_EQ(storedSubjects(), 0);

    const auto artifact = capability->produceArtifact(r);
    EXPECT_THROW(capability->publish(artifact, r), std::runtime_error);
    EXPECT_EQ(storedSubjects(), 1) << "the vector stays written when the after-publish step fails";
    // Another revision of another asset stays.
    repository->publish(test::stillSubject("b", "d1", "b-r1"), NormalizedEmbedding::make({1, 0, 0}, testSpace(), 1e-3),
                        at("2026-01-01 00:00:00.000"));
    // Two vectors are stored now. Discard removes the one for "a", which its own publish wrote,
    // and the count goes from 2 to 1.
    capability->discard(artifact, r);
    EXPECT_EQ(storedSubjects(), 1);
    EXPECT_EQ(repository->publishedSubjects(testSpace()).begin()->assetID, "b");
}

TEST_F(Capability, CancelledRunStopsAfterTheEmbedding) {
    std::stop_source stop;
    // The stop is requested inside the embedding, which then returns normally. The cancellation
    // must come from a check made after the provider has answered.
    provider->onEmbed = [&](const std::string&) { stop.request_stop(); };
    IntelligenceRunStopScope scope(stop.get_token());
    EXPECT_THROW(capability->produceArtifact(request("a", IntelligenceMediaType::image, still)), CancellationError);
    // The stop source stays stopped after the first call, so the video run begins with the stop
    // already requested.
    EXPECT_THROW(capability->produceArtifact(request("v", IntelligenceMediaType::video, clip)), CancellationError);
    EXPECT_EQ(provider->imageCalls, 0) << "the stop after the frame comes before its embedding";
}

}  // namespace
}  // namespace tovrin
