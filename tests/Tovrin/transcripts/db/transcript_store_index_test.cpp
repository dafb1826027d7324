/*
 * Checks what the store's writes leave behind: indexing, keeping a prefix, moving, deleting and
 * storing embeddings. Most tests write through the public store, then read the tables with plain
 * SQL, because one transcript is spread over a file row, segment rows, full-text entries and
 * vectors that have to change together. Failure cases compare the state before and after, to show
 * that a refused write left nothing half done. Some tests first alter rows by SQL to produce
 * values the store itself would not write.
 */
#include "store_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::makeDocument;
using test::unixTime;

class TranscriptStoreIndexTest : public test::TranscriptStoreFixture {};

TEST_F(TranscriptStoreIndexTest, ReindexReplacesSegmentsAndVectorsButKeepsTheBookmark) {
    index("/m/a/one.mov", "/m/a", {"alpha beta", "gamma"}, "asset-1");
    embed("/m/a/one.mov");
    store().updateBookmark({1, 2, 3}, "/m/a/one.mov");
    const auto firstIDs = segmentIDs("/m/a/one.mov");
    const auto firstIndexedAt = column("SELECT indexed_at FROM transcripts");

    // indexed_at comes from the store's clock, which stands still unless moved; without this step
    // the last check would compare equal times.
    m_now += std::chrono::seconds(5);
    index("/m/a/one.mov", "/m/a", {"delta"}, "asset-1");

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcripts"), 1);
    EXPECT_THAT(column("SELECT text FROM segments"), ElementsAre("delta"));
    EXPECT_EQ(scalar("SELECT segment_count FROM transcripts"), 1);
    EXPECT_NE(segmentIDs("/m/a/one.mov"), firstIDs);
    // Full-text entries and vectors live in tables of their own, so replaced segments do not prove
    // that these are gone. Each is counted separately.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM segments_fts WHERE segments_fts MATCH 'alpha'"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM segments_fts WHERE segments_fts MATCH 'delta'"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcript_vectors"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcript_vector_rows"), 0);
    // The bookmark was set between the two writes and was not passed to the second, so it survives
    // only if reindexing leaves that column alone.
    EXPECT_EQ(store().bookmarks("/m/a"), (std::map<std::string, TranscriptStore::Bookmark>{{"/m/a/one.mov", {1, 2, 3}}}));
    // Each result holds one row, so comparing the vectors compares the two timestamps as text.
    EXPECT_GT(column("SELECT indexed_at FROM transcripts"), firstIndexedAt);
}

