// Searches that pick their best rows before reading them in full give the
// rows of one ranked query over everything: full-text hits against the single
// snippeted "ORDER BY rank, file, segment" query, and folder-filtered nearest
// segments against the unfiltered ones kept to the folder. The seeded corpus
// has many exact rank ties (repeated short segments, duplicate vectors) so
// that widened windows are exercised.

#include "store_fixture.h"

#include <functional>
#include <random>
#include <set>

namespace tovrin::test {
namespace {

// 36 files over 4 folders put 9 files in each folder, and with 30 segments per file the corpus has
// 1080 segments, 270 to a folder. The nearest-segment test relies on these products.
constexpr int kFiles = 36;
constexpr int kFolders = 4;

// Files go round the folders in turn: file 5 lies in "/lib/f1", as do files 1, 9 and 13.
std::string folderOf(int file) { return "/lib/f" + std::to_string(file % kFolders); }
// The number in the name counts down as the file index goes up: file 0 is clip100, file 35 is
// clip65. Path order therefore differs from the order of indexing, so rows left in insertion order
// would not pass for rows sorted by path.
std::string fileOf(int file) { return folderOf(file) + "/clip" + std::to_string(100 - file) + ".mov"; }

// Every test starts from the same seeded corpus and compares the store's searches with a slower or
// simpler way to the same rows.
class RankedSearchTest : public TranscriptStoreFixture {
protected:
    void SetUp() override {
        // The seed is fixed and the C++ standard defines the output of mt19937. As the corpus
        // takes its numbers with % alone, and not through a library distribution, it is the same
        // on every platform. An added or moved draw changes all texts after it, and with them the
        // row counts that the tests expect.
        std::mt19937 random(39);
        const std::vector<std::string> words{"alpha", "budget", "review", "river", "stone", "yeah", "okay", "sure", "plan"};
        for (int file = 0; file < kFiles; ++file) {
            std::vector<std::string> texts;
            for (int s = 0; s < 30; ++s) {
                // A third of the segments are the same short replies: equal bm25 in many files.
                if (random() % 3 == 0) {
                    // Such a segment holds only "yeah" or "okay sure", each about one time in six.
                    // Rows with the same text have the same length and term counts, so their
                    // scores are equal and only path and segment index can order them.
                    texts.push_back(random() % 2 ? "yeah" : "okay sure");
                    continue;
                }
                std::string text;
                // Three to eleven words. The remainder is taken while the number is still
                // unsigned, so the cast to int cannot give a negative length.
                const int length = 3 + int(random() % 9);
                for (int w = 0; w < length; ++w) text += (w ? " " : "") + words[random() % words.size()];
                texts.push_back(text);
            }
            index(fileOf(file), folderOf(file), texts);
        }
    }

