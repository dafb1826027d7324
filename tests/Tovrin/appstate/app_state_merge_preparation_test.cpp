// The merge preparation over a scripted coordinator (cloud files download
// when the case says) and a catalogue whose measurements the case releases:
// the identifier checks across a cancel, a restart and a failed download, the
// progress texts, the patch of the listing and its refusal after a folder
// load, and a file that still has no length.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/values/folder_load.h"

#include "tests/Tovrin/appstate/app_state_merge_fixtures.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/scripted_file_access_backend.h"
#include "tests/support/temp_folder.h"

#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin::merge_preparation_test {
namespace {

using URL = AppState::URL;
using namespace std::chrono_literals;
// No case creates this folder on disk; the listing is handed to the state directly.
constexpr const char* kFolder = "/m/Synced";

// Left out, seconds gives an item without a length, which the preparation treats as still to be
// measured.
FileItem listed(const std::string& name, MediaKind kind, std::optional<double> seconds = std::nullopt) {
    FileItem item = FileItem::placeholder(URL(kFolder) / name, name, false, kind, false, std::nullopt);
    item.durationSeconds = seconds;
    return item;
}

class AppStateMergePreparationTest : public ::testing::Test {
protected:
    // inputs() runs while the members are still being initialised, so it may use just those
    // declared before m_state.
    AppStateMergePreparationTest() : m_state(inputs()) {
        // The cases compare whole English sentences, so the locale is fixed here. It is
        // process-wide, which is why the destructor sets it back to C.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_state.locationsDestination().setLibraryDestination(LibraryDestination::directory(kFolder));
        m_state.locationsDestination().setCurrentFolder(kFolder);
        // One video with a length, one without, an audio file of length 0 and an image. Both the
        // missing and the zero length lead to a measurement, while the image needs none.
        m_state.browserListing().setFolderSnapshot(
            {kFolder,
             {listed("A.mov", MediaKind::video, 5), listed("B.mov", MediaKind::video),
              listed("C.m4a", MediaKind::audio, 0), listed("D.jpg", MediaKind::image)}});
    }
    ~AppStateMergePreparationTest() override {
        QLocale::setDefault(QLocale::c());
        // Answers whatever a case left held, so no wait on a measurement is still open when the
        // members are destroyed.
        m_catalogue->releaseAll();
        // Runs while m_state still exists. The result is dropped on purpose: a timeout here ends
        // the wait without failing the case.
        for (auto& load : m_loads) (void)QTest::qWaitFor([&] { return load.isFinished(); }, test::eventWaitMs());
    }

    AppState::Inputs inputs() {
        // A copy, so the replaced catalogue and file access do not alter the inputs kept in
        // m_services.
        AppState::Inputs given = m_services.inputs;
        given.fileCatalogService = m_catalogue;
        given.fileAccess = std::make_shared<FileAccessCoordinator>(m_backend);
        return given;
    }
    // Searches the current listing at each call, so a call after a patch sees the patched item. An
    // unknown name throws, which fails the case at the lookup.
    const FileItem& shown(const std::string& name) const {
        for (const FileItem& item : m_state.browserListing().folderSnapshot().items)
            if (item.displayName == name) return item;
        throw std::runtime_error("not listed: " + name);
    }
    // The tag tells which of several requests went on: with recorder(1) and recorder(2) both
    // handed over, m_continuedBy holds the number of the one that ran last.
    MergeState::MergeContinuation recorder(int tag = 1) {
        return [this, tag](std::vector<FileItem> items) {
            m_continued = std::move(items);
            m_continuedBy = tag;
        };
    }
    // Polls while Qt events are processed, so the state's own work can proceed meanwhile. Calls
    // are counted over the whole case: after a restart, times = 2 means the new run has asked as
    // well.
    bool waitForMeasuring(const std::string& name, std::size_t times = 1) {
        return QTest::qWaitFor(
            [&] {
                const auto calls = m_catalogue->calls();
                return std::size_t(std::count(calls.begin(), calls.end(), name)) >= times;
            }, test::eventWaitMs());
    }
    // A cloud-only file whose download takes a second of the backend's clock.
    void cloudOnly(const std::string& name, std::optional<FileAvailabilityFailureReason> failure = std::nullopt) {
        // Scripted under the same path as the listed item. The delay equals the 1000ms by which
        // the cases advance the clock, so one advance ends the read, with the failure if one is
        // given.
        m_backend->script(URL(kFolder) / name, {.availability = FileAvailabilityState::cloudOnly(std::nullopt),
                                                .delay = 1000ms,
                                                .failure = failure});
    }
    // Called before the clock is advanced, so that the reads are already pending when their time
    // runs out.
    bool waitForReads(std::size_t count) {
        return QTest::qWaitFor([&] { return m_backend->pendingReads() >= count; }, test::eventWaitMs());
    }
    bool waitUntilIdle() {
        return QTest::qWaitFor([&] { return !m_state.merge().isPreparingMerge(); }, test::eventWaitMs());
    }

