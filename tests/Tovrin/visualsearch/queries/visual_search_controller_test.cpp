// The controller over a real library and image store in a temporary folder,
// a scripted provider, recording frame sources, a hand-fired debounce and a
// clock the fakes move, and tag eligibility functions the test installs.
#include "tests/Tovrin/visualsearch/queries/visual_query_fixture.h"

#include "Tovrin/tags/user_tag_error.h"

#include "tests/support/event_wait.h"
#include "tests/support/pending_events.h"
#include "tests/support/trace_names.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

using test::processPendingEvents;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Controller = VisualSearchController;
using Publication = Controller::Publication;
using QuerySource = VisualSearchMeasurement::QuerySource;
using Kind = VisualEmbeddingCandidateKind;

const VisualCandidateKinds kAllKinds{Kind::stillImage, Kind::videoThumbnail};
// Any identifier will do, because the tag functions installed by these tests never look a tag up;
// the value is just passed through and compared.
const Uuid kTag = Uuid::random();

// Debounce waits that the test fires, in order; a clock the fakes move.
class ManualTiming {
public:
    // Both functions capture this object, so it has to outlive the controller that holds them.
    // Delays are recorded and not waited for, which lets a test check the debounce length without
    // spending the time.
    Controller::Timing timing() {
        Controller::Timing t;
        t.after = [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) {
            delays.push_back(delay);
            // The QPointer becomes null when the context object is destroyed, and fire() then
            // skips the entry, so a callback does not run into an object that is gone.
            m_pending.push_back({QPointer<QObject>(context), std::move(fire)});
        };
        t.now = [this] { return Controller::Clock::time_point(std::chrono::nanoseconds(m_now.load())); };
        return t;
    }
    // The list is taken out before anything runs, so a callback that asks for another wait adds it
    // for the next fire() and does not change the vector being walked. Waits of superseded
    // searches are fired as well, which leaves it to the controller to ignore them.
    void fire() {
        auto pending = std::move(m_pending);
        // A moved-from vector is valid but its contents are unspecified, so it is emptied
        // explicitly.
        m_pending.clear();
        for (auto& [context, fire] : pending)
            if (context) fire();
    }
    // Changes the clock alone and fires nothing. Time and debounce are moved separately so that a
    // test can place a known number of milliseconds in one stage of a run.
    void advance(std::chrono::milliseconds by) { m_now += std::chrono::nanoseconds(by).count(); }
    std::size_t pendingCount() const { return m_pending.size(); }
    std::vector<std::chrono::milliseconds> delays;

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_pending;
    std::atomic<std::int64_t> m_now{1'000'000'000};
};

std::vector<std::string> assetsOf(const std::vector<VisualSearchResult>& results) {
    std::vector<std::string> ids;
    for (const auto& result : results) ids.push_back(result.subject.assetID);
    return ids;
}

// Rethrows the stored exception to learn its type. A null pointer answers false, and a class
// derived from E counts as E, so asking for std::runtime_error accepts its subclasses too.
template <typename E>
bool failedWith(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

// A test starts a search, fires the recorded debounce and then runs the event loop until the
// published signal arrives. Library, store, provider, frames and trace outlast a controller, so
// makeController() can replace the controller within a test and keep the data.
class VisualSearchControllerTest : public ::testing::Test {
protected:
    // Photos holds a, b and c (indexed, at growing angles from "red"), d.jpg
    // (not indexed), notes.txt and sub/e.jpg; Other holds x (indexed).
    VisualSearchControllerTest() {
        m_photosID = m_fixture.folder("Photos");
        m_otherID = m_fixture.folder("Other");
        // "red barn" is the first axis, so growing angles rank a, b, c. "blue sky" is at 1.2,
        // which is 1.0 from a, 0.6 from b and 0.1 from c, so it ranks them c, b, a and the two
        // queries cannot be mistaken for each other.
        const double angles[] = {0.2, 0.6, 1.1};
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            m_fixture.asset(names[i], "r1", m_photosID, std::string("Photos/") + names[i] + ".jpg");
            m_fixture.index(test::VisualQueryLibrary::subject(names[i], "r1", m_photosID), test::planeVector(angles[i]));
        }
        m_fixture.asset("d", "r1", m_photosID, "Photos/d.jpg");
        m_fixture.asset("notes", "r1", m_photosID, "Photos/notes.txt");
        m_fixture.asset("e", "r1", m_photosID, "Photos/sub/e.jpg");
        // At angle 0 this file is nearer to "red barn" than any other, so it would come first if
        // the search went down into subfolders. In the same way x at 0.3 would land between a and
        // b if the folder limit failed.
        m_fixture.index(test::VisualQueryLibrary::subject("e", "r1", m_photosID), test::planeVector(0.0));
        m_fixture.asset("x", "r1", m_otherID, "Other/x.jpg");
        m_fixture.index(test::VisualQueryLibrary::subject("x", "r1", m_otherID), test::planeVector(0.3));
        m_provider->setText("red barn", {1, 0, 0});
        m_provider->setText("blue sky", test::planeVector(1.2));
        makeController();
    }
    // This runs before the members are destroyed. A test that stopped at a failed ASSERT may have
    // left an embedding waiting at the gate, and the controller joins its step on destruction, so
    // a closed gate would hang the whole run.
    ~VisualSearchControllerTest() override { m_provider->gate.open(); }

    // The spy is tied to one controller and is made anew with it, so publications are counted from
    // zero again. The trace sink is shared and goes on collecting across controllers.
    void makeController() {
        m_controller = std::make_unique<Controller>(m_provider, m_fixture.images, m_fixture.library, m_frames,
                                                    m_frames->videoFrame(), m_timing.timing(), m_trace);
        m_published = std::make_unique<QSignalSpy>(m_controller.get(), &Controller::published);
    }
    Controller& controller() { return *m_controller; }
    std::filesystem::path photos() const { return m_fixture.root() / "Photos"; }
    std::filesystem::path other() const { return m_fixture.root() / "Other"; }

    // Waits for a publication later than the ones already counted, so an old one cannot satisfy
    // it. Do not run the event loop between starting a search and calling this, or the awaited
    // publication may be counted as old. A timeout gives nullopt, which fails a comparison with
    // any Publication.
    std::optional<Publication> waitForPublication() {
        const auto before = m_published->count();
        if (!QTest::qWaitFor([&] { return m_published->count() > before; }, test::eventWaitMs())) return std::nullopt;
        return m_published->at(before).at(0).value<Publication>();
    }
    // Fires the debounce and waits for the next publication.
    std::optional<Publication> fireAndWait() {
        m_timing.fire();
        return waitForPublication();
    }
    std::optional<Publication> searchText(const std::string& text, const std::filesystem::path& scope,
                                          bool usesTags = true, bool preserve = false) {
        controller().searchText(text, scope, kAllKinds, usesTags, preserve);
        return fireAndWait();
    }
    std::vector<std::string> traceNames(char phase) const { return test::traceNames(*m_trace, phase); }
    // Calling value() throws when no measurement exists, so a test cannot read a query source
    // after a failed run without noticing.
    QuerySource source() const { return controller().lastMeasurement().value().querySource; }
    Controller& controller() const { return *m_controller; }

    test::VisualQueryLibrary m_fixture;
    std::string m_photosID;
    std::string m_otherID;
    std::shared_ptr<test::ScriptedVisualProvider> m_provider = std::make_shared<test::ScriptedVisualProvider>();
    std::shared_ptr<test::RecordingFrames> m_frames = std::make_shared<test::RecordingFrames>();
    std::shared_ptr<MemoryTraceSink> m_trace = std::make_shared<MemoryTraceSink>();
    // Declared ahead of the controller, because members are destroyed in reverse order and the
    // controller holds functions that point into this object. The spy comes last and so goes
    // first.
    ManualTiming m_timing;
    std::unique_ptr<Controller> m_controller;
    std::unique_ptr<QSignalSpy> m_published;
};

TEST_F(VisualSearchControllerTest, DescriptionListsTheFolderInSearchOrderThenReusesItsVector) {
    // The spy is connected before the search starts, because the first of the two expected changes
    // is sent by searchText() itself.
    QSignalSpy didChange(&controller(), &Controller::resultsDidChange);
    controller().searchText("  red barn\n", photos(), kAllKinds, true, false);
    EXPECT_TRUE(controller().isSearching());
    EXPECT_EQ(controller().requestedTextQuery(), "red barn");
    EXPECT_EQ(controller().scopeDirectoryPath(), photos().string());
    // The 200 ms are what the controller asked for, not time that passed; the wait stays pending
    // until the test fires it.
    EXPECT_THAT(m_timing.delays, ElementsAre(std::chrono::milliseconds(200)));
    EXPECT_EQ(m_provider->textCalls, 0) << "nothing runs before the debounce";

    ASSERT_EQ(fireAndWait(), Publication::results);
    EXPECT_THAT(assetsOf(controller().results()), ElementsAre("a", "b", "c"))
        << "direct children only, nearest first; the unindexed and the other kinds are not found";
    EXPECT_EQ(controller().results()[0].url, photos() / "a.jpg");
    EXPECT_EQ(controller().results()[0].id(), "a#still-image-v1");
    // The distance is one minus the cosine, here 1 - 0.98007 = 0.01993. The tolerance allows for
    // the vectors being stored as floats.
    EXPECT_NEAR(controller().results()[0].distance, 1 - std::cos(0.2), 1e-5);
    EXPECT_EQ(controller().eligibleCount(), 4) << "a, b, c and the unindexed d";
    EXPECT_EQ(controller().indexedCount(), 3);
    EXPECT_EQ(controller().lastCompletedTextQuery(), "red barn");
    EXPECT_TRUE(controller().hasCompletedQuery());
    EXPECT_FALSE(controller().isSearching());
    EXPECT_EQ(controller().errorMessage(), std::nullopt);
    const auto first = controller().lastMeasurement().value();
    EXPECT_EQ(first.querySource, QuerySource::inferred);
    EXPECT_EQ(first.eligibleTargets, 4);
    EXPECT_EQ(first.search.vectorCount, 3);
    EXPECT_EQ(didChange.count(), 2) << "the start and the publication";
    EXPECT_THAT(traceNames('b'), ElementsAre("VisualSearch"));
    EXPECT_THAT(traceNames('e'), ElementsAre("VisualSearch"));

    ASSERT_EQ(searchText("red barn", photos()), Publication::results);
    EXPECT_EQ(source(), QuerySource::reused);
    // The count is still 1 after the second search, which shows that the vector was really reused
    // and not just reported as such.
    EXPECT_EQ(m_provider->textCalls, 1);
    EXPECT_THAT(assetsOf(controller().results()), ElementsAre("a", "b", "c"));

    // Another folder reuses it too; clear forgets it.
    ASSERT_EQ(searchText("red barn", other()), Publication::results);
    EXPECT_EQ(source(), QuerySource::reused);
    EXPECT_THAT(assetsOf(controller().results()), ElementsAre("x"));
    controller().clear();
    EXPECT_EQ(controller().activeQueryEmbedding(), std::nullopt);
    ASSERT_EQ(searchText("red barn", photos()), Publication::results);
    EXPECT_EQ(source(), QuerySource::inferred);
    EXPECT_EQ(m_provider->textCalls, 2);
}

// The fake clock is moved by a different amount at each stage, so a misplaced time shows up as a
// wrong number. The 1000 ms before the debounce fires belong to no stage, the next 5 go to the
// query, the 7 to the scope read, and ranking gets 0 because nothing moves the clock there.
TEST_F(VisualSearchControllerTest, MeasurementSplitsQueryScopeAndRanking) {
    m_controller->setTagIDs({kTag});
    m_controller->setTagEligibility([this](const Controller::EligiblePaths& paths, const std::string&,
                                           const std::set<Uuid>&, UserTagCombination) {
        m_timing.advance(std::chrono::milliseconds(7));  // on the main thread, inside the scope read
        // The function keeps all the files it is asked about. These are the indexed ones, so the
        // eligible count is 3 here, not the 4 of a search without tags.
        ImageVectorSubjectSet all;
        for (const auto& entry : paths) all.insert(entry.first);
        return QtFuture::makeReadyFuture(all);
    });
    controller().searchText("red barn", photos(), kAllKinds, true, false);
    m_timing.advance(std::chrono::milliseconds(1000));  // the debounce is not query time
    m_timing.fire();
    // The vector's answer is handled once waitForPublication() runs the event loop, so moving the
    // clock here puts the 5 ms inside the query stage even if the provider has already returned.
    m_timing.advance(std::chrono::milliseconds(5));  // before the vector arrives
    ASSERT_EQ(waitForPublication(), Publication::results);
    const auto m = controller().lastMeasurement().value();
    EXPECT_DOUBLE_EQ(m.queryMilliseconds, 5);
    EXPECT_DOUBLE_EQ(m.scopeReadMilliseconds, 7);
    EXPECT_DOUBLE_EQ(m.rankingMilliseconds, 0);
    EXPECT_EQ(m.eligibleTargets, 3) << "the tag answer: the indexed files";
    EXPECT_EQ(encodeVisualSearchMeasurement(m)["querySource"], "inferred");
}

// Whitespace counts as no text at all. The search state goes back to empty and the generation
// moves on by one, while no debounce is queued and no run is started.
TEST_F(VisualSearchControllerTest, BlankTextResetsWithoutStartingARun) {
    ASSERT_EQ(searchText("red barn", photos()), Publication::results);
    const auto generation = controller().generation();
    controller().searchText(" \n\t ", photos(), kAllKinds, true, false);
    EXPECT_EQ(m_timing.pendingCount(), 0u);
    EXPECT_FALSE(controller().hasRunningSearch());
    EXPECT_EQ(controller().generation(), generation + 1);
    EXPECT_THAT(controller().results(), IsEmpty());
    EXPECT_EQ(controller().scopeDirectoryPath(), std::nullopt);
    EXPECT_EQ(controller().requestedTextQuery(), "");
    EXPECT_EQ(controller().lastCompletedTextQuery(), "");
    EXPECT_EQ(controller().indexedCount(), 0);
    EXPECT_FALSE(controller().hasCompletedQuery());
    EXPECT_FALSE(controller().isSearching());
}

TEST_F(VisualSearchControllerTest, TagClauseGivesTheHintAndNoRun) {
    ASSERT_EQ(searchText("red barn", photos()), Publication::results);
    controller().searchText("red tag:Barn", photos(), kAllKinds, true, false);
    // The hint is published from within searchText(), so it is read from the spy directly. Waiting
    // for it would fail, because waitForPublication() looks for a publication that comes after its
    // own call.
    EXPECT_EQ(m_published->last().at(0).value<Publication>(), Publication::tagHint);
    EXPECT_EQ(controller().errorMessage(), std::string(Controller::kTagHintMessage));
    EXPECT_THAT(controller().results(), IsEmpty());
    EXPECT_FALSE(controller().isSearching());
    EXPECT_EQ(controller().scopeDirectoryPath(), std::nullopt);
    EXPECT_EQ(controller().activeQueryEmbedding(), std::nullopt) << "the hint clears everything";
    EXPECT_EQ(m_timing.pendingCount(), 0u);
    // Text that does not parse is a description like any other.
    ASSERT_EQ(searchText("red \"barn", photos()), Publication::results);
    // A completed search clears the hint's message. The provider has no vector set for this text
    // and falls back to the third axis, so the result order means nothing here and is not checked.
    EXPECT_EQ(controller().errorMessage(), std::nullopt);
}

TEST_F(VisualSearchControllerTest, OnlyTheLatestOfTwoQuickEntriesPublishes) {
    // Before the debounce: the first never reaches the model.
    controller().searchText("red barn", photos(), kAllKinds, true, false);
    // Both debounce waits are now pending and fireAndWait() fires both. The single call to the
    // model below shows that the superseded one gave up by itself before embedding anything.
    controller().searchText("blue sky", photos(), kAllKinds, true, false);
    ASSERT_EQ(fireAndWait(), Publication::results);
    // Gives a wrongly started second run the chance to publish before the publications are
    // counted.
    processPendingEvents();
    EXPECT_EQ(m_published->count(), 1);
    EXPECT_EQ(m_provider->textCalls, 1);
    EXPECT_EQ(controller().lastCompletedTextQuery(), "blue sky");
    EXPECT_THAT(assetsOf(controller().results()), ElementsAre("c", "b", "a"));

    // While the first is inside the model: it comes back late and publishes nothing.
    m_provider->hold("red barn");
    // The held search goes to the other folder, so a late answer that slipped through would show
    // in the scope and the results and not only in the count.
    controller().searchText("red barn", other(), kAllKinds, true, false);
    m_timing.fire();
    // The provider must already be inside the call when the next search starts. Without this wait
    // the first search might be dropped before it reached the model, which is the case tested
    // above.
    ASSERT_TRUE(m_provider->gate.waitForArrivals(1));
    controller().searchText("blue sky", photos(), kAllKinds, true, false);
    m_provider->gate.open();
    // textReturns counts a call on its way out, where textCalls counts it on the way in. The first
    // "blue sky" made one and the held "red barn" makes the second, so at 2 the late vector has
    // left the provider.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_provider->textReturns == 2; }, test::eventWaitMs()));
    // The late answer was posted as it returned: a whole run after it sees it handled.
    ASSERT_EQ(fireAndWait(), Publication::results);
    EXPECT_EQ(m_published->count(), 2);
    EXPECT_EQ(controller().scopeDirectoryPath(), photos().string());
    EXPECT_THAT(assetsOf(controller().results()), ElementsAre("c", "b", "a"));
    EXPECT_EQ(controller().activeQueryEmbedding()->key,
              ActiveQueryEmbedding::Key(ActiveQueryEmbedding::TextKey{"blue sky"}))
        << "a superseded run keeps nothing";
    // A superseded run publishes nothing but must still close its trace interval.
    EXPECT_EQ(traceNames('b').size(), traceNames('e').size());
}

// The text stays the same while the provider's space changes, so the held vector no longer fits
// and the text is embedded a second time. The new vector is kept even though the search with it
// fails, as the reuse after that shows.
TEST_F(VisualSearchControllerTest, ChangedModelSpaceEmbedsTheDescriptionAgain) {
    ASSERT_EQ(searchText("red barn", photos()), Publication::results);
    m_provider->setRecipe("another-model");
    // The store still holds the old space: the vector is new, and the search refuses it.
    ASSERT_EQ(searchText("red barn", photos()), Publication::failure);
    EXPECT_EQ(m_provider->textCalls, 2);
    EXPECT_TRUE(failedWith<EmbeddingVectorError>(controller().lastFailure()));
    // Gives a a vector in the new space. b and c have vectors in the old space alone, so they are
    // missing from the next answer.
    m_fixture.index(test::VisualQueryLibrary::subject("a", "r1", m_photosID), {1, 0, 0}, "another-model");
    ASSERT_EQ(searchText("red barn", photos()), Publication::results);
    EXPECT_EQ(source(), QuerySource::reused) << "held in the new space";
    EXPECT_THAT(assetsOf(controller().results()), ElementsAre("a"));
}

// A refresh can keep the old results on screen while it runs and after it fails. The loop runs the
// same failure with and without that wish, so the flag is the one difference between 3 results
// kept and none.
TEST_F(VisualSearchControllerTest, FailedRefreshOfTheSameFolderKeepsTheResultsWhenAsked) {
    for (const bool preserve : {true, false}) {
        SCOPED_TRACE(preserve ? "preserving" : "not preserving");
        // Clears the tag left by the previous round, so the search that sets up the results is not
        // narrowed by the failing function still installed.
        m_controller->setTagIDs({});
        ASSERT_EQ(searchText("red barn", photos()), Publication::results);
        m_controller->setTagIDs({kTag});
        m_controller->setTagEligibility([](const Controller::EligiblePaths&, const std::string&, const std::set<Uuid>&,
                                           UserTagCombination) {
            return QtFuture::makeExceptionalFuture<ImageVectorSubjectSet>(
                std::make_exception_ptr(std::runtime_error("tag store closed")));
        });
        controller().refresh(photos(), kAllKinds, preserve);
        // Read before the debounce fires, because whether results are kept is decided when the
        // refresh is asked for and not when it ends.
        EXPECT_EQ(controller().preservesResultPresentation(), preserve);
        EXPECT_EQ(controller().hasCompletedQuery(), preserve) << "while it runs";
        ASSERT_EQ(fireAndWait(), Publication::failure);
        EXPECT_EQ(controller().errorMessage(), std::string(Controller::kTextFailureMessage));
        EXPECT_FALSE(controller().isSearching());
        EXPECT_EQ(controller().results().size(), preserve ? 3u : 0u);
        EXPECT_EQ(controller().hasCompletedQuery(), preserve);
        EXPECT_EQ(controller().indexedCount(), 3) << "counts keep their values";
    }
    // Another folder is no refresh of the same presentation.
    controller().refresh(other(), kAllKinds, true);
    EXPECT_FALSE(controller().preservesResultPresentation());
}

// The installed function drops b, so what it returns, and not what it was asked, has to decide the
// results. It also records its arguments for checking the folder, the tags and the combination.
TEST_F(VisualSearchControllerTest, TagNarrowingAsksTheInstalledFunctionAboutIndexedFilesOnly) {
    struct Call {
        std::map<std::string, std::string> paths;  // asset -> path
        std::string folder;
        std::set<Uuid> tags;
        UserTagCombination combination;
    };
    std::vector<Call> calls;
    m_controller->setTagEligibility([&](const Controller::EligiblePaths& paths, const std::string& folder,
                                        const std::set<Uuid>& tags, UserTagCombination combination) {
        Call call{{}, folder, tags, combination};
        ImageVectorSubjectSet kept;
        for (const auto& [subject, path] : paths) {
            call.paths[subject.assetID] = path;
            if (subject.assetID != "b") kept.insert(subject);
        }
        calls.push_back(call);
        return QtFuture::makeReadyFuture(kept);
    });
    m_controller->setTagIDs({kTag});
    m_controller->setTagCombination(UserTagCombination::all);
    ASSERT_EQ(searchText("red barn", photos()), Publication::results);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].paths, (std::map<std::string, std::string>{{"a", (photos() / "a.jpg").string()},
                                                                  {"b", (photos() / "b.jpg").string()},
                                                                  {"c", (photos() / "c.jpg").string()}}))
        << "the unindexed d never passes a tag narrowing";
    EXPECT_EQ(calls[0].folder, photos().string());
    EXPECT_EQ(calls[0].tags, std::set<Uuid>{kTag});
    EXPECT_EQ(calls[0].combination, UserTagCombination::all);
    EXPECT_THAT(assetsOf(controller().results()), ElementsAre("a", "c"));
    // Both counts follow the tag answer: a and c remain, so 2 are eligible and 2 are indexed.
    // Without tags the same folder gives 4 and 3.
    EXPECT_EQ(controller().eligibleCount(), 2);
    EXPECT_EQ(controller().indexedCount(), 2);

    // The unified search passes usesTags false: no narrowing.
    ASSERT_EQ(searchText("red barn", photos(), false), Publication::results);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_THAT(assetsOf(controller().results()), ElementsAre("a", "b", "c"));

    // Checked tags in a folder with nothing indexed: asked with nothing, nothing found, no error.
    const auto emptyID = m_fixture.folder("Unindexed");
    m_fixture.asset("u", "r1", emptyID, "Unindexed/u.jpg");
    ASSERT_EQ(searchText("red barn", m_fixture.root() / "Unindexed"), Publication::results);
    ASSERT_EQ(calls.size(), 2u);
    // The function is still called when there is nothing to ask about, and u.jpg is left out for
    // having no vector. An empty answer is a completed search without results.
    EXPECT_THAT(calls[1].paths, IsEmpty());
    EXPECT_THAT(controller().results(), IsEmpty());
    EXPECT_EQ(controller().eligibleCount(), 0);
    EXPECT_EQ(controller().errorMessage(), std::nullopt);
}

