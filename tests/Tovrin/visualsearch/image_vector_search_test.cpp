// The ranked search over a real store: the pass rules and their counters as
// one table, exclusion, scopes, order, near-duplicates, spaces and
// cancellation at each of its checkpoints.
#include "image_vector_fixture.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gmock/gmock.h>

#include <limits>
#include <stop_token>

namespace tovrin {
namespace {

using test::axis;
using test::ImageVectorStoreTest;
using test::stillSubject;
using test::vectorAtAngle;
using ::testing::IsEmpty;
using Metrics = ImageVectorSearchMetrics;

constexpr std::size_t kDimension = 16;
constexpr const char* kRankingPrefix = "SELECT v.rowid, v.distance, v.vector";

// One stored layout, nearest to the query first. Each letter is one stored
// vector of the scope: 'e' a requested candidate, 'n' stored but not
// requested, 'd' a requested near-duplicate of the last 'e' before it, 'o' an
// older revision of a requested candidate (its identifier is requested, its
// subject is not).
struct Layout {
    std::vector<test::SeedRow> rows;
    ImageVectorSubjectSet candidates;
    std::vector<std::string> requestedOrder;  // the 'e' assets, nearest first
};

Layout makeLayout(const std::string& letters, const std::string& scope = "dir-1") {
    Layout layout;
    unsigned lastLean = 0;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const char letter = letters[i];
        const std::string asset = scope + "-" + std::to_string(i);
        // Angles grow with the position, far enough from the query that
        // rows leaning different ways are never near-duplicates.
        const double angle = 1.0 + 0.0005 * static_cast<double>(i);
        unsigned lean = letter == 'd' ? lastLean : static_cast<unsigned>(i + 1);
        if (letter == 'e') lastLean = lean;
        auto stored = stillSubject(asset, scope, letter == 'o' ? "rev-0" : "rev-1");
        layout.rows.push_back({stored, vectorAtAngle(angle, kDimension, lean)});
        if (letter != 'n') layout.candidates.insert(stillSubject(asset, scope, "rev-1"));
        if (letter == 'e') layout.requestedOrder.push_back(asset);
    }
    // Stored in reverse, so row identifiers run against the distance order.
    std::reverse(layout.rows.begin(), layout.rows.end());
    return layout;
}

std::string repeat(char letter, std::size_t count) { return std::string(count, letter); }

class ImageVectorSearchTest : public ImageVectorStoreTest {
protected:
    NormalizedEmbedding query() { return embedding(axis(kDimension)); }
    EmbeddingSpaceIdentity space16() { return space(kDimension); }
};

struct RankingCase {
    const char* name;
    std::string layout;
    std::int64_t limit;
    bool filtered;  // whether the ranking query carries the candidate list
    std::size_t matches;
    Metrics metrics;  // vectorCount, rounds, fetched, eligible, decoded, comparisons, final K
};

TEST_F(ImageVectorSearchTest, RankingPassRules) {
    const RankingCase cases[] = {
        // T = E = 1,000: no candidate list, K = 32, one pass yields the 10.
        {"all requested", repeat('e', 1000), 10, false, 10, {1000, 1, 10, 10, 10, 45, 32}},
        // T = 1,000, E = 100: K = 200 × 10 capped at T; one pass.
        {"a tenth requested", repeat('n', 450) + repeat('e', 100) + repeat('n', 450), 100, true, 100,
         {100, 1, 100, 100, 100, 4950, 1000}},
        // K = T ends the search even with fewer matches than the limit.
        {"K reaches T short", repeat('e', 5) + repeat('n', 5), 10, true, 5, {5, 1, 5, 5, 5, 10, 10}},
        // T = 200, E = 40: K = 160 finds 3; the second pass asks for 200.
        {"second pass doubles K", repeat('e', 3) + repeat('n', 157) + repeat('e', 37) + repeat('n', 3), 10, true, 10,
         {40, 2, 13, 10, 13, 48, 200}},
        // A pass that examined 8 × limit rows ends the search though K < T.
        {"examination limit", "e" + repeat('d', 19) + repeat('e', 44), 2, false, 1, {64, 1, 16, 16, 16, 15, 32}},
        // An older revision is fetched but neither examined nor decoded.
        {"older revision", "o" + repeat('e', 30), 10, false, 10, {31, 1, 11, 10, 10, 45, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout layout = makeLayout(c.layout);
        seed(space16(), layout.rows);
        test::StatementTrace trace(*store().writer());
        auto outcome = store().search(query(), layout.candidates, std::nullopt, c.limit, 0.995, false);
        EXPECT_EQ(outcome.metrics, c.metrics) << encodeImageVectorSearchMetrics(outcome.metrics).dump();
        ASSERT_EQ(outcome.matches.size(), c.matches);
        for (std::size_t i = 0; i < c.matches; ++i) {
            EXPECT_EQ(outcome.matches[i].subject.assetID, layout.requestedOrder[i]) << i;
            if (i) { EXPECT_LT(outcome.matches[i - 1].distance, outcome.matches[i].distance); }
        }
        std::vector<std::string> ranking;
        for (const auto& s : trace.started())
            if (s.rfind(kRankingPrefix, 0) == 0) ranking.push_back(s);
        ASSERT_EQ(ranking.size(), static_cast<std::size_t>(c.metrics.rankingRounds));
        EXPECT_EQ(ranking.front().find("s.candidate_id IN (SELECT value FROM json_each(?))") != std::string::npos, c.filtered);
    }
}

TEST_F(ImageVectorSearchTest, MatchesCarryTheStoredVectorAndCosineDistance) {
    const std::vector<float> stored = vectorAtAngle(0.5, kDimension, 7);
    seed(space16(), {{stillSubject("a"), stored}});
    auto outcome = store().search(query(), {stillSubject("a")}, std::nullopt, 3, 0.995, false);
    ASSERT_EQ(outcome.matches.size(), 1u);
    EXPECT_EQ(outcome.matches[0].vector, stored);
    EXPECT_NEAR(outcome.matches[0].distance, 1 - std::cos(0.5), 1e-6);
    EXPECT_EQ(outcome.matches[0].subject, stillSubject("a"));
}

TEST_F(ImageVectorSearchTest, EmptyOutcomesAndScopeRules) {
    const Layout layout = makeLayout(repeat('e', 4));
    auto otherScope = stillSubject("elsewhere", "dir-2");
    {
        // No state row: empty for any space.
        test::StatementTrace trace(*store().writer());
        EXPECT_EQ(store().search(query(), layout.candidates, std::nullopt, 5, 0.995, false), ImageVectorSearchOutcome{});
        EXPECT_EQ(store().search(embedding({1, 0}, "x"), layout.candidates, std::nullopt, 5, 0.995, false),
                  ImageVectorSearchOutcome{});
    }
    seed(space16(), layout.rows);
    test::StatementTrace trace(*store().writer());
    // Nothing asked of the store: limits, an excluded asset, two scopes.
    EXPECT_EQ(store().search(query(), layout.candidates, std::nullopt, 0, 0.995, false), ImageVectorSearchOutcome{});
    EXPECT_EQ(store().search(query(), layout.candidates, std::nullopt, -3, 0.995, false), ImageVectorSearchOutcome{});
    EXPECT_EQ(store().search(query(), {}, std::nullopt, 5, 0.995, false), ImageVectorSearchOutcome{});
    const auto only = stillSubject("dir-1-2");
    EXPECT_EQ(store().search(query(), {only}, std::string("dir-1-2"), 5, 0.995, false), ImageVectorSearchOutcome{});
    auto mixed = layout.candidates;
    mixed.insert(otherScope);
    try {
        store().search(query(), mixed, std::nullopt, 5, 0.995, false);
        ADD_FAILURE() << "two scopes searched";
    } catch (const ImageVectorRepositoryError& e) {
        EXPECT_EQ(e.kind(), ImageVectorRepositoryError::Kind::invalidIdentifier);
    }
    EXPECT_THAT(trace.started(), IsEmpty());
    // Excluding the other scope's asset leaves one scope.
    EXPECT_EQ(store().search(query(), mixed, std::string("elsewhere"), 5, 0.995, false).matches.size(), 4u);
    // Candidates none of which is stored.
    EXPECT_EQ(store().search(query(), {stillSubject("missing")}, std::nullopt, 5, 0.995, false), ImageVectorSearchOutcome{});
}

TEST_F(ImageVectorSearchTest, HugeLimitsSaturateInsteadOfOverflowing) {
    const Layout layout = makeLayout("eeen");
    seed(space16(), layout.rows);
    for (std::int64_t limit : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() / 3}) {
        auto outcome = store().search(query(), layout.candidates, std::nullopt, limit, 0.995, false);
        EXPECT_EQ(outcome.matches.size(), 3u);
        EXPECT_EQ(outcome.metrics, (Metrics{3, 1, 3, 3, 3, 3, 4}));
    }
}

TEST_F(ImageVectorSearchTest, ExclusionDropsTheReferenceAsset) {
    const Layout layout = makeLayout(repeat('e', 6));
    seed(space16(), layout.rows);
    auto outcome = store().search(query(), layout.candidates, layout.requestedOrder[0], 3, 0.995, false);
    ASSERT_EQ(outcome.matches.size(), 3u);
    EXPECT_EQ(outcome.matches[0].subject.assetID, layout.requestedOrder[1]);
    EXPECT_EQ(outcome.metrics.vectorCount, 5);
}

TEST_F(ImageVectorSearchTest, OnlyTheCandidatesScopeAndKindsAreRanked) {
    // The other scope's vectors and this scope's videos are all nearer.
    std::vector<test::SeedRow> rows;
    for (int i = 0; i < 40; ++i) rows.push_back({stillSubject("near-" + std::to_string(i), "dir-2"), vectorAtAngle(0.1 + 0.001 * i, kDimension, i + 1)});
    for (int i = 0; i < 40; ++i) {
        auto video = stillSubject("video-" + std::to_string(i));
        video.candidateID = video.assetID + "#video-thumbnail-v2";
        video.candidateKind = VisualEmbeddingCandidateKind::videoThumbnail;
        rows.push_back({video, vectorAtAngle(0.2 + 0.001 * i, kDimension, 100 + i)});
    }
    const Layout layout = makeLayout(repeat('e', 10));
    rows.insert(rows.end(), layout.rows.begin(), layout.rows.end());
    seed(space16(), rows);
    auto outcome = store().search(query(), layout.candidates, std::nullopt, 5, 0.995, false);
    ASSERT_EQ(outcome.matches.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(outcome.matches[i].subject.assetID, layout.requestedOrder[i]);
    // T counts only this scope's still images: K = T = 10, one pass, no list.
    EXPECT_EQ(outcome.metrics, (Metrics{10, 1, 5, 5, 5, 10, 10}));
}

TEST_F(ImageVectorSearchTest, EqualDistancesKeepRowOrder) {
    // Mirror images across the query axis: the same distance, far apart.
    std::vector<float> left(kDimension, 0), right(kDimension, 0);
    left[0] = right[0] = 0.6f;
    left[1] = 0.8f;
    right[1] = -0.8f;
    store().publish(stillSubject("zz-first"), embedding(right), SystemTime{});
    store().publish(stillSubject("aa-second"), embedding(left), SystemTime{});
    auto outcome = store().search(query(), {stillSubject("aa-second"), stillSubject("zz-first")}, std::nullopt, 5, 0.995, false);
    ASSERT_EQ(outcome.matches.size(), 2u);
    EXPECT_EQ(outcome.matches[0].distance, outcome.matches[1].distance);
    EXPECT_EQ(outcome.matches[0].subject.assetID, "zz-first");
    EXPECT_EQ(outcome.matches[1].subject.assetID, "aa-second");
}

TEST_F(ImageVectorSearchTest, NearDuplicatesWithAndWithoutSuppression) {
    // Two shots of one scene, similarity 0.996, and one other picture.
    const double apart = std::acos(0.996);
    std::vector<float> nearer(kDimension, 0), twin(kDimension, 0), other(kDimension, 0);
    nearer[0] = static_cast<float>(std::cos(0.3));
    nearer[1] = static_cast<float>(std::sin(0.3));
    twin[0] = static_cast<float>(std::cos(0.3 + apart));
    twin[1] = static_cast<float>(std::sin(0.3 + apart));
    other[0] = static_cast<float>(std::cos(0.5));
    other[2] = static_cast<float>(std::sin(0.5));
    seed(space16(), {{stillSubject("twin"), twin}, {stillSubject("nearer"), nearer}, {stillSubject("other"), other}});
    const ImageVectorSubjectSet all{stillSubject("twin"), stillSubject("nearer"), stillSubject("other")};

    struct Case {
        bool includes;
        double threshold;
        std::vector<std::string> assets;
        std::int64_t comparisons;
    } cases[] = {
        {false, 0.995, {"nearer", "other"}, 2},  // twin vs nearer; other vs nearer (twin was dropped)
        {true, 0.995, {"nearer", "twin", "other"}, 0},
        {false, 0.9965, {"nearer", "twin", "other"}, 3},  // below the threshold
    };
    for (const auto& c : cases) {
        auto outcome = store().search(query(), all, std::nullopt, 10, c.threshold, c.includes);
        std::vector<std::string> assets;
        for (const auto& m : outcome.matches) assets.push_back(m.subject.assetID);
        EXPECT_EQ(assets, c.assets) << c.includes << " " << c.threshold;
        EXPECT_EQ(outcome.metrics.duplicateComparisons, c.comparisons);
        EXPECT_EQ(outcome.metrics.vectorsDecoded, 3);
    }
}

TEST_F(ImageVectorSearchTest, AnotherSpaceIsAnError) {
    seed(space16(), makeLayout("ee").rows);
    const auto candidates = makeLayout("ee").candidates;
    const auto otherRecipe = embedding(axis(kDimension), "recipe-b");
    const auto otherDimension = embedding(axis(8));
    for (const auto& q : {otherRecipe, otherDimension}) {
        try {
            store().search(q, candidates, std::nullopt, 5, 0.995, false);
            ADD_FAILURE() << q.space.recipeIdentifier;
        } catch (const EmbeddingVectorError& e) {
            EXPECT_EQ(e, EmbeddingVectorError::incompatibleSpace(space16(), q.space));
        }
    }
}

// Where the stop is requested, on the store's connection.
enum class StopAt { entry = 1, storedIdentifiers, rankingStart, firstPassEnd, lastPassEnd };

struct CancellationCase {
    const char* name;
    StopAt at;
    std::string layout;
    std::int64_t limit;
    std::size_t rankingStartsAfterStop;
    std::size_t rankingRowsAfterStop;
};

TEST_F(ImageVectorSearchTest, CancellationAtEachCheckpoint) {
    const std::string twoPasses = repeat('e', 3) + repeat('n', 157) + repeat('e', 37) + repeat('n', 3);
    const CancellationCase cases[] = {
        {"at entry", StopAt::entry, repeat('e', 20), 5, 0, 0},
        {"before the first pass", StopAt::storedIdentifiers, repeat('e', 20), 5, 0, 0},
        {"per fetched row", StopAt::rankingStart, repeat('e', 20), 5, 0, 1},
        {"between passes", StopAt::firstPassEnd, twoPasses, 10, 0, 0},
        {"at the end", StopAt::lastPassEnd, repeat('e', 20), 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout layout = makeLayout(c.layout);
        seed(space16(), layout.rows);
        // The same search runs to the end without a stop.
        const auto expected = store().search(query(), layout.candidates, std::nullopt, c.limit, 0.995, false);
        ASSERT_FALSE(expected.matches.empty());

        std::stop_source source;
        if (c.at == StopAt::entry) source.request_stop();
        test::StatementTrace trace(*store().writer());
        std::size_t starts = 0, rows = 0;
        trace.onEvent = [&](test::StatementTrace::Event event, const std::string& sql) {
            const bool ranking = sql.rfind(kRankingPrefix, 0) == 0;
            if (source.stop_requested()) {
                starts += ranking && event == test::StatementTrace::Event::started;
                rows += ranking && event == test::StatementTrace::Event::row;
                return;
            }
            using Event = test::StatementTrace::Event;
            const bool stop = (c.at == StopAt::storedIdentifiers && event == Event::started &&
                               sql.rfind("SELECT candidate_id FROM image_vector_subjects", 0) == 0) ||
                              (c.at == StopAt::rankingStart && ranking && event == Event::started) ||
                              ((c.at == StopAt::firstPassEnd || c.at == StopAt::lastPassEnd) && ranking &&
                               event == Event::finished);
            if (stop) source.request_stop();
        };
        EXPECT_THROW(store().search(query(), layout.candidates, std::nullopt, c.limit, 0.995, false, source.get_token()),
                     CancellationError);
        EXPECT_EQ(starts, c.rankingStartsAfterStop);
        EXPECT_EQ(rows, c.rankingRowsAfterStop);
        if (c.at == StopAt::entry) { EXPECT_THAT(trace.started(), IsEmpty()); }
        if (c.at == StopAt::lastPassEnd) { EXPECT_EQ(expected.metrics.rankingRounds, 1); }
        if (c.at == StopAt::firstPassEnd) { EXPECT_EQ(expected.metrics.rankingRounds, 2); }
    }
}

TEST_F(ImageVectorSearchTest, FullSizeVectors) {
    // 512 components, as the visual model makes them.
    std::vector<test::SeedRow> rows;
    ImageVectorSubjectSet candidates;
    for (int i = 0; i < 300; ++i) {
        auto s = stillSubject("p" + std::to_string(i));
        rows.push_back({s, vectorAtAngle(0.8 + 0.002 * i, 512, i + 1)});
        if (i % 3 == 0) candidates.insert(s);
    }
    seed(space(512), rows);
    auto outcome = store().search(embedding(axis(512)), candidates, std::nullopt, 100, 0.995, false);
    ASSERT_EQ(outcome.matches.size(), 100u);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(outcome.matches[i].subject.assetID, "p" + std::to_string(3 * i));
    EXPECT_EQ(outcome.metrics, (Metrics{100, 1, 100, 100, 100, 4950, 300}));
    auto stored = store().storedEmbedding("p3", "rev-1", "p3#still-image-v1", space(512));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->values, rows[3].vector);
}

}  // namespace
}  // namespace tovrin
