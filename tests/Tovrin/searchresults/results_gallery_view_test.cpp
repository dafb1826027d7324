// The results gallery offscreen in the results view: a player only for a
// focused video, released when the focus moves to an audio match and when
// the mode changes to table; a single click on the playing preview toggles
// playback and leaves the focus and the selection alone.
#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"
#include "Tovrin/searchresults/results_gallery_view.h"
#include "Tovrin/searchresults/search_result_panes.h"

#include "tests/support/app_state_services.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/widget_harness.h"

#include <QMediaPlayer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// The fixture writes one real video, fills a snapshot by hand and hands it to the view through
// presentFixture, so the matches on screen come from m_snapshot and not from the search state. The
// member order matters: m_media is built from m_folder, and m_view is declared last so that it is
// destroyed before the state it was made with.
class ResultsGalleryViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_media);
        const fs::path video = m_media / "clip.mov";
        test::runFfmpeg("-f lavfi -i testsrc2=size=160x90:rate=10:duration=3 -c:v mpeg4 " + test::shellQuote(video.string()));
        // Only clip.mov exists on disk. memo.m4a is just a path, which is enough because no player
        // is expected for it.
        for (const fs::path& path : {video, m_media / "memo.m4a"}) {
            SearchMatch match;
            match.file.filePath = path.string();
            match.file.displayName = path.filename().string();
            match.file.directoryPath = m_media.string();
            SearchResultSegment hit;
            // These starts show up in the play button: 1 reads as 00:01, and 125 is 2 * 60 + 5, so
            // 02:05.
            hit.startSeconds = path.extension() == ".m4a" ? 125 : 1;
            hit.endSeconds = hit.startSeconds + 1;
            // The control characters enclose the matched word. A hex escape takes in every hex
            // digit after it, so this literal works because h is none; a word such as "budget"
            // would need a split literal, or its b would join the escape.
            hit.snippet = "the \x01harbour\x02";
            match.hit = hit;
            m_snapshot.displayed.push_back(match);
            m_snapshot.navigableIDs.insert(match.id());
        }
        m_snapshot.searchText = "harbour";
        m_snapshot.navigationApplies = true;
        m_snapshot.browserMode = BrowserMode::gallery;
        m_view = std::make_unique<TranscriptSearchResultsView>(*temporary.state);
        m_view->resize(720, 560);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the view
        // without checking it.
        ASSERT_TRUE(test::showActive(m_view.get()));
    }
    // Index 0 is the video and 1 the audio file, in the order SetUp added them. The whole snapshot
    // is presented again, including any mode a test has set.
    void focus(std::size_t match) {
        m_snapshot.focusedID = m_snapshot.displayed[match].id();
        m_view->presentFixture(m_snapshot);
    }
    ResultsGalleryView* gallery() const { return m_view->gallery(); }

    test::TemporaryAppState temporary;
    test::TempFolder m_folder;
    fs::path m_media = m_folder / "Media";
    SearchResultsSnapshot m_snapshot;
    std::unique_ptr<TranscriptSearchResultsView> m_view;
};

TEST_F(ResultsGalleryViewTest, APlayerOnlyForAVideoReleasedOnAnAudioFocusAndOnLeavingTheGallery) {
    focus(0);
    // QPointer becomes null when the player object is destroyed, so the later checks prove
    // destruction and not merely that the preview forgot its pointer.
    QPointer<QMediaPlayer> player = m_view->galleryPreview().player();
    ASSERT_TRUE(player) << "the focused video gets a player";
    EXPECT_EQ(gallery()->media(), SearchGalleryMedia::player);
    EXPECT_EQ(gallery()->videoView()->player(), player.data());
    EXPECT_EQ(gallery()->playButton()->text(), QStringLiteral("Play from 00:01"));

    focus(1);
    // The test waits for nothing after the focus change, so the player has to be gone by the time
    // presentFixture returns.
    EXPECT_FALSE(player) << "moving to the audio match destroys the video's player";
    EXPECT_EQ(m_view->galleryPreview().player(), nullptr);
    EXPECT_EQ(gallery()->media(), SearchGalleryMedia::picture);
    EXPECT_EQ(gallery()->videoView()->player(), nullptr);
    EXPECT_EQ(gallery()->playButton()->text(), QStringLiteral("Play from 02:05"));

    focus(0);
    player = m_view->galleryPreview().player();
    ASSERT_TRUE(player);
    // The focus stays on the video here, so the mode change alone has to release the player.
    m_snapshot.browserMode = BrowserMode::table;
    m_view->presentFixture(m_snapshot);
    EXPECT_FALSE(player) << "the table takes the gallery's place: its player goes";
    EXPECT_EQ(m_view->galleryPreview().player(), nullptr);
}

TEST_F(ResultsGalleryViewTest, ASingleClickOnThePreviewTogglesPlaybackAndKeepsTheSelection) {
    focus(0);
    QMediaPlayer* player = m_view->galleryPreview().player();
    ASSERT_NE(player, nullptr);
    // Both values are copies taken before the clicks; the same getters are read again afterwards
    // to show that the clicks changed nothing.
    const auto selected = temporary.state->search().selectedSearchMatchIDs();
    const auto focused = temporary.state->search().selectedSearchMatchID();
    QWidget* picture = gallery()->videoView()->picture();
    test::click(picture);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    // Two presses within the double click interval would count as one double click; the extra 50
    // ms keep the second click a single one.
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // not a double click
    test::click(picture);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);
    EXPECT_EQ(temporary.state->search().selectedSearchMatchIDs(), selected);
    EXPECT_EQ(temporary.state->search().selectedSearchMatchID(), focused);
    EXPECT_TRUE(m_view->interaction().openedMatchIDs().empty()) << "nothing was opened";
}

TEST_F(ResultsGalleryViewTest, TheStripListsEveryMatchAndTheFocusedOneIsPreviewed) {
    focus(1);
    // The size is asserted and not just expected, because the next line reads index 1.
    ASSERT_EQ(gallery()->entries().size(), 2u) << "exact matches only: no titles";
    EXPECT_EQ(gallery()->entries()[1].id, m_snapshot.displayed[1].id());
    ASSERT_TRUE(gallery()->previewed());
    EXPECT_EQ(gallery()->previewed()->id(), m_snapshot.displayed[1].id());
    EXPECT_EQ(gallery()->filmstrip()->height(), ResultsGalleryView::kFilmstripHeight);
}

}  // namespace
}  // namespace tovrin
