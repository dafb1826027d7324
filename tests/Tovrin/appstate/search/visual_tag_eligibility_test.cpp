// Visual Search's tag eligibility over a real tag database in a scratch
// folder: whole-file tags and ranges (start in, end out, no time or a
// non-finite one never in), any and all, redirects, files outside the scope,
// and the failures the hook passes on.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/search/search_state.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/non_finite.h"

#include <sqlite3.h>

#include <QTest>

#include <gmock/gmock.h>


namespace tovrin {
namespace {

using ::testing::UnorderedElementsAreArray;

// The fixture stores tags for a few files in a real store and lists timed candidates for those
// files, each under a readable name. The tests ask which candidates survive a tag choice: first
// straight from the static calculation, then through the future-returning hook with a store
// provider, and last through the hook that a whole state installs. Expectations are lists of
// candidate names, so the stored tags, the candidate times and the case tables have to be changed
// together.
class AppStateTagEligibilityTest : public test::TagStoreTest {
protected:
    void SetUp() override {
        TagStoreTest::SetUp();
        m_scope = folder("Clips");
        m_red = tag("Red");
        m_blue = tag("Blue");
        m_a = file("Clips/a.mov");
        m_b = file("Clips/b.mov");
        m_untagged = file("Clips/c.jpg");
        m_outside = file("Other/d.mov");
        // The returned source supplies the id under which the next write attaches a second tag to
        // the same file.
        const UserTagSource a = tagged(observe(m_a), {m_red});
        m_store->write([&](Connection& db) {
            // File a now has Red as a whole and Blue on 10 to 20 only: 10 and 15 lie inside, 20
            // does not.
            insertAssignment(db, {m_blue.id, {a.id, UserTagExtent::range(MomentInterval(10, 20))}, 700'000'200});
        });
        // File b has no whole-file tag, so its candidate without a time appears only when no tags
        // are asked for.
        tagged(observe(m_b), {m_blue}, MomentInterval(0, 5));
        // Red on a file outside the scope: "d" would turn up in the Red cases if the scope were
        // ignored.
        tagged(observe(m_outside), {m_red});
        // The candidates of the scope's files, each by a name that says its file and time.
        add("a", m_a, std::nullopt);
        add("a@10", m_a, 10);
        add("a@15", m_a, 15);
        add("a@20", m_a, 20);
        // The non-finite times belong to a file that has both kinds of tag, so Red must admit them
        // and Blue must not.
        add("a@inf", m_a, test::kInf);
        add("a@nan", m_a, test::kNaN);
        add("b", m_b, std::nullopt);
        add("b@0", m_b, 0);
        add("b@5", m_b, 5);
        // In the scope but untagged, so it is missing even from the case without tags.
        add("c", m_untagged, std::nullopt);
        add("d", m_outside, std::nullopt);
    }

    // The name is stored as the candidate's ID, which eligible() reads back. The subject is the
    // key and the path the value, so several times of one file are separate entries.
    void add(const std::string& name, const std::string& path, std::optional<double> seconds) {
        ImageVectorSubject subject{path, "r1", "dir", "scope", name, VisualEmbeddingCandidateKind::videoThumbnail,
                                   seconds};
        m_candidates.emplace(subject, path);
    }
    std::vector<std::string> eligible(const std::set<Uuid>& tags, UserTagCombination combination) const {
        std::vector<std::string> names;
        const auto subjects = SearchState::eligibleVisualCandidates(*m_store, m_candidates, m_scope, tags, combination);
        for (const auto& subject : subjects) names.push_back(subject.candidateID);
        return names;
    }

