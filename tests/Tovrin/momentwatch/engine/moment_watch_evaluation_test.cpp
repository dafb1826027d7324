// The engine's entry points on a full-text watch, over a real transcript
// index: the rule check before any read, paging by files, the folders that
// take part, the counts, and the ad-hoc search of one folder.
#include "Tovrin/momentwatch/engine/moment_search.h"
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"

#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcripts/transcripts.h"

#include "tests/Tovrin/momentwatch/engine/paged_exact_summary.h"
#include "tests/Tovrin/momentwatch/indexed_texts.h"
#include "tests/support/sqlite_statement_log.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>

namespace tovrin {
namespace {

using Engine = MomentWatchQueryEngine;

MomentWatchDefinition watch(const std::string& query, const std::vector<std::string>& folders, double before = 0,
                            double after = 0, double gap = 0) {
    std::vector<MomentWatchScope> scopes;
    for (const auto& folder : folders) scopes.emplace_back(folder);
    return MomentWatchDefinition(Uuid::random(), "Budget", std::move(scopes), TranscriptMomentRule(2, 1, query),
                                 MomentResultPolicy(before, after, gap), SystemTime{}, SystemTime{});
}

class FullTextEvaluationTest : public ::testing::Test {
protected:
    test::TempFolder m_dir;
    std::shared_ptr<TranscriptStore> m_store = std::make_shared<TranscriptStore>(m_dir / "transcripts.sqlite");
    std::shared_ptr<UserTagStore> m_tags = UserTagStore::open(m_dir / "user-tags.sqlite");
    Engine m_engine{m_store, m_tags, nullptr, nullptr};
    const std::set<std::string> m_enabled = {"/talks", "/more"};

