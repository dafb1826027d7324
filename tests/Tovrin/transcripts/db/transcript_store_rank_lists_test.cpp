// The first page of a common prefix's search comes from the segments kept
// for it: its rows are the ranked query's, rank for rank and snippet for
// snippet, for every word class; the kept lists hold what they claim after
// indexing, re-indexing, keeping part of a file and forgetting files; and a
// library written before the lists gets them from its stored segments.

#include "Tovrin/transcripts/detail/segment_rank_lists.h"
#include "store_fixture.h"

#include <gmock/gmock.h>

#include <map>
#include <random>
#include <set>
#include <tuple>

// Named: the target compiles its files in batches, and its neighbours have helpers of these names.
namespace tovrin::test::rank_lists {

using ::testing::Contains;

// Small limits, so that a small library keeps prefixes and its lists are cut short.
constexpr detail::RankListLimits kSmallLimits{0.02, 60, 6};

// Word stems that share beginnings, stem apart from their words, or fold.
const std::vector<std::string> kVocabulary{
    "budget", "budgets", "budgeting", "review", "reviewing", "river", "riverbank", "stone", "generation", "generous",
    "yeah",   "okay",    "sure",      "plan",   "planning",  "café",  "Straße",    "ＡＢＣ", "news",       "map",
    "alpha",  "beta",    "gamma",     "delta",  "epsilon",   "zeta",  "eta",       "theta", "iota",       "kappa"};

// Zipf-like texts, some of them repeated short replies that tie.
std::vector<std::string> generatedTexts(std::mt19937& random, int count) {
    std::vector<double> weights;
    for (std::size_t i = 0; i < kVocabulary.size(); ++i) weights.push_back(1.0 / double(i + 1));
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        if (random() % 5 == 0) {
            texts.push_back(random() % 2 ? "yeah" : "okay budget");
            continue;
        }
        std::string text;
        const int length = 2 + int(random() % 12);
        for (int w = 0; w < length; ++w) text += (w ? " " : "") + kVocabulary[pick(random)];
        texts.push_back(text);
    }
    return texts;
}

std::string folderOf(int file) { return "/lib/f" + std::to_string(file % 3); }
std::string fileOf(int file) { return folderOf(file) + "/talk" + std::to_string(97 - file) + ".mov"; }

// The ranked query over everything, snippeted, in full order.
std::vector<TranscriptSegmentSearchRow> rankedReference(TranscriptStore& store, const std::string& expression,
                                                        const std::optional<std::string>& folder) {
    return rankedQueryRows(store, expression, folder);
}

struct PageCase {
    const char* wordClass;
    std::string expression;
    int settledPage;  // the kept lists alone give a first page this long (0: not checked)
};

// One- and two-word queries as the controller writes them, from the most common to none.
std::vector<PageCase> pageCases() {
    return {
        {"common word", "\"budget\"*", 7},
        {"common word, its stem shared", "\"budg\"*", 7},
        {"common one letter", "\"b\"*", 7},
        // Its best rank is a tie of more segments than a list keeps: the first in path order are kept.
        {"common reply", "\"yeah\"*", 5},
        {"common, stemmed apart", "\"generat\"*", 0},
        {"mid word", "\"river\"*", 0},
        {"folded word", "\"strasse\"*", 0},
        {"full-width word", "\"abc\"*", 0},
        {"rare word", "\"kappa\"*", 0},
        {"absent word", "\"nothing\"*", 0},
        {"two common words", "(\"budget\"* AND \"review\"*)", 0},
        {"two common prefixes", "(\"b\"* AND \"y\"*)", 0},
        // The replies "okay budget" tie, more of them than either list keeps.
        {"two common words, tied", "(\"okay\"* AND \"budget\"*)", 0},
        {"a common prefix twice", "(\"budg\"* AND \"budget\"*)", 0},
        {"common and rare", "(\"okay\"* AND \"iota\"*)", 0},
        {"exact word", "\"budget\"", 0},
    };
}

