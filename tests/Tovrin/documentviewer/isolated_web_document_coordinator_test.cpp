// The isolated web preview's coordinator over a fake page and clock: loads
// wait for the rule, repeat nothing and count only the latest navigation;
// jumps apply once; failures reach the host only for the document shown;
// a load that never finishes is stopped after 30 s.
#include "Tovrin/documentviewer/isolated_web_document_coordinator.h"

#include "tests/Tovrin/thumbnails/thumbnail_test_doubles.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Phase = WebDocumentFindController::Phase;

// Drives the coordinator by hand, with a page that records calls instead of rendering and a clock
// that moves only when told. A test calls update() with a document, runs the posted work so that
// the load reaches the page, then reports the navigation's end itself by id. What the coordinator
// does shows in the page's counters, in the find controller's phase and in the lists filled by the
// host callbacks. Checks placed before and after the posted work tell immediate effects from
// deferred ones.
class FakePage final : public WebDocumentPage {
public:
    // Counts failed attempts too, which lets a test see that the rule was tried again.
    bool installRules() override {
        ++installs;
        return rulesWork;
    }
    // Ids rise from 101 and never repeat, so a test can name an older navigation after a newer one
    // has started.
    std::uint64_t load(const QUrl& url, const std::filesystem::path& document) override {
        loads.push_back({url, document});
        return ++next;
    }
    void stop() override { ++stops; }
    // No test sets the target, so the pointer handed out is already expired.
    std::weak_ptr<WebDocumentFindTarget> findTarget() override { return target; }

    struct Load {
        QUrl url;
        std::filesystem::path document;
    };
    bool rulesWork = true;
    int installs = 0;
    int stops = 0;
    std::uint64_t next = 100;
    std::vector<Load> loads;
    std::shared_ptr<WebDocumentFindTarget> target;
};

// The members are declared in dependency order: the coordinator uses the page, the find controller
// and the timers, so it is built last and destroyed first.
class Coordinator : public ::testing::Test {
protected:
    Coordinator() : m_find(m_timers), m_coordinator(m_page, &m_find, m_timers) {
        // The callbacks only record, so a test can check how often and in what order the host was
        // told.
        m_coordinator.onActivateLink = [this](const QUrl& url) { m_links.push_back(url); };
        m_coordinator.onLoaded = [this] { ++m_loaded; };
        m_coordinator.onFailure = [this](const DocumentPreviewError& error) { m_failures.push_back(error.kind()); };
    }
    // Nothing posted runs until a test calls this, which makes the moment between a request and
    // its effect observable.
    static void runPosted() { test::runPosted(); }

    std::shared_ptr<test::FakeTimers> m_timers = std::make_shared<test::FakeTimers>();
    FakePage m_page;
    WebDocumentFindController m_find;
    IsolatedWebDocumentCoordinator m_coordinator;
    std::vector<QUrl> m_links;
    int m_loaded = 0;
    std::vector<DocumentPreviewError::Kind> m_failures;
};

TEST_F(Coordinator, LoadsOnceAfterTheRuleAndOnlyTheLatestOfQuickChanges) {
    m_coordinator.update("/docs/a.html", std::nullopt);
    // Replaces the document while the load task for a.html is still waiting, so a.html never
    // reaches the page.
    m_coordinator.update("/docs/b.html", std::nullopt);  // before the first load task ran
    EXPECT_TRUE(m_page.loads.empty());
    runPosted();
    ASSERT_EQ(m_page.loads.size(), 1u);
    EXPECT_EQ(m_page.loads[0].url, QUrl("file:///docs/b.html"));
    EXPECT_EQ(m_page.loads[0].document, "/docs/b.html");
    EXPECT_EQ(m_page.installs, 1);
    EXPECT_TRUE(m_coordinator.rulesInstalled());
    EXPECT_EQ(m_find.phase(), Phase::loading);

    // The same document again: no second load, even after the posted work has run.
    m_coordinator.update("/docs/b.html", std::nullopt);
    runPosted();
    EXPECT_EQ(m_page.loads.size(), 1u);

    m_coordinator.navigationFinished(*m_coordinator.documentNavigation());
    EXPECT_EQ(m_loaded, 1);
    EXPECT_TRUE(m_find.ready());
    EXPECT_EQ(m_find.phase(), Phase::idle);

    // Taken as a baseline because earlier updates may have stopped the page as well.
    const int stopsBefore = m_page.stops;
    m_coordinator.update("/docs/c.html", std::nullopt);
    EXPECT_EQ(m_page.stops, stopsBefore + 1);  // at once, before the new load
    runPosted();
    EXPECT_EQ(m_page.installs, 1);
    ASSERT_EQ(m_page.loads.size(), 2u);
    // 101 was the load of b.html and c.html runs as 102, so this late finish changes neither the
    // count nor the find state.
    m_coordinator.navigationFinished(101);  // the superseded navigation
    EXPECT_EQ(m_loaded, 1);
    EXPECT_FALSE(m_find.ready());
}

