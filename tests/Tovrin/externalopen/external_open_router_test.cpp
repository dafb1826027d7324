/*
 * Follows file-open requests from submission to the window that takes them. Submitted URLs are
 * normalized into a record, which waits for a presenter, is presented for a window to claim, or is
 * absorbed at once by a registered quick viewer host. The fixture fixes the clock and numbers the
 * ids, so the nth request made in a test has the id numbered(n), and its closures log each
 * delivery for the test to inspect. The viewer's history is tested apart from the router at the
 * end.
 */
#include "Tovrin/externalopen/external_open_router.h"
#include "Tovrin/externalopen/quick_viewer_history.h"

#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Settlement = ExternalOpenRequest::Settlement;

// Pads n to twelve digits to fill the last group of the id, so numbered(1) ends in 000000000001
// and tests can name an id before the router hands it out.
QUuid numbered(int n) { return QUuid(QString::asprintf("00000000-0000-0000-0000-%012d", n)); }

// Holds one router with a predictable clock and id source, plus the logs its callbacks write to.
// gtest builds a new fixture for each test, so numbering starts again at 1.
class RouterTest : public ::testing::Test {
protected:
    // The id closure counts up m_made, which is declared ahead of m_router and so is already zero
    // while the router is being constructed.
    RouterTest() : m_router([] { return QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC); }, [this] {
          return numbered(++m_made);
      }) {}

    void submit(const std::string& path) {
        m_router.submit({QUrl::fromLocalFile(QString::fromStdString(path))}, ExternalOpenSource::openPanel);
    }
    // The name is captured by copy, so the log can tell which of several registered closures was
    // called.
    ExternalOpenRouter::Presenter recorder(const std::string& name) {
        return [this, name](const QUuid& value) { m_presented.emplace_back(name, value); };
    }
    ExternalOpenRouter::Absorb absorber(const std::string& name) {
        return [this, name](const ExternalOpenRequest& request) { m_absorbed.emplace_back(name, request); };
    }

    int m_made = 0;
    ExternalOpenRouter m_router;
    // The id is that of a request when a window is to be opened for it, or that of a host, such as
    // numbered(100), when an existing viewer is to be brought forward.
    std::vector<std::pair<std::string, QUuid>> m_presented;
    std::vector<std::pair<std::string, ExternalOpenRequest>> m_absorbed;
    const QUuid m_bridge = QUuid::createUuid();
    const QUuid m_windowA = QUuid::createUuid();
    const QUuid m_windowB = QUuid::createUuid();
};

TEST(ExternalOpenRequest, EqualOnlyWhenEveryFieldIs) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const ExternalOpenRequest base{numbered(1), {"/a", "/b"}, ExternalOpenSource::openPanel, at, Settlement::unclaimed};
    EXPECT_EQ(base, base);
    EXPECT_EQ(hashValue(base), hashValue(ExternalOpenRequest(base)));
    // Each copy differs from base in one field, so a comparison that left out a field would fail
    // for that copy. otherOrder has the same two paths swapped, and otherDate is one millisecond
    // later.
    ExternalOpenRequest otherID = base, otherDate = base, otherOrder = base, otherSource = base, otherSettlement = base;
    otherID.id = numbered(2);
    otherDate.arrivedAt = at.addMSecs(1);
    otherOrder.urls = {"/b", "/a"};
    otherSource.source = ExternalOpenSource::recentItem;
    otherSettlement.settlement = Settlement::presented;
    for (const ExternalOpenRequest& other : {otherID, otherDate, otherOrder, otherSource, otherSettlement})
        EXPECT_NE(base, other);
    EXPECT_STREQ(rawValue(ExternalOpenSource::recentItem), "recentItem");
    EXPECT_STREQ(settlementName(Settlement::claimed), "claimed");
}