// Rows go in many to a statement, in batches of two fixed sizes whose unused
// places are left out: every count around those sizes reads back whole and in
// order, and keeping a prefix replaces exactly the rows after it, the kept
// ones with their identifiers and full-text entries.
TEST_F(TranscriptStoreIndexTest, EveryRowCountIndexesInOrderAndKeepingReplacesOnlyTheRest) {
    const std::string file = "/m/a/long.mov";
    // The counts lie just below, at and just above 64 and 512, where a batch fills up or spills
    // over. 130 and 1100 need more than two full batches' worth of rows and leave a remainder.
    for (const std::size_t count : {1, 2, 63, 64, 65, 130, 511, 512, 513, 1100}) {
        SCOPED_TRACE(count);
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < count; ++i) texts.push_back("row " + std::to_string(i));
        auto document = makeDocument(texts);
        // The same path is used in each round, so this write must also clear the rows of the round
        // before: the pass with 2 rows starts from the 4 that the pass with 1 row left.
        store().indexTranscript(file, "/m/a", document, unixTime(1000), unixTime(2000), document.effectiveCompletion());
        // Sorting by id instead of segment index shows that rows were inserted in document order.
        EXPECT_EQ(column("SELECT text FROM segments ORDER BY id"), texts);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM segments_fts WHERE segments_fts MATCH 'row'"), std::int64_t(count));
        const auto ids = segmentIDs(file);

        // Half rounded down, so a count of 1 keeps 0 rows and covers the empty prefix. For 65, 32
        // rows are kept, 33 are revised and 3 are added, 68 in all.
        const std::size_t kept = count / 2;
        // New wording for each row after the prefix makes a stale one visible: its old word "row"
        // would still match.
        for (std::size_t i = kept; i < count; ++i) document.segments[i].text = "revised " + std::to_string(i);
        // The added rows go on at two seconds each, the spacing makeDocument uses.
        for (std::size_t i = count; i < count + 3; ++i)
            document.segments.push_back({std::int64_t(i), double(i) * 2, 2, std::nullopt, "added " + std::to_string(i)});
        document.durationSeconds = double(document.segments.size()) * 2;
        store().indexTranscriptKeeping(file, "/m/a", document, unixTime(1000), unixTime(2000),
                                       document.effectiveCompletion(), kept);
        std::vector<std::string> expected;
        for (const auto& segment : document.segments) expected.push_back(segment.text);
        EXPECT_EQ(column("SELECT text FROM segments ORDER BY id"), expected);
        const auto keptIDs = segmentIDs(file);
        // Equal identifiers show that the kept rows stayed in place; rows deleted and inserted
        // again with the same text could carry new ones.
        EXPECT_EQ(std::vector<std::int64_t>(keptIDs.begin(), keptIDs.begin() + std::ptrdiff_t(kept)),
                  std::vector<std::int64_t>(ids.begin(), ids.begin() + std::ptrdiff_t(kept)));
        EXPECT_EQ(scalar("SELECT segment_count FROM transcripts"), std::int64_t(count + 3));
        // For 65 rows, "row" has to match the 32 kept ones, and the query below the 33 + 3 = 36
        // others.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM segments_fts WHERE segments_fts MATCH 'row'"), std::int64_t(kept));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM segments_fts WHERE segments_fts MATCH 'revised OR added'"),
                  std::int64_t(count - kept + 3));
    }
}

// Keeping more rows than the file has (the index was not written by the
// checkpoint the caller continues) writes the document whole.
TEST_F(TranscriptStoreIndexTest, KeepingMoreRowsThanTheFileHasWritesItWhole) {
    index("/m/a/one.mov", "/m/a", {"alpha", "beta"});
    const auto document = makeDocument({"alpha", "beta", "gamma", "delta", "epsilon"});
    // The caller claims 4 kept rows but the file has 2. Writing only from row 4 on would leave out
    // "gamma" and "delta".
    store().indexTranscriptKeeping("/m/a/one.mov", "/m/a", document, unixTime(1000), unixTime(2000),
                                   document.effectiveCompletion(), 4);
    EXPECT_THAT(column("SELECT text FROM segments ORDER BY id"), ElementsAre("alpha", "beta", "gamma", "delta", "epsilon"));
    // One hit, not two: the earlier entry for "alpha" was replaced when the document was written
    // whole.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM segments_fts WHERE segments_fts MATCH 'alpha'"), 1);
}

TEST_F(TranscriptStoreIndexTest, StoresTheRowAsTheSummaryReadsIt) {
    auto document = test::makeDocument({"one", "two"});
    document.origin = std::vector<ClipOriginEntry>{{"/src.mov", std::nullopt, 0, 1, 0}};
    // The completion is passed separately from the document, so it can stop at 1.5 seconds
    // although the two segments last 4.
    TranscriptCompletion completion;
    completion.state = TranscriptCompletion::State::partial;
    completion.finalizedThroughSeconds = 1.5;
    completion.failureCode = "TVR-TRN-0003";
    // Fractional times check that both timestamps keep their part below a second.
    store().indexTranscript("/m/a/x.mov", "/m/a", document, unixTime(1000.5), unixTime(2000.25), completion);

    auto summary = store().summary("/m/a/x.mov");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->directoryPath, "/m/a");
    EXPECT_EQ(summary->language, "en-US");
    EXPECT_EQ(summary->engine, "pocketsphinx");
    EXPECT_EQ(summary->durationSeconds, 4.0);
    EXPECT_EQ(summary->segmentCount, 2);
    EXPECT_EQ(summary->mediaModifiedAt, unixTime(1000.5));
    EXPECT_EQ(summary->sidecarModifiedAt, unixTime(2000.25));
    EXPECT_EQ(summary->completionState, TranscriptCompletion::State::partial);
    EXPECT_EQ(summary->finalizedThroughSeconds, 1.5);
    EXPECT_EQ(summary->failureCode, "TVR-TRN-0003");
    EXPECT_EQ(scalar("SELECT has_origin FROM transcripts"), 1);
    // A document without an asset identifier stores NULL, not empty text.
    EXPECT_THAT(column("SELECT asset_id FROM transcripts"), ElementsAre("NULL"));
    EXPECT_THAT(column("SELECT completion_state FROM transcripts"), ElementsAre("partial"));
    EXPECT_FALSE(store().summary("/m/a/none.mov"));
}