TEST_F(Coordinator, ARuleThatCannotBeInstalledLoadsNothingAndReportsRendererFailed) {
    // Must be set before the posted work runs, since the rule is installed there and not in
    // update().
    m_page.rulesWork = false;
    m_coordinator.update("/docs/a.html", DocumentWebJump{1, "/docs/a.html", "x"});
    runPosted();
    EXPECT_TRUE(m_page.loads.empty());
    EXPECT_EQ(m_failures, std::vector{DocumentPreviewError::Kind::rendererFailed});
    EXPECT_EQ(m_find.phase(), Phase::failed);
    // The jump stayed pending; the next document tries the rule again.
    m_page.rulesWork = true;
    m_coordinator.update("/docs/b.html", std::nullopt);
    runPosted();
    // A failed installation is not remembered as done: one attempt for a.html and one for b.html.
    // In the test above, a rule that worked was installed just once for two loads.
    EXPECT_EQ(m_page.installs, 2);
    EXPECT_EQ(m_page.loads.size(), 1u);
    EXPECT_FALSE(m_coordinator.appliedJumpSequence());
}

TEST_F(Coordinator, JumpsApplyOncePerSequenceAndOnlyToTheShownDocument) {
    m_coordinator.update("/docs/a.html", DocumentWebJump{1, "/docs/a.html", "early"});
    EXPECT_FALSE(m_coordinator.appliedJumpSequence());  // before the rule: pending
    runPosted();
    ASSERT_EQ(m_page.loads.size(), 1u);
    m_coordinator.navigationFinished(*m_coordinator.documentNavigation());

    // Now that the document has loaded, the jump with sequence 1 applies at once, without posted
    // work. Its path is spelled with "/./" yet counts as the same document.
    m_coordinator.update("/docs/a.html", DocumentWebJump{1, "/docs/./a.html", "early"});
    ASSERT_EQ(m_page.loads.size(), 2u);
    EXPECT_EQ(m_page.loads[1].url, QUrl("file:///docs/a.html#early"));
    // Sequence 1 is used up, so repeating it loads nothing.
    m_coordinator.update("/docs/a.html", DocumentWebJump{1, "/docs/a.html", "early"});
    EXPECT_EQ(m_page.loads.size(), 2u);
    // A new sequence number alone is not enough; the jump names another document and is passed
    // over.
    m_coordinator.update("/docs/a.html", DocumentWebJump{2, "/docs/other.html", "x"});
    EXPECT_EQ(m_page.loads.size(), 2u);
    m_coordinator.update("/docs/a.html", DocumentWebJump{3, "/docs/a.html", "page=2"});
    ASSERT_EQ(m_page.loads.size(), 3u);
    EXPECT_EQ(m_page.loads[2].url.fragment(), "page=2");
    // The value is the last jump applied, so it goes from 1 to 3 and skips the ignored 2.
    EXPECT_EQ(m_coordinator.appliedJumpSequence(), 3);

    m_find.update("word", false);
    m_coordinator.navigationFinished(*m_coordinator.documentNavigation());
    // One for the document and one for the latest jump. The navigation of the first jump was
    // replaced before it finished and adds nothing.
    EXPECT_EQ(m_loaded, 2);  // a completed jump counts as loaded
    EXPECT_TRUE(m_find.ready());
}

