/*
 * Checks lexical path cleanup, the rule that decides whether a corpus change touches a given media
 * file, and the text and equality of the change and deletion records. The tests build their values
 * in memory and compare results, so none of the paths has to exist on disk. Cases about changes
 * start from one helper and vary the scope, phase or revision, which ties a failure to the part
 * that was varied.
 */
#include "Tovrin/transcripts/transcripts.h"

#include "Tovrin/library/library.h"

#include <gtest/gtest.h>

using namespace tovrin;
using Reason = TranscriptCorpusChangeReason;
using Phase = TranscriptCorpusChangePhase;
using Scope = TranscriptCorpusAffectedScope;

namespace {

// A ".." at the root is dropped, while a relative path keeps what it cannot cancel: in "a/../../b"
// the first ".." removes "a" and the second stays, giving "../b". Empty input stays empty, but a
// path that cancels out completely becomes ".". Three dots are an ordinary name.
TEST(StandardizedPath, LexicalOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/Media/Clips", "/Media/Clips"},   {"/Media/Clips/", "/Media/Clips"}, {"/Media//Clips///", "/Media/Clips"},
        {"/Media/./Clips", "/Media/Clips"}, {"/Media/x/../Clips", "/Media/Clips"}, {"/..", "/"},
        {"/../Media", "/Media"},            {"/", "/"},                          {"//", "/"},
        {"", ""},                           {"a/../../b", "../b"},              {"a/..", "."},
        {"/Media/Clips/.", "/Media/Clips"}, {"/Media/...", "/Media/..."},
    };
    for (const auto& c : cases) EXPECT_EQ(standardizedPath(c.in), c.out) << c.in;

    EXPECT_EQ(parentDirectoryPath("/Media/Clips/a.mov"), "/Media/Clips");
    EXPECT_EQ(parentDirectoryPath("/a.mov"), "/");
    // The trailing slash goes before the parent is taken, so the result is "/Media";
    // std::filesystem's parent_path would return "/Media/Clips" here.
    EXPECT_EQ(parentDirectoryPath("/Media/Clips/"), "/Media");
    EXPECT_EQ(parentDirectoryPath("/Media/x/../a.mov"), "/Media");
    // A bare file name has no parent, and the answer is an empty string, not ".".
    EXPECT_EQ(parentDirectoryPath("a.mov"), "");
}

// The phase defaults to settled because a rebuilding change affects nothing, which would hide the
// effect of the scope.
TranscriptCorpusChange change(Scope scope, Phase phase = Phase::settled) {
    return TranscriptCorpusChange{3, Reason::transcriptUpserted, std::move(scope), phase};
}

