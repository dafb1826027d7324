// The folder section's texts as tables: the delete confirmation's count as a
// union of sidecar and index paths with its sentences, the rescan and forget
// confirmations, the cleanup card's cases in order of precedence, the
// summary with and without failures, the stage labels and issue lines.
#include "Tovrin/transcriptionsettings/transcription_settings_texts.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Stage = TranscriptDeletionFailure::Stage;

// The folder is always "/media/Interviews", whose last component is the name the titles below
// quote. The queue arguments default to an idle folder.
TranscriptDeletionInventory inventory(std::vector<std::string> sidecarMedia, std::set<std::string> indexed,
                                      std::int64_t queued = 0, bool active = false) {
    TranscriptDeletionInventory made;
    made.directoryPath = "/media/Interviews";
    // The sidecar is keyed by its media file's path and not by its own, because the indexed set
    // holds media paths as well. Only then can the two be matched as one transcript.
    for (const auto& media : sidecarMedia) made.sidecarsByMediaPath.emplace(media, media + ".transcript.json");
    made.indexedMediaPaths = std::move(indexed);
    made.queuedCount = queued;
    made.hasActiveTranscription = active;
    return made;
}

// This is a plain C string, so joining it to a literal needs a std::string on one side. The
// message table below either adds the std::string `active` first or wraps this constant.
constexpr const char* kFixedSentences =
    "Transcription turns off for this folder and its transcript files move to the Trash. Restoring them from the "
    "Trash re-links everything automatically, with no re-transcription.";

TEST(TranscriptionSettingsTextsTest, DeleteTitleCountsEachMediaFileOnceAcrossSidecarsAndIndex) {
    // In the first row the paths a, b and b, c make 3 transcripts; adding the two sizes would give
    // 4. In the second, 3 sidecars and 3 index rows share 2 paths, so 3 + 3 - 2 = 4. A file known
    // only to the index counts too, and zero takes the plural.
    struct Case {
        std::vector<std::string> sidecars;
        std::set<std::string> indexed;
        std::int64_t count;
        const char* title;
    } cases[] = {
        {{"/m/a", "/m/b"}, {"/m/b", "/m/c"}, 3, "Turn off transcription and delete 3 transcripts for \u201CInterviews\u201D?"},
        // Three sidecars, two of them indexed, and one index row alone.
        {{"/m/a", "/m/b", "/m/c"}, {"/m/a", "/m/b", "/m/d"}, 4,
         "Turn off transcription and delete 4 transcripts for \u201CInterviews\u201D?"},
        {{"/m/a"}, {"/m/a"}, 1, "Turn off transcription and delete 1 transcript for \u201CInterviews\u201D?"},
        {{}, {"/m/c"}, 1, "Turn off transcription and delete 1 transcript for \u201CInterviews\u201D?"},
        {{}, {}, 0, "Turn off transcription and delete 0 transcripts for \u201CInterviews\u201D?"},
    };
    // The count and the title are checked from the same inventory, so the number in the title
    // cannot drift from the counting function unnoticed.
    for (const auto& c : cases) {
        const auto made = inventory(c.sidecars, c.indexed);
        EXPECT_EQ(transcriptDeletionFileCount(made), c.count);
        EXPECT_EQ(transcriptDeletionAlert(made).title, c.title);
    }
}

TEST(TranscriptionSettingsTextsTest, DeleteMessageAddsTheActiveAndQueuedSentences) {
    // Each optional sentence brings its own leading space, so the message has no trailing space
    // when neither applies.
    const std::string active = " The active transcription will finish engine cleanup but its result will not be saved.";
    // The active sentence comes before the queued one when both apply. A queue of zero adds no
    // sentence, and a queue of 1 says "file" where 2 says "files".
    struct Case {
        std::int64_t queued;
        bool active;
        std::string message;
    } cases[] = {
        {0, false, kFixedSentences},
        {1, true, kFixedSentences + active + " 1 queued file will be cancelled."},
        {2, false, std::string(kFixedSentences) + " 2 queued files will be cancelled."},
        {0, true, kFixedSentences + active},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transcriptDeletionAlert(inventory({"/m/a"}, {}, c.queued, c.active)).message, c.message)
            << c.queued << " queued, active " << c.active;
}

TEST(TranscriptionSettingsTextsTest, RescanAndForgetNameTheFolderAndCountWithoutGrouping) {
    EXPECT_EQ(folderRescanAlert("/media/Interviews").title, "Rescan \u201CInterviews\u201D?");
    // A trailing slash must not change the name. Taking what follows the last slash would leave
    // empty quotes here.
    EXPECT_EQ(folderRescanAlert("/media/Interviews/").title, "Rescan \u201CInterviews\u201D?");
    EXPECT_NE(folderRescanAlert("/x").message.find("Media and saved transcripts are not deleted."), std::string::npos);

    // Assets and vectors each choose their plural from their own number, so 1 and 0 side by side
    // read "1 asset reference, 0 visual vectors". The surrounding words are included in the search
    // to fix the order of the parts.
    struct Case {
        std::int64_t assets, vectors;
        const char* counts;
    } cases[] = {
        {1, 0, "retained library record, 1 asset reference, 0 visual vectors, derived"},
        {0, 1, "retained library record, 0 asset references, 1 visual vector, derived"},
        {12345, 2, "retained library record, 12345 asset references, 2 visual vectors, derived"},
    };
    for (const auto& c : cases) {
        IntelligenceDirectoryAdminRow row;
        // The straight quotes in the folder name must come through unescaped inside the curly
        // quotes of the title.
        row.path = "/media/Field \"Notes\"";
        row.retainedAssetCount = c.assets;
        row.retainedVectorCount = c.vectors;
        const auto alert = libraryDataForgetAlert(row);
        EXPECT_EQ(alert.title, "Forget library data for \u201CField \"Notes\"\u201D?");
        EXPECT_NE(alert.message.find(c.counts), std::string::npos) << alert.message;
        // rfind with position 0 can only match at the start, so this checks that the message
        // begins with the sentence.
        EXPECT_EQ(alert.message.rfind("This removes Tovrin\u2019s retained library record, ", 0), 0u);
    }
}