    // The former one-statement search: every match snippeted, sorted, cut.
    std::vector<TranscriptSegmentSearchRow> reference(const std::string& expression, const std::optional<std::string>& folder,
                                                      std::optional<std::int64_t> limit) {
        // Gives the expected rows, in order, for the same expression, folder and limit that a test
        // hands to the store.
        return rankedQueryRows(store(), expression, folder, limit);
    }
};

TEST_F(RankedSearchTest, FullTextRowsAreThoseOfTheOneRankedQuery) {
    // One-word, AND, OR, phrase and prefix expressions. "pla*" can reach only "plan", and "absent"
    // is not among the seeded words, so its result is empty.
    const std::vector<std::string> expressions{"yeah", "okay", "alpha", "budget AND review", "\"river stone\"", "pla*",
                                               "sure OR stone", "absent"};
    // The whole library, one folder that holds 9 files, and one that holds none.
    const std::vector<std::optional<std::string>> folders{std::nullopt, folderOf(1), "/lib/none"};
    // Small limits cut inside runs of equal scores, and 400 is more than the 270 segments of a
    // folder. In SQLite a negative LIMIT means no limit and a LIMIT of 0 gives no rows, so both
    // edges are compared as well.
    const std::vector<std::optional<std::int64_t>> limits{1, 2, 7, 50, 400, std::nullopt, -1, 0};
    // Two empty results are equal too, so the comparisons alone could pass without any match. Of
    // the 8 x 3 x 8 = 192 combinations at most 7 x 2 x 7 = 98 can have rows, since "absent",
    // "/lib/none" and limit 0 have none; the check at the end wants more than 60 of them.
    std::size_t nonEmpty = 0;
    for (const auto& expression : expressions)
        for (const auto& folder : folders)
            for (const auto& limit : limits) {
                const auto want = reference(expression, folder, limit);
                const auto got = store().searchSegments(expression, folder, limit);
                // Vectors compare element by element, so the order among tied rows must agree as
                // well as the set of rows.
                EXPECT_EQ(got, want) << expression << " in " << folder.value_or("everywhere") << " limit "
                                     << (limit ? std::to_string(*limit) : "none");
                nonEmpty += !want.empty();
            }
    // The table reaches beyond the widened window: "yeah" ties hundreds of rows.
    EXPECT_GT(reference("yeah", std::nullopt, std::nullopt).size(), 200u);
    EXPECT_GT(nonEmpty, 60u);
}

// The snippets are built beside the index rather than by FTS5: texts where
// its window, sentence starts, coalesced phrases and folded characters show
// give the snippet() of the index, byte for byte.
TEST_F(RankedSearchTest, SnippetsAreThoseOfTheIndexForAwkwardTexts) {
    // The seeded files contain "budget", "review", "river" and "stone" too. A folder of its own,
    // passed as the filter below, keeps their rows out of the results.
    const std::string folder = "/lib/awkward";
    index(folder + "/a.mov", folder,
          {"budget",
           "one two three four five six seven eight nine ten eleven twelve thirteen budget fifteen sixteen seventeen",
           "budget one two three four five six seven eight nine ten eleven twelve thirteen fourteen",
           "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen budget",
           "First part. Second part: then more words here until the budget is named, and after it many more words follow",
           "a.b budget.  Next sentence\tstarts:\nhere with review and budget review budget and more and more words",
           "river stone river stone river stone river stone river stone river stone river stone river stone",
           "  leading spaces budget   trailing   ",
           "Straße map budget ﬁle ＡＢＣ news ½ budget café RÉSUMÉ budgets budgeting",
           "½½½ budget ½ ½ ½ ½ ½ ½ ½ ½ ½ ½ ½ ½ ½ ½ budget",
           "—budget— «review» (stone) [river] {plan}!?",
           "ελληνικά budget 日本語 review κείμενο"});
    // Plain spellings such as "strasse", "file", "abc", "resume" and "cafe" are tried against
    // texts with ß, a ligature, full-width letters and accents. Whether a term matches is left to
    // the tokenizer: the test asks only that both sides agree, and an expression with no rows on
    // either side passes.
    const std::vector<std::string> expressions{"budget", "review", "\"river stone\"", "budget AND review", "budget OR stone",
                                               "budg*", "strasse", "file", "abc", "resume", "cafe", "\"stone river stone\"",
                                               "ελληνικα", "NEAR(budget review, 3)"};
    std::size_t snippets = 0;
    for (const auto& expression : expressions) {
        const auto want = reference(expression, folder, std::nullopt);
        EXPECT_EQ(store().searchSegments(expression, folder, std::nullopt), want) << expression;
        // The limited search must give the first three rows of the full list. The min keeps the
        // end iterator inside the vector when fewer than three rows match.
        EXPECT_EQ(store().searchSegments(expression, folder, 3),
                  std::vector<TranscriptSegmentSearchRow>(want.begin(), want.begin() + std::min<std::size_t>(3, want.size())))
            << expression;
        // A row counts when its snippet is not simply its text, that is when something was marked
        // or cut. Without this count, snippets that merely repeat the text could satisfy the
        // comparison.
        for (const auto& row : want) snippets += row.snippet != row.text;
    }
    EXPECT_GT(snippets, 20u) << "windows and marks are compared, not whole texts";
}

// Pages of any size, with or without a filter, join up into the ranked list
// with no row missing or repeated, ties at page ends included; and the visit
// of every match sees the same rows.
TEST_F(RankedSearchTest, PagesJoinUpIntoTheRankedListAndTheVisitSeesEveryMatch) {
    using Filter = std::function<bool(const TranscriptSegmentSearchRow&)>;
    // The "all" entry holds an empty std::function. It is handed to the store as it is, while the
    // test's own code checks it for null before each call, because calling an empty std::function
    // throws.
    const std::vector<std::pair<const char*, Filter>> filters{
        {"all", nullptr},
        {"odd segments", [](const TranscriptSegmentSearchRow& r) { return r.segmentIndex % 2 == 1; }},
        {"none", [](const TranscriptSegmentSearchRow&) { return false; }},
    };
    std::size_t pagesRead = 0;
    for (const std::string expression : {"yeah", "okay", "budget AND review", "pla*", "absent"})
        for (const auto& folder : {std::optional<std::string>(), std::optional<std::string>(folderOf(1))})
            for (const auto& [filterName, accept] : filters)
                for (std::int64_t pageSize : {1, 7, 50}) {
                    SCOPED_TRACE(expression + " " + filterName + " page " + std::to_string(pageSize) + " in " +
                                 folder.value_or("everywhere"));
                    std::vector<TranscriptSegmentSearchRow> want;
                    // The expected list is filtered after ranking, so the accepted rows keep their
                    // ranked order. The rows can be moved out because the vector is a temporary
                    // that lives only for this loop.
                    for (auto& r : reference(expression, folder, std::nullopt))
                        if (!accept || accept(r)) want.push_back(std::move(r));
                    std::vector<TranscriptSegmentSearchRow> got;
                    std::optional<TranscriptSegmentCursor> after;
                    // Follows the cursor from an empty one, which asks for the first page, until a
                    // page comes without a next. With 8 accepted rows and a page size of 7 the
                    // pages hold 7 rows and 1 row.
                    for (;;) {
                        auto page = store().searchSegmentPage(expression, folder, after, pageSize, accept);
                        ++pagesRead;
                        ASSERT_LE(std::int64_t(page.rows.size()), pageSize);
                        got.insert(got.end(), page.rows.begin(), page.rows.end());
                        if (!page.next) break;
                        // A page that has a successor must be full of accepted rows: the filter
                        // may not shorten it. When the rows fill the last page exactly, the loop
                        // accepts either an end there or one more page that is empty.
                        ASSERT_EQ(std::int64_t(page.rows.size()), pageSize) << "only the last page is short";
                        after = page.next;
                        // Also bounds the loop. Each page with a successor adds at least one row,
                        // so a cursor that failed to advance would soon make the list longer than
                        // the expected one and end the test here.
                        ASSERT_LE(got.size(), want.size());
                    }
                    EXPECT_EQ(got, want);

                    // The visit is held to no order, so multisets are compared; unlike sets they
                    // still show a row that was visited twice.
                    std::multiset<std::string> visited, matching;
                    // The visit takes no filter, so the callback applies it. It returns true for
                    // rejected rows as well, since false would end the walk early.
                    store().visitMatchingSegments(expression, folder, [&](const TranscriptSegmentSearchRow& r) {
                        if (!accept || accept(r))
                            visited.insert(r.filePath + "#" + std::to_string(r.segmentIndex) + " " + r.directoryPath + " " + r.text);
                        return true;
                    });
                    for (const auto& r : want)
                        matching.insert(r.filePath + "#" + std::to_string(r.segmentIndex) + " " + r.directoryPath + " " + r.text);
                    EXPECT_EQ(visited, matching);
                }
    EXPECT_GT(pagesRead, 400u) << "the ties of \"yeah\" span many pages of one";
    EXPECT_THROW(store().searchSegmentPage("yeah", std::nullopt, std::nullopt, 0, nullptr), std::invalid_argument);
    int visits = 0;
    // The callback returns true on visits 1 and 2 and false on visit 3.
    store().visitMatchingSegments("yeah", std::nullopt, [&](const TranscriptSegmentSearchRow&) { return ++visits < 3; });
    EXPECT_EQ(visits, 3) << "a visitor that returns false stops the walk";
}

// The file-name search reads its summaries from an index; its rows are those
// of the former "SELECT *" over the table, decoded the same way. Names that
// differ only in case match the same ASCII-insensitive LIKE and sort apart.
TEST_F(RankedSearchTest, FileNameRowsAreThoseOfTheTableQuery) {
    // The names hold what a LIKE pattern could misread: "%" must find 100%.mov but not 1000.mov,
    // and "a_b" must not find axb.mov. The last name has two bytes that are not valid UTF-8; its
    // literal is split because the "c" of "clip" is a hex digit and would otherwise be read as
    // part of the \xfe escape.
    const std::vector<std::string> extra{"/lib/f1/Clip7.mov", "/lib/f1/CLIP7.mov", "/lib/f2/100%.mov", "/lib/f2/1000.mov",
                                         "/lib/f3/a_b.mov",   "/lib/f3/axb.mov",   "/lib/f0/back\\slash.mov",
                                         "/lib/f0/\xff\xfe" "clip.mov"};
    for (std::size_t i = 0; i < extra.size(); ++i) {
        auto document = makeDocument({"words"});
        TranscriptCompletion completion = document.effectiveCompletion();
        // Entries 1, 3, 5 and 7 become partial, and of these 1 and 5 also carry a failure code.
        // Rows with and without the optional columns are thus both decoded.
        if (i % 2) completion = {TranscriptCompletion::State::partial, 0.5, i % 4 == 1 ? std::optional<std::string>("TVR-TRN-0001") : std::nullopt};
        const auto folder = extra[i].substr(0, extra[i].rfind('/'));
        store().indexTranscript(extra[i], folder, document, unixTime(1000 + double(i)), unixTime(3000), completion);
    }
    // Inside this test the lambda hides the fixture's method of the same name. It is the plain
    // table query that searchFilePaths is measured against.
    auto reference = [&](const std::string& text, const std::optional<std::string>& folder, std::optional<std::int64_t> limit) {
        std::string sql = "SELECT * FROM transcripts WHERE file_path LIKE '%' || ? || '%' ESCAPE '\\'";
        if (folder) sql += " AND directory_path = ?";
        sql += " ORDER BY file_path";
        if (limit) sql += " LIMIT ?";
        std::string escaped;
        // The three characters that have a meaning in the pattern get a backslash, so they match
        // themselves: "a_b" is bound as "a\_b", and a single backslash as two.
        for (char ch : text) {
            if (ch == '\\' || ch == '%' || ch == '_') escaped += '\\';
            escaped += ch;
        }
        std::vector<TranscriptSummary> rows;
        store().writer()->read([&](Connection& c) {
            Statement s = c.prepare(sql);
            // Parameters are numbered from 1 in the order of the question marks. Folder and limit
            // are optional, so the limit is parameter 3 with a folder and 2 without one; the binds
            // must stay in the order in which the SQL was put together.
            int index = 1;
            s.bind(index++, escaped);
            if (folder) s.bind(index++, *folder);
            if (limit) s.bind(index++, *limit);
            while (s.step()) rows.push_back(TranscriptStore::decodeSummary(s));
        });
        return rows;
    };
    const std::vector<std::string> needles{"clip", "CLIP7", "clip7", "100", "%", "_", "a_b", "\\", ".mov", "/lib/f", "absent"};
    const std::vector<std::optional<std::string>> folders{std::nullopt, folderOf(1), folderOf(2), "/lib/none"};
    const std::vector<std::optional<std::int64_t>> limits{1, 3, 10, 50, std::nullopt, -1, 0};
    std::size_t nonEmpty = 0, partial = 0;
    for (const auto& needle : needles)
        for (const auto& folder : folders)
            for (const auto& limit : limits) {
                const auto want = reference(needle, folder, limit);
                EXPECT_EQ(store().searchFilePaths(needle, folder, limit), want)
                    << needle << " in " << folder.value_or("everywhere") << " limit " << (limit ? std::to_string(*limit) : "none");
                nonEmpty += !want.empty();
                // Counts partial rows over all combinations, so that the equality above is known
                // to have covered the partial columns.
                for (const auto& row : want) partial += row.completionState == TranscriptCompletion::State::partial;
            }
    EXPECT_GT(nonEmpty, 100u);
    EXPECT_GT(partial, 10u);
    // clip70 to clip79, Clip7 and CLIP7.
    EXPECT_EQ(reference("clip7", std::nullopt, std::nullopt).size(), 12u);
    // The search's statements are kept between calls; a row written since is read.
    auto document = makeDocument({"words"});
    store().indexTranscript("/lib/f1/clip7-late.mov", folderOf(1), document, unixTime(5000), unixTime(5000),
                            document.effectiveCompletion());
    for (const auto& limit : limits) {
        const auto want = reference("clip7", std::nullopt, limit);
        EXPECT_EQ(store().searchFilePaths("clip7", std::nullopt, limit), want) << (limit ? std::to_string(*limit) : "none");
    }
    EXPECT_EQ(reference("clip7", std::nullopt, std::nullopt).size(), 13u);
}

TEST_F(RankedSearchTest, MalformedExpressionsStillFail) {
    // Each mix of limit and folder must report the bad expression as an error and not as an empty
    // result.
    for (const std::optional<std::int64_t> limit : {std::optional<std::int64_t>(50), std::optional<std::int64_t>()})
        for (const auto& folder : {std::optional<std::string>(), std::optional<std::string>(folderOf(0))})
            EXPECT_THROW(store().searchSegments("\"unclosed", folder, limit), DatabaseError);
}

TEST_F(RankedSearchTest, FolderNearestSegmentsAreTheNearestOfAllKeptToTheFolder) {
    // The sequence of normal_distribution is left to the standard library, so these vectors may
    // differ between platforms. That does no harm here: the expected rows come from the same
    // store, not from fixed values.
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    std::vector<TranscriptVectorRepository::StoredEmbedding> batch;
    std::vector<float> repeated{1, 2, 3, 4};
    // Stored folder by folder, as the producer does, and a second pass interleaved.
    for (int pass = 0; pass < 2; ++pass)
        for (int file = 0; file < kFiles; ++file) {
            // Pass 0 keeps the even files, which lie in f0 and f2 by turns, and pass 1 the odd
            // ones, in f1 and f3. The segments of a folder are therefore scattered through the
            // order of storing.
            if ((pass == 0) != (file % 2 == 0)) continue;
            // Embeddings are stored under segment ids, so the files must have been indexed first,
            // which SetUp has done.
            const auto ids = segmentIDs(fileOf(file));
            for (std::size_t i = 0; i < ids.size(); ++i) {
                std::vector<float> v(4);
                for (auto& x : v) x = normal(random);
                // Every fifth segment the same vector: an exact tie across folders.
                batch.push_back({ids[i], i % 5 == 0 ? repeated : v});
            }
            // One batch per file. It is cleared afterwards, or the next call would store the
            // earlier files' segments again.
            store().vectorRepository().storeEmbeddings(batch, "r");
            batch.clear();
        }
    for (int q = 0; q < 6; ++q) {
        std::vector<float> query(4);
        for (auto& x : query) x = normal(random);
        // Query 0 is the repeated vector itself. Six segments of each file hold it, 54 in a folder
        // and 216 in all, so the folder limits up to 50 and the unfiltered 37 can cut within a run
        // of equal scores.
        if (q == 0) query = repeated;
        // The limit lies far above the 1080 stored vectors, so this is the whole ranking, from
        // which the expected rows below are taken.
        const auto everything = store().vectorRepository().nearestSegments(query, "r", std::nullopt, 1'000'000, -1);
        // All 36 x 30 segments must be ranked. It has to be an ASSERT, because the iterator 37
        // places in, used further down, needs that many rows.
        ASSERT_EQ(everything.size(), std::size_t(kFiles * 30));
        for (int f = 0; f < kFolders; ++f)
            for (std::int64_t limit : {1, 3, 20, 50, 400}) {
                std::vector<TranscriptSegmentSearchRow> want;
                // Walks the whole ranking and keeps the folder's first rows up to the limit. With
                // a limit of 400 that is all 270 segments of the folder.
                for (const auto& row : everything)
                    if (row.directoryPath == "/lib/f" + std::to_string(f) && std::int64_t(want.size()) < limit) want.push_back(row);
                EXPECT_EQ(store().vectorRepository().nearestSegments(query, "r", "/lib/f" + std::to_string(f), limit, -1), want)
                    << "query " << q << " folder " << f << " limit " << limit;
            }
        // The unfiltered limit is the head of the whole order.
        const auto head = store().vectorRepository().nearestSegments(query, "r", std::nullopt, 37, -1);
        EXPECT_EQ(head, std::vector<TranscriptSegmentSearchRow>(everything.begin(), everything.begin() + 37)) << "query " << q;
    }
    // A folder without files gives an empty result, not an error.
    EXPECT_TRUE(store().vectorRepository().nearestSegments(repeated, "r", "/lib/none", 10, -1).empty());
}

}  // namespace
}  // namespace tovrin::test
