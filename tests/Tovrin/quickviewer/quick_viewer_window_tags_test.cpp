// The quick viewer window over an application state with a real tag
// database: the surfaces' tag menus, the tag sheet shown in the window that
// asked, the lane's Moments of the shown file, and the retrieval overlay's
// cached preview.
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/playback/now_playing_coordinator.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_app_windows.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_transport.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_window.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "Tovrin/tags/tags_ui/user_tag_sheet.h"
#include "Tovrin/thumbnails/thumbnail_request_key.h"
#include "Tovrin/thumbnails/thumbnail_service.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_state_overlays.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_tag_range_control.h"

#include "tests/Tovrin/playback/now_playing_test_support.h"
#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/quick_viewer_window_fixture.h"
#include "tests/support/temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Runs quick viewer windows over an application state whose tags sit in a temporary database, and
// checks what the windows offer, show and leave alone. Tests write tag rows through a store they
// open themselves on the same file, so the application sees them only when it reads again. A
// window comes from submitting paths and taking the one behind the last presentation; selecting an
// item in its session then drives the menus, sheet, lane and overlay. Much of that arrives through
// the event loop, so tests wait for it here, up to a time limit.
bool tagsEventually(const std::function<bool()>& holds) { return QTest::qWaitFor(holds, test::eventWaitMs()); }

// What a right click on the widget pops up: the menu's titles, read while it
// runs and then closed; empty when no menu shows.
std::vector<std::string> rightClickTitles(QWidget* target) {
    std::vector<std::string> titles;
    // Queued before the event is sent, because a menu that runs its own event loop keeps sendEvent
    // from returning. The timer fires inside that loop, reads the rows and closes the menu, which
    // lets the call below come back.
    QTimer::singleShot(0, [&titles] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) titles.push_back(action->text().toStdString());
            menu->close();
        }
    });
    const QPoint middle = target->rect().center();
    // The event carries both positions: the local centre for the widget and the same point on the
    // screen for placing a menu. A widget that ignores the event passes it on to its parent, as Qt
    // does for context menus.
    QContextMenuEvent event(QContextMenuEvent::Mouse, middle, target->mapToGlobal(middle));
    QApplication::sendEvent(target, &event);
    // With no menu the timer has not fired yet. Running it here, while the list it writes to is
    // still alive, finds no popup and leaves the list empty.
    QCoreApplication::processEvents();
    return titles;
}

// Makes the store fixture's row writers public under this name. The test class below derives from
// plain ::testing::Test, so it calls them through this struct and without an object.
struct QuickViewerTagRows : test::TagStoreTest {
    using TagStoreTest::insertAssignment;
    using TagStoreTest::insertSource;
    using TagStoreTest::insertTag;
};

// Every file is still on its way from the cloud.
class StillRetrieving final : public QuickViewerFileAccess {
public:
    // The answer is the same for every path and every call, so asking again cannot move an item
    // out of the retrieving state.
    FileAvailabilityState currentAvailability(const fs::path&) override {
        return FileAvailabilityState::retrieving(std::nullopt);
    }
    void invalidateObservation(const fs::path&) override {}
    // The completion is never called and the returned cancel is empty, so a prepared file neither
    // arrives nor fails while a test runs.
    QuickViewerCancel prepareAccess(const fs::path&, std::function<void(const FileAccessOutcome&)>) override {
        return {};
    }
};

// Member order matters in this fixture: the folder comes first because the paths, volumes and
// services are built from it, and the window fixture comes last. Destruction runs the other way,
// so the windows go before the state they point to, and the folder goes after everything that uses
// it.
class QuickViewerWindowTagsTest : public ::testing::Test {
protected:
    QuickViewerWindowTagsTest() {
        fs::create_directories(m_tagFile.parent_path());
        // Set before makeState, which builds the state from these inputs. The path and the shared
        // volume facts are captured by value, so the factory does not reach back into the fixture
        // when it is called later.
        m_services.inputs.makeUserTagStore = [file = m_tagFile, volumes = m_volumes] {
            return UserTagStore::open(file, volumes);
        };
        m_state = m_services.makeState();
        // A plain pointer: m_state keeps ownership, and has to be set here before a test submits
        // its first file.
        qv.appState = m_state.get();
    }
    fs::path path(const std::string& name) const { return m_root / name; }
    QuickViewerWindow* newest() { return qv.windowFor(qv.presentations.back()); }