TEST_F(RouterTest, RequestsWaitForThePresenterThenOpenAWindowEach) {
    submit("/home/me/a.mov");
    submit("/home/me/b.pdf");
    ASSERT_EQ(m_router.records().size(), 2u);
    EXPECT_EQ(m_router.records().at(numbered(1)).request.settlement, Settlement::unclaimed);
    EXPECT_EQ(m_router.records().at(numbered(1)).request.arrivedAt.toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(m_router.pendingRequestIDs(), (std::vector<QUuid>{numbered(1), numbered(2)}));

    // Registering the first presenter delivers the waiting requests in the order they were
    // submitted. They leave the pending list but keep their records, since a window still has to
    // claim them.
    m_router.registerPresenter(m_bridge, recorder("bridge"));
    EXPECT_TRUE(m_router.pendingRequestIDs().empty());
    ASSERT_EQ(m_presented.size(), 2u);
    EXPECT_EQ(m_presented[0].second, numbered(1));
    EXPECT_EQ(m_presented[1].second, numbered(2));
    EXPECT_EQ(m_router.records().at(numbered(2)).request.settlement, Settlement::presented);

    // The window opened for the first claims it; another window then cannot.
    const auto claimed = m_router.claim(numbered(1), m_windowA);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->settlement, Settlement::claimed);
    // Claiming again as the same owner returns the same request, so a repeated claim does no harm.
    EXPECT_EQ(m_router.claim(numbered(1), m_windowA), claimed);
    EXPECT_FALSE(m_router.claim(numbered(1), m_windowB));
    // Nine was not handed out here: two submissions made ids 1 and 2.
    EXPECT_FALSE(m_router.claim(numbered(9), m_windowA));

    // A release by anyone but the owner is ignored; the owner's forgets it.
    m_router.release(numbered(1), m_windowB);
    EXPECT_TRUE(m_router.records().contains(numbered(1)));
    m_router.release(numbered(1), m_windowA);
    EXPECT_FALSE(m_router.records().contains(numbered(1)));
    // A presented request nobody claimed is not released.
    m_router.release(numbered(2), m_windowA);
    EXPECT_TRUE(m_router.records().contains(numbered(2)));
}

TEST_F(RouterTest, TheFirstPresenterStaysActiveAndReRegisteringReplacesItsClosure) {
    m_router.registerPresenter(m_bridge, recorder("first"));
    const QUuid second = QUuid::createUuid();
    m_router.registerPresenter(second, recorder("second"));
    // Registering m_bridge again swaps its closure but keeps its place at the front, so the
    // submission below reaches "again" and not "first" or "second".
    m_router.registerPresenter(m_bridge, recorder("again"));
    EXPECT_EQ(m_router.presenterOwner(), m_bridge);
    EXPECT_EQ(m_router.presenterOrder(), (std::vector<QUuid>{m_bridge, second}));
    submit("/home/me/a.mov");
    ASSERT_EQ(m_presented.size(), 1u);
    EXPECT_EQ(m_presented[0].first, "again");
}

TEST_F(RouterTest, TheNewestHostAbsorbsLaterRequestsAndIsBroughtForward) {
    m_router.registerPresenter(m_bridge, recorder("bridge"));
    // The host ids start at 100 to stay apart from the request ids, which count up from 1.
    m_router.registerQuickViewerHost(m_windowA, numbered(100), absorber("A"));
    m_router.registerQuickViewerHost(m_windowB, numbered(200), absorber("B"));
    m_router.registerQuickViewerHost(m_windowA, numbered(100), absorber("A"));  // again: listed once, now newest
    ASSERT_EQ(m_router.quickViewerHosts().size(), 2u);
    EXPECT_EQ(m_router.quickViewerHosts().back().owner, m_windowA);

    // The request itself goes to host A already claimed, while the presenter receives A's own id,
    // numbered(100), instead of the request's numbered(1).
    submit("/home/me/a.mov");
    ASSERT_EQ(m_absorbed.size(), 1u);
    EXPECT_EQ(m_absorbed[0].first, "A");
    EXPECT_EQ(m_absorbed[0].second.settlement, Settlement::claimed);
    ASSERT_EQ(m_presented.size(), 1u);
    EXPECT_EQ(m_presented[0].second, numbered(100));
    // Absorbed requests are forgotten: a window opened with the id cannot claim it.
    EXPECT_TRUE(m_router.records().empty());
    EXPECT_FALSE(m_router.claim(numbered(1), m_windowB));

    // With A gone, B is the newest host left and takes the next request.
    m_router.unregisterQuickViewerHost(m_windowA);
    submit("/home/me/b.mov");
    ASSERT_EQ(m_absorbed.size(), 2u);
    EXPECT_EQ(m_absorbed[1].first, "B");
}

