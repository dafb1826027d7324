/*
 * Runs the store's text searches, file-name searches and watch queries over small corpora whose
 * right answers can be worked out by hand. The helpers reduce rows to short strings, so that a
 * test can state which rows come back and in what order. The watch tests use one shared set of
 * files and follow page cursors to the end. Some tests drop the full-text table first, to show
 * which calls answer without reading it. One test runs searches on two threads at once and
 * compares them with plain SQL results gathered beforehand.
 */
#include "store_fixture.h"

#include "Tovrin/visualsearch/visualsearch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TranscriptStoreSearchTest : public test::TranscriptStoreFixture {
protected:
    // Turns each hit into "path#segment" and keeps the order, so one matcher checks identity and
    // ranking together.
    std::vector<std::string> hits(const std::string& expression, const std::optional<std::string>& folder = std::nullopt,
                                  std::optional<std::int64_t> limit = std::nullopt) {
        std::vector<std::string> out;
        for (const auto& row : store().searchSegments(expression, folder, limit))
            out.push_back(row.filePath + "#" + std::to_string(row.segmentIndex));
        return out;
    }
    std::vector<std::string> paths(const std::string& text, const std::optional<std::string>& folder = std::nullopt,
                                   std::optional<std::int64_t> limit = std::nullopt) {
        std::vector<std::string> out;
        for (const auto& summary : store().searchFilePaths(text, folder, limit)) out.push_back(summary.filePath);
        return out;
    }
    // The database fails every statement from here on; a query that reads nothing still answers.
    void breakTheDatabase() {
        // Dropping the full-text table makes a later query on it throw DatabaseError, as the last
        // call of EmptyScopesOrFileListsReadNothing confirms.
        store().writer()->write([](Connection& c) { c.execute("DROP TABLE segments_fts"); });
    }
};

TEST_F(TranscriptStoreSearchTest, RowsCarryTheirColumnsAndMarkedSnippets) {
    // The fixture gives each segment two seconds: one segment makes a file of 2.0 seconds, and a
    // second one would run from 2.0 to 4.0.
    index("/m/a/x.mov", "/m/a", {"the quarterly budget review starts now"});
    auto rows = store().searchSegments("budget", std::nullopt, 10);
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row.filePath, "/m/a/x.mov");
    EXPECT_EQ(row.directoryPath, "/m/a");
    EXPECT_EQ(row.language, "en-US");
    EXPECT_EQ(row.fileDurationSeconds, 2.0);
    EXPECT_EQ(row.segmentIndex, 0);
    EXPECT_EQ(row.startSeconds, 0.0);
    EXPECT_EQ(row.endSeconds, 2.0);
    EXPECT_EQ(row.text, "the quarterly budget review starts now");
    // The hit stands between the bytes 1 and 2. The literal is split after \x01 because the "b" of
    // "budget" is a hex digit and would be taken into the escape.
    EXPECT_EQ(row.snippet, "the quarterly \x01" "budget\x02 review starts now");
    EXPECT_LT(row.rank, 0);  // bm25: lower is better
}

TEST_F(TranscriptStoreSearchTest, LongSegmentsAreCutToTwelveTokensWithAnEllipsis) {
    std::string text;
    // Thirty words on either side of the needle make 61 tokens, so the snippet has to be cut out
    // of the middle.
    for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
    text += "needle";
    for (int i = 30; i < 60; ++i) text += " word" + std::to_string(i);
    index("/m/a/x.mov", "/m/a", {text});
    auto rows = store().searchSegments("needle", std::nullopt, std::nullopt);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].snippet.find("\x01needle\x02"), std::string::npos);
    // Looking backwards from position 0 can only match at the very start, so this tests that the
    // snippet begins with the ellipsis.
    EXPECT_EQ(rows[0].snippet.rfind("…", 0), 0u);
    // Words are counted as spaces plus one. The ellipsis touches its neighbouring word and adds
    // none.
    int words = 1;
    for (char ch : rows[0].snippet) words += ch == ' ';
    EXPECT_EQ(words, 12);
    EXPECT_EQ(rows[0].text, text);
}