    test::TempFolder m_folder;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::shared_ptr<test::HeldMeasurements> m_catalogue = std::make_shared<test::HeldMeasurements>();
    std::shared_ptr<test::ScriptedFileAccessBackend> m_backend = std::make_shared<test::ScriptedFileAccessBackend>();
    // Declared after the services, the catalogue and the backend because its initialiser reads
    // them; moving it above them would use members that are not yet constructed.
    AppState m_state;
    // Empty until a continuation has run, which keeps "not continued" apart from "continued with
    // no items".
    std::optional<std::vector<FileItem>> m_continued;
    int m_continuedBy = 0;
    // Folder loads a case started, kept so the destructor can wait for them.
    std::vector<QFuture<FolderLoadOutcome>> m_loads;
};

TEST_F(AppStateMergePreparationTest, LocalMeasuredItemsContinueAtOnceWithoutATask) {
    const std::vector<FileItem> items = {shown("A.mov"), shown("D.jpg")};
    m_state.merge().prepareMergeItems(items, recorder());
    // No event is processed between the request and this check, so the continuation must have run
    // inside prepareMergeItems itself.
    ASSERT_TRUE(m_continued);
    EXPECT_EQ(*m_continued, items);
    EXPECT_FALSE(m_state.merge().isPreparingMerge());
    EXPECT_FALSE(m_state.merge().mergePreparationMessage());
}

TEST_F(AppStateMergePreparationTest, UnmeasuredItemsAreMeasuredTogetherPatchedAndHandedOn) {
    // Kept to show that a start draws a new identifier.
    const Uuid before = m_state.merge().mergePreparationID();
    m_state.merge().prepareMergeItems({shown("A.mov"), shown("B.mov"), shown("C.m4a")}, recorder());
    // B.mov has no length and C.m4a has length 0, which makes two; A.mov already has 5 and is left
    // out of the count.
    EXPECT_EQ(m_state.merge().mergePreparationMessage(), "Measuring 2 files\u2026");
    EXPECT_NE(m_state.merge().mergePreparationID(), before);
    // A second request while one runs is dropped without a word.
    m_state.merge().prepareMergeItems({shown("A.mov")}, recorder(2));
    EXPECT_FALSE(m_continued);
    ASSERT_TRUE(waitForMeasuring("B.mov") && waitForMeasuring("C.m4a"));
    EXPECT_EQ(m_catalogue->calls().size(), 2u) << "A.mov has its length";
    // Released in the reverse of the requested order. The results below still stand at their
    // requested places: B.mov with 3 at index 1, C.m4a with 8 at index 2.
    m_catalogue->release("C.m4a", 8);
    m_catalogue->release("B.mov", 3);
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(m_continued);
    EXPECT_EQ(m_continuedBy, 1);
    ASSERT_EQ(m_continued->size(), 3u);
    EXPECT_EQ((*m_continued)[1].durationSeconds, 3);
    EXPECT_EQ((*m_continued)[2].durationSeconds, 8);
    EXPECT_EQ(shown("B.mov").durationSeconds, 3);
    EXPECT_EQ(shown("C.m4a").fileSize, 1234);
    EXPECT_FALSE(m_state.merge().mergePreparationMessage());
}

TEST_F(AppStateMergePreparationTest, OneFailedDownloadOfTwoNamesItAndEndsWithoutTheContinuation) {
    cloudOnly("A.mov");
    cloudOnly("D.jpg", FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::offline));
    m_state.merge().prepareMergeItems({shown("A.mov"), shown("D.jpg"), shown("B.mov")}, recorder());
    // Two files to fetch plus B.mov, which is local but lacks a length, make three. With a
    // download pending the text says "Preparing" rather than "Measuring".
    EXPECT_EQ(m_state.merge().mergePreparationMessage(), "Preparing 3 files\u2026");
    ASSERT_TRUE(waitForReads(2)) << "the image is fetched too";
    // Both reads have the same delay, so this single step ends the successful and the failing one.
    m_backend->advance(1000ms);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(m_state.desktop().lastErrorMessage(),
              "Tovrin could not retrieve D.jpg from cloud storage. Check your connection or storage provider, then try again.");
    EXPECT_FALSE(m_continued);
    EXPECT_FALSE(m_state.merge().mergePreparationMessage());
    // The download that worked is recorded in the listing even though the run as a whole fails.
    EXPECT_EQ(shown("A.mov").availability, FileAvailabilityState::local());
    EXPECT_EQ(shown("D.jpg").availability.kind, FileAvailabilityState::Kind::unavailable);
    EXPECT_EQ(shown("D.jpg").availability.reason->kind, FileAvailabilityFailureReason::Kind::offline);
    EXPECT_TRUE(m_catalogue->calls().empty()) << "nothing measured after a failed download";
}

