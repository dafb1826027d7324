// The gallery's in-place video over generated clips, offscreen, with the
// real application state: one player per pane, its time, the transcript
// beside it and its keys, tagged-range actions and a broken file.
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/browserui/gallery_preview_pane_widget.h"
#include "Tovrin/browserui/gallery_video_preview.h"
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"
#include "Tovrin/documentviewer/document_find_actions.h"
#include "Tovrin/tags/tag_controller/transcript_tag_action.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QFile>
#include <QSettings>
#include <QListView>
#include <QMediaPlayer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Released players go with deferred deletes, which a test's wait turn
// outside any event loop runs only when asked.
bool runUntilReleased(const std::function<bool()>& done, int timeoutMs = test::eventWaitMs()) {
    // The pending deletes are delivered just before each look at done, so a player scheduled for
    // deletion in this round has gone by the time the condition is checked.
    return test::runEventsUntil(
        [&] {
            // A null receiver delivers the deferred deletes of any object, not just of players. A
            // raw pointer to something already given to deleteLater must not be used after this.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        },
        timeoutMs);
}

// Each test gets its own state, window and preview over two clips and a broken file made once for
// the suite. The window holds a focusable button above the preview, so a test can move the
// keyboard focus out of the video and back. Actions go from the preview to a recorder and on to
// the real state.
class GalleryVideoTest : public ::testing::Test {
protected:
    // The clips are encoded once and shared by the tests of the suite, so a test must not change
    // or remove them.
    static void SetUpTestSuite() {
        s_clips = new test::TempFolder();
        // The size of 320 by 180 and the length of 2 seconds are repeated by hand in video();
        // change both places together.
        for (const char* name : {"first.mp4", "second.mp4"})
            test::runFfmpeg("-f lavfi -i testsrc=size=320x180:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest " +
                            test::shellQuote((s_clips->path() / name).string()));
        // The file exists and can be opened, but 4096 bytes of 'x' hold no media container, so the
        // failure comes from the content and not from a missing path.
        std::ofstream(s_clips->path() / "broken.mp4") << std::string(4096, 'x');
    }
    static void TearDownTestSuite() {
        delete s_clips;
        s_clips = nullptr;
    }

    // The order follows the references: the actions need the state, the recorder needs the
    // actions, and the preview needs both the state and the recorder. The sidebar is set to shown
    // first because several tests expect it beside the first video.
    void SetUp() override {
        state = services.makeState();
        state->window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::shown);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        elsewhere = new QToolButton(window.get());
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(elsewhere);
        actions = std::make_unique<AppStateGalleryVideoActions>(*state);
        // Calls are noted by name and still reach the real actions, so a test can check both the
        // call list and the changed state.
        recorded = std::make_unique<RecordingGalleryVideoActions>(actions.get());
        preview = new GalleryVideoPreview(*state, *recorded, window.get());
        layout->addWidget(preview, 1);
        window->resize(900, 420);
        preview->setPaneWidth(900);
    }

    // The window goes first by hand. Left to the members' reverse order, the recorder and the
    // actions would be destroyed before the preview that was built on them. The wait then lets the
    // process-wide player count fall to 0, since the next test compares that same count.
    void TearDown() override {
        window.reset();
        runUntilReleased([] { return GalleryVideoController::livePlayers() == 0; });
    }

    // The id and the URL are the same path, so two names give two different items. Passing
    // std::nullopt as the size makes a video whose shape is not known in advance.
    static FileItem video(const char* name, std::optional<PixelSize> size = PixelSize{320, 180}) {
        FileItem item;
        item.id = item.url = s_clips->path() / name;
        item.displayName = name;
        item.mediaKind = MediaKind::video;
        item.pixelSize = size;
        item.durationSeconds = 2;
        return item;
    }
    // No still.png is written to the folder; the tests that use this item look only at what its
    // image kind does to the player, the sidebar and the shown media.
    static FileItem image() {
        FileItem item;
        item.id = item.url = s_clips->path() / "still.png";
        item.displayName = "still.png";
        item.mediaKind = MediaKind::image;
        return item;
    }

    // A player can report that it plays before its time has moved, so the time must be above 0 as
    // well. Tests that later expect the time to be 0 rely on this.
    bool waitPlaying() {
        return test::runEventsUntil([&] { return controller().isPlaying() && controller().currentTime() > 0; });
    }
    GalleryVideoController& controller() { return preview->controller(); }

    // A raw pointer lets TearDownTestSuite remove the folder at a fixed point instead of leaving
    // it to static destruction.
    static inline test::TempFolder* s_clips = nullptr;
    test::TempFolder folder;
    // Built from the folder's path, so it has to stay declared after folder. The state comes after
    // both and is destroyed before them.
    test::AppStateServices services{folder.path() / "support", folder.path() / "config"};
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    QToolButton* elsewhere = nullptr;
    std::unique_ptr<AppStateGalleryVideoActions> actions;
    std::unique_ptr<RecordingGalleryVideoActions> recorded;
    // Owned by the window as its child, like elsewhere; both pointers dangle once TearDown has
    // reset the window.
    GalleryVideoPreview* preview = nullptr;
};