TEST_F(TranscriptStoreSearchTest, BestScoreFirstThenPathThenSegmentIndex) {
    // The three segments that are just "apple" have equal scores, so path and then segment index
    // order them. The longer text in w.mov scores worse and comes last, although its path sorts
    // before y.mov. The limit of 2 cuts through the tie.
    index("/m/b/z.mov", "/m/b", {"apple", "apple"});
    index("/m/a/y.mov", "/m/a", {"apple"});
    index("/m/a/w.mov", "/m/a", {"apple pie with more words around it"});
    EXPECT_THAT(hits("apple"), ElementsAre("/m/a/y.mov#0", "/m/b/z.mov#0", "/m/b/z.mov#1", "/m/a/w.mov#0"));
    EXPECT_THAT(hits("apple", std::nullopt, 2), ElementsAre("/m/a/y.mov#0", "/m/b/z.mov#0"));
}

TEST_F(TranscriptStoreSearchTest, AFolderFilterKeepsOtherFoldersOutEvenWithBetterScores) {
    // best.mov has the shorter text and so the better score. If the limit of 1 were applied before
    // the folder filter, it would take that row and leave nothing for "/m/b".
    index("/m/a/best.mov", "/m/a", {"orange"});
    index("/m/b/worse.mov", "/m/b", {"orange and a lot of other words"});
    EXPECT_THAT(hits("orange", "/m/b"), ElementsAre("/m/b/worse.mov#0"));
    EXPECT_THAT(hits("orange", "/m/b", 1), ElementsAre("/m/b/worse.mov#0"));
    // The folder must match exactly; a parent folder does not take in its subfolders.
    EXPECT_THAT(hits("orange", "/m"), IsEmpty());
}

TEST_F(TranscriptStoreSearchTest, ExpressionsArePassedToFullTextUnchanged) {
    index("/m/a/x.mov", "/m/a", {"red green blue", "green red", "red only"});
    EXPECT_THAT(hits("red AND green"), testing::UnorderedElementsAre("/m/a/x.mov#0", "/m/a/x.mov#1"));
    // A phrase needs its words in this order, so the segment "green red" does not match.
    EXPECT_THAT(hits("\"red green\""), ElementsAre("/m/a/x.mov#0"));
    EXPECT_THAT(hits("red NOT green"), ElementsAre("/m/a/x.mov#2"));
    EXPECT_THROW(store().searchSegments("\"unbalanced", std::nullopt, std::nullopt), DatabaseError);
}

TEST_F(TranscriptStoreSearchTest, FilePathSearchMatchesLiterallyAndFoldsAsciiCase) {
    // Each name with a special character has a near twin. As a wildcard, the "%" in "0% r" would
    // also match "100 real.mov", and the "_" in "y_c" would also match "myXclip.mov".
    index("/m/a/100% Real.mov", "/m/a", {"x"});
    index("/m/a/100 real.mov", "/m/a", {"x"});
    index("/m/a/my_clip.mov", "/m/a", {"x"});
    index("/m/a/myXclip.mov", "/m/a", {"x"});
    index("/m/a/back\\slash.mov", "/m/a", {"x"});
    index("/m/b/Real.mov", "/m/b", {"x"});
    index("/m/b/ÉTÉ.mov", "/m/b", {"x"});

    EXPECT_THAT(paths("0% r"), ElementsAre("/m/a/100% Real.mov"));
    EXPECT_THAT(paths("y_c"), ElementsAre("/m/a/my_clip.mov"));
    EXPECT_THAT(paths("k\\s"), ElementsAre("/m/a/back\\slash.mov"));
    // White space around the text is trimmed and case is ignored. "100 real.mov" comes before
    // "100% Real.mov" because a space sorts before "%" in byte order.
    EXPECT_THAT(paths("  REAL \n"), ElementsAre("/m/a/100 real.mov", "/m/a/100% Real.mov", "/m/b/Real.mov"));
    EXPECT_THAT(paths("real", "/m/b"), ElementsAre("/m/b/Real.mov"));
    EXPECT_THAT(paths("real", std::nullopt, 1), ElementsAre("/m/a/100 real.mov"));
    EXPECT_THAT(paths("été"), IsEmpty());  // only ASCII letters fold
    EXPECT_THAT(paths("ÉTÉ"), ElementsAre("/m/b/ÉTÉ.mov"));
    breakTheDatabase();
    // Text that is only white space trims to nothing and gives no rows, where an empty LIKE
    // pattern between two "%" would match every file.
    EXPECT_THAT(paths(" \t\n "), IsEmpty());
}

