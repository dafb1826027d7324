/*
 * Checks how a media file is renamed or moved together with its transcript sidecar and the hidden
 * checkpoint files beside it. MediaCompanionPlan works out source and destination paths from text
 * alone, and MediaCompanionService then validates a batch of plans and carries it out on disk. Two
 * promises recur: a batch that is refused has moved nothing, and a move that fails midway puts
 * back what had already moved. Failures are injected by swapping the executor's moveItem for one
 * that throws on a chosen call. The suggestion cases at the end look for names that are free for
 * both the media and its sidecar.
 */
#include "Tovrin/fileops/fileops.h"
#include "tests/Tovrin/fileops/fileops_test_support.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace tovrin::test;
using CompanionKind = MediaCompanionError::Kind;

TEST(MediaCompanionPlan, RenameResolvesTheTypedName) {
    struct Case {
        std::string media, typed;
        std::optional<std::string> destination;
    };
    // A typed name is trimmed, then takes the old extension if it has none of its own: "Interview"
    // becomes "Interview.mov", while "Interview.mp4" stays. A change of case alone counts as a
    // rename. The string with the embedded NUL is given its length of 3, since a plain literal
    // would end after the "a".
    const std::vector<Case> cases = {
        {"/m/clip.mov", "Interview", "/m/Interview.mov"},
        {"/m/clip.mov", "  Interview.mp4 \n", "/m/Interview.mp4"},
        {"/m/Notes", "Ideas", "/m/Ideas"},
        {"/m/clip.mov", "CLIP", "/m/CLIP.mov"},
        {"/m/clip.mov", "   ", std::nullopt},
        {"/m/clip.mov", "a/b", std::nullopt},
        {"/m/clip.mov", ".", std::nullopt},
        {"/m/clip.mov", "..", std::nullopt},
        {"/m/clip.mov", " .. ", std::nullopt},
        {"/m/clip.mov", std::string("a\0b", 3), std::nullopt},
        {"/m/clip.mov", "clip", std::nullopt},
        {"/m/clip.mov", "clip.mov", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto plan = MediaCompanionPlan::rename(c.media, c.typed);
        // ASSERT rather than EXPECT, because the lines below dereference c.destination whenever
        // there is a plan; the two must be present or absent together.
        ASSERT_EQ(plan.has_value(), c.destination.has_value()) << c.typed;
        // Only an unchanged name is refused though usable.
        if (c.typed != "clip" && c.typed != "clip.mov") {
            // Ties the two functions together, so that a name reported as usable is also one that
            // rename accepts, and the reverse.
            EXPECT_EQ(MediaCompanionPlan::isUsableName(c.typed), c.destination.has_value()) << c.typed;
        }
        if (!plan) continue;
        EXPECT_EQ(plan->mediaDestination, *c.destination);
        EXPECT_EQ(plan->sidecarSource, c.media + ".transcript.json");
        EXPECT_EQ(plan->sidecarDestination, *c.destination + ".transcript.json");
    }
}

// Folders are compared after "." and ".." are resolved in the text: "/m/./" and "/m/sub/.." both
// come down to "/m", so nothing would move and there is no plan. In the same way "/n/./x/.."
// becomes "/n" in the destination. A blank name gives no plan even for another folder.
TEST(MediaCompanionPlan, MoveIntoItsOwnFolderIsNoMove) {
    EXPECT_FALSE(MediaCompanionPlan::move("/m/clip.mov", "/m/./", "clip.mov"));
    EXPECT_FALSE(MediaCompanionPlan::move("/m/clip.mov", "/m/sub/..", "clip.mov"));
    EXPECT_FALSE(MediaCompanionPlan::move("/m/clip.mov", "/n", " "));
    const auto plan = MediaCompanionPlan::move("/m/clip.mov", "/n/./x/..", "clip 2.mov");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->mediaSource, "/m/clip.mov");
    EXPECT_EQ(plan->mediaDestination, "/n/clip 2.mov");
}