TEST_F(RouterTest, NormalizationDropsOtherSchemesAndSecondNamesOfOneFile) {
    test::TempFolder folder;
    std::ofstream(folder / "a.mov") << "x";
    fs::create_symlink(folder / "a.mov", folder / "link.mov");
    const QString a = QString::fromStdString((folder / "a.mov").native());
    // Four URLs end as one path. The https one is dropped, the link resolves to a.mov, and
    // sub/../a.mov reduces to the same file although no sub folder was made.
    m_router.submit({QUrl("https://example.com/a.mov"), QUrl::fromLocalFile(a),
                     QUrl::fromLocalFile(QString::fromStdString((folder / "link.mov").native())),
                     QUrl::fromLocalFile(QString::fromStdString((folder / "sub/../a.mov").native()))},
                    ExternalOpenSource::recentItem);
    ASSERT_EQ(m_router.records().size(), 1u);
    const ExternalOpenRequest& request = m_router.records().begin()->second.request;
    EXPECT_EQ(request.urls, (std::vector<fs::path>{folder / "a.mov"}));
    EXPECT_EQ(request.source, ExternalOpenSource::recentItem);

    // Neither URL names a local file, so nothing is left after normalization and no record is
    // made. The counts of one below come from the submission above.
    m_router.submit({QUrl("https://example.com/only.mov"), QUrl("mailto:me@example.com")}, ExternalOpenSource::openPanel);
    EXPECT_EQ(m_router.records().size(), 1u);
    EXPECT_EQ(m_router.pendingRequestIDs().size(), 1u);
}

// Request 1 has been presented but not claimed, so the failure removes it. Request 2 belongs to
// m_windowA by then and survives the same report.
TEST_F(RouterTest, AFailedOpenDropsOnlyARecordNobodyClaimed) {
    m_router.registerPresenter(m_bridge, recorder("bridge"));
    submit("/home/me/a.mov");
    submit("/home/me/b.mov");
    ASSERT_TRUE(m_router.claim(numbered(2), m_windowA));
    m_router.reportFailedOpen(numbered(1));
    m_router.reportFailedOpen(numbered(2));
    EXPECT_FALSE(m_router.records().contains(numbered(1)));
    EXPECT_TRUE(m_router.records().contains(numbered(2)));
}

TEST_F(RouterTest, NormalizationIsTimedOnTheExternalOpenSignposter) {
    MemoryTraceSink sink;
    // The trace sink is shared by the whole process and this one is a local variable, so the
    // former sink must be put back before the test returns.
    TraceSink* const previous = detail::g_processTraceSink.exchange(&sink);
    submit("/home/me/a.mov");
    detail::g_processTraceSink.store(previous);
    std::vector<std::string> names;
    for (const TraceEvent& event : sink.events())
        if (event.category == "ExternalOpenPerformance") names.push_back(std::string(1, event.phase) + event.name);
    // Each name is prefixed with its phase letter, so the list proves one begin followed by one
    // end. Events of other categories are filtered out first.
    EXPECT_EQ(names, (std::vector<std::string>{"bExternalRequestNormalization", "eExternalRequestNormalization"}));
}

TEST(QuickViewerHistory, AddKeepsFirstAppearancesAndMovesToTheFirstGiven) {
    QuickViewerHistory history;
    int changes = 0;
    QObject::connect(&history, &ObservableObject::changed, [&changes](PropertyId) { ++changes; });
    history.add({});
    EXPECT_EQ(changes, 0);
    history.add({"/m/a.mov", "/m/b.pdf"});
    EXPECT_EQ(history.currentIndex(), 0u);
    // The first path reduces to /m/b.pdf, already held at index 1, and becomes current. /m//c.m4a
    // is new and is appended at index 2, while /m/a.mov keeps index 0.
    history.add({"/m/x/../b.pdf", "/m//c.m4a", "/m/a.mov"});
    EXPECT_EQ(history.urls(), (std::vector<fs::path>{"/m/a.mov", "/m/b.pdf", "/m/c.m4a"}));
    EXPECT_EQ(history.currentIndex(), 1u);
    history.add({"/m/d.txt"});
    EXPECT_EQ(history.currentIndex(), 3u);

    changes = 0;
    // With four entries the valid range is 0 to 3, so -1 and 4 are ignored. 3 is already current,
    // so setting it must not notify either.
    for (const std::ptrdiff_t index : {std::ptrdiff_t(-1), std::ptrdiff_t(4), std::ptrdiff_t(3)}) history.setCurrentIndex(index);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(history.currentIndex(), 3u);
    history.setCurrentIndex(0);
    EXPECT_EQ(history.currentIndex(), 0u);
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace tovrin