    FullTextEvaluationTest() {
        // Passages 10 s apart, so that context and merging decide the Moments.
        index("/talks/a.mov", "/talks", {"budget one", "filler", "budget two"});
        index("/talks/b.mov", "/talks", {"the budget"});
        index("/talks/c.mov", "/talks", {"unrelated"});
        index("/talks/d.mov", "/talks", {"budget", "budget", "budget"});
        index("/talks/sub/deep.mov", "/talks/sub", {"budget below"});
        index("/more/e.mov", "/more", {"more budget"});
        index("/off/f.mov", "/off", {"budget off"});
    }
    void index(const std::string& file, const std::string& folder, const std::vector<std::string>& texts) const {
        test::indexTexts(*m_store, file, folder, texts);
    }
    static std::vector<std::string> files(const MomentPage& page) {
        std::vector<std::string> out;
        for (const auto& m : page.matches)
            if (out.empty() || out.back() != m.mediaPath) out.push_back(m.mediaPath);
        return out;
    }
};

// What an entry point threw, by type and message.
template <typename Body>
std::string refusal(Body body) {
    try {
        body();
    } catch (const MomentWatchQueryCompileError& e) {
        return std::string("compile ") + momentWatchQueryCompileErrorKindName(e.kind()) +
               (e.diagnostic() && !e.diagnostic()->text.empty() ? " " + e.diagnostic()->text : "");
    } catch (const MomentWatchQueryError& e) {
        return std::string("unavailable ") + e.what();
    } catch (const MomentWatchModelError& e) {
        return momentWatchModelErrorKindName(e.kind());
    } catch (const CancellationError&) {
        return "cancelled";
    }
    return "no error";
}

TEST_F(FullTextEvaluationTest, RuleChecksAndCompileErrorsComeBeforeAnyRead) {
    test::SqlStatementLog transcripts([&](const auto& body) { m_store->writer()->read(body); });
    test::SqlStatementLog tags([&](const auto& body) { m_tags->read(body); });
    tags.clear();  // the log's own transaction
    MomentWatchQueryInput newerGrammar = watch("budget", {"/talks"});
    newerGrammar.grammarVersion = 2;
    MomentWatchQueryInput olderRule = watch("tag:client", {"/talks"});
    olderRule.ruleSchemaVersion = 1;
    struct Case {
        const char* what;
        MomentWatchQueryInput input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"newer grammar", newerGrammar, "compile invalidQuery grammar-version"},
        {"older rule schema, even for a tag rule", olderRule, "compile invalidQuery grammar-version"},
        {"syntax", watch("budget AND (", {"/talks"}), "compile invalidQuery"},
        {"negation only", watch("NOT budget", {"/talks"}), "compile noPositiveAnchor"},
        {"a tag rule that does not compile", watch("tag:client OR NOT x", {"/talks"}), "compile unsupportedNegation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal([&] { m_engine.evaluatePage(c.input, m_enabled, {50, std::nullopt}); }), c.expected);
        EXPECT_EQ(refusal([&] { m_engine.exactSummary(c.input, m_enabled, 0); }), c.expected);
        EXPECT_EQ(refusal([&] { m_engine.rawSummary(c.input, m_enabled); }), c.expected);
    }
    EXPECT_EQ(transcripts.statements(), std::vector<std::string>{});
    EXPECT_EQ(tags.statements(), std::vector<std::string>{});
}

TEST_F(FullTextEvaluationTest, PagesCountFilesAtTheLimitAndOneBeyond) {
    const auto budget = watch("budget", {"/talks"});
    // Three matching files: a, b and d; c does not match, sub/deep is in a subfolder.
    const auto all = m_engine.evaluatePage(budget, m_enabled, {3, std::nullopt});
    EXPECT_EQ(files(all), (std::vector<std::string>{"/talks/a.mov", "/talks/b.mov", "/talks/d.mov"}));
    EXPECT_FALSE(all.nextCursor);

    const auto first = m_engine.evaluatePage(budget, m_enabled, {2, std::nullopt});
    EXPECT_EQ(files(first), (std::vector<std::string>{"/talks/a.mov", "/talks/b.mov"}));
    EXPECT_EQ(first.nextCursor, (MomentPageCursor{"/talks", "/talks/b.mov"}));
    const auto last = m_engine.evaluatePage(budget, m_enabled, {2, first.nextCursor});
    EXPECT_EQ(files(last), std::vector<std::string>{"/talks/d.mov"});
    EXPECT_FALSE(last.nextCursor);

    // One file's passages stay apart: one file, three Moments, on one page.
    const auto one = m_engine.evaluatePage(watch("budget", {"/talks"}, 1, 1, 0), m_enabled,
                                           {1, MomentPageCursor{"/talks", "/talks/b.mov"}});
    EXPECT_EQ(one.matches.size(), 3u);
    EXPECT_EQ(files(one), std::vector<std::string>{"/talks/d.mov"});
    EXPECT_FALSE(one.nextCursor);

    const auto none = m_engine.evaluatePage(budget, m_enabled, {0, std::nullopt});
    EXPECT_TRUE(none.matches.empty());
    EXPECT_FALSE(none.nextCursor);
    // A limit beyond what the index takes still means every file.
    EXPECT_EQ(files(m_engine.evaluatePage(budget, m_enabled, {std::numeric_limits<std::int64_t>::max(), std::nullopt})),
              files(all));
}

TEST_F(FullTextEvaluationTest, OnlyEnabledScopeFoldersAreSearchedAndNeverTheirSubfolders) {
    const auto several = watch("budget", {"/off", "/more", "/elsewhere"});
    EXPECT_EQ(files(m_engine.evaluatePage(several, m_enabled, {50, std::nullopt})), std::vector<std::string>{"/more/e.mov"});
    EXPECT_EQ(files(m_engine.evaluatePage(watch("below", {"/talks"}), m_enabled, {50, std::nullopt})),
              std::vector<std::string>{});

    const std::string unavailable = "unavailable None of this Moment Watch\u2019s saved folders have Transcription enabled.";
    const auto off = watch("budget", {"/off", "/talks/sub"});
    EXPECT_EQ(refusal([&] { m_engine.evaluatePage(off, m_enabled, {50, std::nullopt}); }), unavailable);
    EXPECT_EQ(refusal([&] { m_engine.rawSummary(off, m_enabled); }), unavailable);
    EXPECT_EQ(refusal([&] { m_engine.exactSummary(off, m_enabled, 100); }), unavailable);
    const Engine noStore(nullptr, m_tags, nullptr, nullptr);
    EXPECT_EQ(refusal([&] { noStore.evaluatePage(watch("budget", {"/talks"}), m_enabled, {50, std::nullopt}); }),
              unavailable);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(refusal([&] { m_engine.evaluatePage(watch("budget", {"/talks"}), m_enabled, {50, std::nullopt}, stop.get_token()); }),
              "cancelled");
}

TEST_F(FullTextEvaluationTest, ExactSummariesDoNotDependOnThePageSize) {
    // d.mov's three passages merge into one Moment with a gap of 10 s; a.mov's
    // two (20 s apart) stay two.
    const auto merged = watch("budget", {"/talks", "/more"}, 0, 0, 10);
    const MomentWatchExactSummary expected{7, 4 + 1, 4};  // segments a2 b1 d3 e1; Moments a2 b1 d1 e1
    for (const std::int64_t size : {1, 2, 3, 100}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(m_engine.exactSummary(merged, m_enabled, size), expected);
    }
    EXPECT_EQ(m_engine.rawSummary(merged, m_enabled), (MomentWatchRawSummary{7, 4}));

    // A page size of 0 is refused only after the raw counts were read.
    test::SqlStatementLog transcripts([&](const auto& body) { m_store->writer()->read(body); });
    EXPECT_EQ(refusal([&] { m_engine.exactSummary(merged, m_enabled, 0); }), "invalidPageLimit");
    EXPECT_FALSE(transcripts.statements().empty());
}

// What an exact summary returned or threw, comparable.
std::string summaryOrError(const std::function<MomentWatchExactSummary()>& body) {
    try {
        const MomentWatchExactSummary s = body();
        return std::to_string(s.rawSegmentCount) + " segments, " + std::to_string(s.momentCount) + " Moments, " +
               std::to_string(s.fileCount) + " files";
    } catch (const MomentIntervalError& e) {
        return std::string("MomentIntervalError ") + momentIntervalErrorKindName(e.kind);
    }
}

// The counts of one read in file order against the pages': ties (equal
// segments, equal times in other files), segments out of index order,
// overlapping and merging ones, a file whose every segment lies beyond its
// duration (no Moment, but its segments and the file counted), a file of no
// duration, folders whose names sort apart from their files' paths, a
// subfolder and a folder that is off, a start stored as text (read as 0, so
// a file's segments are ordered again after the read), and the errors of a
// segment ending before it starts and of a context below zero.
TEST_F(FullTextEvaluationTest, ExactSummariesCountWhatThePagesCounted) {
    struct Row {
        std::int64_t index;
        double start, length;
        std::string text;
    };
    const auto indexRows = [&](const std::string& file, const std::string& folder, const std::vector<Row>& rows,
                               double duration) {
        TranscriptDocument document;
        document.engine = "pocketsphinx";
        document.languageCode = "en-US";
        document.durationSeconds = duration;
        for (const Row& row : rows) document.segments.push_back({row.index, row.start, row.length, std::nullopt, row.text});
        m_store->indexTranscript(file, folder, document, SystemTime{}, SystemTime{}, document.effectiveCompletion());
    };
    indexRows("/talks/ties.mov", "/talks",
              {{0, 4, 2, "budget"}, {1, 4, 2, "budget again"}, {2, 7, 1, "budget"}, {3, 30, 2, "budget"}}, 60);
    indexRows("/talks/order.mov", "/talks",
              {{5, 0, 2, "budget"}, {1, 20, 2, "budget"}, {2, 10, 5, "budget"}, {3, 12, 1, "budget inside"}}, 60);
    indexRows("/talks/beyond.mov", "/talks", {{0, 10, 2, "budget"}, {1, 20, 2, "budget"}}, 5);
    indexRows("/talks/still.mov", "/talks", {{0, 0, 2, "budget"}}, 0);
    indexRows("/talks-b/x.mov", "/talks-b", {{0, 4, 2, "budget"}, {1, 5, 2, "budget"}}, 60);
    indexRows("/more/text.mov", "/more", {{0, 3, 2, "budget"}, {1, 9, 2, "budget"}, {2, 20, 2, "budget"}}, 60);
    m_store->writer()->write([](Connection& db) {
        db.execute("UPDATE segments SET start_seconds = 'soon' WHERE file_path = '/more/text.mov' AND segment_index = 2");
    });
    const std::set<std::string> enabled = {"/talks", "/talks-b", "/more"};
    const std::vector<std::string> folders = {"/more", "/talks-b", "/off", "/talks"};

    struct Policy {
        double before, after, gap;
    };
    for (const Policy& p : std::vector<Policy>{{0, 0, 0}, {2, 3, 1}, {0, 0, 10}, {1, 1, 0}, {5, 0, 0}}) {
        SCOPED_TRACE(std::to_string(p.before) + " " + std::to_string(p.after) + " " + std::to_string(p.gap));
        const MomentWatchQueryInput budget = watch("budget", folders, p.before, p.after, p.gap);
        const auto exact = m_engine.exactSummary(budget, enabled, 100);
        EXPECT_GT(exact.momentCount, 0);
        for (const std::int64_t size : {1, 2, 3, 100}) {
            SCOPED_TRACE(size);
            EXPECT_EQ(m_engine.exactSummary(budget, enabled, size), test::pagedExactSummary(m_engine, budget, enabled, size));
        }
    }
    // Spelled out once, without context or gap: the fixture's 7 segments, 7
    // Moments and 4 files, then ties 3 (4-6 with its tie, 7-8, 30-32), order
    // 3 (0-2, 10-15 holding 12-13, 20-22), beyond and still none, x 1 (two
    // overlapping) and text 1 (its 'soon' start reads as 0: 0-22 holds the rest).
    EXPECT_EQ(m_engine.exactSummary(watch("budget", folders), enabled, 2),
              (MomentWatchExactSummary{7 + 16, 7 + 3 + 3 + 1 + 1, 4 + 6}));

    MomentWatchQueryInput negative = watch("budget", folders);
    negative.contextBeforeSeconds = -1;
    MomentWatchQueryInput backwards = watch("budget", {"/talks"});
    m_store->writer()->write([](Connection& db) {
        db.execute("UPDATE segments SET end_seconds = 1 WHERE file_path = '/talks/ties.mov' AND segment_index = 3");
    });
    for (const auto& [what, input] : std::vector<std::pair<const char*, MomentWatchQueryInput>>{
             {"a context below zero", negative}, {"an end before the start", backwards}}) {
        SCOPED_TRACE(what);
        const std::string failure = summaryOrError([&] { return m_engine.exactSummary(input, enabled, 100); });
        EXPECT_NE(failure.find("MomentIntervalError"), std::string::npos) << failure;
        EXPECT_EQ(failure, summaryOrError([&] { return test::pagedExactSummary(m_engine, input, enabled, 2); }));
    }
}

// The ad-hoc search: one page of every file of one folder.
TEST_F(FullTextEvaluationTest, AnAdHocSearchReturnsEveryFileOfItsFolderAtOnce) {
    // More matching files than any page size the watches use (50 and 100).
    for (int i = 0; i < 130; ++i) index("/many/file" + std::to_string(1000 + i) + ".mov", "/many", {"budget here"});
    const std::set<std::string> enabled = {"/many", "/talks"};
    const auto moments = UserTagQueryEvaluator::searchMoments("  budget ", " /many ", m_store, m_tags, enabled, false);
    ASSERT_EQ(moments.size(), 130u);
    EXPECT_EQ(moments.front().mediaPath, "/many/file1000.mov");
    EXPECT_EQ(moments.back().mediaPath, "/many/file1129.mov");
    // Half a second of context either side of the 0-2 s passage.
    EXPECT_EQ(moments.front().interval, MomentInterval(0, 2.5));

    const auto talks = UserTagQueryEvaluator::searchMoments("budget", "/talks", m_store, m_tags, enabled, false);
    EXPECT_EQ(talks.size(), 2u + 1u + 3u);  // a, b and d; nothing merges without a gap
}

TEST_F(FullTextEvaluationTest, AdHocSearchErrorsAndCancellationComeBeforeAnyRead) {
    test::SqlStatementLog transcripts([&](const auto& body) { m_store->writer()->read(body); });
    std::stop_source cancelled;
    cancelled.request_stop();
    const auto search = [&](const char* query, const char* folder, std::stop_token stop = {}) {
        return refusal([&] {
            UserTagQueryEvaluator::searchMoments(query, folder, m_store, m_tags, m_enabled, false, stop);
        });
    };
    EXPECT_EQ(search(" \n", "/talks"), "emptyRule");
    EXPECT_EQ(search("budget", "  "), "emptyScopePath");
    EXPECT_EQ(search(" ", " "), "emptyScopePath");  // the folder is checked first
    EXPECT_EQ(search("budget", "/talks", cancelled.get_token()), "cancelled");
    EXPECT_EQ(search("budget AND (", "/talks"), "compile invalidQuery");
    EXPECT_EQ(transcripts.statements(), std::vector<std::string>{});
    EXPECT_EQ(search("budget", "/off"), "unavailable None of this Moment Watch\u2019s saved folders have Transcription enabled.");
}

}  // namespace
}  // namespace tovrin