struct CompanionFixture : ::testing::Test {
    TempFolder temp;
    fs::path media = temp / "media";
    fs::path dest = temp / "dest";
    // The journal lives inside the temporary folder, so a test can look for records left there.
    // The initializer reads temp, which therefore has to be declared first.
    MediaCompanionService service = MediaCompanionService::withJournalDirectory(temp / "journal");
    void SetUp() override {
        fs::create_directories(media);
        fs::create_directories(dest);
    }
    std::string p(const fs::path& path) const { return path.string(); }
    // move gives no plan when source and destination are the same, and the result is dereferenced
    // unchecked. The folder passed in must therefore not be media itself.
    MediaCompanionPlan planInto(const std::string& name, const fs::path& folder) const {
        return *MediaCompanionPlan::move(p(media / name), p(folder), name);
    }
    // Runs a batch that must be refused and hands back the reason; payload, when given, receives
    // the name the error carries. Any other type of exception passes through and fails the test.
    CompanionKind refusal(const std::vector<MediaCompanionPlan>& plans, std::string* payload = nullptr) const {
        try {
            service.executeBatch(plans).result();
        } catch (const MediaCompanionError& error) {
            if (payload) *payload = error.payload();
            return error.kind();
        }
        ADD_FAILURE() << "batch ran";
        // The return type demands some value here. The failure has already been recorded, so the
        // test fails whatever the caller expected.
        return CompanionKind::rollbackFailed;
    }
};

TEST_F(CompanionFixture, SidecarsMoveWithTheirMediaOnly) {
    writeText(media / "clip.mov", "video");
    writeText(media / "clip.mov.transcript.json", "{}");
    writeText(media / "song.mp3", "audio");
    // song.mp3 has no sidecar of its own, so this one at the destination is not in its way. It
    // must neither block the move nor be counted as moved, hence the false in the results.
    writeText(dest / "song.mp3.transcript.json", "someone else's");
    const auto results = service.executeBatch({planInto("clip.mov", dest), planInto("song.mp3", dest)}).result();
    EXPECT_EQ(results, (std::vector<MediaCompanionResult>{{p(dest / "clip.mov"), true}, {p(dest / "song.mp3"), false}}));
    EXPECT_EQ(readText(dest / "clip.mov.transcript.json"), "{}");
    EXPECT_EQ(readText(dest / "song.mp3.transcript.json"), "someone else's");
    EXPECT_FALSE(present(media / "clip.mov") || present(media / "clip.mov.transcript.json"));
}

TEST_F(CompanionFixture, RenameWithoutSidecarNeedsNoRecordAndWithOneIsJournalled) {
    writeText(media / "clip.mov", "video");
    MediaCompanionService unjournalled;  // no journal folder at all
    // With no sidecar only one file moves, so there is no half-finished state to record and the
    // missing journal does not matter.
    EXPECT_EQ(unjournalled.execute(*MediaCompanionPlan::rename(p(media / "clip.mov"), "Interview")).result().movedSidecar, false);
    EXPECT_TRUE(present(media / "Interview.mov"));
    writeText(media / "Interview.mov.transcript.json", "{}");
    // Now two files would move, which calls for a record. Without a place to write one the service
    // has to refuse before the first move, as the next check confirms.
    EXPECT_THROW(unjournalled.execute(*MediaCompanionPlan::rename(p(media / "Interview.mov"), "Talk")).result(),
                 DurableFileMutationError);
    EXPECT_TRUE(present(media / "Interview.mov"));
    // The same rename succeeds once a journal folder is available, so it was the journal and not
    // the plan that stopped it.
    EXPECT_TRUE(service.execute(*MediaCompanionPlan::rename(p(media / "Interview.mov"), "Talk")).result().movedSidecar);
    EXPECT_TRUE(present(media / "Talk.mov.transcript.json"));
}