    // Writes the row straight to the database, past the tag controller, and returns the same value
    // so that a test can build its expected ranges from the id.
    UserTag addTag(const std::string& name) {
        const UserTag made{Uuid::random(), UserTagName::make(name), 700'000'000, 700'000'000};
        store()->write([&](Connection& db) { QuickViewerTagRows::insertTag(db, made); });
        return made;
    }
    // Records one time range of the file under the tag. Nothing here tells the application, so a
    // window that has already read the file needs a state change before it shows the new range.
    void addMoment(const fs::path& media, const UserTag& tag, const MomentInterval& range) {
        auto source = m_sources.find(media);
        // One source row per path, remembered in the map. When the lane test gives the tone a
        // second Moment, both assignments refer to the same source id instead of to two sources
        // for one file.
        if (source == m_sources.end()) {
            const UserTagSource made = UserTagSource::observe(media.string(), Uuid::random(), true, *m_volumes);
            store()->write([&](Connection& db) { QuickViewerTagRows::insertSource(db, made); });
            source = m_sources.emplace(media, made).first;
        }
        store()->write([&](Connection& db) {
            QuickViewerTagRows::insertAssignment(db, {tag.id, {source->second.id, UserTagExtent::range(range)},
                                                      700'000'100});
        });
    }
    // Opened on first use and then kept, so that all rows of a test are written through one store
    // object.
    std::shared_ptr<UserTagStore> store() {
        if (!m_store) m_store = UserTagStore::open(m_tagFile, m_volumes);
        return m_store;
    }
    // Waits for a read of the store queued after every earlier one to land.
    void drainTagReads(const fs::path& media) {
        // Needed before checking that something did not appear: once this later read has answered,
        // an earlier one has had its chance to change the window. A failed wait ends only this
        // helper; the test is marked failed but the caller goes on.
        bool landed = false;
        m_state->userTags().mediaTagRanges(media, {}, [&](std::vector<ViewerTagRange>, std::exception_ptr) {
            landed = true;
        });
        ASSERT_TRUE(tagsEventually([&] { return landed; }));
    }

