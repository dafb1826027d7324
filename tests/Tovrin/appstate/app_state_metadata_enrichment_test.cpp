// The shown listing's background enrichment over a catalogue whose answers a
// case releases in the order it chooses, on a virtual clock: the hand-out
// order with at most four outstanding, the flush points, the large listing's
// delay and a cancel during it, a stale generation, the finish's re-sort rule
// and the selection run's de-duplication.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/files/file_catalog_service.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <mutex>

namespace tovrin::metadata_enrichment_test {
namespace {

using namespace std::chrono_literals;
using URL = AppState::URL;

constexpr const char* kFolder = "/m/Many";

std::string nameAt(std::size_t i) { return "f" + std::to_string(1000 + i); }

// A catalogue whose enrichments wait until the case releases them.
class HeldCatalogue final : public FileCataloging {
public:
    std::future<FolderSnapshot> listFolder(const std::filesystem::path&) override {
        std::promise<FolderSnapshot> none;
        none.set_exception(std::make_exception_ptr(std::runtime_error("not listed here")));
        return none.get_future();
    }
    std::future<LiveFolderSnapshot> folderSnapshot(const std::filesystem::path&) override {
        std::promise<LiveFolderSnapshot> none;
        none.set_exception(std::make_exception_ptr(std::runtime_error("not listed here")));
        return none.get_future();
    }
    std::future<FileItem> enrichMetadata(FileItem item, std::stop_token stop) override {
        std::lock_guard lock(m_mutex);
        if (stop.stop_requested()) {
            std::promise<FileItem> back;
            back.set_value(item);
            return back.get_future();
        }
        m_calls.push_back(item.displayName);
        auto& held = m_held[item.displayName];
        held.item = std::move(item);
        return held.promise.get_future();
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::size_t callCount() const { return calls().size(); }
    void release(const std::string& name) {
        std::lock_guard lock(m_mutex);
        auto found = m_held.find(name);
        ASSERT_NE(found, m_held.end()) << name;
        FileItem done = found->second.item;
        done.metadataState = MetadataLoadState::enriched;
        done.fileSize = 7;
        found->second.promise.set_value(std::move(done));
        m_held.erase(found);
    }
    void releaseAll() {
        std::vector<std::string> names;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [name, held] : m_held) names.push_back(name);
        }
        for (const std::string& name : names) release(name);
    }

private:
    struct Held {
        FileItem item;
        std::promise<FileItem> promise;
    };
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::map<std::string, Held> m_held;
};

FolderSnapshot listing(std::size_t count) {
    FolderSnapshot snapshot{kFolder, {}};
    for (std::size_t i = 0; i < count; ++i)
        snapshot.items.push_back(FileItem::placeholder(URL(kFolder) / nameAt(i), nameAt(i), false, MediaKind::video,
                                                       false, std::nullopt));
    return snapshot;
}

class AppStateMetadataEnrichmentTest : public ::testing::Test {
protected:
    AppStateMetadataEnrichmentTest() : m_state(inputs()) {
        m_state.locationsDestination().setLibraryDestination(LibraryDestination::directory(kFolder));
        m_state.locationsDestination().setCurrentFolder(kFolder);
    }
    ~AppStateMetadataEnrichmentTest() override {
        m_catalogue->releaseAll();
        for (auto& load : m_pendingLoads) EXPECT_TRUE(QTest::qWaitFor([&] { return load.isFinished(); }, test::eventWaitMs()));
        QTest::qWait(20);  // a short period for a late call, released below
        m_catalogue->releaseAll();
    }

    AppState::Inputs inputs() {
        AppState::Inputs given = m_services.inputs;
        given.fileCatalogService = m_catalogue;
        given.continuousClock = [this] { return m_clock.now(); };
        given.delayTimer = m_clock.timer();
        return given;
    }

    void show(std::size_t count) {
        m_state.browserListing().setFolderSnapshot(listing(count));
        m_state.browser().startMetadataEnrichment(m_state.browserListing().folderSnapshot().items,
                                                  m_state.browserListing().loadGeneration());
    }
    // A new load (of a folder that is not there) cancels the run and moves the generation on.
    void supersede() {
        const std::int64_t generation = m_state.browserListing().loadGeneration();
        m_pendingLoads.push_back(m_state.browserListing().loadFolder(m_folder / "missing"));
        ASSERT_NE(m_state.browserListing().loadGeneration(), generation);
    }
    bool waitForCalls(std::size_t count) {
        return QTest::qWaitFor([&] { return m_catalogue->callCount() >= count; }, test::eventWaitMs());
    }
    std::size_t enrichedCount() const {
        std::size_t count = 0;
        for (const FileItem& item : m_state.browserListing().folderSnapshot().items)
            count += item.metadataState == MetadataLoadState::enriched ? 1 : 0;
        return count;
    }