// Every first page of every case, against the ranked query: folders, filters and page sizes.
void expectFirstPagesRanked(TranscriptStore& store) {
    using Filter = std::function<bool(const TranscriptSegmentSearchRow&)>;
    const std::vector<std::pair<const char*, Filter>> filters{
        {"all", nullptr},
        {"odd segments", [](const TranscriptSegmentSearchRow& r) { return r.segmentIndex % 2 == 1; }},
    };
    for (const auto& c : pageCases())
        for (const auto& folder : {std::optional<std::string>(), std::optional<std::string>(folderOf(1))})
            for (const auto& [filterName, accept] : filters)
                for (std::int64_t pageSize : {1, 7, 50}) {
                    SCOPED_TRACE(std::string(c.wordClass) + " " + c.expression + " " + filterName + " page " +
                                 std::to_string(pageSize) + " in " + folder.value_or("everywhere"));
                    std::vector<TranscriptSegmentSearchRow> want;
                    for (auto& r : rankedReference(store, c.expression, folder))
                        if (!accept || accept(r)) want.push_back(std::move(r));
                    const bool more = std::int64_t(want.size()) > pageSize;
                    if (more) want.resize(std::size_t(pageSize));
                    const auto page = store.searchSegmentPage(c.expression, folder, std::nullopt, pageSize, accept);
                    EXPECT_EQ(page.rows, want);
                    EXPECT_EQ(page.next.has_value(), more);
                    if (more && page.next) {
                        EXPECT_EQ(page.next->filePath, want.back().filePath);
                        EXPECT_EQ(page.next->segmentIndex, want.back().segmentIndex);
                    }
                    if (pageSize == 50 && !folder && !accept) {
                        EXPECT_EQ(store.searchSegments(c.expression, std::nullopt, 50), want);
                    }
                }
}

// What the kept lists claim, against the index itself: each kept prefix's
// count is its match count, and each (prefix, tf) holds exactly the matches
// with that tf no longer than its limit and those of the next length up to
// its last kept in path order (all of them without a limit). The
// index's tf is its highlight's marks, its length the row's stored size.
void expectListsHold(TranscriptStore& store) {
    store.writer()->read([](Connection& c) {
        std::vector<std::pair<std::string, std::int64_t>> terms;
        Statement t = c.prepare("SELECT term, rows FROM segment_rank_terms");
        while (t.step()) terms.emplace_back(t.columnText(0), t.columnInt64(1));
        for (const auto& [term, rows] : terms) {
            SCOPED_TRACE(term);
            using Row = std::tuple<int, int, std::int64_t>;  // tf, length, segment ID
            std::set<Row> matches;
            std::map<std::int64_t, detail::SegmentKey> keys;
            Statement m = c.prepare("SELECT f.rowid, highlight(segments_fts, 0, char(1), char(2)), d.sz, s.file_path, "
                                    "s.segment_index FROM segments_fts f JOIN segments_fts_docsize d ON d.id = f.rowid "
                                    "JOIN segments s ON s.id = f.rowid WHERE segments_fts MATCH ?");
            m.bind(1, "\"" + term + "\"*");
            while (m.step()) {
                const std::string marked = m.columnText(1);
                const auto size = m.columnBlob(2);
                ASSERT_EQ(size.size(), 1u) << "short texts: one varint byte";
                matches.emplace(int(std::count(marked.begin(), marked.end(), '\x01')), int(size[0]), m.columnInt64(0));
                keys[m.columnInt64(0)] = {m.columnText(3), m.columnInt64(4), m.columnInt64(0)};
            }
            EXPECT_EQ(rows, std::int64_t(matches.size()));
            // tf -> kept whole through a length, and the last kept of the next length.
            std::map<int, std::pair<int, std::optional<detail::SegmentKey>>> limits;
            Statement l = c.prepare("SELECT tf, max_length, last_path, last_index, last_id FROM segment_rank_limits WHERE term = ?");
            l.bind(1, term);
            while (l.step()) {
                std::optional<detail::SegmentKey> last;
                if (!l.isNull(4)) last = detail::SegmentKey{l.columnText(2), l.columnInt64(3), l.columnInt64(4)};
                limits[int(l.columnInt64(0))] = {int(l.columnInt64(1)), last};
            }
            std::set<Row> expected, kept;
            for (const auto& row : matches) {
                const auto limit = limits.find(std::get<0>(row));
                if (limit == limits.end() || std::get<1>(row) <= limit->second.first ||
                    (std::get<1>(row) == limit->second.first + 1 && limit->second.second &&
                     keys[std::get<2>(row)] <= *limit->second.second))
                    expected.insert(row);
            }
            Statement k = c.prepare("SELECT tf, length, segment_id FROM segment_rank_leaders WHERE term = ?");
            k.bind(1, term);
            while (k.step()) kept.emplace(int(k.columnInt64(0)), int(k.columnInt64(1)), k.columnInt64(2));
            EXPECT_EQ(kept, expected);
        }
    });
}