TEST_F(AppStateMergePreparationTest, AFetchedItemListedTwiceCountsOnceAndIsMeasuredAgain) {
    cloudOnly("A.mov");
    m_state.merge().prepareMergeItems({shown("A.mov"), shown("A.mov")}, recorder());
    // The text counts distinct files, so two entries of A.mov make one; the measuring below goes
    // by entry and asks twice.
    EXPECT_EQ(m_state.merge().mergePreparationMessage(), "Preparing 1 file\u2026");
    ASSERT_TRUE(waitForReads(1));
    m_backend->advance(1000ms);
    ASSERT_TRUE(waitForMeasuring("A.mov", 2)) << "both entries, though it had a length";
    // One release answers both entries, as it goes by name. The 6 then replaces the listed length
    // of 5.
    m_catalogue->release("A.mov", 6);
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(m_continued);
    EXPECT_EQ(m_continued->size(), 2u);
    EXPECT_EQ(m_continued->front().durationSeconds, 6);
}

TEST_F(AppStateMergePreparationTest, ACancelDuringTheDownloadLeavesNoTraceWhenItEndsLater) {
    cloudOnly("B.mov");
    m_state.merge().prepareMergeItems({shown("B.mov")}, recorder());
    ASSERT_TRUE(waitForReads(1));
    const Uuid running = m_state.merge().mergePreparationID();
    m_state.merge().cancelMergePreparation();
    // A cancel changes the identifier just as a start does, which is how a late end of the old run
    // can be told apart.
    EXPECT_NE(m_state.merge().mergePreparationID(), running);
    EXPECT_FALSE(m_state.merge().mergePreparationMessage());
    EXPECT_FALSE(m_state.merge().isPreparingMerge());
    // Taken after the cancel and before the clock moves, so any difference later could come only
    // from the cancelled download.
    const FolderSnapshot before = m_state.browserListing().folderSnapshot();
    m_backend->advance(1000ms);
    QTest::qWait(50);  // a short period: the cancelled run changes nothing
    EXPECT_EQ(m_state.browserListing().folderSnapshot(), before) << "not even the availability";
    EXPECT_TRUE(m_catalogue->calls().empty());
    EXPECT_FALSE(m_continued);
    EXPECT_FALSE(m_state.desktop().lastErrorMessage());
}