TEST_F(TranscriptStoreIndexTest, OldAndForeignCompletionTextsReadAsCompleteThroughTheDuration) {
    index("/m/a/x.mov", "/m/a", {"one"});
    store().writer()->write([](Connection& c) {
        // 'finished' is not a state the store knows, and the end of the finalized part is missing.
        // The summary falls back to complete, through the duration of the single segment, 2.0.
        c.execute("UPDATE transcripts SET completion_state = 'finished', finalized_through_seconds = NULL, failure_code = NULL");
    });
    auto summary = store().summary("/m/a/x.mov");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->completionState, TranscriptCompletion::State::complete);
    EXPECT_EQ(summary->finalizedThroughSeconds, 2.0);
    EXPECT_FALSE(summary->failureCode);
}

// Any row holding the summary's columns reads as a summary, with SQLite's
// conversions between types; a statement without a current row is refused as
// its own readers refuse it.
TEST_F(TranscriptStoreIndexTest, SummariesReadFromAnyCurrentRowWithTheirColumns) {
    store().writer()->read([](Connection& c) {
        // Literals take the place of a table, each in a type other than the expected one or at its
        // edge: the number 7 reads as "7", NULL as empty text, the blob x'6162' as "ab" and the
        // text '4.5' as 4.5.
        Statement s = c.prepare(
            "SELECT 7 AS file_path, 'd' AS directory_path, NULL AS language, x'6162' AS engine, '4.5' AS duration_seconds, "
            "'3' AS segment_count, 1000.5 AS media_mtime, 2000 AS sidecar_mtime, 'partial' AS completion_state, "
            "'1.5' AS finalized_through_seconds, 12 AS failure_code");
        // Called on both sides of the single row, because a statement has no current row before
        // its first step nor after a step that returned false.
        auto refusedWithoutARow = [&](const char* when) {
            try {
                TranscriptStore::decodeSummary(s);
                ADD_FAILURE() << "read " << when;
            } catch (const DatabaseError& error) {
                EXPECT_EQ(error.code(), 25 /* SQLITE_RANGE */) << when;
            }
        };
        refusedWithoutARow("before the first step");
        ASSERT_TRUE(s.step());
        const TranscriptSummary summary = TranscriptStore::decodeSummary(s);
        EXPECT_EQ(summary.filePath, "7");
        EXPECT_EQ(summary.directoryPath, "d");
        EXPECT_EQ(summary.language, "");
        EXPECT_EQ(summary.engine, "ab");
        EXPECT_EQ(summary.durationSeconds, 4.5);
        EXPECT_EQ(summary.segmentCount, 3);
        EXPECT_EQ(summary.mediaModifiedAt, unixTime(1000.5));
        EXPECT_EQ(summary.sidecarModifiedAt, unixTime(2000));
        EXPECT_EQ(summary.completionState, TranscriptCompletion::State::partial);
        EXPECT_EQ(summary.finalizedThroughSeconds, 1.5);
        EXPECT_EQ(summary.failureCode, "12");
        EXPECT_FALSE(s.step());
        refusedWithoutARow("after the last row");
    });
}