TEST_F(GalleryVideoTest, ASecondVideoStopsAndReleasesTheFirstBeforeItsPlayerIsMade) {
    preview->setItem(video("first.mp4"));
    window->show();
    ASSERT_NE(controller().player(), nullptr);
    EXPECT_FALSE(controller().isPlaying());  // made paused
    EXPECT_TRUE(controller().isTimeObserverActive());
    EXPECT_EQ(preview->playerView()->player(), controller().player());
    controller().togglePlayback();
    ASSERT_TRUE(waitPlaying());

    // A QPointer turns null when its object is destroyed, which is how the test later sees that
    // the first player was really deleted and not just dropped.
    QPointer<QMediaPlayer> first = controller().player();
    // The flags and the time start at values the checks below reject, so the test also fails if
    // the hook is never called.
    struct AtCreation {
        bool firstPlaying = true, firstHasSource = true, observing = true;
        double time = -1;
        int live = 0;
    } seen;
    // The hook samples the controller at the moment the second player is made. Looking only after
    // setItem returns could not tell whether the first player was stopped before or after that.
    controller().onPlayerCreated = [&](QMediaPlayer*) {
        // A first player that is already destroyed counts as stopped and without a source, hence
        // the test of the pointer before its use.
        seen.firstPlaying = first && first->playbackState() == QMediaPlayer::PlayingState;
        seen.firstHasSource = first && !first->source().isEmpty();
        seen.observing = controller().isTimeObserverActive();
        seen.time = controller().currentTime();
    };
    preview->setItem(video("second.mp4"));
    EXPECT_FALSE(seen.firstPlaying);
    EXPECT_FALSE(seen.firstHasSource);
    EXPECT_FALSE(seen.observing);
    EXPECT_EQ(seen.time, 0);
    EXPECT_EQ(controller().currentTime(), 0);
    // If the first player has already gone, data() is null and this still demands that a second
    // one exists.
    EXPECT_NE(controller().player(), first.data());
    EXPECT_TRUE(runUntilReleased([&] { return first.isNull(); }));
    // Exactly one is left, the second; a count of 2 would mean that something still holds the
    // first.
    EXPECT_EQ(GalleryVideoController::livePlayers(), 1);

    // An image: no player, no timer.
    preview->setItem(image());
    EXPECT_EQ(controller().player(), nullptr);
    EXPECT_FALSE(controller().isTimeObserverActive());
    EXPECT_FALSE(preview->sidebar()->isVisible());
    // The controller's pointer is null at once, but the count falls only when the deferred delete
    // has run, so it has to be waited for.
    EXPECT_TRUE(runUntilReleased([] { return GalleryVideoController::livePlayers() == 0; }));
}

TEST_F(GalleryVideoTest, HidingThePaneStopsPlaybackAndShowingItAgainStartsAFreshPlayerAtZero) {
    preview->setItem(video("first.mp4"));
    window->show();
    controller().togglePlayback();
    ASSERT_TRUE(waitPlaying());
    ASSERT_TRUE(preview->keyHandling().isMonitoring());

    preview->hide();  // a viewer opened in the browser's place
    EXPECT_EQ(controller().player(), nullptr);
    EXPECT_FALSE(controller().isTimeObserverActive());
    // The time was above 0 when waitPlaying returned, so 0 here shows a reset and not a clip that
    // never started.
    EXPECT_EQ(controller().currentTime(), 0);
    EXPECT_FALSE(preview->keyHandling().isMonitoring());

    // No setItem is called here: the pane makes the new player from the item it already has, and
    // makes it paused although the old one was playing.
    preview->show();
    ASSERT_NE(controller().player(), nullptr);
    EXPECT_FALSE(controller().isPlaying());
    EXPECT_EQ(controller().currentTime(), 0);
}