// Each row arranges one way for a run to fail and recognises its exception. The message shown is
// the same throughout, so the stored exception is the one thing that tells the causes apart.
TEST_F(VisualSearchControllerTest, FailuresOfATextRunShowTheRunsMessage) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::filesystem::path scope;
        std::function<bool(const std::exception_ptr&)> cause;
    };
    // Checks a tag and installs the function together, because the function is needed only once a
    // tag is checked. Passing nullptr leaves the controller with a tag and nothing to ask.
    const auto tagged = [this](Controller::TagEligibility eligibility) {
        m_controller->setTagIDs({kTag});
        m_controller->setTagEligibility(std::move(eligibility));
    };
    const std::vector<Case> cases = {
        {"the model fails", [this] { m_provider->failing = true; }, photos(),
         [](const std::exception_ptr& e) { return failedWith<std::runtime_error>(e); }},
        {"tags checked and no function installed", [&] { tagged(nullptr); }, photos(),
         [](const std::exception_ptr& e) {
             try {
                 std::rethrow_exception(e);
             } catch (const UserTagError& error) {
                 // The kind is checked as well as the class, since a UserTagError of another kind
                 // would mean a different cause.
                 return error.kind() == UserTagError::Kind::invalidSource;
             } catch (...) {
             }
             return false;
         }},
        {"the tag answer is given up",
         [&] {
             tagged([](const Controller::EligiblePaths&, const std::string&, const std::set<Uuid>&, UserTagCombination) {
                 // Builds a future that is cancelled and finished without ever holding a result.
                 // Taking a value from it is not possible, so the controller has to notice the
                 // cancellation, and the run ends as a failure with CancellationError.
                 QPromise<ImageVectorSubjectSet> promise;
                 promise.start();
                 promise.future().cancel();
                 promise.finish();
                 return promise.future();
             });
         },
         photos(), [](const std::exception_ptr& e) { return failedWith<CancellationError>(e); }},
        {"the tag function throws",
         [&] {
             // The return type is written out because a lambda that only throws would be deduced
             // to return void and would not convert to the function type.
             tagged([](const Controller::EligiblePaths&, const std::string&, const std::set<Uuid>&,
                       UserTagCombination) -> QFuture<ImageVectorSubjectSet> { throw std::logic_error("no store"); });
         },
         photos(), [](const std::exception_ptr& e) { return failedWith<std::logic_error>(e); }},
        {"a relative folder", [] {}, "relative/Photos",
         [](const std::exception_ptr& e) { return failedWith<LibraryStoreError>(e); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller starts without the tags, the function and the held vector of the row
        // before. The provider is shared, so its failing flag is cleared separately, and this has
        // to come before arrange() sets it.
        makeController();
        m_provider->failing = false;
        c.arrange();
        ASSERT_EQ(searchText("red barn", c.scope), Publication::failure);
        EXPECT_EQ(controller().errorMessage(), std::string(Controller::kTextFailureMessage));
        EXPECT_TRUE(c.cause(controller().lastFailure()));
        EXPECT_FALSE(controller().isSearching());
        EXPECT_FALSE(controller().hasCompletedQuery());
        EXPECT_EQ(controller().lastMeasurement(), std::nullopt);
    }
    // Tags checked and no function, but no eligible file: nothing to narrow, no failure.
    makeController();
    m_provider->failing = false;
    tagged(nullptr);
    m_fixture.folder("Empty");
    // The same missing function that failed a row above does no harm here, because the folder has
    // no file to narrow.
    ASSERT_EQ(searchText("red barn", m_fixture.root() / "Empty"), Publication::results);
    EXPECT_THAT(controller().results(), IsEmpty());
    EXPECT_EQ(traceNames('b').size(), traceNames('e').size()) << "every begun interval ended";
}

// The folder holds a picture with an upper-case extension, a video and a song. An empty set of
// kinds finds nothing and still completes without an error.
TEST_F(VisualSearchControllerTest, KindsAndExtensionsDecideTheCandidates) {
    const auto mixedID = m_fixture.folder("Mixed");
    m_fixture.asset("p", "r1", mixedID, "Mixed/P.JPG");
    m_fixture.asset("v", "r1", mixedID, "Mixed/clip.mov");
    m_fixture.asset("s", "r1", mixedID, "Mixed/song.m4a");
    m_fixture.index(test::VisualQueryLibrary::subject("p", "r1", mixedID), {1, 0, 0});
    m_fixture.index(test::VisualQueryLibrary::subject("v", "r1", mixedID, Kind::videoThumbnail), test::planeVector(0.4));
    struct Case {
        VisualCandidateKinds kinds;
        std::vector<std::string> assets;
    };
    for (const auto& c : std::vector<Case>{{kAllKinds, {"p", "v"}},
                                           {{Kind::stillImage}, {"p"}},
                                           {{Kind::videoThumbnail}, {"v"}},
                                           {{}, {}}}) {
        // Calls the controller directly because the helper searchText() always passes kAllKinds.
        controller().searchText("red barn", m_fixture.root() / "Mixed", c.kinds, true, false);
        ASSERT_EQ(fireAndWait(), Publication::results);
        EXPECT_EQ(assetsOf(controller().results()), c.assets);
        EXPECT_EQ(controller().eligibleCount(), std::int64_t(c.assets.size())) << "the song is never a candidate";
        EXPECT_EQ(controller().errorMessage(), std::nullopt);
    }

    // The pure rule: the first target of a subject wins; a video is one by the
    // classifier (WebM too); other extensions are skipped.
    const std::vector<LibraryCapabilityTarget> targets = {{"p", "p:r1", "d", "/m/P.JPG"},
                                                          {"p", "p:r1", "d", "/m/P copy.jpeg"},
                                                          {"t", "t:r1", "d", "/m/t.tiff"},
                                                          {"w", "w:r1", "d", "/m/w.webm"},
                                                          {"s", "s:r1", "d", "/m/s.flac"},
                                                          {"z", "z:r1", "d", "/m/z.zip"},
                                                          {"n", "n:r1", "d", "/m/noextension"}};
    const auto map = Controller::scopeTargets(targets, kAllKinds);
    // Seven targets leave three. The second p has the same subject as the first and is dropped,
    // and s, z and n are neither pictures nor videos.
    ASSERT_EQ(map.size(), 3u);
    // The lookup works because subject("p", "r1", "d") forms the revision "p:r1" that the targets
    // carry. The kind is part of the subject too, so w is found only when asked for as a video
    // thumbnail.
    EXPECT_EQ(map.at(test::VisualQueryLibrary::subject("p", "r1", "d")).canonicalPath, "/m/P.JPG");
    EXPECT_TRUE(map.contains(test::VisualQueryLibrary::subject("t", "r1", "d")));
    EXPECT_TRUE(map.contains(test::VisualQueryLibrary::subject("w", "r1", "d", Kind::videoThumbnail)));
}

// ---- Reference queries

class VisualReferenceTest : public VisualSearchControllerTest {
protected:
    // A reference search is not debounced, so there is nothing to fire, and the publication, even
    // a failure, arrives through the event loop after the call returns.
    std::optional<Publication> searchReference(const std::filesystem::path& file, MediaKind kind,
                                               std::optional<double> time, std::optional<std::string> excluded,
                                               const std::filesystem::path& scope) {
        controller().searchReference(file, kind, time, std::move(excluded), scope, kAllKinds, true, false);
        return waitForPublication();
    }
};

// The test takes one file through the three sources of its vector: stored in the library, held
// from the last search, and inferred when neither fits. Leaving a out means 2 vectors are ranked,
// and adding it back gives the indexed count of 3.
TEST_F(VisualReferenceTest, IndexedReferenceUsesItsStoredVectorAndIsLeftOut) {
    ASSERT_EQ(searchReference(photos() / "a.jpg", MediaKind::image, std::nullopt, "a", photos()), Publication::results);
    EXPECT_EQ(source(), QuerySource::stored);
    EXPECT_EQ(m_provider->fileCalls + m_provider->imageCalls, 0) << "the model is not asked";
    EXPECT_THAT(assetsOf(controller().results()), ElementsAre("b", "c"));
    EXPECT_EQ(controller().lastMeasurement()->search.vectorCount, 2);
    EXPECT_EQ(controller().indexedCount(), 3) << "the store's count plus the reference";
    EXPECT_EQ(controller().eligibleCount(), 4);
    EXPECT_EQ(controller().imageQueryURL(), photos() / "a.jpg");
    EXPECT_EQ(controller().imageQueryExcludedAssetID(), "a");
    EXPECT_EQ(controller().lastCompletedTextQuery(), "");

    // Again: the held vector.
    ASSERT_EQ(searchReference(photos() / "a.jpg", MediaKind::image, std::nullopt, "a", photos()), Publication::results);
    EXPECT_EQ(source(), QuerySource::reused);

    // The file changed on disk: no reuse; the library's revision still has its vector.
    std::ofstream(photos() / "a.jpg", std::ios::app) << " edited";
    // Appending text changes the file's size, which is part of the held key, so the old key cannot
    // match even if the modification time were too coarse to differ.
    ASSERT_EQ(searchReference(photos() / "a.jpg", MediaKind::image, std::nullopt, "a", photos()), Publication::results);
    EXPECT_EQ(source(), QuerySource::stored);
    // A new revision without a vector: inferred from the file.
    m_fixture.setRevision("a", "r2");
    m_provider->setFile("a.jpg", {1, 0, 0});
    ASSERT_EQ(searchReference(photos() / "a.jpg", MediaKind::image, std::nullopt, "a", photos()), Publication::results);
    // Revision r2 has no vector in the store, and the earlier held one belongs to r1. The scripted
    // vector for a.jpg stands ready, and the file is embedded once.
    EXPECT_EQ(source(), QuerySource::inferred);
    EXPECT_EQ(m_provider->fileCalls, 1);
    EXPECT_EQ(controller().indexedCount(), 2) << "the reference's new revision has no vector";
}

// The reference is left out of the ranking, and the indexed count adds it back only if it lies in
// the searched folder and has a vector. b in Photos ranks 2 and counts 3, b searched in Other
// ranks 1 and counts 1, and the unindexed d ranks 3 and counts 3.
TEST_F(VisualReferenceTest, ReferenceCountsBackOnlyWhenSearchedAndIndexed) {
    const auto videosID = m_fixture.folder("Videos");
    m_fixture.asset("m", "r1", videosID, "Videos/m.mov");
    m_fixture.asset("n", "r1", videosID, "Videos/n.mov");
    m_fixture.index(test::VisualQueryLibrary::subject("m", "r1", videosID, Kind::videoThumbnail), test::planeVector(0.1));
    m_fixture.index(test::VisualQueryLibrary::subject("n", "r1", videosID, Kind::videoThumbnail), test::planeVector(0.9));
    struct Case {
        const char* name;
        std::filesystem::path reference;
        MediaKind kind;
        std::optional<double> time;
        std::string asset;
        std::filesystem::path scope;
        QuerySource source;
        std::int64_t vectorCount;
        std::int64_t indexedCount;
    };
    const std::vector<Case> cases = {
        {"indexed, in the folder, stored vector", photos() / "b.jpg", MediaKind::image, std::nullopt, "b", photos(),
         QuerySource::stored, 2, 3},
        {"indexed, in the folder, a frame at a time", m_fixture.root() / "Videos/m.mov", MediaKind::video, 3.0, "m",
         m_fixture.root() / "Videos", QuerySource::inferred, 1, 2},
        {"indexed, searched in another folder", photos() / "b.jpg", MediaKind::image, std::nullopt, "b", other(),
         QuerySource::stored, 1, 1},
        {"in the folder, not indexed", photos() / "d.jpg", MediaKind::image, std::nullopt, "d", photos(),
         QuerySource::inferred, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the row with a time, the stored thumbnail vector of m is not used, since the frame at
        // 3 seconds is another picture. The query is inferred, yet m still counts as indexed: 1
        // ranked and 2 in all.
        ASSERT_EQ(searchReference(c.reference, c.kind, c.time, c.asset, c.scope), Publication::results);
        EXPECT_EQ(source(), c.source);
        EXPECT_EQ(controller().lastMeasurement()->search.vectorCount, c.vectorCount);
        EXPECT_EQ(controller().indexedCount(), c.indexedCount);
        for (const auto& result : controller().results()) EXPECT_NE(result.subject.assetID, c.asset);
    }
    // A refresh into another folder keeps the reference and reads that folder.
    ASSERT_EQ(searchReference(photos() / "b.jpg", MediaKind::image, std::nullopt, "b", photos()), Publication::results);
    // The refresh names only the new folder, and the query comes from the controller. It needs no
    // fire() as it repeats a reference, and its vector is reused because the folder is not part of
    // the held key.
    controller().refresh(other(), kAllKinds, false);
    ASSERT_EQ(waitForPublication(), Publication::results);
    EXPECT_EQ(source(), QuerySource::reused);
    EXPECT_THAT(assetsOf(controller().results()), ElementsAre("x"));
    EXPECT_EQ(controller().indexedCount(), 1);
}

// A usable time asks for exactly that frame without falling back. A missing, negative or
// non-finite time is dropped, and the request is then for 10 seconds with leave to fall back to
// the start. Both ways end in the same recorder, so its last entry shows which was taken.
TEST_F(VisualReferenceTest, VideoTimesAndFramesFollowTheReferenceKind) {
    const auto videosID = m_fixture.folder("Videos");
    const auto clip = m_fixture.asset("m", "r1", videosID, "Videos/m.mov");
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case {
        MediaKind kind;
        std::optional<double> given;
        std::optional<double> kept;
        test::FrameRequest request;
    };
    const std::vector<Case> cases = {
        {MediaKind::video, 12.5, 12.5, {"m.mov", 12.5, false}},
        {MediaKind::video, -0.0, 0.0, {"m.mov", 0, false}},
        {MediaKind::video, std::nullopt, std::nullopt, {"m.mov", 10, true}},
        {MediaKind::video, -3, std::nullopt, {"m.mov", 10, true}},
        {MediaKind::video, inf, std::nullopt, {"m.mov", 10, true}},
        {MediaKind::video, nan, std::nullopt, {"m.mov", 10, true}},
    };
    for (const auto& c : cases) {
        // The time is printed by hand because an optional may be empty, and dereferencing it then
        // would be undefined.
        SCOPED_TRACE(c.given ? std::to_string(*c.given) : "no time");
        controller().clear();  // no reuse between cases
        const auto before = m_frames->requests().size();
        // Without an asset there is no stored vector: every case decodes.
        ASSERT_EQ(searchReference(clip, c.kind, c.given, std::nullopt, photos()), Publication::results);
        EXPECT_EQ(controller().referenceVideoTime(), c.kept);
        if (c.kept) {
            // -0.0 equals 0.0 in a comparison, so the check above cannot see whether the sign was
            // removed. signbit can.
            EXPECT_FALSE(std::signbit(*controller().referenceVideoTime()));
        }
        // Exactly one new request per case shows that the frame was decoded once and that no
        // vector was reused.
        ASSERT_EQ(m_frames->requests().size(), before + 1);
        EXPECT_EQ(m_frames->requests().back(), c.request);
        EXPECT_EQ(source(), QuerySource::inferred);
    }
    // An image ignores a time and is embedded from its file.
    ASSERT_EQ(searchReference(photos() / "d.jpg", MediaKind::image, 4.0, std::nullopt, photos()), Publication::results);
    EXPECT_EQ(controller().referenceVideoTime(), std::nullopt);
    // The video cases hand the provider a decoded picture, which it counts in imageCalls. This
    // image is therefore the first call that passes a file.
    EXPECT_EQ(m_provider->fileCalls, 1);
}

TEST_F(VisualReferenceTest, OtherAssetAtThePathGivesNoStoredVector) {
    // b's file is where the caller thinks asset "z" is.
    m_provider->setFile("b.jpg", test::planeVector(0.6));
    // The library records b at this path, so the claimed asset z does not fit and no stored vector
    // may be taken, although b has one. The file is embedded, and its key carries no revision.
    ASSERT_EQ(searchReference(photos() / "b.jpg", MediaKind::image, std::nullopt, "z", photos()), Publication::results);
    EXPECT_EQ(source(), QuerySource::inferred);
    EXPECT_EQ(m_provider->fileCalls, 1);
    const auto& key = std::get<ActiveQueryEmbedding::ReferenceKey>(controller().activeQueryEmbedding()->key);
    EXPECT_EQ(key.revisionID, std::nullopt);
    // Nothing is left out and nothing is added back, so the count is simply a, b and c.
    EXPECT_EQ(controller().indexedCount(), 3) << "z is not among the candidates";
}

// These kinds have no picture to embed, so the run is refused before the provider, the frame
// source or the trace is touched. The failure is still published and carries the message for
// references.
TEST_F(VisualReferenceTest, AudioOrDocumentReferenceFailsBeforeAnyWork) {
    for (const MediaKind kind : {MediaKind::audio, MediaKind::document, MediaKind::folder}) {
        ASSERT_EQ(searchReference(photos() / "notes.txt", kind, std::nullopt, "notes", photos()), Publication::failure);
        EXPECT_EQ(controller().errorMessage(), std::string(Controller::kReferenceFailureMessage));
        EXPECT_TRUE(failedWith<VisualQueryError>(controller().lastFailure()));
        EXPECT_FALSE(controller().isSearching());
        EXPECT_EQ(controller().activeQueryEmbedding(), std::nullopt);
    }
    EXPECT_EQ(m_provider->fileCalls + m_provider->imageCalls, 0);
    EXPECT_THAT(m_frames->requests(), IsEmpty());
    EXPECT_THAT(traceNames('b'), IsEmpty()) << "the search run never began";
}

// The controller is destroyed while its embedding is under way. The run may then publish nothing,
// but its trace interval has to end all the same.
TEST_F(VisualSearchControllerTest, ReleasedControllerEndsItsRunQuietly) {
    m_provider->hold("red barn");
    controller().searchText("red barn", photos(), kAllKinds, true, false);
    m_timing.fire();
    ASSERT_TRUE(m_provider->gate.waitForArrivals(1));
    // The gate is opened first because destroying the controller waits for the step inside the
    // provider, which would never return from a closed gate.
    m_provider->gate.open();
    m_published.reset();
    m_controller.reset();  // joins the step, which finds the controller gone
    // Runs whatever the step posted before it ended, so an event that still reached for the
    // destroyed controller would show up here.
    processPendingEvents();
    EXPECT_EQ(traceNames('b').size(), traceNames('e').size());
}

// ---- Pure operations

TEST(VisualQueryNotice, OperatorWordsAndQuotesAreNoticed) {
    struct Case {
        const char* description;
        bool notice;
    };
    // Typographic quotes count like straight ones, even a single one, but the quotes around a
    // field's value as in tag:"Road Trip" do not. In the last row OR is followed directly by an
    // accented letter, given as its UTF-8 bytes, so it is part of a longer word and not an
    // operator.
    for (const auto& c : std::vector<Case>{
             {"red and blue", false},
             {"red AND blue", true},
             {"red OR blue", true},
             {"NOT red", true},
             {"red-AND-blue", true},
             {"ANDROID phone", false},
             {"And so on", false},
             {"a \"red\" barn", true},
             {"a \u201Cred\u201D barn", true},
             {"a red\u201D", true},
             {"tag:barn", false},
             {"tag:\"Road Trip\"", false},
             {"tag:barn name:clip", false},
             {"tag:barn AND red", true},
             {"red", false},
             {"", false},
             {"caf\xC3\xA9 OR\xC3\xA9t\xC3\xA9", false},
         }) {
        SCOPED_TRACE(c.description);
        const auto notice = Controller::queryNotice(c.description);
        EXPECT_EQ(notice.has_value(), c.notice);
        if (notice) {
            EXPECT_EQ(*notice, "AND, OR, NOT and quotes were read as part of the description");
        }
    }
}

TEST(VisualDefaultVideoFrame, RefusesTimesThatAreNoFrame) {
    // NaN needs a row of its own because it compares false with everything, so a check such as
    // time < 0 would let it through.
    for (const double time : {-1.0, -0.5, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(time);
        try {
            Controller::defaultVideoFrame("/nonexistent/never-opened.mov", time);
            // Reached only when no exception was thrown. An exception of another type is not
            // caught below and fails the test by itself.
            ADD_FAILURE() << "accepted";
        } catch (const VisualThumbnailGeneratorError& error) {
            EXPECT_EQ(error.kind(), VisualThumbnailGeneratorError::Kind::frameUnavailable);
        }
    }
}

}  // namespace
}  // namespace tovrin