TEST_F(TranscriptStoreIndexTest, EmptyDocumentHasNoSegmentsAndNoHits) {
    // An empty document still gets its file row, with a count of 0. The search below uses a word
    // from the path and finds nothing, as only segment text is searched.
    index("/m/a/quiet.mov", "/m/a", {});
    EXPECT_EQ(scalar("SELECT segment_count FROM transcripts"), 0);
    EXPECT_THAT(store().segments("/m/a/quiet.mov"), IsEmpty());
    EXPECT_THAT(store().searchSegments("quiet", std::nullopt, std::nullopt), IsEmpty());
}

TEST_F(TranscriptStoreIndexTest, SegmentsReadBackWithNonNegativeDurations) {
    auto document = test::makeDocument({"zero", "normal", "backwards"});
    document.segments[0].durationSeconds = 0;
    store().indexTranscript("/m/a/x.mov", "/m/a", document, unixTime(1), unixTime(2), document.effectiveCompletion());
    store().writer()->write([](Connection& c) {
        // Segment 2 starts at 4, so its end becomes 3 and the plain difference would be -1. The
        // store reads such a row with a duration of 0.
        c.execute("UPDATE segments SET end_seconds = start_seconds - 1 WHERE segment_index = 2");
    });
    auto segments = store().segments("/m/a/x.mov");
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM segments WHERE segment_index = 0 AND end_seconds = start_seconds"), 1);
    EXPECT_EQ(segments[0].durationSeconds, 0);
    // The untouched middle row shows that only negative lengths are raised to zero.
    EXPECT_EQ(segments[1], (TranscriptSegment{1, 2.0, 2.0, std::nullopt, "normal"}));
    EXPECT_EQ(segments[2].durationSeconds, 0);
}