// What a search reads is kept on its thread for the next; every search, one
// after another or on two threads at once, large or small, returns its own
// rows alone. (Names stay short: under the address sanitizer LIKE's scan of
// a name is quadratic in its length.)
TEST_F(TranscriptStoreSearchTest, FilePathSearchesInTurnOrAtOnceReturnOnlyTheirOwnRows) {
    const std::string longPart(40, 'n');
    store().writer()->write([&](Connection& c) {
        // All 305 rows go in under one transaction, which saves a commit for each. They are
        // written straight to the table without segments, as a search of names needs none.
        c.transaction([&] {
            Statement insert = c.prepare(
                "INSERT INTO transcripts(file_path, directory_path, language, engine, duration_seconds, segment_count, "
                "media_mtime, sidecar_mtime, indexed_at, completion_state, finalized_through_seconds, failure_code) "
                "VALUES (?, ?, ?, 'pocketsphinx', ?, 1, ?, 2000.5, '2024-01-01 00:00:00.000', ?, ?, ?)");
            auto add = [&](const std::string& file, const std::string& folder, int i) {
                // The statement is used again for each row, and SQLite refuses new bindings on a
                // stepped statement until it is reset.
                insert.reset();
                insert.bind(1, file).bind(2, folder).bind(3, i % 2 ? "en-US" : "de-DE").bind(4, 10.0 + i).bind(5, 1000.0 + i);
                insert.bind(6, i % 3 ? "complete" : "partial");
                // The remainders by 2, 3 and 4 vary language, completion and failure code
                // independently of each other. Row 0 is partial, finalized through 0.0 seconds,
                // with code TVR-TRN-0000; row 1 is complete and has neither value. A value left
                // over from another row would therefore show up as a difference.
                insert.bind(7, i % 3 ? std::optional<double>() : std::optional<double>(0.5 * i));
                insert.bind(8, i % 4 ? std::optional<std::string>() : std::optional<std::string>("TVR-TRN-000" + std::to_string(i % 10)));
                insert.step();
            };
            for (int i = 0; i < 300; ++i) add("/m/large/" + longPart + std::to_string(i) + ".mov", "/m/large", i);
            for (int i = 0; i < 5; ++i) add("/m/small/clip" + std::to_string(i) + ".mov", "/m/small", i);
        });
    });
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> folder;
        std::optional<std::int64_t> limit;
    };
    // Results of 300, 5, 7, 0 and 5 rows alternate between large and small, so rows left from a
    // bigger search would be noticed in the next one. "n1" matches the numbers that begin with 1,
    // which is 111 of the large files, cut to 7.
    const std::vector<Case> cases{
        {"all large", "nnn", std::nullopt, std::nullopt},
        {"small", "clip", std::nullopt, std::nullopt},
        {"large in folder limited", "n1", "/m/large", 7},
        {"absent", "nothing-like-this", std::nullopt, std::nullopt},
        {"small in folder", "CLIP", "/m/small", std::nullopt},
    };
    // The same names by plain SQL over the table, each read as summary() reads it.
    auto expected = [&](const Case& c) {
        std::string sql = "SELECT file_path FROM transcripts WHERE file_path LIKE '%' || ? || '%'";
        if (c.folder) sql += " AND directory_path = ?";
        sql += " ORDER BY file_path";
        if (c.limit) sql += " LIMIT ?";
        std::vector<std::string> files;
        store().writer()->read([&](Connection& connection) {
            Statement s = connection.prepare(sql);
            int index = 1;
            s.bind(index++, c.text);
            if (c.folder) s.bind(index++, *c.folder);
            if (c.limit) s.bind(index++, *c.limit);
            while (s.step()) files.push_back(s.columnText(0));
        });
        std::vector<TranscriptSummary> summaries;
        // The summaries are fetched after the read above has ended, not from inside its callback.
        // value() throws if a listed file has no summary.
        for (const auto& file : files) summaries.push_back(store().summary(file).value());
        return summaries;
    };
    std::vector<std::vector<TranscriptSummary>> wanted;
    for (const auto& c : cases) wanted.push_back(expected(c));
    // An ASSERT, because the first element of this list is read below. That element is file 0,
    // since "0.mov" sorts before all the other numbers.
    ASSERT_EQ(wanted[0].size(), 300u);
    EXPECT_EQ(wanted[1].size(), 5u);
    EXPECT_EQ(wanted[2].size(), 7u);
    EXPECT_TRUE(wanted[3].empty());
    EXPECT_EQ(wanted[0][0].completionState, TranscriptCompletion::State::partial);
    EXPECT_EQ(wanted[0][0].failureCode, "TVR-TRN-0000");

    // The second round lets the first and largest case follow the last one as well.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(store().searchFilePaths(cases[i].text, cases[i].folder, cases[i].limit), wanted[i])
                << cases[i].name << " round " << round;

    // Both threads add to this counter, so it is atomic. It is checked once, after the join.
    std::atomic<int> mismatches = 0;
    auto searchAll = [&](bool reversed) {
        for (int round = 0; round < 8; ++round)
            for (std::size_t k = 0; k < cases.size(); ++k) {
                // The second thread takes the cases backwards: it starts with case 4 while this
                // one starts with case 0, so large and small searches tend to overlap.
                const std::size_t i = reversed ? cases.size() - 1 - k : k;
                if (store().searchFilePaths(cases[i].text, cases[i].folder, cases[i].limit) != wanted[i]) ++mismatches;
            }
    };
    std::thread other(searchAll, true);
    searchAll(false);
    // The thread uses the cases and the expected rows by reference, so it must have finished
    // before they go out of scope.
    other.join();
    EXPECT_EQ(mismatches.load(), 0);
}