    test::TempFolder m_folder;
    // Symlinks are resolved once here, so the paths the tests build are already in their resolved
    // form when they are compared with the selection a sheet reports.
    fs::path m_root = fs::canonical(m_folder.path());
    fs::path m_tagFile = m_root / "tags" / UserTagStore::kFileName;
    std::shared_ptr<InjectedVolumeFacts> m_volumes = test::volumeAt(m_folder.path(), true);
    test::AppStateServices m_services{m_root / "support", m_root / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> m_state;
    std::shared_ptr<UserTagStore> m_store;
    std::map<fs::path, UserTagSource> m_sources;
    test::QuickViewerWindowFixture qv{m_root};
};

// The system shows one Now Playing source, so a window's own viewers publish
// through the coordinator the main viewer holds, and through none without one.
TEST_F(QuickViewerWindowTagsTest, TheWindowsViewersTakeTheMainViewersNowPlayingCoordinator) {
    // Cleared explicitly, so the first half does not depend on what the state set up for the main
    // viewer.
    m_state->viewers().videoViewerState()->setNowPlaying(nullptr);
    const std::shared_ptr<QuickViewerOwnedViewers> without = makeQuickViewerViewers(*m_state);
    EXPECT_EQ(without->video().nowPlaying(), nullptr);
    EXPECT_EQ(without->audio().nowPlaying(), nullptr);
    auto coordinator = std::make_shared<NowPlayingCoordinator>(std::make_shared<test::RecordingNowPlayingSystem>());
    m_state->viewers().videoViewerState()->setNowPlaying(coordinator);
    // A second set is made after the coordinator is in place. The first set is not looked at
    // again, so the test covers what viewers receive when they are made, not a later change.
    const std::shared_ptr<QuickViewerOwnedViewers> viewers = makeQuickViewerViewers(*m_state);
    EXPECT_EQ(viewers->video().nowPlaying(), coordinator);
    EXPECT_EQ(viewers->audio().nowPlaying(), coordinator);
}

TEST_F(QuickViewerWindowTagsTest, TheSurfacesMenusTagTheShownFileAndTheSheetShowsInThisWindow) {
    const auto tone = test::writeSineM4A(path("tone.m4a"), 1);
    const auto clip = test::writeH264Clip(path("clip.mp4"), 1);
    ASSERT_TRUE(tone && clip) << "ffmpeg made no fixture";
    const fs::path picture = test::writeSplitPNG(path("a.png"), QSize(40, 20));
    std::ofstream(path("notes.txt")) << "Harbour notes\n";
    // The order fixes the indexes used throughout: 0 is the picture, 1 the audio, 2 the video and
    // 3 the text file.
    qv.submit({picture, *tone, *clip, path("notes.txt")});
    QPointer<QuickViewerWindow> window = newest();
    QuickViewerSession& session = *window->session();
    const std::optional<Uuid> host = window->hostID();
    ASSERT_TRUE(host);
    // The host id that ties a sheet to its window is the window's request id. Qt prints a UUID in
    // lower case, so it is put in upper case before the two texts are compared.
    EXPECT_EQ(host->string(), window->requestID()->toString(QUuid::WithoutBraces).toUpper().toStdString());

    struct Row {
        std::size_t index;
        std::vector<std::string> titles;
    };
    // Audio and video have a playhead, at 00:00 since nothing has played, and so get two more rows
    // than the picture. The document gets none.
    const std::vector<std::string> atPlayhead = {"Tags…", "Tag at Playhead (00:00)…", "Start Moment"};
    for (const Row& row : {Row{0, {"Tags…"}}, Row{1, atPlayhead}, Row{2, atPlayhead}, Row{3, {}}}) {
        session.select(static_cast<std::ptrdiff_t>(row.index));
        std::vector<std::string> titles;
        for (const TagRangeMenuItem& item : window->tagMenuItems()) titles.push_back(item.title);
        EXPECT_EQ(titles, row.titles) << "item " << row.index;
        // Made without a parent, so the test owns the menu and must delete it. For the document
        // the menu is still an object, just one with no actions.
        std::unique_ptr<QMenu> menu(window->makeTagMenu(nullptr));
        EXPECT_EQ(menu->actions().size(), static_cast<qsizetype>(row.titles.size())) << "item " << row.index;
    }
    // A right click on each surface shows them (on the video's picture too, which leaves it to its surface).
    struct Click {
        std::size_t index;
        // A function rather than a pointer, so the surface is looked up after its item has been
        // selected.
        std::function<QWidget*()> target;
        std::vector<std::string> titles;
    };
    for (const Click& click : {Click{0, [&] { return static_cast<QWidget*>(window->imagePane()); }, {"Tags…"}},
                               Click{1, [&] { return static_cast<QWidget*>(window->audioSurface()); }, atPlayhead},
                               Click{2, [&] { return static_cast<QWidget*>(window->videoView()); }, atPlayhead}}) {
        session.select(static_cast<std::ptrdiff_t>(click.index));
        ASSERT_TRUE(tagsEventually([&] { return click.target()->isVisible(); })) << "item " << click.index;
        EXPECT_EQ(rightClickTitles(click.target()), click.titles) << "item " << click.index;
    }

    // The picture's "Tags…" opens the sheet for the whole file, here.
    session.select(0);
    std::unique_ptr<QMenu> menu(window->makeTagMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_T));
    menu->actions()[0]->trigger();
    UserTagController& tags = m_state->userTags();
    // The controller knows of the presentation as soon as the action has run, so this is checked
    // without a wait. The sheet widget follows later, which is why the next line waits.
    EXPECT_TRUE(tags.isPresenting(host));
    ASSERT_TRUE(tagsEventually([&] { return window->tagSheet() && window->tagSheet()->isVisible(); }));
    // Held weakly because the sheet is deleted after Done; the pointer turning null is how the
    // test sees that.
    QPointer<UserTagSheet> sheet = window->tagSheet();
    EXPECT_EQ(sheet->parentWidget(), window.data());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->editor().selection(), (std::vector<UserTagSelection>{{picture, UserTagExtent::wholeFile()}}));
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(tagsEventually([&] { return sheet.isNull(); }));
    EXPECT_FALSE(tags.isPresented()) << "Done ends the presentation";

    // Ctrl+T, the key the row shows, opens it with the menu closed too.
    window->activateWindow();
    // Shortcuts answer only in the active window, so the key press has to wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::eventWaitMs()));
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(tags.isPresenting(host));
    ASSERT_TRUE(tagsEventually([&] { return window->tagSheet() != nullptr; }));
    window->tagSheet()->close();
    ASSERT_TRUE(tagsEventually([&] { return window->tagSheet() == nullptr; }));
    EXPECT_FALSE(tags.isPresented()) << "closing the sheet ends the presentation";

    // A sheet for another view is not this window's.
    tags.presentSheet({UserTagSelection{picture, UserTagExtent::wholeFile()}}, Uuid::random());
    ASSERT_TRUE(tags.isPresented());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->tagSheet(), nullptr);
    // Ended by hand, since no window hosts this sheet and so none can end it by closing.
    tags.setPresented(false);

    // The audio's "Tags…" hosts the sheet here too; closing the window ends it.
    session.select(1);
    ASSERT_TRUE(tagsEventually([&] { return session.selectedIndex() == 1u; }));
    // The row's action is called directly, without a menu; the first row is "Tags…", which stands
    // for the whole file.
    window->tagMenuItems().front().action();
    ASSERT_TRUE(tagsEventually([&] { return window->tagSheet() != nullptr; }));
    EXPECT_EQ(window->tagSheet()->editor().selection(),
              (std::vector<UserTagSelection>{{*tone, UserTagExtent::wholeFile()}}));

    // Without a tag store no surface offers a tag row.
    const auto factory = tags.makeStore();
    tags.setStoreFactory({});
    session.select(0);
    EXPECT_TRUE(window->tagMenuItems().empty());
    tags.setStoreFactory(factory);

    window->close();
    ASSERT_TRUE(tagsEventually([&] { return window.isNull(); }));
    EXPECT_FALSE(tags.isPresented()) << "the sheet goes with its window";
}