TEST_F(AppStateMergePreparationTest, ARestartAfterACancelIgnoresTheOldRunsLateMeasurements) {
    m_state.merge().prepareMergeItems({shown("B.mov")}, recorder(1));
    // The first run's measurement must be held before the cancel; otherwise there would be no late
    // answer to ignore.
    ASSERT_TRUE(waitForMeasuring("B.mov"));
    m_state.merge().cancelMergePreparation();
    m_state.merge().prepareMergeItems({shown("B.mov"), shown("C.m4a")}, recorder(2));
    EXPECT_EQ(m_state.merge().mergePreparationMessage(), "Measuring 2 files\u2026");
    ASSERT_TRUE(waitForMeasuring("B.mov", 2) && waitForMeasuring("C.m4a"));
    // Every held B.mov answers, the cancelled run's first; only the new run goes on.
    m_catalogue->release("B.mov", 4);
    QTest::qWait(50);  // a short period: the new run does not continue early
    EXPECT_TRUE(m_state.merge().isPreparingMerge());
    EXPECT_FALSE(m_continued);
    m_catalogue->release("C.m4a", 2);
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(m_continued);
    // The old run asked for B.mov alone, so its late answer of 4 would have completed it. Tag 2
    // shows that its continuation was not called.
    EXPECT_EQ(m_continuedBy, 2);
}

TEST_F(AppStateMergePreparationTest, AFileStillWithoutALengthIsNamedAfterTheListingIsPatched) {
    m_state.merge().prepareMergeItems({shown("B.mov"), shown("C.m4a")}, recorder());
    ASSERT_TRUE(waitForMeasuring("B.mov") && waitForMeasuring("C.m4a"));
    // A measured length of 0 and no length at all are refused alike, and both files are named in
    // one message.
    m_catalogue->release("B.mov", 0);
    m_catalogue->release("C.m4a", std::nullopt);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(m_continued);
    EXPECT_EQ(m_state.desktop().lastErrorMessage(),
              "Tovrin could not read the length of B.mov and C.m4a. Check that they play, then try again.");
    // Although the merge is refused, the listing keeps what the measurement found.
    EXPECT_EQ(shown("B.mov").metadataState, MetadataLoadState::enriched);
    // One name takes "it plays" and several take "they play"; three names are joined with a comma
    // before "and".
    EXPECT_EQ(MergeState::unmeasuredMergeFilesMessage({"B.mov"}),
              "Tovrin could not read the length of B.mov. Check that it plays, then try again.");
    EXPECT_EQ(MergeState::cloudRetrievalFailureMessage({"a", "b", "c"}),
              "Tovrin could not retrieve a, b, and c from cloud storage. Check your connection or storage provider, "
              "then try again.");
}

TEST_F(AppStateMergePreparationTest, AFolderLoadMeanwhileKeepsThePatchOutOfTheNewListing) {
    m_state.merge().prepareMergeItems({shown("B.mov")}, recorder());
    ASSERT_TRUE(waitForMeasuring("B.mov"));
    m_loads.push_back(m_state.browserListing().loadFolder(m_folder / "missing"));
    // The load has to be finished before the snapshot below is taken, or its own changes could be
    // mistaken for the patch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_loads.back().isFinished(); }, test::eventWaitMs()));
    const FolderSnapshot after = m_state.browserListing().folderSnapshot();
    m_catalogue->release("B.mov", 9);
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(m_continued);
    // The merge itself goes on with the measured length of 9; it is only the listing that refuses
    // the result.
    EXPECT_EQ(m_continued->front().durationSeconds, 9);
    EXPECT_EQ(m_state.browserListing().folderSnapshot(), after);
}

}  // namespace
}  // namespace tovrin::merge_preparation_test