TEST_F(GalleryVideoTest, ATranscriptSeekSetsTheTimeAtOnceAndPlays) {
    preview->setItem(video("first.mp4"));
    window->show();
    ASSERT_TRUE(preview->sidebar()->isVisible());
    EXPECT_EQ(preview->sidebar()->width(), 300);
    // Calls the panel's seek callback directly, so the test does not depend on rows or clicks.
    preview->sidebar()->parameters().onSeek(1.25);
    // Checked before any event runs: the controller takes the asked time itself and does not wait
    // for the player to report it.
    EXPECT_EQ(controller().currentTime(), 1.25);
    EXPECT_TRUE(test::runEventsUntil([&] { return controller().isPlaying(); }));
    // The player counts in milliseconds. The target is 1250, and the bound of 1000 leaves 250 for
    // the place where decoding really starts.
    EXPECT_GE(controller().player()->position(), 1000);
}

TEST_F(GalleryVideoTest, ArrowsAreConsumedOnlyWhileTheTranscriptListHasFocus) {
    preview->setItem(video("first.mp4"));
    // The keyboard focus needs an active window, so showing alone is not enough for this test.
    ASSERT_TRUE(test::showActive(window.get()));
    // The rows have the ids 0, 1 and 2 and start at 0, 0.5 and 1.0 seconds; the ids and starts are
    // what the checks below compare.
    preview->sidebar()->setSegments({{0, 0, 0.5, std::nullopt, "One"},
                                     {1, 0.5, 0.5, std::nullopt, "Two"},
                                     {2, 1.0, 0.5, std::nullopt, "Three"}});
    int passed = 0;
    // Counts the key presses that get as far as the button and returns false so that they go on. A
    // press consumed earlier, by a filter on the application, would not be counted.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++*count;
            return false;
        }
    } counter(&passed);
    elsewhere->installEventFilter(&counter);

    elsewhere->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(elsewhere, Qt::Key_Down);
    EXPECT_EQ(passed, 1);
    // The press reached the button, and the transcript did not move its row focus as well.
    EXPECT_EQ(preview->interaction().selectionFocusID(), std::nullopt);

    QListView* list = preview->sidebar()->list();
    list->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(preview->interaction().isKeyboardFocused());
    // With no row focused yet, the first Down lands on row 0 and the second on row 1.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(preview->interaction().selectionFocusID(), 1);
    // Moving the focus plays nothing; Return plays the focused row.
    EXPECT_EQ(controller().currentTime(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    // Row 1 starts at 0.5 seconds, and the seek shows at once, before the player has had a turn.
    EXPECT_EQ(controller().currentTime(), 0.5);
    EXPECT_TRUE(test::runEventsUntil([&] { return controller().isPlaying(); }));
    // Ctrl+Down is not a transcript key: it goes on to the list.
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(preview->interaction().selectionFocusID(), 1);
    elsewhere->removeEventFilter(&counter);
}

// The menu bar's Find and tag commands reach the sidebar of the video in place
// through the application's focused values, while its list has the focus.
TEST_F(GalleryVideoTest, TheSidebarOffersFindAndTagCommandsToTheMenus) {
    FocusedValues focused;
    preview->setFocusedValues(&focused);
    preview->setItem(video("first.mp4"));
    ASSERT_TRUE(test::showActive(window.get()));
    ASSERT_TRUE(preview->showsTranscriptSidebar());
    // The same object is compared by address: a sidebar with its own copy would publish where the
    // menus do not look.
    EXPECT_EQ(preview->sidebar()->parameters().focusedValues, &focused);
    preview->sidebar()->setSegments({{0, 0, 0.5, std::nullopt, "One"}, {1, 0.5, 0.5, std::nullopt, "Two"}});
    // Looked up anew on each call, because the entries come and go with the focus of the list; a
    // pointer kept from an earlier call could outlive its action.
    const auto find = [&] { return focused.value<DocumentFindActions>(kDocumentFindActionsKey); };
    const auto tag = [&] { return focused.value<TranscriptTagAction>(kTranscriptTagActionKey); };
    preview->sidebar()->list()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::runEventsUntil([&] { return find() != nullptr; }));
    EXPECT_FALSE(find()->canStep);  // no find text
    preview->interaction().select(0, SelectionClickModifier::plain);
    ASSERT_TRUE(test::runEventsUntil([&] { return tag() != nullptr; }));
    elsewhere->setFocus(Qt::OtherFocusReason);
    // Both must be gone in the same look, so neither command stays offered for a list that has
    // lost the focus.
    EXPECT_TRUE(test::runEventsUntil([&] { return find() == nullptr && tag() == nullptr; }));
}