// The session holds the tone, the clip and a text file. The other audio file is loaded only into
// the main window's tag state and never submitted, so its Pier range from 0.1 to 0.9 must not turn
// up in the lane.
TEST_F(QuickViewerWindowTagsTest, TheLaneDrawsTheShownFilesMomentsNeverTheLibraryWindowsFile) {
    const auto tone = test::writeSineM4A(path("tone.m4a"), 1);
    const auto clip = test::writeH264Clip(path("clip.mp4"), 1);
    const auto other = test::writeSineM4A(path("other.m4a"), 1);
    ASSERT_TRUE(tone && clip && other) << "ffmpeg made no fixture";
    const UserTag beach = addTag("Beach");
    const UserTag pier = addTag("Pier");
    addMoment(*tone, beach, MomentInterval(0.25, 0.5));
    addMoment(*other, pier, MomentInterval(0.1, 0.9));
    // The library window's file has Moments of its own.
    m_state->tags().loadViewerTagRanges(*other, false);
    ASSERT_TRUE(tagsEventually([&] { return !m_state->tags().isLoadingViewerTagRanges(); }));
    // Guards the test itself: if the main window's state held no ranges, their absence from the
    // lane would prove nothing.
    ASSERT_FALSE(m_state->tags().viewerTagRanges().empty());

    std::ofstream(path("notes.txt")) << "Harbour notes\n";
    qv.submit({*tone, *clip, path("notes.txt")});
    QuickViewerWindow* window = newest();
    QuickViewerSession& session = *window->session();
    ViewerTagRangeControl* lane = window->transport()->tagLane();
    ASSERT_NE(lane, nullptr) << "an application gives the transport its lane";
    // A lane range carries its interval, the tag names and the tag ids, and the comparison covers
    // all three.
    const std::vector<ViewerTagRange> ofTone{{MomentInterval(0.25, 0.5), {"Beach"}, {beach.id.string()}}};
    session.select(0);
    ASSERT_TRUE(tagsEventually([&] { return window->quickTagRanges() == ofTone; }));
    EXPECT_EQ(lane->inputs().explicitRanges, ofTone);

    session.select(1);
    ASSERT_TRUE(tagsEventually([&] { return window->quickTagRanges().empty(); }));
    // The list may be empty merely because the clip's read has not finished. Draining first makes
    // the next check count for the finished read too.
    drainTagReads(*clip);
    EXPECT_EQ(lane->inputs().explicitRanges, std::vector<ViewerTagRange>{}) << "the clip has none of its own";

    // A Moment added to the clip reaches the lane once the tags change.
    addMoment(*clip, pier, MomentInterval(0.2, 0.4));
    // The row above went in behind the application's back. Handing the controller a fresh archive
    // is the change that makes the window read its file again.
    m_state->userTags().setState(store()->archive());
    const std::vector<ViewerTagRange> ofClip{{MomentInterval(0.2, 0.4), {"Pier"}, {pier.id.string()}}};
    ASSERT_TRUE(tagsEventually([&] { return window->quickTagRanges() == ofClip; }));
    EXPECT_EQ(lane->inputs().explicitRanges, ofClip);

    // A read begun for the tone lands on nothing once a document is shown.
    session.select(0);
    ASSERT_TRUE(tagsEventually([&] { return window->quickTagRanges() == ofTone; }));
    addMoment(*tone, pier, MomentInterval(0.6, 0.8));
    m_state->userTags().setState(store()->archive());  // the tone is read again
    // Selected straight after the state change, with no wait between, so the tone's new read can
    // still be under way. Its answer would hold two Moments, 0.25 to 0.5 and 0.6 to 0.8; the drain
    // below lets it arrive before the lane is checked.
    session.select(2);
    ASSERT_TRUE(tagsEventually([&] { return window->quickTagRanges().empty(); }));
    drainTagReads(*tone);
    EXPECT_EQ(window->quickTagRanges(), std::vector<ViewerTagRange>{}) << "no Moments on a document";
    EXPECT_EQ(lane->inputs().explicitRanges, std::vector<ViewerTagRange>{});
}