TEST_F(CompanionFixture, ValidationRefusesBeforeAnythingMoves) {
    writeText(media / "a.mov", "a");
    writeText(media / "a.mov.transcript.json", "{}");
    writeText(media / "b.mov", "b");
    writeText(temp / "other" / "a.mov", "second a");
    writeText(temp / "taken" / "a.mov.transcript.json", "theirs");
    writeText(temp / "full" / "a.mov", "full");
    std::string name;

    // Both plans end at "b.mov" in dest. The error names the later plan by its source file,
    // "a.mov", not by the destination they share.
    EXPECT_EQ(refusal({planInto("b.mov", dest), MediaCompanionPlan::move(p(temp / "other" / "a.mov"), p(dest), "b.mov").value()},
                      &name),
              CompanionKind::conflictingBatchPaths);
    EXPECT_EQ(name, "a.mov");
    // One plan leaves b.mov, another arrives there.
    EXPECT_EQ(refusal({planInto("b.mov", dest), MediaCompanionPlan::between(p(dest / "x.mov"), p(media / "b.mov"))}),
              CompanionKind::conflictingBatchPaths);
    // Both faults are present, a missing source and a taken destination, and the missing source is
    // the one reported.
    EXPECT_EQ(refusal({MediaCompanionPlan::between(p(media / "gone.mov"), p(temp / "full" / "a.mov"))}),
              CompanionKind::sourceMissing);
    EXPECT_EQ(refusal({planInto("a.mov", temp / "full")}, &name), CompanionKind::mediaDestinationExists);
    EXPECT_EQ(name, "a.mov");
    // Only the sidecar's name is taken in this folder. As a.mov does bring a sidecar, that is
    // enough to refuse the media as well, and the error names the sidecar.
    try {
        service.execute(planInto("a.mov", temp / "taken")).result();
        ADD_FAILURE();
    } catch (const MediaCompanionError& error) {
        EXPECT_EQ(error, MediaCompanionError(CompanionKind::sidecarDestinationExists, "a.mov.transcript.json"));
        EXPECT_STREQ(error.what(), "A transcript named \u201ca.mov.transcript.json\u201d already exists in the destination.");
    }
    EXPECT_TRUE(present(media / "a.mov") && present(media / "a.mov.transcript.json") && present(media / "b.mov"));
    // Refusals come before journalling, so there is no record that a later recovery would have to
    // deal with.
    EXPECT_TRUE(records(temp / "journal").empty());
    EXPECT_STREQ(MediaCompanionError(CompanionKind::conflictingBatchPaths, "x").what(),
                 "\u201cx\u201d overlaps another selected file or transcript. Nothing was moved.");
    EXPECT_STREQ(MediaCompanionError(CompanionKind::sourceMissing).what(), "The file no longer exists.");
}

TEST_F(CompanionFixture, SidecarMoveFailureMovesTheMediaBack) {
    writeText(media / "clip.mov", "video");
    writeText(media / "clip.mov.transcript.json", "{}");
    CountingOperations counting;
    int moves = 0;
    auto ops = counting.wrap();
    // Copied before the member is replaced; a lambda that called ops.moveItem itself would end up
    // calling itself without end.
    const auto base = ops.moveItem;
    ops.moveItem = [&moves, base](const fs::path& a, const fs::path& b) {
        // The media goes first and the sidecar second, so the second call fails with the media
        // already at its destination. Only that one call throws; any later ones, such as those
        // that put things back, go through.
        if (++moves == 2) throw std::system_error(EIO, std::generic_category(), "injected sidecar failure");
        base(a, b);
    };
    service.mutationExecutor.operations = ops;
    // The injected error itself reaches the caller once the media has been put back.
    EXPECT_THROW(service.execute(planInto("clip.mov", dest)).result(), std::system_error);
    EXPECT_EQ(readText(media / "clip.mov"), "video");
    EXPECT_TRUE(present(media / "clip.mov.transcript.json"));
    EXPECT_FALSE(present(dest / "clip.mov"));
}