class RankListsTest : public TranscriptStoreFixture {
protected:
    void SetUp() override {
        std::mt19937 random(205);
        for (int file = 0; file < 24; ++file) index(fileOf(file), folderOf(file), generatedTexts(random, 30));
        store().writer()->write([](Connection& c) { c.transaction([&] { detail::rebuildRankLists(c, kSmallLimits); }); });
    }

    std::vector<std::string> keptTerms() { return column("SELECT term FROM segment_rank_terms ORDER BY term"); }
};

TEST_F(RankListsTest, FirstPagesAreThoseOfTheRankedQueryForEachWordClass) {
    const auto kept = keptTerms();
    EXPECT_THAT(kept, Contains("budget"));
    EXPECT_THAT(kept, Contains("b"));
    EXPECT_THAT(kept, ::testing::Not(Contains("kappa"))) << "rare prefixes are ranked by the index";
    // The common words' pages come from their lists, not from the index's
    // ranking: the lists are cut short, and still settle the page.
    store().writer()->read([&](Connection& c) {
        for (const auto& pageCase : pageCases()) {
            if (!pageCase.settledPage) continue;
            SCOPED_TRACE(pageCase.expression);
            const auto prefixes = detail::prefixPhrasesOf(pageCase.expression);
            ASSERT_EQ(prefixes.size(), 1u);
            const auto found = detail::rankListCandidates(c, prefixes.front());
            ASSERT_TRUE(found);
            EXPECT_FALSE(found->bound.whole()) << "some matches are left out";
            const auto want = rankedReference(store(), pageCase.expression, std::nullopt);
            ASSERT_GT(want.size(), std::size_t(pageCase.settledPage) + 1);
            EXPECT_LT(found->candidates.size(), want.size());
            // The page and the row after it come before what the lists leave out.
            Statement id = c.prepare("SELECT id FROM segments WHERE file_path = ? AND segment_index = ?");
            for (int i = 0; i <= pageCase.settledPage; ++i) {
                id.reset();
                id.bind(1, want[std::size_t(i)].filePath).bind(2, want[std::size_t(i)].segmentIndex);
                ASSERT_TRUE(id.step());
                EXPECT_TRUE(found->bound.admits(
                    want[std::size_t(i)].rank,
                    {want[std::size_t(i)].filePath, want[std::size_t(i)].segmentIndex, id.columnInt64(0)}))
                    << "row " << i;
            }
        }
    });
    expectFirstPagesRanked(store());
}

