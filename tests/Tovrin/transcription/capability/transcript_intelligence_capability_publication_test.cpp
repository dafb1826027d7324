/*
 * Checks that publishing a transcript writes the sidecar next to the media and then the index, and
 * that discarding the artifact afterwards takes both back. Each test produces an artifact, changes
 * the media or sidecar around the publish call, and compares sidecar bytes, indexed texts and
 * reported failures. The artifact's context links the steps: it records whether publication began
 * and which bytes were written, and a later discard depends on that record. The rollback tests
 * make publish throw after its writes, since discard has something to undo only then.
 */
#include "capability_test_support.h"

namespace tovrin {
namespace {

using test::CapabilityFixture;
using test::completeDocument;
using test::fileBytes;
using test::writeBytes;
using ErrorKind = TranscriptIntelligenceCapabilityError::Kind;
using Stage = TovrinDiagnosticStage;

// A valid, non-null context of the wrong type, so that publish has to check the type as well as
// the pointer.
class OtherContext : public IntelligenceCapabilityArtifactContext {};

class TranscriptPublication : public CapabilityFixture {
protected:
    // Publication whose after-publish hook fails, so that the context ends recorded.
    void publishFailingAfterWrite(const IntelligenceCapabilityArtifact& artifact) {
        // The artifact already exists when the throwing hook is installed, so what rollback needs
        // has to travel in the artifact's context.
        makeCapability([](const IntelligenceCapabilityRequest&) { throw std::runtime_error("hook failed"); });
        // The sidecar and the index row are both in place when the hook throws. Publish passes the
        // exception on and leaves the undoing to discard.
        EXPECT_THROW(capability->publish(artifact, request()), std::runtime_error);
    }
    void indexPrevious(const TranscriptDocument& document) {
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(TranscriptSidecar::write(document, media));
        store->indexTranscript(media.string(), folder.path().string(), document, test::fixedDate(), test::fixedDate(),
                               document.effectiveCompletion());
    }
};

TEST_F(TranscriptPublication, WritesTheSidecarThenTheIndex) {
    const auto artifact = capability->produceArtifact(request());
    EXPECT_EQ(capability->publish(artifact, request()), std::nullopt);

    auto expected = engine->result;
    // The asset ID must match the one in the request; every other field has to come through as the
    // engine gave it.
    expected.assetID = "asset-1";
    EXPECT_EQ(TranscriptSidecar::load(media).value(), expected);
    EXPECT_EQ(fileBytes(sidecar()), encodeTranscriptJson(expected));
    EXPECT_EQ(indexedTexts(), std::vector<std::string>{"hello world"});
    const auto bookmarks = store->bookmarks(folder.path().string());
    ASSERT_EQ(bookmarks.count(media.string()), 1u);
    const auto locator = FolderLocator::decode(bookmarks.at(media.string()));
    ASSERT_TRUE(locator);
    EXPECT_EQ(locator->path, media.string());
    // A path alone would also match another file put in the same place; the inode ties the
    // bookmark to this one.
    EXPECT_EQ(locator->inode, FolderLocator::forPath(media)->inode);
    const auto state = contextOf(artifact).snapshot();
    EXPECT_TRUE(state.publicationBegan);
    // These exact bytes let a later discard tell whether the sidecar on disk is still the
    // published one.
    EXPECT_EQ(state.publishedSidecarData, fileBytes(sidecar()));
}

TEST_F(TranscriptPublication, RefusalsBeforeAnyWriteLeaveRollbackNothingToDo) {
    struct Case {
        const char* name;
        std::function<void()> change;
        ErrorKind expected;
    } cases[] = {
        {"touched by a nanosecond", [&] { test::touchMedia(media); }, ErrorKind::mediaChanged},
        {"grown", [&] { writeBytes(media, "RIFF-not-really-audio-longer"); }, ErrorKind::mediaChanged},
        {"deleted", [&] { std::filesystem::remove(media); }, ErrorKind::missingMedia},
    };
    for (const auto& c : cases) {
        // The previous case may have grown or deleted the media, so each one starts from the same
        // 21 bytes; the grown case then makes them 28.
        writeBytes(media, "RIFF-not-really-audio");
        const auto artifact = capability->produceArtifact(request());
        c.change();
        try {
            capability->publish(artifact, request());
            // Reached only when publish accepts the changed media. An exception of another type
            // escapes the loop and fails the test.
            ADD_FAILURE() << c.name;
        } catch (const TranscriptIntelligenceCapabilityError& e) {
            EXPECT_EQ(e.kind(), c.expected) << c.name;
        }
        EXPECT_FALSE(contextOf(artifact).snapshot().publicationBegan) << c.name;
        capability->discard(artifact, request());
        EXPECT_FALSE(std::filesystem::exists(sidecar())) << c.name;
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(TranscriptPublication, ForeignOrMissingContextIsAnInvalidArtifact) {
    for (const auto& artifact : {IntelligenceCapabilityArtifact{{}, nullptr},
                                 IntelligenceCapabilityArtifact{{}, std::make_shared<OtherContext>()}}) {
        try {
            capability->publish(artifact, request());
            ADD_FAILURE();
        } catch (const TranscriptIntelligenceCapabilityError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::invalidArtifact);
        }
        // Discard has to put up with the same unusable contexts without throwing.
        capability->discard(artifact, request());
    }
    EXPECT_FALSE(std::filesystem::exists(sidecar()));
}

TEST_F(TranscriptPublication, RollbackRestoresThePreviousSidecarExactlyAndReindexesIt) {
    auto previous = completeDocument(media, "old words");
    previous.assetID = "asset-1";
    indexPrevious(previous);
    // Bytes of our own spelling: the restore must not re-encode them.
    const std::string previousBytes = fileBytes(sidecar()) + "\n\n";
    // The trailing newlines still decode as the same transcript, so only a byte comparison can
    // show a re-encoded restore.
    writeBytes(sidecar(), previousBytes);

    const auto artifact = capability->produceArtifact(request());
    publishFailingAfterWrite(artifact);
    EXPECT_EQ(TranscriptSidecar::load(media).value().fullText, "hello world");
    EXPECT_EQ(indexedTexts(), std::vector<std::string>{"hello world"});

    capability->discard(artifact, request());
    EXPECT_EQ(fileBytes(sidecar()), previousBytes);
    EXPECT_EQ(indexedTexts(), std::vector<std::string>{"old words"});
    EXPECT_TRUE(failures.empty());

    // Again with the same artifact: the sidecar no longer holds what was
    // published, so the index follows it and nothing is reported.
    capability->discard(artifact, request());
    EXPECT_EQ(fileBytes(sidecar()), previousBytes);
    EXPECT_TRUE(failures.empty());
}

TEST_F(TranscriptPublication, RollbackWithoutPreviousSidecarRemovesSidecarAndRow) {
    const auto artifact = capability->produceArtifact(request());
    publishFailingAfterWrite(artifact);
    // Proves that the row existed, so its absence after discard is the rollback's doing.
    ASSERT_TRUE(store->summary(media.string()));
    capability->discard(artifact, request());
    EXPECT_FALSE(std::filesystem::exists(sidecar()));
    EXPECT_FALSE(store->summary(media.string()));
    EXPECT_TRUE(failures.empty());
}

TEST_F(TranscriptPublication, RollbackLeavesSomeoneElsesSidecarAndFollowsIt) {
    const auto artifact = capability->produceArtifact(request());
    publishFailingAfterWrite(artifact);

    const auto theirs = completeDocument(media, "their words");
    // Replaces the published sidecar, so discard must keep this file and index its words instead.
    ASSERT_TRUE(TranscriptSidecar::write(theirs, media));
    const auto theirBytes = fileBytes(sidecar());
    capability->discard(artifact, request());
    EXPECT_EQ(fileBytes(sidecar()), theirBytes);
    EXPECT_EQ(indexedTexts(), std::vector<std::string>{"their words"});
    EXPECT_TRUE(failures.empty());

    writeBytes(sidecar(), "not a transcript");
    capability->discard(artifact, request());
    EXPECT_EQ(fileBytes(sidecar()), "not a transcript");
    EXPECT_FALSE(store->summary(media.string()));
    // The first discard reported nothing, so this single failure comes from the second, which
    // keeps the unreadable file but drops its row.
    EXPECT_EQ(failureStages(), std::vector<Stage>{Stage::restore});
}

TEST_F(TranscriptPublication, RollbackAfterTheSidecarWasDeletedReportsTwiceAndRemovesTheRow) {
    const auto artifact = capability->produceArtifact(request());
    publishFailingAfterWrite(artifact);
    std::filesystem::remove(sidecar());
    capability->discard(artifact, request());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(failureStages(), (std::vector<Stage>{Stage::restore, Stage::restore}));
    EXPECT_FALSE(store->summary(media.string()));
    const auto& failure = failures.front();
    EXPECT_EQ(failure.code, TovrinErrorCode::transcriptCommitFailed);
    EXPECT_EQ(failure.operation, TovrinOperationID::transcriptCommit);
    EXPECT_EQ(failure.presentation.title, "Transcript Recovery Needs Attention");
    EXPECT_EQ(failure.settlement, TovrinFailureSettlement::partial);
    EXPECT_EQ(failure.recovery, TovrinRecoveryAction::retry);
    EXPECT_EQ(failure.diagnosticContext.nativeErrorDomain(), std::optional<std::string>("POSIX"));
    EXPECT_NE(failures[0].correlationID, failures[1].correlationID);
}

TEST_F(TranscriptPublication, UndecodableSidecarIsCopiedAsideAndRestoredExactly) {
    writeBytes(sidecar(), "{ broken");
    const auto artifact = capability->produceArtifact(request());
    publishFailingAfterWrite(artifact);
    const auto copy = folder / "talk.wav.transcript.json.corrupt-1790000000";
    ASSERT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(fileBytes(copy), "{ broken");

    capability->discard(artifact, request());
    // Restoring works on raw bytes, so the old content need not decode. With no transcript to
    // index, the row goes, and this counts as a clean rollback without a reported failure.
    EXPECT_EQ(fileBytes(sidecar()), "{ broken");
    EXPECT_FALSE(store->summary(media.string()));
    EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace tovrin