class TranscriptStoreWatchQueryTest : public TranscriptStoreSearchTest {
protected:
    // "cat" occurs in all six files, in 7 segments: two in 4.mov and one in each of the others,
    // because "cat cat" is a single segment. Only 1.mov and 3.mov have an asset ID.
    void SetUp() override {
        index("/m/a/1.mov", "/m/a", {"cat", "dog"}, "a1");
        index("/m/a/2.mov", "/m/a", {"cat cat"});
        index("/m/b/3.mov", "/m/b", {"cat"}, "b3");
        index("/m/b/4.mov", "/m/b", {"cat", "cat"});
        index("/m/c/5.mov", "/m/c", {"cat"});
        index("/m/d/6.mov", "/m/d", {"cat"});
    }
    // Collects the file names page by page, and adds to "more" what each page said about a next
    // one.
    std::vector<std::vector<std::string>> allPages(const std::vector<std::string>& scopes, std::int64_t pageSize,
                                                   std::vector<bool>& more) {
        std::vector<std::vector<std::string>> pages;
        std::optional<TranscriptStore::MatchingFileCursor> cursor;
        for (;;) {
            auto page = store().matchingFiles(scopes, "cat", cursor, pageSize);
            std::vector<std::string> files;
            for (const auto& f : page.files) files.push_back(f.filePath);
            pages.push_back(files);
            more.push_back(page.hasMore);
            if (!page.hasMore) break;
            // The next page starts after the last file of this one. A page that announces more
            // must therefore hold at least one file, or back() has nothing to read.
            cursor = TranscriptStore::MatchingFileCursor{page.files.back().directoryPath, page.files.back().filePath};
        }
        return pages;
    }
};

TEST_F(TranscriptStoreWatchQueryTest, SummaryCountsSegmentsAndFilesInScope) {
    // Five segments in four files: a segment counts once however often the word occurs in it, and
    // the files in /m/c and /m/d are out of scope.
    EXPECT_EQ(store().matchSummary("cat", {"/m/a", "/m/b"}), (MomentWatchRawSummary{5, 4}));
    EXPECT_EQ(store().matchSummary("dog", {"/m/b"}), (MomentWatchRawSummary{0, 0}));
    EXPECT_EQ(store().matchSummary("cat", {"/m/nowhere"}), (MomentWatchRawSummary{0, 0}));
}