TEST_F(RankListsTest, OnlyPrefixPhrasesAndTheirConjunctionsReadTheLists) {
    using Prefixes = std::vector<std::string>;
    const std::vector<std::pair<std::string, Prefixes>> cases{
        {"\"budget\"*", {"budget"}},
        {"\"Straße\"*", {"strasse"}},
        {"\"ＡＢＣ\"*", {"abc"}},
        {"(\"budget\"* AND \"rev\"*)", {"budget", "rev"}},
        {"(\"a\"* AND \"b\"* AND \"c\"*)", {"a", "b", "c"}},
        {"\"budget\"", {}},
        {"(\"budget\"*)", {}},
        {"\"two words\"*", {}},
        {"\"\"*", {}},
        {"budget*", {}},
        {"\"a\"* AND \"b\"*", {}},
        {"(\"a\"* OR \"b\"*)", {}},
        {"(\"a\"* AND \"b\"*) NOT \"c\"*", {}},
        {"(\"a\"* AND \"b\")", {}},
        {"\"a\"\"b\"*", {}},
    };
    for (const auto& [expression, prefixes] : cases) EXPECT_EQ(detail::prefixPhrasesOf(expression), prefixes) << expression;
}

TEST_F(RankListsTest, KeptListsFollowIndexingReindexingAndForgetting) {
    expectListsHold(store());
    std::mt19937 random(7);
    // New files, a file indexed again with other text, part of a file kept.
    for (int file = 24; file < 30; ++file) index(fileOf(file), folderOf(file), generatedTexts(random, 30));
    index(fileOf(3), folderOf(3), generatedTexts(random, 12));
    auto document = makeDocument(generatedTexts(random, 40));
    const auto kept = store().segments(fileOf(5));
    for (std::size_t i = 0; i < 10; ++i) document.segments[i].text = kept[i].text;
    store().indexTranscriptKeeping(fileOf(5), folderOf(5), document, unixTime(1000), unixTime(2000),
                                   document.effectiveCompletion(), 10);
    expectListsHold(store());
    expectFirstPagesRanked(store());

    // Forgetting files, one by one and a folder's, and moving one.
    store().deleteTranscript(fileOf(0));
    store().deleteTranscript(fileOf(7));
    store().moveTranscript("/lib/moved/talk.mov", "/lib/moved", fileOf(8));
    // Moved before every other path: its replies now come first among their ties.
    store().moveTranscript("/lib/a/first.mov", "/lib/a", fileOf(9));
    EXPECT_EQ(store().searchSegmentPage("\"yeah\"*", std::nullopt, std::nullopt, 1, nullptr).rows.at(0).filePath,
              "/lib/a/first.mov");
    store().writer()->write([](Connection& c) {
        c.transaction([&] { c.execute("DELETE FROM transcripts WHERE directory_path = '/lib/f2'"); });
    });
    expectListsHold(store());
    expectFirstPagesRanked(store());

    store().deleteAllTranscripts();
    EXPECT_EQ(scalar("SELECT count(*) FROM segment_rank_terms"), 0) << "forgetting everything keeps nothing";
    expectListsHold(store());
    EXPECT_TRUE(store().searchSegmentPage("\"budget\"*", std::nullopt, std::nullopt, 7, nullptr).rows.empty());
    index(fileOf(1), folderOf(1), {"budget review", "budget"});
    expectListsHold(store());
    expectFirstPagesRanked(store());
}