TEST_F(CompanionFixture, CheckpointFilesOfAnUnfinishedTranscriptionMoveWithTheSidecar) {
    // A partial sidecar with its journal, and a replace under way beside a complete one.
    writeText(media / "talk.wav", "audio");
    writeText(media / "talk.wav.transcript.json", "{\"partial\":true}");
    writeText(media / ".talk.wav.transcript.journal", "line\n");
    writeText(media / "redo.wav", "audio");
    writeText(media / "redo.wav.transcript.json", "{}");
    writeText(media / ".redo.wav.transcript.replacement.json", "{\"replacement\":true}");
    writeText(media / ".redo.wav.transcript.replacement.journal", "more\n");
    // Without a sidecar a journal is no one's: it stays, as does a name taken at the destination.
    writeText(media / "bare.wav", "audio");
    writeText(media / ".bare.wav.transcript.journal", "orphan\n");
    // For a checkpoint file a taken name is no ground for refusal, unlike for media or a sidecar:
    // the file is left behind and the batch goes on.
    writeText(dest / ".redo.wav.transcript.replacement.journal", "theirs\n");

    const auto results = service.executeBatch({planInto("talk.wav", dest), planInto("redo.wav", dest), planInto("bare.wav", dest)}).result();
    // The flag speaks of the sidecar alone. redo.wav reports true although one of its checkpoint
    // files stayed, and bare.wav reports false.
    EXPECT_EQ(results, (std::vector<MediaCompanionResult>{{p(dest / "talk.wav"), true}, {p(dest / "redo.wav"), true},
                                                          {p(dest / "bare.wav"), false}}));
    EXPECT_EQ(readText(dest / ".talk.wav.transcript.journal"), "line\n");
    EXPECT_EQ(readText(dest / ".redo.wav.transcript.replacement.json"), "{\"replacement\":true}");
    EXPECT_EQ(readText(dest / ".redo.wav.transcript.replacement.journal"), "theirs\n");
    EXPECT_EQ(readText(media / ".redo.wav.transcript.replacement.journal"), "more\n");
    EXPECT_FALSE(present(media / ".talk.wav.transcript.journal") || present(media / ".redo.wav.transcript.replacement.json"));
    EXPECT_EQ(readText(media / ".bare.wav.transcript.journal"), "orphan\n");
    EXPECT_FALSE(present(dest / ".bare.wav.transcript.journal"));

    // A rename keeps them beside the renamed media, and a failed move puts them all back.
    EXPECT_TRUE(service.execute(*MediaCompanionPlan::rename(p(dest / "talk.wav"), "Keynote")).result().movedSidecar);
    // The hidden names are built from the media name, so the journal has to be renamed too or it
    // would no longer be found beside "Keynote.wav".
    EXPECT_EQ(readText(dest / ".Keynote.wav.transcript.journal"), "line\n");
    CountingOperations counting;
    int moves = 0;
    auto ops = counting.wrap();
    const auto base = ops.moveItem;
    ops.moveItem = [&moves, base](const fs::path& a, const fs::path& b) {
        // Three files belong to Keynote.wav: the media, the sidecar and the journal. Failing on
        // the third leaves two finished moves to undo.
        if (++moves == 3) throw std::system_error(EIO, std::generic_category(), "injected checkpoint failure");
        base(a, b);
    };
    service.mutationExecutor.operations = ops;
    EXPECT_THROW(service.execute(*MediaCompanionPlan::move(p(dest / "Keynote.wav"), p(media), "Keynote.wav")).result(),
                 std::system_error);
    EXPECT_EQ(readText(dest / "Keynote.wav"), "audio");
    EXPECT_EQ(readText(dest / "Keynote.wav.transcript.json"), "{\"partial\":true}");
    EXPECT_EQ(readText(dest / ".Keynote.wav.transcript.journal"), "line\n");
    // Neither the media nor a partly moved journal may be left at the destination after the undo.
    EXPECT_FALSE(present(media / "Keynote.wav") || present(media / ".Keynote.wav.transcript.journal"));
}

TEST_F(CompanionFixture, SuggestionsSkipNamesTakenByMediaOrSidecar) {
    writeText(media / "Interview.mov", "v");
    writeText(dest / "Interview.mov", "taken");
    writeText(dest / "Interview 2.mov.transcript.json", "{}");
    // "Interview.mov" is taken by media. "Interview 2.mov" is free as media, but its sidecar name
    // is not, and moving there would attach a stranger's transcript. That leaves 3.
    EXPECT_EQ(service.suggestedMoveName(p(media / "Interview.mov"), p(dest)).result(), "Interview 3.mov");
    writeText(media / "Notes", "n");
    writeText(media / "Ideas", "taken");
    EXPECT_EQ(service.suggestedRenameName(p(media / "Notes"), "Ideas").result(), "Ideas 2");
    // Keeping the name, or moving into the folder the file is already in, is no change, so there
    // is nothing to suggest.
    EXPECT_EQ(service.suggestedRenameName(p(media / "Notes"), "Notes").result(), std::nullopt);
    EXPECT_EQ(service.suggestedMoveName(p(media / "Interview.mov"), p(media)).result(), std::nullopt);
    // Numbering starts at 2 even though "a.b.mov" itself is free here, so this function never
    // hands back the name it was given. The number goes before the last extension only.
    EXPECT_EQ(MediaCompanionService::firstAvailableName(p(temp / "empty" / "a.b.mov")), "a.b 2.mov");
}

}  // namespace
}  // namespace tovrin