TEST_F(TranscriptStoreIndexTest, AFailedIndexLeavesThePreviousRowsSegmentsAndVectors) {
    index("/m/a/x.mov", "/m/a", {"kept words"});
    embed("/m/a/x.mov");
    const auto ids = segmentIDs("/m/a/x.mov");
    // The first segment is valid and only the second fails, so the error comes when part of the
    // work may already be done. The call also names another folder, so a file row updated before
    // the failure would show /m/b.
    auto broken = test::makeDocument({"new", "broken"});
    broken.segments[1].startSeconds = std::numeric_limits<double>::quiet_NaN();  // binds NULL: NOT NULL fails
    EXPECT_THROW(store().indexTranscript("/m/a/x.mov", "/m/b", broken, unixTime(1), unixTime(2),
                                         broken.effectiveCompletion()),
                 DatabaseError);
    // The same identifiers, not merely the same text, show that the old segments were never
    // replaced.
    EXPECT_EQ(segmentIDs("/m/a/x.mov"), ids);
    EXPECT_THAT(column("SELECT directory_path FROM transcripts"), ElementsAre("/m/a"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcript_vectors"), 1);
    EXPECT_EQ(store().searchSegments("kept", std::nullopt, std::nullopt).size(), 1u);
}

TEST_F(TranscriptStoreIndexTest, DeleteLeavesNoSegmentsFullTextEntriesOrVectors) {
    index("/m/a/x.mov", "/m/a", {"remove me", "and me"});
    index("/m/a/y.mov", "/m/a", {"keep me"});
    embed("/m/a/x.mov");
    embed("/m/a/y.mov");
    store().deleteTranscript("/m/a/x.mov");
    // Deleting a path that is not indexed does nothing and does not throw.
    store().deleteTranscript("/m/a/absent.mov");

    EXPECT_THAT(column("SELECT file_path FROM transcripts"), ElementsAre("/m/a/y.mov"));
    EXPECT_THAT(column("SELECT DISTINCT file_path FROM segments"), ElementsAre("/m/a/y.mov"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM segments_fts WHERE segments_fts MATCH 'remove'"), 0);
    // "me" stood in both segments of x.mov and in the one of y.mov, so exactly one hit has to
    // remain.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM segments_fts WHERE segments_fts MATCH 'me'"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcript_vectors"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcript_vector_rows"), 1);
    // This FTS5 command changes nothing and raises an error when the index is inconsistent, which
    // would end the test with an exception.
    store().writer()->write([](Connection& c) { c.execute("INSERT INTO segments_fts(segments_fts) VALUES ('integrity-check')"); });
}

TEST_F(TranscriptStoreIndexTest, MoveKeepsSegmentIDsAndRefilesVectorsUnderTheNewFolder) {
    index("/m/old/x.mov", "/m/old", {"moving words", "more"}, "asset-x");
    index("/m/old/stay.mov", "/m/old", {"staying"});
    embed("/m/old/x.mov");
    embed("/m/old/stay.mov");
    store().updateBookmark({9}, "/m/old/x.mov");
    const auto ids = segmentIDs("/m/old/x.mov");

    // The destination path and folder come first and the old path last.
    store().moveTranscript("/m/new/x.mov", "/m/new", "/m/old/x.mov");

    // Vectors are filed by segment identifier, so keeping the identifiers lets a move keep its
    // embeddings without computing them again.
    EXPECT_EQ(segmentIDs("/m/new/x.mov"), ids);
    EXPECT_THAT(segmentIDs("/m/old/x.mov"), IsEmpty());
    EXPECT_EQ(store().bookmarks("/m/new"), (std::map<std::string, TranscriptStore::Bookmark>{{"/m/new/x.mov", {9}}}));
    EXPECT_EQ(store().filePath("asset-x"), "/m/new/x.mov");
    auto hits = store().searchSegments("moving", std::nullopt, std::nullopt);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].filePath, "/m/new/x.mov");
    EXPECT_EQ(hits[0].directoryPath, "/m/new");
    // Nearest-neighbour search filters by folder, so the vectors must carry the new one: both
    // segments appear under /m/new, and /m/old keeps only the file that stayed.
    EXPECT_THAT(nearestFiles("/m/new"), ElementsAre("/m/new/x.mov#0", "/m/new/x.mov#1"));
    EXPECT_THAT(nearestFiles("/m/old"), ElementsAre("/m/old/stay.mov#0"));
}

TEST_F(TranscriptStoreIndexTest, MoveOntoAnIndexedPathFailsAndChangesNothing) {
    index("/m/a/x.mov", "/m/a", {"x words"});
    index("/m/a/y.mov", "/m/a", {"y words"});
    // The target y.mov is already indexed. The folder /m/b occurs nowhere else here, so the check
    // below would reveal a half-finished move.
    EXPECT_THROW(store().moveTranscript("/m/a/y.mov", "/m/b", "/m/a/x.mov"), DatabaseError);
    EXPECT_THAT(column("SELECT file_path || ' ' || directory_path FROM transcripts ORDER BY file_path"),
                ElementsAre("/m/a/x.mov /m/a", "/m/a/y.mov /m/a"));
    EXPECT_THAT(column("SELECT file_path FROM segments ORDER BY file_path"), ElementsAre("/m/a/x.mov", "/m/a/y.mov"));
}

TEST_F(TranscriptStoreIndexTest, LookupsByFolderAndAsset) {
    index("/m/a/x.mov", "/m/a", {"x"}, "asset-1");
    index("/m/a/y.mov", "/m/a", {"y"});
    index("/m/b/z.mov", "/m/b", {"z"}, "asset-2");
    store().updateBookmark({7, 7}, "/m/b/z.mov");
    // A bookmark for a file that is not indexed is dropped without an error, and the last check
    // confirms that no row was created for it.
    store().updateBookmark({1}, "/m/a/absent.mov");

    auto summaries = store().summaries("/m/a");
    EXPECT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries.at("/m/a/y.mov").segmentCount, 1);
    EXPECT_EQ(store().filePath("asset-2"), "/m/b/z.mov");
    EXPECT_FALSE(store().filePath("asset-3"));
    // Both files in /m/a are indexed but have no bookmark, and such files are left out instead of
    // being listed with an empty one.
    EXPECT_THAT(store().bookmarks("/m/a"), IsEmpty());
    EXPECT_EQ(store().bookmarks("/m/b").at("/m/b/z.mov"), (TranscriptStore::Bookmark{7, 7}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcripts WHERE file_path = '/m/a/absent.mov'"), 0);
}

TEST_F(TranscriptStoreIndexTest, DeleteAllKeepsRulesExclusionsAndOutcomes) {
    index("/m/a/x.mov", "/m/a", {"x"});
    embed("/m/a/x.mov");
    store().saveOutputRule("/m/a", "clip", "nextToSource", std::nullopt);
    store().saveExclusion({"/m/a/e.mov", "/m/a", std::nullopt, std::nullopt, unixTime(5)});
    store().saveSettledOutcome({"/m/a/n.mov", "/m/a", TranscriptionSettledOutcome::Kind::noAudio, std::nullopt, unixTime(1), unixTime(2)});
    store().deleteAllTranscripts();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcripts"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM segments"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcript_vectors"), 0);
    // The vector state goes along with the vectors, while rules, exclusions and outcomes, which
    // are not derived from a transcript, stay.
    EXPECT_FALSE(store().vectorRepository().state());
    EXPECT_EQ(store().outputRules("/m/a").size(), 1u);
    EXPECT_EQ(store().exclusions().size(), 1u);
    EXPECT_EQ(store().settledOutcomes("/m/a").size(), 1u);
}

TEST_F(TranscriptStoreIndexTest, EmbeddingForwardersCheckTheBatchSpaceFirst) {
    index("/m/a/x.mov", "/m/a", {"one", "two"});
    const auto ids = segmentIDs("/m/a/x.mov");
    const auto space = EmbeddingSpaceIdentity::make("r", 2);
    // Differs from the first space only by a leading blank in the recipe, so the comparison must
    // take names exactly. That blank also shows in the expected message.
    const auto other = EmbeddingSpaceIdentity::make(" r", 2);
    // 0.36 + 0.64 = 1, so the vector has unit length and passes the tolerance of 0.001.
    const auto unit = NormalizedEmbedding::make({0.6f, 0.8f}, space, 0.001);
    const auto stranger = NormalizedEmbedding::make({0.6f, 0.8f}, other, 0.001);

    try {
        // The first entry fits and the second does not, so a store that checked as it wrote would
        // leave one vector behind. The count below must be 0.
        store().storeEmbeddings({{ids[0], unit}, {ids[1], stranger}});
        FAIL() << "mixed spaces were stored";
    } catch (const EmbeddingVectorError& error) {
        EXPECT_EQ(error, EmbeddingVectorError::incompatibleSpace(space, other));
        EXPECT_STREQ(error.what(), "Embedding spaces are incompatible ( r vs r).");
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcript_vectors"), 0);

    store().storeEmbeddings({{ids[0], unit}, {ids[1], unit}});
    EXPECT_EQ(store().vectorRepository().storedVectorCount("r"), 2);
    store().discardEmbeddings({ids[0]}, "r");
    // After the discard, the first segment has no vector and would be pending again; the skip mark
    // takes it off that list. One stored and one skipped account for both segments, so 0 are
    // pending.
    store().markEmbeddingSkips({ids[0]}, "r");
    EXPECT_EQ(store().vectorRepository().storedVectorCount("r"), 1);
    EXPECT_EQ(store().vectorRepository().pendingSegmentCount("r"), 0);

    // Empty lists never reach the database: with the vector tables gone, any statement would fail.
    store().writer()->write([](Connection& c) {
        c.execute("DROP TABLE transcript_vector_state; DROP TABLE transcript_vector_skips; DROP TABLE transcript_vectors");
    });
    EXPECT_NO_THROW(store().storeEmbeddings({}));
    EXPECT_NO_THROW(store().markEmbeddingSkips({}, "r"));
    EXPECT_NO_THROW(store().discardEmbeddings({}, "r"));
    // The counterpart to the three calls above: with one identifier the missing table does raise
    // an error, so their silence shows that no statement was run.
    EXPECT_THROW(store().markEmbeddingSkips({ids[1]}, "r"), DatabaseError);
}

}  // namespace
}  // namespace tovrin
