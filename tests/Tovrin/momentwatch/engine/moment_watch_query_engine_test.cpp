// The query engine's building blocks: Moments from matching segments, pages
// and candidate files read from a small real transcript index, folder order,
// context around untagged ranges and Moments from tagged files.
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"

#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/moment_watch_query_compiler.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/visualsearch/json_array_text.h"

#include "tests/Tovrin/momentwatch/indexed_texts.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <variant>

namespace tovrin {
namespace {

using Engine = MomentWatchQueryEngine;
using IntervalKind = MomentIntervalError::Kind;
// Ordering comparisons with NaN are false, so a check written as "less than zero" would let it
// pass. The failure cases below feed it in as a start, a context and a duration.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Index comes before duration in the defaults, so segment("/m/a", 1, 4, 0, 5) is segment 0 of a
// five-second file, not segment 5. Leaving both out gives segment 0 of a sixty-second file.
MomentWatchRawSegment segment(const std::string& file, double start, double end, std::int64_t index = 0,
                              double duration = 60, const std::string& text = "words") {
    MomentWatchRawSegment s;
    // The folder is what stands before the last slash, so "/m/a" gives "/m". The path needs a
    // slash: without one, rfind gives npos and the whole name would become the folder.
    s.directoryPath = file.substr(0, file.rfind('/'));
    s.filePath = file;
    s.assetID = "asset:" + file;
    s.fileDurationSeconds = duration;
    s.segmentIndex = index;
    s.startSeconds = start;
    s.endSeconds = end;
    s.text = text;
    // A fixed rank, so that EvidenceCarriesTheSegmentAndAShortSummary can check that it reaches
    // the evidence unchanged.
    s.rank = -1.5;
    return s;
}

// Each Moment as file, range and the segment indexes of its evidence.
struct Shape {
    std::string file;
    double start, end;
    // Order counts here: vector equality makes a case fail when the right segments come in the
    // wrong order.
    std::vector<std::int64_t> evidence;
    // Compares the seconds exactly, without tolerance. That holds because the cases use whole
    // numbers, which doubles add and subtract without rounding.
    friend bool operator==(const Shape&, const Shape&) = default;
};

// GoogleTest finds this through the namespace of Shape, and so prints a failed comparison as
// ranges and indexes instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Shape& s) {
    out << s.file << " " << s.start << "-" << s.end << " [";
    for (auto i : s.evidence) out << i << " ";
    return out << "]";
}

// Keeps the order of the Moments and of their evidence as built and sorts nothing, so the expected
// lists also pin the order buildMoments promises.
std::vector<Shape> shapes(const std::vector<MomentMatch>& moments) {
    std::vector<Shape> out;
    for (const auto& m : moments) {
        Shape s{m.mediaPath, m.interval.startSeconds(), m.interval.endSeconds(), {}};
        for (const auto& e : m.evidence) s.evidence.push_back(e.segmentIndex);
        out.push_back(s);
    }
    return out;
}

// Each row is one call of buildMoments. The gap is inclusive: 10-12 and 15-16 lie 3 apart, so a
// gap of 5 joins them into 10-16 and a gap of 2 does not, while 12 to 14 with a gap of 2 still
// joins.
TEST(BuildMoments, ContextClampingAndMergingAsPlanned) {
    struct Case {
        const char* what;
        std::vector<MomentWatchRawSegment> segments;
        // Seconds of context put before and after a segment, then the greatest distance at which
        // two ranges of one file still become one Moment.
        double before, after, gap;
        std::vector<Shape> expected;
    };
    // Context is cut to the file: 1-4 with 2 before and 3 after is -1 to 7, which becomes 0-7, or
    // 0-5 in a five-second file. A range left without length gives no Moment and bridges nothing,
    // so the point at 4 does not join 9-10 even with a gap of 30. Evidence goes by start, then
    // end, then index: 5-6 as 1 and 3 come before 5-8 as 0. Files never merge with each other,
    // however alike their ranges.
    const std::vector<Case> cases = {
        {"close segments merge", {segment("/m/a", 10, 12, 0), segment("/m/a", 15, 16, 1)}, 0, 0, 5,
         {{"/m/a", 10, 16, {0, 1}}}},
        {"farther than the gap", {segment("/m/a", 10, 12, 0), segment("/m/a", 15, 16, 1)}, 0, 0, 2,
         {{"/m/a", 10, 12, {0}}, {"/m/a", 15, 16, {1}}}},
        {"exactly the gap apart", {segment("/m/a", 10, 12, 0), segment("/m/a", 14, 16, 1)}, 0, 0, 2,
         {{"/m/a", 10, 16, {0, 1}}}},
        {"context stops at zero", {segment("/m/a", 1, 4, 0, 60)}, 2, 3, 0, {{"/m/a", 0, 7, {0}}}},
        {"context stops at the end", {segment("/m/a", 1, 4, 0, 5)}, 2, 3, 0, {{"/m/a", 0, 5, {0}}}},
        {"wholly after the end", {segment("/m/a", 100, 110, 0, 50)}, 0, 0, 0, {}},
        {"a file of no duration", {segment("/m/a", 0, 3, 0, 0), segment("/m/a", 5, 6, 1, 0)}, 1, 1, 0, {}},
        {"a point without context", {segment("/m/a", 4, 4, 0), segment("/m/a", 9, 10, 1)}, 0, 0, 30,
         {{"/m/a", 9, 10, {1}}}},
        {"a contained segment keeps the end", {segment("/m/a", 0, 20, 0), segment("/m/a", 5, 6, 1)}, 0, 0, 0,
         {{"/m/a", 0, 20, {0, 1}}}},
        {"delivered out of order, ties by index",
         {segment("/m/a", 30, 31, 7), segment("/m/a", 5, 6, 3), segment("/m/a", 5, 6, 1), segment("/m/a", 5, 8, 0)}, 0,
         0, 0, {{"/m/a", 5, 8, {1, 3, 0}}, {"/m/a", 30, 31, {7}}}},
        {"files grouped in path order",
         {segment("/n/a", 1, 2, 0), segment("/m/b", 1, 2, 0), segment("/m/a", 1, 2, 0), segment("/n/a", 50, 51, 1)}, 0,
         0, 60, {{"/m/a", 1, 2, {0}}, {"/m/b", 1, 2, {0}}, {"/n/a", 1, 51, {0, 1}}}},
        {"no segments", {}, 1, 1, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shapes(Engine::buildMoments(c.segments, c.before, c.after, c.gap)), c.expected);
    }
}

// Bad numbers are refused with a kind that names the faulty value, not clamped or skipped as an
// out-of-range but well-formed segment is. Each row has a single bad value, so the expected kind
// does not depend on which check runs first.
TEST(BuildMoments, TheFirstBadValueFailsTheWholeBuild) {
    // The double is the context before the segment; context after and gap stay 0 in the call
    // below.
    const std::vector<std::tuple<const char*, MomentWatchRawSegment, double, IntervalKind>> cases = {
        {"negative start", segment("/m/a", -1, 2), 0, IntervalKind::negativeStart},
        {"end before start", segment("/m/a", 5, 2), 0, IntervalKind::endBeforeStart},
        {"start not a number", segment("/m/a", kNaN, 2), 0, IntervalKind::nonFiniteEndpoint},
        {"infinite end", segment("/m/a", 1, INFINITY), 0, IntervalKind::nonFiniteEndpoint},
        {"negative context", segment("/m/a", 1, 2), -1, IntervalKind::invalidPadding},
        {"context not a number", segment("/m/a", 1, 2), kNaN, IntervalKind::invalidPadding},
        {"negative duration", segment("/m/a", 1, 2, 0, -5), 0, IntervalKind::invalidMediaDuration},
        {"duration not a number", segment("/m/a", 1, 2, 0, kNaN), 0, IntervalKind::invalidMediaDuration},
    };
    for (const auto& [what, bad, context, kind] : cases) {
        SCOPED_TRACE(what);
        // A good file before the bad one still gives no partial result.
        try {
            // "/a/first" sorts before "/m/a", so a build that went file by file would already have
            // a Moment in hand when it met the bad segment. The context applies to both segments,
            // so in the two context rows the good one is affected as well.
            Engine::buildMoments({segment("/a/first", 1, 2), bad}, context, 0, 0);
            // Reached when nothing was thrown. It records the failure and lets the loop go on to
            // the next case.
            ADD_FAILURE() << "built";
        } catch (const MomentIntervalError& e) {
            EXPECT_EQ(e.kind, kind);
        }
    }
}

// Context widens the Moment but not its evidence: the Moment reads 10-2 to 12+3, that is 8-15,
// while the evidence keeps the 10-12 that was spoken.
TEST(BuildMoments, EvidenceCarriesTheSegmentAndAShortSummary) {
    std::string text;
    // The text is 300 characters, 600 code points and 900 UTF-8 bytes, so the three ways of
    // counting a limit would cut it at different places.
    for (int i = 0; i < 300; ++i) text += "e\u0301";  // one character of two code points
    const auto moments = Engine::buildMoments({segment("/m/a", 10, 12, 4, 60, text)}, 2, 3, 0);
    // An ASSERT, because the next line indexes the vector and must not run when it is empty.
    ASSERT_EQ(moments.size(), 1u);
    const auto& m = moments[0];
    EXPECT_EQ(m.assetID, "asset:/m/a");
    EXPECT_EQ(m.directoryPath, "/m");
    EXPECT_EQ(m.interval, MomentInterval(8, 15));
    // These three belong to other kinds of Moment, so one built from transcript segments leaves
    // them empty.
    EXPECT_FALSE(m.firstObservedAt || m.taggedExtent || m.tagPresentation);
    ASSERT_EQ(m.evidence.size(), 1u);
    const auto& e = m.evidence[0];
    EXPECT_EQ(e.source, MomentEvidenceSource::transcriptSegment);
    EXPECT_EQ(e.interval, MomentInterval(10, 12));  // before context
    EXPECT_EQ(e.segmentIndex, 4);
    EXPECT_EQ(e.rank, -1.5);
    std::string expected;
    // The summary keeps 240 whole characters and adds no ellipsis. Counting code points instead
    // would keep 120 characters, and counting bytes would keep 80.
    for (int i = 0; i < 240; ++i) expected += "e\u0301";
    EXPECT_EQ(e.summary, expected);
    EXPECT_EQ(Engine::buildMoments({segment("/m/a", 1, 2, 0, 60, "short")}, 0, 0, 0)[0].evidence[0].summary, "short");
}

// The parent folders are compared first, as plain strings, and the file paths after that. "/a-b"
// comes before "/a/b" because '-' sorts below '/', and "/Z" comes before "/a" because capitals
// sort below small letters. Comparing whole paths would put "/a-b/a.mov" ahead of "/a/y.mov" and
// so split the folder order.
TEST(FolderOrder, FoldersAscendThenFilesWithinAFolder) {
    std::vector<std::string> paths = {"/b/x.mov", "/a/z.mov", "/a/y.mov", "/a/b/c.mov", "/a-b/a.mov", "/Z/q.mov"};
    std::sort(paths.begin(), paths.end(), Engine::precedesInFolderOrder);
    EXPECT_EQ(paths, (std::vector<std::string>{"/Z/q.mov", "/a/y.mov", "/a/z.mov", "/a-b/a.mov", "/a/b/c.mov", "/b/x.mov"}));
    // A path must not precede itself: std::sort needs a strict ordering, and a "less or equal"
    // here would make its behaviour undefined.
    EXPECT_FALSE(Engine::precedesInFolderOrder("/a/y.mov", "/a/y.mov"));
}

// A range that lies inside a tagged one is left as it is, and other ranges get the context. The
// result has the candidates in their given order, with whole-file extents untouched.
TEST(PadUntaggedIntervals, ContextOnlyWhereNoTagAlreadyHoldsTheRange) {
    const auto range = [](double s, double e) { return UserTagExtent::range(MomentInterval(s, e)); };
    const auto whole = UserTagExtent::wholeFile();
    struct Case {
        const char* what;
        std::vector<UserTagExtent> candidates, tags;
        // Without a duration there is no upper limit: 1-2 with 2 before and 3 after becomes 0-5,
        // cut at zero alone.
        std::optional<double> duration;
        double before, after;
        std::vector<UserTagExtent> expected;
    };
    // With a tag on 5-20, the range 10-12 stays and 30-32 becomes 28-35, or 28-33 in a file of 33
    // seconds. A whole-file tag holds every range, so nothing widens. For 70-80 in a sixty-second
    // file the padded start, 68, already lies past the end, so the range comes back unpadded
    // instead of failing or vanishing.
    const std::vector<Case> cases = {
        {"inside a tagged range stays, outside widens", {range(10, 12), range(30, 32), whole}, {range(5, 20)}, 60, 2, 3,
         {range(10, 12), range(28, 35), whole}},
        {"the end stops at the duration", {range(30, 32)}, {range(5, 20)}, 33, 2, 3, {range(28, 33)}},
        {"the start stops at zero, no duration known", {range(1, 2)}, {}, std::nullopt, 2, 3, {range(0, 5)}},
        {"a whole-file tag pads nothing", {range(30, 32)}, {range(5, 20), whole}, 60, 2, 3, {range(30, 32)}},
        {"no context pads nothing", {range(30, 32)}, {}, 60, 0, 0, {range(30, 32)}},
        {"a range past the end cannot be padded", {range(70, 80)}, {}, 60, 2, 3, {range(70, 80)}},
        {"one side of context is enough", {range(30, 32)}, {}, 60, 0, 3, {range(30, 35)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Engine::padUntaggedIntervals(c.candidates, c.tags, c.duration, c.before, c.after), c.expected);
    }
}

// A small real transcript index: two enabled folders and one that is not.
class IndexedEngineTest : public ::testing::Test {
protected:
    // Declared first and therefore destroyed last, after the engine and the store whose database
    // lies in this folder.
    test::TempFolder m_dir;
    std::shared_ptr<TranscriptStore> m_store = std::make_shared<TranscriptStore>(m_dir / "transcripts.sqlite");
    // Must follow m_store, since members are initialized in the order they are declared. The other
    // three collaborators are null: these tests hand tags, sources and assignments to the engine
    // as arguments.
    Engine m_engine{m_store, nullptr, nullptr, nullptr};

    // "/off" is indexed like the other folders. What keeps e.mov out of a result is the folder
    // list passed with each query, not its absence from the index.
    IndexedEngineTest() {
        index("/talks/b.mov", "/talks", {"the budget review", "nothing here"});
        index("/talks/a.mov", "/talks", {"budget talk"});
        index("/talks/c.mov", "/talks", {"unrelated"});
        index("/more/d.mov", "/more", {"another budget"});
        index("/off/e.mov", "/off", {"budget off"});
    }
    void index(const std::string& file, const std::string& folder, const std::vector<std::string>& texts) {
        test::indexTexts(*m_store, file, folder, texts, 2.0);
    }
    // Reads one page for the fixed prefix term "budget"*, so the tests vary just the folders, the
    // cursor and the limit.
    MomentWatchMatchingFilePage page(const std::vector<std::string>& folders, const std::optional<MomentPageCursor>& cursor,
                                     std::int64_t limit) {
        MomentWatchMatchingFilePage out;
        // The connection is handed to the callback alone, so the page leaves through the captured
        // variable.
        m_store->writer()->read([&](Connection& db) {
            out = Engine::readMatchingFilePage(db, jsonArrayText(folders), "\"budget\"*", cursor, limit);
        });
        return out;
    }
    static std::vector<std::string> files(const MomentWatchMatchingFilePage& page) {
        std::vector<std::string> out;
        for (const auto& f : page.files) out.push_back(f.filePath);
        return out;
    }
};

// Three files in these folders match: d.mov, a.mov and b.mov. c.mov lacks the word, and e.mov has
// it but its folder is not asked for. Pages follow path order, so "/more" comes first although
// "/talks" is listed first.
TEST_F(IndexedEngineTest, PagesCoverWholeFilesInPathOrderAndEnd) {
    const std::vector<std::string> folders = {"/talks", "/more"};
    auto first = page(folders, std::nullopt, 2);
    EXPECT_EQ(files(first), (std::vector<std::string>{"/more/d.mov", "/talks/a.mov"}));
    // The limit counts files, not segments. Two of the three are returned, so there is more to
    // read.
    EXPECT_TRUE(first.hasMore);
    EXPECT_EQ(first.files[1].directoryPath, "/talks");
    EXPECT_EQ(first.files[1].durationSeconds, 2.0);
    // The cursor names the folder and path of the last file already returned, and reading resumes
    // after it. Were it inclusive, a.mov would appear on both pages.
    auto second = page(folders, MomentPageCursor{"/talks", "/talks/a.mov"}, 2);
    EXPECT_EQ(files(second), (std::vector<std::string>{"/talks/b.mov"}));
    EXPECT_FALSE(second.hasMore);
    EXPECT_EQ(files(page(folders, std::nullopt, Engine::kEveryFile)),
              (std::vector<std::string>{"/more/d.mov", "/talks/a.mov", "/talks/b.mov"}));
    // An empty folder list selects nothing. It must not be read as "no restriction".
    EXPECT_TRUE(page({}, std::nullopt, 5).files.empty());
}

// The result has three meanings: a set of paths, an empty set when no file can match, and nullopt
// when the clause does not narrow the files, as with name: and path:. Mixing up the last two would
// turn "cannot tell" into "no matches".
TEST_F(IndexedEngineTest, EachClauseSelectsItsFilesOrNone) {
    const Uuid trip = Uuid::random(), other = Uuid::random();
    const auto source = [](const std::string& path) {
        UserTagSource s;
        s.id = Uuid::random();
        s.path = path;
        return s;
    };
    Engine::TagSourcesByPath sources;
    for (const char* path : {"/talks/a.mov", "/x/tagged.mov", "/x/other.mov", "/x/untagged.mov"})
        sources.emplace(path, source(path));
    Engine::AssignmentsBySource assignments;
    // Looks the source up with at(), which throws for an unknown path, so the sources must be
    // filled before the first assign. A whole-file extent is enough, as this test concerns files
    // and not ranges.
    const auto assign = [&](const char* path, const Uuid& tag) {
        const Uuid id = sources.at(path).id;
        assignments[id].push_back({tag, {id, UserTagExtent::wholeFile()}, 0});
    };
    assign("/talks/a.mov", trip);
    assign("/x/tagged.mov", other);
    assign("/x/tagged.mov", trip);
    assign("/x/other.mov", other);
    // The keys are in lower case, which is why tag:"Road Trip" finds "road trip". Two spaces
    // between the words make a different key, and that clause selects no file.
    const Engine::TagIdentifiersByKey tagIDs = {{"road trip", trip}, {"other", other}};
    // "/off" is in scope but not enabled, so its e.mov stays out of the result for "budget". Tag
    // clauses are not held to these folders: "/x/tagged.mov" is found although "/x" is in neither
    // set.
    const std::set<std::string> scopes = {"/talks", "/more", "/off"};
    const std::set<std::string> enabled = {"/talks", "/more"};

    using Paths = std::optional<std::set<std::string>>;
    const std::vector<std::tuple<const char*, Paths>> cases = {
        {"tag:\"Road Trip\"", std::set<std::string>{"/talks/a.mov", "/x/tagged.mov"}},
        {"tag:\"ROAD  trip\"", std::set<std::string>{}},  // inner spacing is part of the name
        {"tag:missing", std::set<std::string>{}},
        {"name:budget", std::nullopt},
        {"path:talks", std::nullopt},
        {"budget", std::set<std::string>{"/talks/a.mov", "/talks/b.mov", "/more/d.mov"}},
        {"transcript:review", std::set<std::string>{"/talks/b.mov"}},
        {"transcript:nowhere", std::set<std::string>{}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = parseSearchExpression(text);
        // The clause is meaningful when the parser yields a single one, so the kind is checked
        // before parsed.clause is used.
        ASSERT_EQ(parsed.kind, CanonicalSearchExpression::Kind::clause);
        EXPECT_EQ(m_engine.candidateFilePaths(parsed.clause, tagIDs, sources, assignments, scopes, enabled), expected);
    }
    const auto transcript = parseSearchExpression("transcript:budget").clause;
    // "/off-by-one" begins like the scope "/off" but is another folder. Names must be equal, so no
    // folder is left and the answer is an empty set, not nullopt.
    EXPECT_EQ(m_engine.candidateFilePaths(transcript, tagIDs, sources, assignments, scopes, {"/off-by-one"}),
              std::set<std::string>{});
    const Engine noStore(nullptr, nullptr, nullptr, nullptr);
    // With no transcript store a transcript clause can match no file, so the result is again an
    // empty set and the null store is not an error.
    EXPECT_EQ(noStore.candidateFilePaths(transcript, tagIDs, sources, assignments, scopes, enabled), std::set<std::string>{});
}

class TaggedMomentsTest : public ::testing::Test {
protected:
    test::TempFolder m_dir;
    TaskLauncher m_launcher{1};
    // Both maps start empty. A test that needs an asset identifier or assignments fills them
    // before it builds.
    Engine::TagSourcesByPath m_sources;
    Engine::AssignmentsBySource m_assignments;

    // Builds the record alone and writes nothing to disk. The random sourceID matches no entry in
    // m_sources or m_assignments until a test adds one.
    TaggedFile file(const std::string& name, std::optional<double> duration, std::vector<UserTagExtent> extents) {
        TaggedFile f;
        f.path = (m_dir / name).string();
        f.url = m_dir / name;
        f.directory = m_dir.path().string();
        f.sourceID = Uuid::random();
        f.duration = duration;
        f.extents = std::move(extents);
        return f;
    }
};

// A point has no length to play, so it gets one second on each side, cut to the file: 12 becomes
// 11-13, 0 becomes 0-1 and 60 in a sixty-second file becomes 59-60. Without a duration the far
// side cannot be cut, and the point stays 12-12. A whole file of unknown duration becomes 0-0 and
// still gives a Moment.
TEST_F(TaggedMomentsTest, ExtentsBecomeMomentsWithLabelsAndPointWindows) {
    const auto point = [](double at) { return UserTagExtent::range(MomentInterval(at, at)); };
    struct Case {
        const char* what;
        std::optional<double> duration;
        UserTagExtent extent;
        MomentInterval expected;
    };
    const std::vector<Case> cases = {
        {"a point in the middle", 60, point(12), {11, 13}},
        {"a point at the start", 60, point(0), {0, 1}},
        {"a point at the end", 60, point(60), {59, 60}},
        {"a point of unknown duration", std::nullopt, point(12), {12, 12}},
        {"a range stays", 60, UserTagExtent::range(MomentInterval(3, 9)), {3, 9}},
        {"the whole file", 90, UserTagExtent::wholeFile(), {0, 90}},
        {"the whole file of unknown duration", std::nullopt, UserTagExtent::wholeFile(), {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TaggedFile f = file("Beach Day.mov", c.duration, {c.extent});
        const auto moments = Engine::buildTaggedMoments({f}, {}, m_sources, m_assignments, false, m_launcher);
        ASSERT_EQ(moments.size(), 1u);
        const auto& m = moments[0];
        EXPECT_EQ(m.interval, c.expected);
        EXPECT_EQ(m.taggedExtent, c.extent);  // as passed in, before widening
        EXPECT_EQ(m.mediaPath, f.path);
        EXPECT_EQ(m.directoryPath, f.directory);
        // No source is registered for this path, and the file's own sourceID is not used in its
        // place.
        EXPECT_FALSE(m.assetID);
        EXPECT_FALSE(m.tagPresentation);
        ASSERT_EQ(m.evidence.size(), 1u);
        EXPECT_EQ(m.evidence[0].source, MomentEvidenceSource::userTag);
        // -1 marks evidence that comes from a tag and so has no transcript segment behind it.
        EXPECT_EQ(m.evidence[0].segmentIndex, -1);
        EXPECT_EQ(m.evidence[0].interval, c.expected);
        EXPECT_FALSE(m.evidence[0].rank);
        EXPECT_EQ(m.evidence[0].summary,
                  c.extent.isWholeFile() ? "Entire file \u00B7 Beach Day.mov" : "Tagged or matching moment");
    }
}

// Unlike Moments built from segments, these are neither sorted nor merged: b.mov stays ahead of
// a.mov as passed in, and 5-6 stays ahead of the whole file 0-30 that contains it.
TEST_F(TaggedMomentsTest, MomentsFollowFileAndExtentOrderWithTheSourceAsAsset) {
    TaggedFile first = file("b.mov", 30, {UserTagExtent::range(MomentInterval(5, 6)), UserTagExtent::wholeFile()});
    TaggedFile second = file("a.mov", 30, {UserTagExtent::range(MomentInterval(1, 2))});
    UserTagSource source;
    // Parsed from small letters and expected in capitals below, so the asset identifier is the
    // identifier's standard text and not the spelling it was read from.
    source.id = *Uuid::parse("1b4e28ba-2fa1-4d2f-883f-0016d3cca427");
    source.path = first.path;
    // The source's id differs from first.sourceID, so the asset identifier checked below can only
    // be found through the path.
    m_sources.emplace(first.path, source);
    const auto moments = Engine::buildTaggedMoments({first, second}, {}, m_sources, m_assignments, false, m_launcher);
    ASSERT_EQ(moments.size(), 3u);
    EXPECT_EQ(moments[0].interval, MomentInterval(5, 6));
    EXPECT_EQ(moments[1].interval, MomentInterval(0, 30));
    EXPECT_EQ(moments[2].mediaPath, second.path);
    EXPECT_EQ(moments[0].assetID, "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427");
    EXPECT_EQ(moments[0].evidence[0].assetID, moments[0].assetID);
    EXPECT_FALSE(moments[2].assetID);
}

// The good file stands first, so a partial result would be possible; the exception rules it out. A
// duration of -1 makes the range 0 to -1 and is reported as endBeforeStart, not as the
// invalidMediaDuration that transcript segments give.
TEST_F(TaggedMomentsTest, ABadWholeFileDurationOrACancelFailsWithNoMoments) {
    const std::vector<std::tuple<double, IntervalKind>> cases = {{kNaN, IntervalKind::nonFiniteEndpoint},
                                                                 {INFINITY, IntervalKind::nonFiniteEndpoint},
                                                                 {-1, IntervalKind::endBeforeStart}};
    for (const auto& [duration, kind] : cases) {
        SCOPED_TRACE(duration);
        try {
            Engine::buildTaggedMoments({file("ok.mov", 10, {UserTagExtent::wholeFile()}),
                                        file("bad.mov", duration, {UserTagExtent::wholeFile()})},
                                       {}, m_sources, m_assignments, false, m_launcher);
            ADD_FAILURE() << "built";
        } catch (const MomentIntervalError& e) {
            EXPECT_EQ(e.kind, kind);
        }
    }
    std::stop_source stop;
    // Stop is requested before the build starts, so the result does not depend on timing. The
    // build must throw and not return an empty list, which would look like "no Moments".
    stop.request_stop();
    EXPECT_THROW(Engine::buildTaggedMoments({file("ok.mov", 10, {UserTagExtent::wholeFile()})}, {}, m_sources,
                                            m_assignments, true, m_launcher, stop.get_token()),
                 CancellationError);
}

// The rows offered to the presentation come from the file itself if it has some, otherwise from
// the sidecar beside the media. An unreadable or absent sidecar gives empty rows, and the Moment
// and its presentation are still made.
TEST_F(TaggedMomentsTest, PresentationsGetOwnRowsOrSidecarRowsOrNone) {
    TaggedFile own = file("own.mov", 10, {UserTagExtent::wholeFile()});
    own.rows = {{0, 0, 2, std::nullopt, "own words"}};
    TaggedFile fromSidecar = file("sidecar.mov", 10, {UserTagExtent::wholeFile()});
    TaggedFile corrupt = file("corrupt.mov", 10, {UserTagExtent::range(MomentInterval(1, 2))});
    TaggedFile missing = file("missing.mov", 10, {UserTagExtent::wholeFile()});
    // All four media files exist. What "missing.mov" lacks is its sidecar.
    for (const auto* f : {&own, &fromSidecar, &corrupt, &missing}) std::ofstream(f->url) << "media";
    TranscriptDocument document;
    document.engine = "pocketsphinx";
    document.languageCode = "en-US";
    document.sourceURL = fromSidecar.path;
    document.durationSeconds = 10;
    document.segments = {{0, 0, 2, std::nullopt, "read from the sidecar"}};
    ASSERT_TRUE(TranscriptSidecar::write(document, fromSidecar.url));
    std::ofstream(TranscriptSidecar::url(corrupt.url)) << "{ not json";
    // Assignments are keyed by source identifier, unlike the sources, which are keyed by path.
    m_assignments[fromSidecar.sourceID] = {{Uuid::random(), {fromSidecar.sourceID, UserTagExtent::wholeFile()}, 0}};

    std::vector<TaggedMomentPresentationInput> seen;
    std::vector<std::vector<std::string>> rowTexts;
    TaggedMomentContext context;
    // Appends to seen and rowTexts without a lock, so the calls must not overlap, and the checks
    // below expect them in Moment order.
    context.presentation = [&](const TaggedMomentPresentationInput& in) {
        seen.push_back(in);
        rowTexts.emplace_back();
        // The texts are copied during the call, so that the comparison does not depend on in.rows
        // after the build has returned.
        for (const auto& row : *in.rows) rowTexts.back().push_back(row.text);
        UserTagMatchPresentation p;
        p.snippet = in.label;
        return p;
    };
    const auto moments =
        Engine::buildTaggedMoments({own, fromSidecar, corrupt, missing}, context, m_sources, m_assignments, true, m_launcher);
    ASSERT_EQ(moments.size(), 4u);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(rowTexts, (std::vector<std::vector<std::string>>{{"own words"}, {"read from the sidecar"}, {}, {}}));
    // Rows read from a sidecar do not count as the file's own, so the callback can tell the two
    // apart.
    EXPECT_EQ((std::vector<bool>{seen[0].hasOwnRows, seen[1].hasOwnRows}), (std::vector<bool>{true, false}));
    EXPECT_EQ(seen[1].assignments->size(), 1u);
    // The label for a range is worded differently here than in the evidence summary, which reads
    // "Tagged or matching moment". Whole files have the same wording in both.
    EXPECT_EQ(seen[2].label, "Tagged moment");
    EXPECT_EQ(seen[3].label, "Entire file \u00B7 missing.mov");
    EXPECT_EQ(moments[1].tagPresentation->snippet, "Entire file \u00B7 sidecar.mov");

    // Without presentations no sidecar is read and no presentation is made.
    seen.clear();
    // The context still holds the callback; the false flag alone keeps it from being called.
    const auto plain = Engine::buildTaggedMoments({fromSidecar}, context, m_sources, m_assignments, false, m_launcher);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(plain[0].tagPresentation);
}

// What prepareTranscriptQuery gave: the query, or which refusal.
using Prepared = std::variant<MomentWatchTranscriptQuery, MomentWatchQueryError, MomentWatchQueryCompileError>;

// Turns the two expected refusals into values, so that a case can compare them like a result.
// Another kind of exception passes through and fails the test.
Prepared prepared(const std::function<MomentWatchTranscriptQuery()>& body) {
    try {
        return body();
    } catch (const MomentWatchQueryError& e) {
        return e;
    } catch (const MomentWatchQueryCompileError& e) {
        return e;
    }
}

// Takes the expected error from the compiler itself, so the cases check that
// prepareTranscriptQuery passes it on unchanged without repeating its details here.
MomentWatchQueryCompileError compileError(const std::string& query) {
    try {
        (void)compileMomentWatchQuery(query);
    } catch (const MomentWatchQueryCompileError& e) {
        return e;
    }
    ADD_FAILURE() << query << " compiled";
    // ADD_FAILURE does not leave the function, so something must be returned. The test has already
    // failed by then, and the value carries no meaning.
    return MomentWatchQueryCompileError::noPositiveAnchor();
}

// One refusal serves both numbers: a wrong rule schema and a wrong grammar are each reported as
// the unsupported operator "grammar-version".
MomentWatchQueryCompileError versionRefusal() {
    SearchQueryDiagnostic diagnostic;
    diagnostic.kind = SearchQueryDiagnosticKind::unsupportedOperator;
    diagnostic.text = "grammar-version";
    return MomentWatchQueryCompileError::invalidQuery(diagnostic);
}

// Rows with two faults fix the order of the checks. With no enabled folder, schema 3 or a broken
// rule still reports the folders; with folders, a wrong version hides a broken rule; and
// "tag:client AND (" gives the syntax error, not the lack of a transcript term.
TEST(PrepareTranscriptQuery, FoldersFirstThenVersionsThenTheCompilerThenTheTranscriptTerm) {
    // Out of alphabetical order on purpose: the result must keep the scope order "/c", "/a",
    // although the enabled set iterates "/a" first.
    const std::vector<std::string> scopes = {"/c", "/a", "/b"};
    const std::set<std::string> someEnabled = {"/a", "/c", "/elsewhere"};
    // Near misses: a trailing slash and a capital letter each make a different folder, so none of
    // the three scopes counts as enabled.
    const std::set<std::string> noneEnabled = {"/elsewhere", "/a/", "/C"};
    // Dereferences the optional unchecked, so it may be given just those queries that compile to a
    // transcript term.
    const auto match = [](const std::string& query) { return *compileMomentWatchQuery(query).transcriptMatch; };
    const MomentWatchQueryError unavailable;
    struct Case {
        const char* what;
        std::set<std::string> enabled;
        std::int64_t schema, grammar;
        std::string query;
        Prepared expected;
    };
    // Schema 2 with grammar 1 is the accepted pair, and neighbours on both sides are refused.
    // "interview tag:client" compiles, but has no transcript term to search with, and ends in the
    // same error as having no enabled folder.
    const std::vector<Case> cases = {
        {"scope order, enabled only", someEnabled, 2, 1, "budget NOT draft",
         MomentWatchTranscriptQuery{match("budget NOT draft"), {"/c", "/a"}}},
        {"one folder enabled", {"/b"}, 2, 1, "budget", MomentWatchTranscriptQuery{match("budget"), {"/b"}}},
        {"nothing enabled", {}, 2, 1, "budget", unavailable},
        {"paths compared exactly", noneEnabled, 2, 1, "budget", unavailable},
        {"no folder before a bad version", noneEnabled, 3, 1, "budget", unavailable},
        {"no folder before a bad rule", noneEnabled, 2, 1, "budget AND (", unavailable},
        {"old rule schema", someEnabled, 1, 1, "budget", versionRefusal()},
        {"newer rule schema", someEnabled, 3, 1, "budget", versionRefusal()},
        {"newer grammar", someEnabled, 2, 2, "budget", versionRefusal()},
        {"version before a bad rule", someEnabled, 2, 0, "budget AND (", versionRefusal()},
        {"version before a tag rule", someEnabled, 1, 1, "tag:client", versionRefusal()},
        {"syntax error unchanged", someEnabled, 2, 1, "budget AND (", compileError("budget AND (")},
        {"negative only unchanged", someEnabled, 2, 1, "NOT draft", compileError("NOT draft")},
        {"loose NOT unchanged", someEnabled, 2, 1, "budget OR NOT draft", compileError("budget OR NOT draft")},
        {"blank unchanged", someEnabled, 2, 1, "   ", compileError("   ")},
        {"bad rule before the tag check", someEnabled, 2, 1, "tag:client AND (", compileError("tag:client AND (")},
        {"tag rule has no transcript term", someEnabled, 2, 1, "interview tag:client", unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Prepared got = prepared(
            [&] { return Engine::prepareTranscriptQuery(scopes, c.schema, c.grammar, c.query, c.enabled); });
        // The kinds are compared first, so a failure shows whether a query or which refusal came
        // back before the contents are looked at.
        ASSERT_EQ(got.index(), c.expected.index());
        EXPECT_TRUE(got == c.expected);
    }
}

// The overload that takes a definition must give the same query as its scopes, versions and rule
// passed one by one. Each call of the lambda makes a new random identifier, so the equality also
// shows that the identifier plays no part.
TEST(PrepareTranscriptQuery, ADefinitionGivesItsScopesAndRuleAndTheVersionRefusalReads) {
    const auto definition = [](const std::string& query) {
        std::vector<MomentWatchScope> scopes = {MomentWatchScope("/talks"), MomentWatchScope("/off"),
                                                MomentWatchScope("/more")};
        return MomentWatchDefinition(Uuid::random(), "Budget", std::move(scopes), TranscriptMomentRule(2, 1, query),
                                     MomentResultPolicy(2, 3, 1), SystemTime{}, SystemTime{});
    };
    const std::set<std::string> enabled = {"/more", "/talks"};
    EXPECT_EQ(Engine::prepareTranscriptQuery(definition("budget"), enabled),
              Engine::prepareTranscriptQuery({"/talks", "/off", "/more"}, 2, 1, "budget", enabled));
    EXPECT_EQ(Engine::prepareTranscriptQuery(definition("budget"), enabled).folders,
              (std::vector<std::string>{"/talks", "/more"}));
    // "/off" is one of the scopes, but "/off/" is not equal to it, so no folder is enabled.
    EXPECT_THROW((void)Engine::prepareTranscriptQuery(definition("budget"), {"/off/"}), MomentWatchQueryError);

    const Prepared refused = prepared([&] { return Engine::prepareTranscriptQuery({"/talks"}, 2, 7, "budget", enabled); });
    const auto* error = std::get_if<MomentWatchQueryCompileError>(&refused);
    // Stops the test here if another alternative came back, since the pointer is dereferenced
    // next.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), MomentWatchQueryCompileError::Kind::invalidQuery);
    ASSERT_TRUE(error->diagnostic());
    EXPECT_EQ(error->diagnostic()->kind, SearchQueryDiagnosticKind::unsupportedOperator);
    EXPECT_EQ(error->diagnostic()->text, "grammar-version");
    // The message stays general; that the version was the cause can be read from the diagnostic
    // alone.
    EXPECT_EQ(std::string(error->what()), "The Moment Watch rule has invalid or unsupported search syntax.");
}

// Joins the two steps: the prepared folders and expression go straight into the page reader. The
// folders keep scope order, "/talks" first, while the files found come in path order, "/more"
// first.
TEST_F(IndexedEngineTest, APreparedWatchPagesOnlyItsEnabledFolders) {
    const auto query = Engine::prepareTranscriptQuery({"/off", "/talks", "/more"}, 2, 1, "budget NOT review",
                                                      {"/talks", "/more"});
    EXPECT_EQ(query.folders, (std::vector<std::string>{"/talks", "/more"}));
    MomentWatchMatchingFilePage found;
    m_store->writer()->read([&](Connection& db) {
        found = Engine::readMatchingFilePage(db, jsonArrayText(query.folders), query.expression, std::nullopt,
                                             Engine::kEveryFile);
    });
    // b.mov's only budget segment is the review; e.mov's folder is off.
    EXPECT_EQ(files(found), (std::vector<std::string>{"/more/d.mov", "/talks/a.mov"}));
}

TEST(QueryValues, TheUnavailableMessage) {
    // The apostrophe is the typographic one, U+2019; a plain one would make the comparison fail.
    EXPECT_EQ(std::string(MomentWatchQueryError().what()),
              "None of this Moment Watch\u2019s saved folders have Transcription enabled.");
}

}  // namespace
}  // namespace tovrin