TEST(TranscriptionSettingsTextsTest, TheFirstCleanupCaseThatAppliesWins) {
    // The two results differ in a single failure, which is what separates incomplete from
    // complete. The table holds pointers to them, so they have to be declared before it and
    // outlive it.
    TranscriptDirectoryDeletionResult clean;
    TranscriptDirectoryDeletionResult failed;
    failed.failures.push_back({Stage::trash, "/m/a.transcript.json", "no Trash"});
    using Case = TranscriptCleanupCase;
    // The inputs are four flags and a pointer to a result. Going down the table the flags are
    // switched off one at a time while the later ones stay on, so each row proves its case beats
    // those that follow. The third row, for example, is deleting although the could-not-start flag
    // and a failed result are also present.
    struct Row {
        TranscriptCleanupInputs inputs;
        Case expected;
        const char* name;
        const char* text;
    } rows[] = {
        {{true, true, true, true, &failed}, Case::forgetting, "forgetting", "Removing retained library data\u2026"},
        {{false, true, true, true, &failed}, Case::checking, "checking", "Checking transcript files\u2026"},
        {{false, false, true, true, &failed}, Case::deleting, "deleting",
         "Moving transcript files to Trash and verifying search cleanup\u2026"},
        {{false, false, false, true, &failed}, Case::couldNotStart, "could-not-start", "Transcript cleanup could not start"},
        {{false, false, false, false, &failed}, Case::incomplete, "incomplete", "Transcript cleanup incomplete"},
        {{false, false, false, false, &clean}, Case::complete, "complete", "Transcript cleanup complete"},
        {{}, Case::none, "none", ""},
    };
    // The last row has default inputs and so no result to report; it gives the case none and an
    // empty text.
    for (const auto& row : rows) {
        const Case shown = transcriptCleanupCase(row.inputs);
        EXPECT_EQ(shown, row.expected) << row.name;
        EXPECT_STREQ(transcriptCleanupCaseName(shown), row.name);
        EXPECT_EQ(transcriptCleanupText(shown), row.text);
    }
}

// The second sentence appears only when there are failures. Moved files, removed entries and
// issues are pluralised separately, with zero taking the plural.
TEST(TranscriptionSettingsTextsTest, SummaryPluralsAndIssuesFollowTheCounts) {
    struct Case {
        std::int64_t trashed, removed;
        int failures;
        const char* summary;
    } cases[] = {
        {4, 1, 0, "Moved 4 transcript files to Trash and removed 1 search entry."},
        {1, 0, 0, "Moved 1 transcript file to Trash and removed 0 search entries."},
        {0, 0, 1,
         "Moved 0 transcript files to Trash and removed 0 search entries. 1 issue still need attention; media files "
         "were not changed."},
        {2, 3, 2,
         "Moved 2 transcript files to Trash and removed 3 search entries. 2 issues still need attention; media files "
         "were not changed."},
    };
    for (const auto& c : cases) {
        TranscriptDirectoryDeletionResult result;
        result.trashedSidecars = c.trashed;
        result.removedIndexRows = c.removed;
        // Every failure gets its own path, though only their number reaches the summary.
        for (int i = 0; i < c.failures; ++i) result.failures.push_back({Stage::trash, "/m/" + std::to_string(i), "x"});
        EXPECT_EQ(transcriptDeletionSummary(result), c.summary);
    }
    EXPECT_EQ(unresolvedIssuesTitle(1), "1 unresolved issue");
    EXPECT_EQ(unresolvedIssuesTitle(3), "3 unresolved issues");
}

// A line is the stage's label, the last component of the path and the message. The folder part of
// the path is dropped.
TEST(TranscriptionSettingsTextsTest, IssueLinesReadStageFileAndMessage) {
    struct Case {
        Stage stage;
        const char* line;
    } cases[] = {
        {Stage::configuration, "Folder settings: a.mov.transcript.json. It failed"},
        {Stage::discovery, "Discovery: a.mov.transcript.json. It failed"},
        {Stage::trash, "Move to Trash: a.mov.transcript.json. It failed"},
        {Stage::index, "Search index: a.mov.transcript.json. It failed"},
        {Stage::verification, "Verification: a.mov.transcript.json. It failed"},
        {Stage::cancellation, "Cancelled: a.mov.transcript.json. It failed"},
    };
    // The path and message are the same for every stage, so a mismatch can only come from the
    // label or the shared layout.
    for (const auto& c : cases)
        EXPECT_EQ(transcriptDeletionIssueLine({c.stage, "/media/Interviews/a.mov.transcript.json", "It failed"}), c.line);
}

// Each call to make draws a new id, so choosing the same folder twice gives two additions that
// differ by id while their directories are equal.
TEST(TranscriptionSettingsTextsTest, EveryChoiceOfAFolderIsANewAddition) {
    const auto first = IntelligenceDirectoryAddition::make("/media/Interviews");
    const auto second = IntelligenceDirectoryAddition::make("/media/Interviews");
    EXPECT_EQ(first.directory, second.directory);
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first.id.isNull());
}

}  // namespace
}  // namespace tovrin