TEST_F(QuickViewerWindowTagsTest, TheRetrievalOverlayShowsACachedPreviewAndMakesNone) {
    const fs::path cached = test::writeSplitPNG(path("cached.png"), QSize(40, 20));
    const fs::path uncached = test::writeSplitPNG(path("uncached.png"), QSize(40, 20));
    // Set before the submit, so the window has this file access from the start.
    qv.fileAccess = std::make_shared<StillRetrieving>();
    qv.submit({cached, uncached});
    QuickViewerWindow* window = newest();
    QuickViewerSession& session = *window->session();
    ASSERT_EQ(session.items().size(), 2u);
    // Unlike the 40 by 20 file in both size and colour, so a preview of 64 by 48 in this green can
    // only have come from the cache.
    QImage thumbnail(64, 48, QImage::Format_RGB32);
    thumbnail.fill(QColor(20, 160, 60));
    ThumbnailService& thumbnails = m_state->thumbnailService();
    // The key joins the item with the gallery preview size. The stored image is found only if the
    // overlay asks with the same pair.
    const auto keyOf = [&](std::size_t index) {
        return ThumbnailRequestKey::forItem(session.items()[index], ThumbnailSizeBucket::galleryPreview);
    };
    thumbnails.storeFinal(keyOf(0), thumbnail);

    // The file with no cached image goes first, so the overlay has to pass from no preview to one
    // while the content state stays at retrieving.
    session.select(1);
    ASSERT_TRUE(tagsEventually([&] { return window->contentState() == QuickViewerContentState::retrieving; }));
    EXPECT_TRUE(window->retrievalOverlay()->preview().isNull());
    session.select(0);
    ASSERT_TRUE(tagsEventually([&] { return !window->retrievalOverlay()->preview().isNull(); }));
    EXPECT_EQ(window->contentState(), QuickViewerContentState::retrieving);
    EXPECT_EQ(window->retrievalOverlay()->preview().size(), thumbnail.size());
    EXPECT_EQ(window->retrievalOverlay()->preview().pixelColor(10, 10), QColor(20, 160, 60));
    EXPECT_FALSE(thumbnails.cachedThumbnail(keyOf(1))) << "nothing is generated for the overlay";
}

}  // namespace
}  // namespace tovrin