// A library written before the kept lists: the migration builds them from
// the stored segments (no sidecar is read), and every first page is the
// same before and after it.
TEST(RankListsMigrationTest, BuildsTheListsFromTheStoredSegmentsAndKeepsEveryPage) {
    TempFolder folder;
    const auto path = folder.path() / "transcripts.sqlite";
    std::map<std::string, std::vector<TranscriptSegmentSearchRow>> before;
    const std::vector<std::string> expressions{"\"budget\"*", "\"b\"*", "\"yeah\"*", "\"river\"*", "\"kappa\"*",
                                               "(\"budget\"* AND \"review\"*)"};
    {
        TranscriptStore early(path, TranscriptStore::migrator("v14-folded-full-text-index"));
        std::mt19937 random(11);
        // Enough segments for the migration's own limits to keep the common prefixes.
        early.writer()->write([&](Connection& c) {
            c.transaction([&] {
                Statement t = c.prepare("INSERT INTO transcripts(file_path, directory_path, language, engine, duration_seconds, "
                                        "segment_count, media_mtime, sidecar_mtime, indexed_at) "
                                        "VALUES (?, ?, 'en', 'w', 600, 300, 1, 1, '2024-01-01 00:00:00.000')");
                Statement s = c.prepare("INSERT INTO segments(file_path, segment_index, start_seconds, end_seconds, text) "
                                        "VALUES (?, ?, ?, ?, ?)");
                for (int file = 0; file < 20; ++file) {
                    t.reset();
                    t.bind(1, fileOf(file)).bind(2, folderOf(file));
                    t.step();
                    const auto texts = generatedTexts(random, 300);
                    for (int i = 0; i < 300; ++i) {
                        s.reset();
                        s.bind(1, fileOf(file)).bind(2, i).bind(3, i * 2.0).bind(4, i * 2.0 + 2).bind(5, texts[std::size_t(i)]);
                        s.step();
                    }
                }
            });
            EXPECT_FALSE(c.tableExists("segment_rank_terms"));
        });
        for (const auto& expression : expressions)
            before[expression] = early.searchSegmentPage(expression, std::nullopt, std::nullopt, 50, nullptr).rows;
    }
    TranscriptStore store(path);
    EXPECT_THAT(store.migrationsAppliedAtOpen(), ::testing::ElementsAre("v15-ranked-prefix-lists"));
    store.writer()->read([](Connection& c) {
        EXPECT_EQ(scalar(c, "SELECT count(*) FROM segment_rank_terms WHERE term IN ('b', 'budget')"), 2);
        EXPECT_EQ(scalar(c, "SELECT count(*) FROM segment_rank_terms WHERE term = 'kappa'"), 0);
        EXPECT_EQ(scalar(c, "SELECT built_rows FROM segment_rank_state"), 6000);
    });
    expectListsHold(store);
    for (const auto& expression : expressions) {
        EXPECT_EQ(store.searchSegmentPage(expression, std::nullopt, std::nullopt, 50, nullptr).rows, before[expression])
            << expression;
        auto ranked = rankedReference(store, expression, std::nullopt);
        if (ranked.size() > 50) ranked.resize(50);
        EXPECT_EQ(before[expression], ranked)
            << expression;
    }
}

// A library indexed file by file from empty: once it has enough segments
// the indexing transaction builds the lists, and again each time it doubles.
TEST(RankListsMigrationTest, AGrowingLibraryBuildsItsListsAsItDoubles) {
    TempFolder folder;
    TranscriptStore store(folder.path() / "transcripts.sqlite");
    std::mt19937 random(3);
    const auto built = [&] {
        std::int64_t rows = -1;
        store.writer()->read([&](Connection& c) {
            Statement s = c.prepare("SELECT built_rows FROM segment_rank_state");
            if (s.step()) rows = s.columnInt64(0);
        });
        return rows;
    };
    EXPECT_EQ(built(), 0) << "an empty library keeps nothing";
    std::vector<std::int64_t> builds;
    for (int file = 0; file < 22; ++file) {
        const auto document = makeDocument(generatedTexts(random, 500));
        store.indexTranscript(fileOf(file), folderOf(file), document, unixTime(1000), unixTime(2000),
                              document.effectiveCompletion());
        if (builds.empty() || builds.back() != built()) builds.push_back(built());
    }
    EXPECT_THAT(builds, ::testing::ElementsAre(0, 5000, 10000)) << "built at 5,000 segments and at twice that";
    expectListsHold(store);
    for (const auto& expression : {"\"budget\"*", "\"b\"*", "(\"budget\"* AND \"review\"*)"}) {
        auto ranked = rankedReference(store, expression, std::nullopt);
        ranked.resize(std::min<std::size_t>(ranked.size(), 50));
        EXPECT_EQ(store.searchSegmentPage(expression, std::nullopt, std::nullopt, 50, nullptr).rows, ranked) << expression;
    }
}

}  // namespace tovrin::test::rank_lists
