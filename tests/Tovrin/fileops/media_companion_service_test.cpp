#include "Tovrin/fileops/fileops.h"
#include "tests/Tovrin/fileops/fileops_test_support.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace tovrin::test;
using Kind = MediaCompanionError::Kind;

TEST(MediaCompanionPlan, RenameResolvesTheTypedName) {
    struct Case {
        std::string media, typed;
        std::optional<std::string> destination;
    };
    const std::vector<Case> cases = {
        {"/m/clip.mov", "Interview", "/m/Interview.mov"},
        {"/m/clip.mov", "  Interview.mp4 \n", "/m/Interview.mp4"},
        {"/m/Notes", "Ideas", "/m/Ideas"},
        {"/m/clip.mov", "CLIP", "/m/CLIP.mov"},
        {"/m/clip.mov", "   ", std::nullopt},
        {"/m/clip.mov", "a/b", std::nullopt},
        {"/m/clip.mov", ".", std::nullopt},
        {"/m/clip.mov", "..", std::nullopt},
        {"/m/clip.mov", "clip", std::nullopt},
        {"/m/clip.mov", "clip.mov", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto plan = MediaCompanionPlan::rename(c.media, c.typed);
        ASSERT_EQ(plan.has_value(), c.destination.has_value()) << c.typed;
        if (!plan) continue;
        EXPECT_EQ(plan->mediaDestination, *c.destination);
        EXPECT_EQ(plan->sidecarSource, c.media + ".transcript.json");
        EXPECT_EQ(plan->sidecarDestination, *c.destination + ".transcript.json");
    }
}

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
    MediaCompanionService service = MediaCompanionService::withJournalDirectory(temp / "journal");
    void SetUp() override {
        fs::create_directories(media);
        fs::create_directories(dest);
    }
    std::string p(const fs::path& path) const { return path.string(); }
    MediaCompanionPlan planInto(const std::string& name, const fs::path& folder) const {
        return *MediaCompanionPlan::move(p(media / name), p(folder), name);
    }
    Kind refusal(const std::vector<MediaCompanionPlan>& plans, std::string* payload = nullptr) const {
        try {
            service.executeBatch(plans).result();
        } catch (const MediaCompanionError& error) {
            if (payload) *payload = error.payload();
            return error.kind();
        }
        ADD_FAILURE() << "batch ran";
        return Kind::rollbackFailed;
    }
};

TEST_F(CompanionFixture, SidecarsMoveWithTheirMediaOnly) {
    writeText(media / "clip.mov", "video");
    writeText(media / "clip.mov.transcript.json", "{}");
    writeText(media / "song.mp3", "audio");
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
    EXPECT_EQ(unjournalled.execute(*MediaCompanionPlan::rename(p(media / "clip.mov"), "Interview")).result().movedSidecar, false);
    EXPECT_TRUE(present(media / "Interview.mov"));
    writeText(media / "Interview.mov.transcript.json", "{}");
    EXPECT_THROW(unjournalled.execute(*MediaCompanionPlan::rename(p(media / "Interview.mov"), "Talk")).result(),
                 DurableFileMutationError);
    EXPECT_TRUE(present(media / "Interview.mov"));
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

    EXPECT_EQ(refusal({planInto("b.mov", dest), MediaCompanionPlan::move(p(temp / "other" / "a.mov"), p(dest), "b.mov").value()},
                      &name),
              Kind::conflictingBatchPaths);
    EXPECT_EQ(name, "a.mov");
    // One plan leaves b.mov, another arrives there.
    EXPECT_EQ(refusal({planInto("b.mov", dest), MediaCompanionPlan::between(p(dest / "x.mov"), p(media / "b.mov"))}),
              Kind::conflictingBatchPaths);
    EXPECT_EQ(refusal({MediaCompanionPlan::between(p(media / "gone.mov"), p(temp / "full" / "a.mov"))}),
              Kind::sourceMissing);
    EXPECT_EQ(refusal({planInto("a.mov", temp / "full")}, &name), Kind::mediaDestinationExists);
    EXPECT_EQ(name, "a.mov");
    try {
        service.execute(planInto("a.mov", temp / "taken")).result();
        ADD_FAILURE();
    } catch (const MediaCompanionError& error) {
        EXPECT_EQ(error, MediaCompanionError(Kind::sidecarDestinationExists, "a.mov.transcript.json"));
        EXPECT_STREQ(error.what(), "A transcript named \u201ca.mov.transcript.json\u201d already exists in the destination.");
    }
    EXPECT_TRUE(present(media / "a.mov") && present(media / "a.mov.transcript.json") && present(media / "b.mov"));
    EXPECT_TRUE(records(temp / "journal").empty());
    EXPECT_STREQ(MediaCompanionError(Kind::conflictingBatchPaths, "x").what(),
                 "\u201cx\u201d overlaps another selected file or transcript. Nothing was moved.");
    EXPECT_STREQ(MediaCompanionError(Kind::sourceMissing).what(), "The file no longer exists.");
}

TEST_F(CompanionFixture, SidecarMoveFailureMovesTheMediaBack) {
    writeText(media / "clip.mov", "video");
    writeText(media / "clip.mov.transcript.json", "{}");
    CountingOperations counting;
    int moves = 0;
    auto ops = counting.wrap();
    const auto base = ops.moveItem;
    ops.moveItem = [&moves, base](const fs::path& a, const fs::path& b) {
        if (++moves == 2) throw std::system_error(EIO, std::generic_category(), "injected sidecar failure");
        base(a, b);
    };
    service.mutationExecutor.operations = ops;
    EXPECT_THROW(service.execute(planInto("clip.mov", dest)).result(), std::system_error);
    EXPECT_EQ(readText(media / "clip.mov"), "video");
    EXPECT_TRUE(present(media / "clip.mov.transcript.json"));
    EXPECT_FALSE(present(dest / "clip.mov"));
}

TEST_F(CompanionFixture, SuggestionsSkipNamesTakenByMediaOrSidecar) {
    writeText(media / "Interview.mov", "v");
    writeText(dest / "Interview.mov", "taken");
    writeText(dest / "Interview 2.mov.transcript.json", "{}");
    EXPECT_EQ(service.suggestedMoveName(p(media / "Interview.mov"), p(dest)).result(), "Interview 3.mov");
    writeText(media / "Notes", "n");
    writeText(media / "Ideas", "taken");
    EXPECT_EQ(service.suggestedRenameName(p(media / "Notes"), "Ideas").result(), "Ideas 2");
    EXPECT_EQ(service.suggestedRenameName(p(media / "Notes"), "Notes").result(), std::nullopt);
    EXPECT_EQ(service.suggestedMoveName(p(media / "Interview.mov"), p(media)).result(), std::nullopt);
    EXPECT_EQ(MediaCompanionService::firstAvailableName(p(temp / "empty" / "a.b.mov")), "a.b 2.mov");
}

}  // namespace
}  // namespace tovrin