TEST_F(Coordinator, LinksLeavingTheDocumentGoToTheHostOnceAfterTheDecision) {
    m_coordinator.update("/docs/a.html", std::nullopt);
    runPosted();
    // A fragment within the shown document is allowed and is not passed to the host.
    EXPECT_TRUE(m_coordinator.decidePolicy(WebNavigationType::linkActivated, QUrl("file:///docs/a.html#s"), true));
    // Refused here and handed to the host later, as is the mail link below.
    EXPECT_FALSE(m_coordinator.decidePolicy(WebNavigationType::linkActivated, QUrl("file:///docs/b.html"), true));
    EXPECT_FALSE(m_coordinator.decidePolicy(WebNavigationType::linkActivated, QUrl("mailto:a@b.c"), true));
    // Refused as well, but not a clicked link, so the host never hears of it. The same type is
    // allowed below, where the last argument is false.
    EXPECT_FALSE(m_coordinator.decidePolicy(WebNavigationType::other, QUrl("file:///docs/b.html"), true));
    EXPECT_TRUE(m_coordinator.decidePolicy(WebNavigationType::other, QUrl("file:///docs/f.html"), false));
    EXPECT_TRUE(m_links.empty());
    runPosted();
    // Two links from five decisions, in the order they were clicked.
    EXPECT_EQ(m_links, (std::vector<QUrl>{QUrl("file:///docs/b.html"), QUrl("mailto:a@b.c")}));
}

TEST_F(Coordinator, FailuresReachTheHostOnlyForTheDocumentStillShown) {
    m_coordinator.update("/docs/a.html", std::nullopt);
    runPosted();
    m_coordinator.navigationFailed(*m_coordinator.documentNavigation());
    // This id matches no load, so one failure is reported and not two.
    m_coordinator.navigationFailed(12345);  // another navigation
    runPosted();
    EXPECT_EQ(m_failures, std::vector{DocumentPreviewError::Kind::rendererFailed});

    m_coordinator.renderProcessTerminated();
    // The report about a.html is still waiting when b.html takes over. Once it runs, its document
    // is no longer shown and it is dropped, while b.html goes on loading.
    m_coordinator.update("/docs/b.html", std::nullopt);  // the host moved on first
    runPosted();
    EXPECT_EQ(m_failures.size(), 1u);
    EXPECT_EQ(m_find.phase(), Phase::loading);

    // This time the document does not change before the posted report runs, so the report gets
    // through.
    m_coordinator.renderProcessTerminated();  // also with no navigation running
    runPosted();
    EXPECT_EQ(m_failures.back(), DocumentPreviewError::Kind::rendererTerminated);
    EXPECT_EQ(DocumentPreviewError::rendererTerminated().errorDescription(),
              "The isolated document renderer stopped while processing this file.");
}

TEST_F(Coordinator, ALoadThatNeverFinishesStopsAfterThirtySeconds) {
    m_coordinator.update("/docs/a.html", std::nullopt);
    runPosted();
    const int stops = m_page.stops;
    // One millisecond short of the limit; the next step lands on exactly 30000 ms and ends the
    // load.
    m_timers->advance(29999ms);
    runPosted();
    EXPECT_TRUE(m_failures.empty());
    m_timers->advance(1ms);
    runPosted();
    EXPECT_EQ(m_page.stops, stops + 1);
    EXPECT_EQ(m_failures, std::vector{DocumentPreviewError::Kind::rendererFailed});
    EXPECT_EQ(m_find.phase(), Phase::failed);

    // A load that finishes in time has no limit left running.
    m_coordinator.update("/docs/b.html", std::nullopt);
    runPosted();
    m_coordinator.navigationFinished(*m_coordinator.documentNavigation());
    // Twice the limit passes after b.html has finished. The failure count stays at the one from
    // a.html, so finishing a load also ends its limit.
    m_timers->advance(60s);
    runPosted();
    EXPECT_EQ(m_failures.size(), 1u);
    EXPECT_EQ(m_loaded, 1);
}

TEST_F(Coordinator, AfterDismantlingNothingLoadsOrReachesTheHost) {
    m_coordinator.update("/docs/a.html", std::nullopt);
    // Comes between the request and its posted load, so the waiting task must find nothing left to
    // do.
    m_coordinator.dismantle();
    runPosted();
    EXPECT_TRUE(m_page.loads.empty());
    EXPECT_FALSE(m_coordinator.loadedURL());
    m_coordinator.renderProcessTerminated();
    // After dismantling, a clicked link is refused and, unlike before, is not passed on to the
    // host.
    EXPECT_FALSE(m_coordinator.decidePolicy(WebNavigationType::linkActivated, QUrl("file:///x"), true));
    runPosted();
    EXPECT_TRUE(m_failures.empty());
    EXPECT_TRUE(m_links.empty());
}

}  // namespace
}  // namespace tovrin