    test::TempFolder m_folder;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::shared_ptr<HeldCatalogue> m_catalogue = std::make_shared<HeldCatalogue>();
    VirtualContinuousClock m_clock;
    AppState m_state;
    std::vector<QFuture<FolderLoadOutcome>> m_pendingLoads;
};

TEST_F(AppStateMetadataEnrichmentTest, ASmallListingGoesOutFourAtATimeInOrderAndFlushesEvery24OrQuarterSecond) {
    QSignalSpy flushes(&m_state.browser(), &BrowserState::enrichmentBatchFlushed);
    QSignalSpy finished(&m_state.browser(), &BrowserState::enrichmentFinished);
    show(30);
    EXPECT_TRUE(m_state.browserListing().isEnrichingMetadata());
    ASSERT_TRUE(waitForCalls(4));
    QTest::qWait(20);  // a short period: no fifth goes out
    // The first four go out together on four workers, so they reach the
    // catalogue in any order.
    auto firstFour = m_catalogue->calls();
    std::sort(firstFour.begin(), firstFour.end());
    EXPECT_EQ(firstFour, (std::vector<std::string>{nameAt(0), nameAt(1), nameAt(2), nameAt(3)}));

    // Out of order: the third finishing hands out the fifth.
    m_catalogue->release(nameAt(2));
    ASSERT_TRUE(waitForCalls(5));
    EXPECT_EQ(m_catalogue->calls().back(), nameAt(4));
    QTest::qWait(20);  // a short period: no sixth goes out
    EXPECT_EQ(m_catalogue->callCount(), 5U);  // never more than four outstanding

    std::vector<std::string> order{nameAt(0), nameAt(1), nameAt(3)};
    for (std::size_t i = 4; i < 24; ++i) order.push_back(nameAt(i));
    for (const std::string& name : order) {
        const std::size_t calls = m_catalogue->callCount();
        m_catalogue->release(name);
        ASSERT_TRUE(waitForCalls(std::min<std::size_t>(calls + 1, 30)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return flushes.count() == 1; }, test::eventWaitMs()));
    EXPECT_EQ(flushes.at(0).at(0).toLongLong(), 24);
    EXPECT_TRUE(flushes.at(0).at(2).toBool());
    EXPECT_EQ(enrichedCount(), 24U);

    // A quarter second later the next result flushes alone; waiting batches are not flushed by time.
    m_clock.advance(250ms);
    QTest::qWait(20);  // a short period: no flush by time
    EXPECT_EQ(flushes.count(), 1);
    m_catalogue->release(nameAt(24));
    ASSERT_TRUE(QTest::qWaitFor([&] { return flushes.count() == 2; }, test::eventWaitMs()));
    EXPECT_EQ(flushes.at(1).at(0).toLongLong(), 1);

    for (std::size_t i = 25; i < 30; ++i) {
        ASSERT_TRUE(waitForCalls(i + 1));
        m_catalogue->release(nameAt(i));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, test::eventWaitMs()));
    EXPECT_EQ(flushes.count(), 3);
    EXPECT_EQ(flushes.at(2).at(0).toLongLong(), 5);
    EXPECT_FALSE(m_state.browserListing().isEnrichingMetadata());
    EXPECT_EQ(enrichedCount(), 30U);
}

