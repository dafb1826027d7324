// The viewer's transcript panel as a real widget: its close and the toggle
// going through the one persisted setting, the tag-match rows of its own
// file only, the range actions on the URL they carry with the tag sheet
// closed first, and the requests that need a file doing nothing without one.
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_transcript_panel.h"

#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/viewerchrome/transcript_sidebar_actions.h"

#include "tests/Tovrin/viewerchrome/viewerchrome_ui/viewer_chrome_fixture.h"

#include <QSignalSpy>

namespace tovrin {
namespace {

// Records the sidebar's requests as lines, passing none on.
class RecordedSidebarActions final : public TranscriptSidebarActions {
public:
    // The list is borrowed: it must outlive this object, and the test goes on reading it after
    // handing the object to the panel.
    explicit RecordedSidebarActions(std::vector<std::string>& calls) : m_calls(calls) {}
    void closeTagSheet() override { m_calls.push_back("closeTagSheet"); }
    void showMomentsForTag(const Uuid& tag, const std::filesystem::path& media) override {
        m_calls.push_back("showMoments " + tag.string() + " " + media.string());
    }
    void seekMedia(const std::filesystem::path& media, double seconds) override {
        // The time is cut to whole seconds, so 3.0 is written as 3, and 3.9 would be too.
        m_calls.push_back("seek " + media.string() + " " + std::to_string(int(seconds)));
    }
    void exportTagRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override {
        // Writes how many ranges came, not which ones: the line for two ranges ends in 2.
        m_calls.push_back("export " + media.string() + " " + std::to_string(ranges.size()));
    }
    void mergeTagRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override {
        m_calls.push_back("merge " + media.string() + " " + std::to_string(ranges.size()));
    }
    void presentTagSheet(std::vector<UserTagSelection> selections) override {
        m_calls.push_back("tagSheet " + std::to_string(selections.size()));
    }
    // The format and the optional text are left unnamed and unrecorded; a test sees that a request
    // came and for which file.
    void exportTranscript(const std::filesystem::path& media, TranscriptExportFormat,
                          const std::optional<std::string>&) override {
        m_calls.push_back("exportTranscript " + media.string());
    }
    void transcribeItem(const FileItem& item) override { m_calls.push_back("transcribe " + item.url.string()); }
    // Written as reviewMerge to keep it apart from the merge line of mergeTagRanges.
    void requestMerge(const ClipExportRequest&) override { m_calls.push_back("reviewMerge"); }
    void hideTranscriptSidebar() override { m_calls.push_back("hide"); }

private:
    std::vector<std::string>& m_calls;
};

class ViewerTranscriptPanelTest : public test::ViewerChromeTest {
protected:
    // Reads the settings store itself rather than the window state, so a value changed in memory
    // but not written would show.
    QString storedVisibility() {
        return m_services.defaults->value(QStringLiteral("preferences.transcriptSidebarVisibility")).toString();
    }
    // A member, so that it outlives the panels the test bodies build on it.
    TranscriptPanelInteraction m_interaction;
};

TEST_F(ViewerTranscriptPanelTest, ToggleAndCloseGoThroughTheOnePersistedSetting) {
    ViewerTranscriptPanel panel(*m_state, m_interaction);
    panel.setMediaURL(m_media);
    panel.resize(320, 400);
    panel.show();
    // The toggle flips whatever is current, so the steps below hold only from a hidden start.
    ASSERT_EQ(m_state->window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::hidden);

    m_state->window().toggleTranscriptSidebar();
    EXPECT_EQ(m_state->window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::shown);
    EXPECT_EQ(storedVisibility(), "shown");

    test::click(&panel, kTranscriptSidebarCloseID);
    EXPECT_EQ(m_state->window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::hidden);
    EXPECT_EQ(storedVisibility(), "hidden");

    // Closing while hidden stores the value again.
    m_services.defaults->setValue(QStringLiteral("preferences.transcriptSidebarVisibility"), QStringLiteral("shown"));
    // The store was just set to shown directly, while the state in memory still says hidden: a
    // close that skipped unchanged values would leave shown in the store. The spy starts after
    // that direct write and so counts what the click causes.
    QSignalSpy written(m_state.get(), &AppState::preferenceWritten);
    test::click(&panel, kTranscriptSidebarCloseID);
    EXPECT_EQ(m_state->window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::hidden);
    EXPECT_EQ(storedVisibility(), "hidden");
    EXPECT_EQ(written.count(), 1);

    m_state->window().toggleTranscriptSidebar();
    EXPECT_EQ(storedVisibility(), "shown");
}

TEST_F(ViewerTranscriptPanelTest, TagMatchRowsDecorateOnlyTheirOwnFile) {
    ViewerTranscriptPanel panel(*m_state, m_interaction);
    panel.setMediaURL(m_media);
    const std::vector<UserTagTranscriptDecoration> rows{{2, "the harbour", {"Alpha"}}};
    m_state->search().setTagMatchTranscriptRows(rows);
    // The rows are set once and stay set; from here on just the path and the panel's file change,
    // and the sidebar is expected to follow each change by itself.
    m_state->search().setTagMatchTranscriptPath((m_clips / "b.mov").string());
    EXPECT_TRUE(panel.sidebar()->parameters().tagMatchRows.empty());
    m_state->search().setTagMatchTranscriptPath(m_media.string());
    EXPECT_EQ(panel.sidebar()->parameters().tagMatchRows, rows);
    // The search state still names m_media here; it is the panel that no longer has a file to
    // match it.
    panel.setMediaURL(std::nullopt);
    EXPECT_TRUE(panel.sidebar()->parameters().tagMatchRows.empty());
    // No path and no file count as the same.
    m_state->search().setTagMatchTranscriptPath(std::nullopt);
    EXPECT_EQ(panel.sidebar()->parameters().tagMatchRows, rows);
}

TEST_F(ViewerTranscriptPanelTest, RangeActionsCloseTheSheetFirstAndUseTheirOwnURL) {
    std::vector<std::string> calls;
    ViewerTranscriptPanel panel(*m_state, m_interaction, nullptr, std::make_unique<RecordedSidebarActions>(calls));
    panel.setMediaURL(m_media);
    // The panel is never given this file, so a line that names it must come from the URL passed
    // with the action.
    const std::filesystem::path other = m_clips / "other.mov";
    const std::vector<MomentInterval> two{MomentInterval(3, 5), MomentInterval(8, 9)};
    const Uuid tag = Uuid::random();
    struct Case {
        TaggedRangeAction action;
        std::vector<MomentInterval> intervals;
        std::vector<std::string> calls;
    };
    // Play without ranges closes the sheet and seeks nowhere. With two it goes to the start of the
    // first, 3, and not to the 4.0 passed as the last argument below.
    const Case cases[] = {
        {{TaggedRangeAction::Kind::play}, {}, {"closeTagSheet"}},
        {{TaggedRangeAction::Kind::play}, two, {"closeTagSheet", "seek " + other.string() + " 3"}},
        {{TaggedRangeAction::Kind::export_}, two, {"closeTagSheet", "export " + other.string() + " 2"}},
        {{TaggedRangeAction::Kind::merge}, two, {"closeTagSheet", "merge " + other.string() + " 2"}},
        {TaggedRangeAction::showMoments(tag), two,
         {"closeTagSheet", "showMoments " + tag.string() + " " + other.string()}},
    };
    for (const Case& c : cases) {
        // The cases share one panel and one list; emptying it lets each compare its own lines,
        // order included.
        calls.clear();
        panel.sidebar()->parameters().onRangeAction(c.action, other, c.intervals, 4.0);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(ViewerTranscriptPanelTest, RequestsThatNeedAFileDoNothingWithoutOne) {
    std::vector<std::string> calls;
    ViewerTranscriptPanel panel(*m_state, m_interaction, nullptr, std::make_unique<RecordedSidebarActions>(calls));
    const TranscriptSidebarParameters& p = panel.sidebar()->parameters();
    p.onExport(TranscriptExportFormat::srt, std::nullopt);
    p.onTagRanges({MomentInterval(1, 2)});
    p.onRetryRemaining();  // nothing selected either
    QFuture<std::optional<std::string>> name = p.clipDestinationName(true);
    // Asserted before result(), which would wait for an unfinished future and hang the test in
    // place of failing it.
    ASSERT_TRUE(name.isFinished());
    EXPECT_EQ(name.result(), std::nullopt);
    EXPECT_TRUE(calls.empty());

    panel.setMediaURL(m_media);
    // The parameters are asked for again after the file change rather than read through p, so
    // these calls use what the sidebar holds now.
    panel.sidebar()->parameters().onExport(TranscriptExportFormat::srt, std::nullopt);
    panel.sidebar()->parameters().onTagRanges({MomentInterval(1, 2), MomentInterval(3, 4)});
    EXPECT_EQ(calls, (std::vector<std::string>{"exportTranscript " + m_media.string(), "tagSheet 2"}));
}

}  // namespace
}  // namespace tovrin