// The panel holds its clip export options: what it was given is stored, and
// later changes of the stored preferences do not reach its exports. Its merge
// road hands the request with those options to the host; the result line
// belongs to the selection that exported.
TEST_F(GalleryVideoTest, TheSidebarExportsWithItsOwnOptionsAndOffersTheMergeRoad) {
    preview->setItem(video("first.mp4"));
    ASSERT_TRUE(test::showActive(window.get()));
    TranscriptSidebarView* sidebar = preview->sidebar();
    ASSERT_NE(sidebar->parameters().clipExports, nullptr);
    std::vector<ClipExportRequest> merges;
    // Takes the parameters the preview set, replaces one callback and hands the whole set back, so
    // the media URL and the export service stay as they were.
    TranscriptSidebarParameters p = sidebar->parameters();
    p.onRequestMerge = [&](const ClipExportRequest& request) { merges.push_back(request); };
    sidebar->setParameters(p);
    sidebar->setSegments({{0, 0, 0.5, std::nullopt, "One"}, {1, 0.5, 0.5, std::nullopt, "Two"}});

    // Padding 0.25 and no sidecar differ from the defaults of 0.5 and true, so loading them back
    // proves that they were stored.
    ClipExportOptions held = sidebar->exportOptions();
    held.paddingSeconds = 0.25;
    held.writesSidecar = false;
    sidebar->setExportOptions(held);
    // Stored in the application's defaults, where the other export surfaces read them.
    EXPECT_EQ(ClipExportOptions::load(state->defaults()), held);
    // The store now says 3 seconds while the sidebar still holds 0.25, as if another export
    // surface had saved its own choice.
    ClipExportOptions elsewhereSaved = held;
    elsewhereSaved.paddingSeconds = 3;
    elsewhereSaved.save(state->defaults());
    EXPECT_EQ(sidebar->exportOptions(), held);  // not read again

    // The merges field is a running total, because the list is not cleared between the cases: 0
    // after the first and 1 after the second. Their order therefore matters.
    struct Case {
        const char* name;
        std::vector<ClipRange> ranges;
        std::size_t merges;
        bool shows;
    };
    const Case cases[] = {{"no ranges: nothing", {}, 0, false}, {"merged: to the host", {{0, 1}}, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sidebar->exportRanges(c.ranges, true, false);
        EXPECT_EQ(merges.size(), c.merges);
        EXPECT_EQ(sidebar->showsExportResult(), c.shows);
    }
    // at() throws if no request arrived, where an index would read past the end of the vector. The
    // options are the held ones with 0.25, not the 3 seconds saved later.
    EXPECT_EQ(merges.at(0).options, held);
    EXPECT_TRUE(merges.at(0).merged);
    EXPECT_EQ(merges.at(0).mediaURL, (s_clips->path() / "first.mp4").string());
    // The export was made before row 1 was selected, so its result line does not belong to the new
    // selection and hides.
    preview->interaction().select(1, SelectionClickModifier::plain);
    EXPECT_FALSE(sidebar->showsExportResult());
    // Without a file nothing is asked and nothing shows.
    p.mediaURL.reset();
    sidebar->setParameters(p);
    sidebar->exportRanges({{0, 1}}, true, false);
    // Still the one request from the table above; the call without a media URL added none.
    EXPECT_EQ(merges.size(), 1u);
    EXPECT_FALSE(sidebar->showsExportResult());
}

TEST_F(GalleryVideoTest, PlayWithoutRangesOnlyClosesTheTagSheet) {
    preview->setItem(video("first.mp4"));
    window->show();
    // The sheet is opened first, so that finding it closed afterwards shows an effect of the
    // action.
    state->userTags().setPresented(true);
    const auto& p = preview->sidebar()->parameters();
    ASSERT_TRUE(p.onRangeAction);
    p.onRangeAction({TaggedRangeAction::Kind::play, std::nullopt}, *p.mediaURL, {}, 3.0);
    EXPECT_FALSE(state->userTags().isPresented());
    // The whole call list is compared, so a seek or another recorded action next to the closing
    // would fail the test.
    EXPECT_EQ(recorded->calls(), std::vector<std::string>{"closeTagSheet"});
}

TEST_F(GalleryVideoTest, ClosingTheTranscriptStoresHiddenAndTheNextVideoShowsNone) {
    preview->setItem(video("first.mp4"));
    window->show();
    ASSERT_TRUE(preview->sidebar()->isVisible());
    test::click(preview->sidebar(), kTranscriptSidebarCloseID);
    EXPECT_EQ(state->window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::hidden);
    EXPECT_FALSE(preview->sidebar()->isVisible());
    // QSettings may hold a change in memory for a while; without the sync the file read next could
    // still lack it.
    services.defaults->sync();
    QFile file(QString::fromStdString(services.defaultsFile.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("preferences.transcriptSidebarVisibility=hidden"));

    // With no pixel size given, the frame has to fall back to 16:9 by itself.
    preview->setItem(video("second.mp4", std::nullopt));
    EXPECT_FALSE(preview->sidebar()->isVisible());
    EXPECT_DOUBLE_EQ(preview->frame()->aspectRatio(), 16.0 / 9.0);
    const QRect picture = preview->frame()->contentRect();
    // Whole pixels cannot always keep the exact ratio: a picture 600 wide and 337 high gives 1.780
    // instead of 1.778, well inside the 0.02 allowed.
    EXPECT_NEAR(double(picture.width()) / picture.height(), 16.0 / 9.0, 0.02);
}

TEST_F(GalleryVideoTest, ABrokenFileIsReportedOnceAsABrowserGalleryFailure) {
    // The capture starts before the item is set, so that a failure reported early is not missed.
    test::LogCapture log;
    FileItem broken = video("broken.mp4");
    preview->setItem(broken);
    window->show();
    ASSERT_NE(controller().diagnostics(), nullptr);
    EXPECT_EQ(controller().diagnostics()->context(), PlaybackFailureDiagnostic::Context::browserGallery);
    // The raw value differs from the case name browserGallery, so renaming the case must not
    // change this text.
    EXPECT_STREQ(rawValue(controller().diagnostics()->context()), "finder-gallery");
    const auto failures = [&] {
        int lines = 0;
        // Each record adds 0 or 1, so this counts log records and not occurrences of the code
        // inside a line.
        for (const LogRecord& record : log.records())
            lines += record.line.find("Failure code=TVR-MED-0001") != std::string::npos;
        return lines;
    };
    ASSERT_TRUE(test::runEventsUntil([&] { return failures() > 0; }));
    // The first report has arrived; these 100 ms of events give a second one the time to show up
    // before the count is taken.
    test::awaitEvents(100);
    EXPECT_EQ(failures(), 1);
    // The pane keeps its player until the item changes.
    EXPECT_NE(controller().player(), nullptr);
}

TEST_F(GalleryVideoTest, TheGalleryPaneShowsTheVideoInItsMediaSlotAndTheTranscriptAfterIt) {
    // This pane is separate from the fixture's preview, which gets no item here. As a local it is
    // destroyed before TearDown, so its player is covered by the wait there.
    auto pane = std::make_unique<GalleryPreviewPaneWidget>(*state);
    pane->resize(900, 460);
    pane->setItem(video("first.mp4"));
    pane->show();
    // This local hides the fixture's function video() from here on, which is why the first item is
    // set before it.
    GalleryVideoPresenter* video = pane->videoPresenter();
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->controller().player(), nullptr);
    EXPECT_EQ(pane->shownMedia(), GalleryPreviewMedia::video);
    EXPECT_TRUE(video->frame()->isVisible());
    EXPECT_TRUE(video->sidebar()->isVisible());
    EXPECT_TRUE(pane->isAncestorOf(video->sidebar()));
    EXPECT_GT(video->sidebar()->geometry().left(), video->frame()->geometry().left());

    pane->setItem(image());
    // The same presenter is still asked after the change to an image: it drops its player but
    // stays with the pane.
    EXPECT_EQ(video->controller().player(), nullptr);
    EXPECT_NE(pane->shownMedia(), GalleryPreviewMedia::video);
    EXPECT_FALSE(video->sidebar()->isVisible());
}

}  // namespace
}  // namespace tovrin