    std::string m_scope;
    // Placeholder values, because a tag member needs some value at construction; SetUp replaces
    // both with stored tags.
    UserTag m_red{Uuid::random(), UserTagName::make("x"), 0, 0};
    UserTag m_blue = m_red;
    std::string m_a, m_b, m_untagged, m_outside;
    AppState::VisualTagCandidates m_candidates;
};

TEST_F(AppStateTagEligibilityTest, TagsAndRangesAdmitTheirCandidates) {
    const Uuid retired = Uuid::random();
    // Starting from the store's own archive keeps the fixture's tags and assignments when it is
    // restored. The retired id gets no tag of its own, just the redirect to Blue.
    UserTagArchive withRedirect = m_store->archive();
    withRedirect.redirects[retired] = m_blue.id;
    m_store->restore(withRedirect);

    const std::vector<std::string> everyA{"a", "a@10", "a@15", "a@20", "a@inf", "a@nan"};
    // In the "all" case a@10 has Red through its file and Blue through the range, a@20 has Red
    // alone and b@0 has Blue alone, so the last two drop out.
    const struct Case {
        const char* what;
        std::set<Uuid> tags;
        UserTagCombination combination;
        std::vector<std::string> expected;
    } cases[] = {
        {"a whole-file tag admits every candidate of its file", {m_red.id}, UserTagCombination::any, everyA},
        {"a range admits its start, not its end, nor no or a non-finite time", {m_blue.id}, UserTagCombination::any,
         {"a@10", "a@15", "b@0"}},
        {"a retired tag matches the tag that replaced it", {retired}, UserTagCombination::any, {"a@10", "a@15", "b@0"}},
        {"all: the whole-file tag and the range together", {m_red.id, m_blue.id}, UserTagCombination::all,
         {"a@10", "a@15"}},
        {"any: either", {m_red.id, m_blue.id}, UserTagCombination::any,
         {"a", "a@10", "a@15", "a@20", "a@inf", "a@nan", "b@0"}},
        {"no tags: every candidate of a tagged file in the scope", {}, UserTagCombination::any,
         {"a", "a@10", "a@15", "a@20", "a@inf", "a@nan", "b", "b@0", "b@5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(eligible(c.tags, c.combination), UnorderedElementsAreArray(c.expected));
    }
}

TEST_F(AppStateTagEligibilityTest, TheHookAnswersOffTheMainThreadAndPassesFailuresOn) {
    TaskLauncher work(1);
    // Waits with the event loop running. It uses EXPECT because a fatal assertion cannot be used
    // in a lambda that returns a value.
    const auto awaited = [](QFuture<ImageVectorSubjectSet> future) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
        return future;
    };
    auto answer = awaited(SearchState::visualSearchTagEligibility(
        work, [this] { return m_store; }, m_candidates, m_scope, {m_blue.id}, UserTagCombination::any));
    ASSERT_EQ(answer.resultCount(), 1);
    // The three are a@10, a@15 and b@0, as in the Blue case above.
    EXPECT_EQ(answer.result().size(), 3U);

    // An empty store provider: the call itself still returns a future, and the error surfaces when
    // the result is read.
    auto noStore = awaited(SearchState::visualSearchTagEligibility(work, {}, m_candidates, m_scope, {m_blue.id},
                                                                UserTagCombination::any));
    try {
        noStore.result();
        ADD_FAILURE() << "no store answered";
    } catch (const UserTagError& error) {
        EXPECT_EQ(error.kind(), UserTagError::Kind::invalidSource);
    }
    // Here the provider itself throws; the database error must arrive with its own type, not
    // turned into a tag error.
    auto failing = awaited(SearchState::visualSearchTagEligibility(
        work,
        []() -> std::shared_ptr<UserTagStore> {
            throw DatabaseError(SQLITE_BUSY, SQLITE_BUSY, "the tag database is locked");
        },
        m_candidates, m_scope, {m_blue.id}, UserTagCombination::any));
    EXPECT_THROW(failing.result(), DatabaseError);
}

// The state installs the hook on its controller over its own tag store; once
// the state is gone the hook answers nothing.
TEST_F(AppStateTagEligibilityTest, TheStateInstallsTheHookWeakly) {
    test::TempFolder folder;
    test::AppStateServices services(folder / "support", folder / "config", {.takesLease = false});
    auto state = services.makeState();
    // A copy of the hook, so it can still be called after the state is destroyed.
    const auto hook = services.visual->tagEligibility();
    ASSERT_TRUE(hook);
    // Over the fixture's store the same arguments would admit the six candidates of a, so an empty
    // answer shows that another store was asked.
    auto answer = hook(m_candidates, m_scope, {m_red.id}, UserTagCombination::any);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, test::eventWaitMs()));
    EXPECT_TRUE(answer.result().empty());  // its database knows none of these files
    state.reset();
    auto gone = hook(m_candidates, m_scope, {m_red.id}, UserTagCombination::any);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isFinished(); }, test::eventWaitMs()));
    // A cancellation, not an empty set, which would read as "nothing matches".
    EXPECT_THROW(gone.result(), CancellationError);
}

}  // namespace
}  // namespace tovrin