TEST_F(TranscriptStoreWatchQueryTest, MatchingFilesPageByFolderThenPath) {
    std::vector<bool> more;
    // The scopes are passed out of order and the files still come sorted by folder. Five files in
    // pages of two give 2, 2 and 1; 6.mov also matches but its folder is not asked for.
    auto pages = allPages({"/m/c", "/m/a", "/m/b"}, 2, more);
    EXPECT_THAT(pages, ElementsAre(ElementsAre("/m/a/1.mov", "/m/a/2.mov"), ElementsAre("/m/b/3.mov", "/m/b/4.mov"),
                                   ElementsAre("/m/c/5.mov")));
    EXPECT_THAT(more, ElementsAre(true, true, false));
    auto first = store().matchingFiles({"/m/a"}, "cat", std::nullopt, 1);
    // The last value is the duration, two segments of two seconds. The second file of /m/a stays
    // behind, hence hasMore.
    EXPECT_EQ(first.files, (std::vector<MomentWatchMatchingFile>{{"/m/a", "/m/a/1.mov", "a1", 4.0}}));
    EXPECT_TRUE(first.hasMore);
    EXPECT_THROW(store().matchingFiles({"/m/a"}, "cat", std::nullopt, 0), std::invalid_argument);
    // The largest accepted page size is one below the maximum of the type, so that pageSize + 1
    // still fits.
    EXPECT_NO_THROW(store().matchingFiles({"/m/a"}, "cat", std::nullopt, std::numeric_limits<std::int64_t>::max() - 1));
    EXPECT_THROW(store().matchingFiles({"/m/a"}, "cat", std::nullopt, std::numeric_limits<std::int64_t>::max()),
                 std::invalid_argument);
}

TEST_F(TranscriptStoreWatchQueryTest, MatchingSegmentsOfRequestedFilesInTimeOrder) {
    // A file must be both requested and inside a scope: 5.mov is dropped because /m/c is not a
    // scope, and 2.mov because it was not requested. The order of the request has no effect on the
    // order of the rows.
    auto rows = store().matchingSegments("cat", {"/m/b", "/m/a"}, {"/m/b/4.mov", "/m/a/1.mov", "/m/c/5.mov"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].filePath, "/m/a/1.mov");
    EXPECT_EQ(rows[0].assetID, "a1");
    EXPECT_EQ(rows[0].fileDurationSeconds, 4.0);
    EXPECT_EQ(rows[0].text, "cat");
    EXPECT_TRUE(rows[0].rank);
    EXPECT_EQ(rows[1].filePath, "/m/b/4.mov");
    EXPECT_EQ(rows[1].segmentIndex, 0);
    EXPECT_EQ(rows[2].segmentIndex, 1);
    EXPECT_EQ(rows[2].startSeconds, 2.0);
    EXPECT_EQ(rows[2].endSeconds, 4.0);
    // 4.mov was indexed without an asset ID, and the row leaves it unset.
    EXPECT_FALSE(rows[2].assetID);
}

TEST_F(TranscriptStoreWatchQueryTest, EmptyScopesOrFileListsReadNothing) {
    breakTheDatabase();
    EXPECT_EQ(store().matchSummary("cat", {}), (MomentWatchRawSummary{0, 0}));
    EXPECT_EQ(store().matchingFiles({}, "cat", std::nullopt, 5), MomentWatchMatchingFilePage{});
    EXPECT_THAT(store().matchingSegments("cat", {}, {"/m/a/1.mov"}), IsEmpty());
    EXPECT_THAT(store().matchingSegments("cat", {"/m/a"}, {}), IsEmpty());
    // The counter-check: with a scope given the same query does reach the dropped table and
    // throws, so the empty answers above came without reading it.
    EXPECT_THROW(store().matchSummary("cat", {"/m/a"}), DatabaseError);
}

TEST(JsonArrayTextTest, EncodesStringsAndRefusesInvalidUtf8) {
    EXPECT_EQ(jsonArrayText({}), "[]");
    EXPECT_EQ(jsonArrayText({"/m/a", "qu\"ote", "ÉTÉ"}), "[\"/m/a\",\"qu\\\"ote\",\"ÉTÉ\"]");
    // The byte 0xFF cannot occur in UTF-8. Such a path is refused with an error and not altered,
    // since a changed path would name a different file.
    EXPECT_THROW(jsonArrayText({"/m/\xff"}), JsonArrayTextError);
}

}  // namespace
}  // namespace tovrin