TEST(TranscriptCorpusChangeAffects, ParentFolderOnly) {
    // The scope carries a trailing slash and some media paths carry "//", "/./" or "..", so a
    // match needs both sides cleaned before comparing. "/Media/ClipsX" rules out a plain prefix
    // test.
    const auto settled = change(Scope::directories({"/Media/Clips/"}));
    const struct {
        std::optional<std::filesystem::path> media;
        bool affected;
    } cases[] = {
        {std::filesystem::path("/Media/Clips/a.mov"), true},
        {std::filesystem::path("/Media//Clips/./b.mov"), true},
        {std::filesystem::path("/Media/Other/../Clips/c.mov"), true},
        {std::filesystem::path("/Media/Clips/Sub/a.mov"), false},  // a subfolder is not the folder
        {std::filesystem::path("/Media/a.mov"), false},
        {std::filesystem::path("/Media/ClipsX/a.mov"), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(settled.affects(c.media), c.affected) << (c.media ? c.media->string() : "none");

    const auto all = change(Scope::allDirectories());
    EXPECT_TRUE(all.affects(std::filesystem::path("/anywhere/at/all.mov")));
    // Even the widest scope needs a media path to match against.
    EXPECT_FALSE(all.affects(std::nullopt));
    // The phase wins over the scope: both scopes would match this file once settled.
    for (auto scope : {Scope::allDirectories(), Scope::directories({"/Media/Clips"})})
        EXPECT_FALSE(change(scope, Phase::rebuilding).affects(std::filesystem::path("/Media/Clips/a.mov")));
}

TEST(TranscriptCorpusChangeValues, EqualityAndRawValues) {
    EXPECT_EQ(Scope::directories({"/a/", "/b"}), Scope::directories({"/a", "/b"}));
    // An empty directory list means no folder and must not be taken for every folder.
    EXPECT_NE(Scope::directories({}), Scope::allDirectories());
    EXPECT_NE(change(Scope::allDirectories()), change(Scope::allDirectories(), Phase::rebuilding));
    auto a = change(Scope::allDirectories());
    auto b = a;
    b.revision = 4;
    EXPECT_NE(a, b);

    const std::pair<Reason, const char*> reasons[] = {
        {Reason::startupReconciled, "startupReconciled"},       {Reason::directoryEligibilityChanged, "directoryEligibilityChanged"},
        {Reason::transcriptUpserted, "transcriptUpserted"},     {Reason::sidecarAdopted, "sidecarAdopted"},
        {Reason::transcriptRemoved, "transcriptRemoved"},       {Reason::indexRebuild, "indexRebuild"},
    };
    for (const auto& [reason, raw] : reasons) {
        EXPECT_STREQ(rawValue(reason), raw);
        EXPECT_EQ(transcriptCorpusChangeReasonFromRaw(raw), reason);
        // Changing just the first letter shows that parsing is case-sensitive, since the rest of
        // the name is still right.
        std::string capitalised = raw;
        capitalised[0] = static_cast<char>(std::toupper(capitalised[0]));
        EXPECT_FALSE(transcriptCorpusChangeReasonFromRaw(capitalised)) << capitalised;
    }
    EXPECT_FALSE(transcriptCorpusChangeReasonFromRaw(""));
}

TEST(TranscriptDeletionRecords, StagesIdentitiesAndErrors) {
    using Stage = TranscriptDeletionFailure::Stage;
    const std::pair<Stage, const char*> stages[] = {
        {Stage::configuration, "configuration"}, {Stage::discovery, "discovery"},       {Stage::trash, "trash"},
        {Stage::index, "index"},                 {Stage::verification, "verification"}, {Stage::cancellation, "cancellation"},
    };
    for (const auto& [stage, raw] : stages) {
        EXPECT_STREQ(rawValue(stage), raw);
        EXPECT_EQ(transcriptDeletionStageFromRaw(raw), stage);
    }
    EXPECT_FALSE(transcriptDeletionStageFromRaw("Trash"));

    // The path itself contains the separator. The id joins its parts without escaping, so
    // splitting this one at "|" would give four pieces, not three.
    const TranscriptDeletionFailure f{Stage::trash, "/M/a|b.mov.transcript.json", "Permission denied"};
    EXPECT_EQ(f.id(), "trash|/M/a|b.mov.transcript.json|Permission denied");
    EXPECT_EQ(f, (TranscriptDeletionFailure{Stage::trash, f.path, f.message}));
    EXPECT_NE(f, (TranscriptDeletionFailure{Stage::index, f.path, f.message}));

    EXPECT_EQ(TranscriptDeletionError::invalidSidecarPath("").description(), "Tovrin refused an unsafe transcript path: ");
    EXPECT_EQ(TranscriptDeletionError::invalidSidecarPath("/etc/passwd").description(),
              "Tovrin refused an unsafe transcript path: /etc/passwd");
    EXPECT_EQ(TranscriptDeletionError::databaseUnavailable().description(),
              "The transcript database is unavailable. No transcript files were changed.");

    TranscriptDirectoryDeletionResult r1{"/M", 2, 2, 1, 1, 2, {f}};
    auto r2 = r1;
    EXPECT_EQ(r1, r2);
    // Adding the same failure again makes the results differ although the counts are unchanged:
    // failures compare as a list, duplicates included.
    r2.failures.push_back(f);
    EXPECT_NE(r1, r2);
    TranscriptDeletionInventory i1{"/M", {{"/M/a.mov", "/M/a.mov.transcript.json"}}, {"/M/a.mov"}, 0, false};
    auto i2 = i1;
    i2.hasActiveTranscription = true;
    EXPECT_NE(i1, i2);
}

}  // namespace