TEST_F(AppStateMetadataEnrichmentTest, ALargeListingWaitsOnTheClockAndACancelDuringTheWaitCallsNothing) {
    EXPECT_EQ(BrowserState::enrichmentBatchSize(96), 24U);
    EXPECT_EQ(BrowserState::enrichmentBatchSize(97), 96U);
    EXPECT_EQ(BrowserState::enrichmentBatchSize(1153), 97U);

    show(97);
    // The delay is asked of the clock before the time moves on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_clock.pendingSleeps() == 1; }, test::eventWaitMs()));
    EXPECT_EQ(m_catalogue->callCount(), 0U);
    m_clock.advance(349ms);
    QTest::qWait(20);  // a short period: nothing goes out before the delay
    EXPECT_EQ(m_catalogue->callCount(), 0U);
    m_clock.advance(1ms);
    ASSERT_TRUE(waitForCalls(4));
    m_catalogue->releaseAll();
    ASSERT_TRUE(waitForCalls(8));

    supersede();
    m_catalogue->releaseAll();
    QTest::qWait(50);  // a short period: the superseded run calls no more
    const std::size_t before = m_catalogue->callCount();

    // A new run cancelled during its delay never reaches the catalogue.
    show(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_clock.pendingSleeps() == 1; }, test::eventWaitMs()));
    supersede();
    m_clock.advance(1s);
    QTest::qWait(30);  // a short period: the cancelled run calls nothing
    EXPECT_EQ(m_catalogue->callCount(), before);
    EXPECT_EQ(m_clock.pendingSleeps(), 0U);
}

TEST_F(AppStateMetadataEnrichmentTest, ASupersededRunStopsAfterItsNextChildAndAppliesNothing) {
    QSignalSpy flushes(&m_state.browser(), &BrowserState::enrichmentBatchFlushed);
    show(10);
    ASSERT_TRUE(waitForCalls(4));
    supersede();  // a new generation, the run's task cancelled
    m_catalogue->release(nameAt(0));
    QTest::qWait(50);  // a short period: no next child
    EXPECT_EQ(m_catalogue->callCount(), 4U);
    m_catalogue->releaseAll();
    QTest::qWait(50);  // a short period: nothing flushes
    EXPECT_EQ(flushes.count(), 0);
    EXPECT_EQ(enrichedCount(), 0U);
}

TEST_F(AppStateMetadataEnrichmentTest, TheFinishResortsOnlyForTheOrdersTheMetadataDecides) {
    const struct {
        BrowserSort sort;
        bool resorts;
    } cases[] = {{BrowserSort::name, false},     {BrowserSort::dateAdded, false}, {BrowserSort::mediaKind, false},
                 {BrowserSort::tags, false},     {BrowserSort::modifiedDate, true}, {BrowserSort::fileSize, true}};
    for (const auto& c : cases) {
        m_state.browserPresentation().setBrowserSort(c.sort);
        QSignalSpy finished(&m_state.browser(), &BrowserState::enrichmentFinished);
        show(2);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            m_catalogue->releaseAll();
            return finished.count() == 1;
        }, test::eventWaitMs()));
        EXPECT_EQ(finished.at(0).at(1).toBool(), c.resorts) << rawValue(c.sort);
    }
}

TEST_F(AppStateMetadataEnrichmentTest, TheSelectionRunTakesTheFirstEligibleAndASecondRequestTheRest) {
    FolderSnapshot snapshot = listing(32);
    snapshot.items[0].isDirectory = true;
    snapshot.items[1].metadataState = MetadataLoadState::enriched;
    m_state.browserListing().setFolderSnapshot(snapshot);
    std::set<URL> all;
    for (const FileItem& item : snapshot.items) all.insert(item.id);
    m_state.browserSelection().applyHostSelection(all, std::nullopt);

    m_state.browserListing().prioritizeSelectedEnrichment(24);
    ASSERT_TRUE(waitForCalls(24));
    EXPECT_EQ(m_state.browserListing().prioritizedEnrichmentIDs().size(), 24U);
    const auto first = m_catalogue->calls();
    EXPECT_EQ(std::count(first.begin(), first.end(), nameAt(0)), 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), nameAt(1)), 0);

    m_state.browserListing().prioritizeSelectedEnrichment(24);
    EXPECT_EQ(m_state.browserListing().prioritizedEnrichmentIDs().size(), 30U);
    m_state.browserListing().prioritizeSelectedEnrichment(24);  // nothing eligible is left
    EXPECT_EQ(m_state.browserListing().prioritizedEnrichmentIDs().size(), 30U);

    ASSERT_TRUE(QTest::qWaitFor([&] {
        m_catalogue->releaseAll();
        return m_state.browserListing().prioritizedEnrichmentIDs().empty();
    }, test::eventWaitMs()));
    EXPECT_EQ(m_catalogue->callCount(), 30U);
    EXPECT_EQ(enrichedCount(), 31U);
}

}  // namespace
}  // namespace tovrin::metadata_enrichment_test
