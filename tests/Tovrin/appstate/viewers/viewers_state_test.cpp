// The viewers' area on its own, with the window area below it and stand-ins
// for its links: what is in front decides what a command does, and what
// the area cannot do itself (closing, opening a file, reporting playback)
// goes out through its links and nowhere else.
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/fileops/finder_action_service.h"

#include "tests/support/event_wait.h"
#include "tests/support/recording_viewer_states.h"
#include "tests/support/temp_folder.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

struct NoFileManager final : FinderActioning {
    void reveal(const std::vector<QUrl>&) const override {}
    void openFolder(const QUrl&) const override {}
};

// What the links were asked, in order.
struct LinkCalls {
    std::vector<std::string> names;
    std::vector<bool> playback;
    std::optional<std::tuple<fs::path, std::optional<double>, bool, bool>> directOpen;
    std::optional<std::pair<fs::path, fs::path>> linkedFile;
};

class ViewersAreaTest : public ::testing::Test {
protected:
    ViewersAreaTest() {
        std::ofstream(m_folder / "doc.md") << "# Intro\n\n[next](other.md)\n";
        std::ofstream(m_folder / "other.md") << "# Other\n";
        ViewersState::Links links;
        links.viewerMode = [this] { return m_mode; };
        links.selectedItem = [this] { return m_selected; };
        links.openDirectViewer = [this](const fs::path& url, std::optional<double> seconds, bool autoplay,
                                        bool hasTranscript) {
            m_links.names.push_back("openDirectViewer");
            m_links.directOpen = std::make_tuple(url, seconds, autoplay, hasTranscript);
        };
        links.openLinkedFile = [this](const fs::path& target, const fs::path& source, std::optional<std::string>) {
            m_links.names.push_back("openLinkedFile");
            m_links.linkedFile = std::make_pair(target, source);
            return QtFuture::makeReadyFuture();
        };
        links.closeViewer = [this] { m_links.names.push_back("closeViewer"); };
        links.reportPlayback = [this](bool playing) { m_links.playback.push_back(playing); };
        ViewersState::Services services;
        services.defaults = m_defaults;
        services.audioViewerState = std::make_shared<AudioViewerState>();
        services.systemFontSize = 17;
        services.chapterReads = &m_reads;
        m_viewers = std::make_unique<ViewersState>(m_preferences, m_window, std::move(services), std::move(links));
        m_viewers->setViewerStateCalls(std::make_shared<test::RecordingViewerStates>(m_calls));
    }

    void show(ViewerMode mode, const std::string& name) {
        m_mode = mode;
        m_selected = FileItem::placeholder(m_folder / name, name, false, MediaKind::document, false, std::nullopt);
        m_selected->hasTranscript = true;
    }
    std::vector<std::string> takeCalls() {
        std::vector<std::string> names;
        for (const Json& call : m_calls) names.push_back(call.at("call").get<std::string>());
        m_calls.clear();
        return names;
    }

    test::TempFolder m_folder;
    std::shared_ptr<QSettings> m_defaults =
        std::make_shared<QSettings>(QString::fromStdString((m_folder / "defaults.ini").native()), QSettings::IniFormat);
    StatePreferences m_preferences{m_defaults};
    WindowState m_window{m_preferences, WindowState::Services{std::make_shared<NoFileManager>(),
                                                              AppRuntimeMode::uiTesting, {}, {}, {}}};
    TaskLauncher m_reads{1};
    ViewerMode m_mode = ViewerMode::browser;
    std::optional<FileItem> m_selected;
    LinkCalls m_links;
    std::vector<Json> m_calls;
    std::unique_ptr<ViewersState> m_viewers;
};

TEST_F(ViewersAreaTest, TheModeInFrontDecidesWhatTheCommandsAskOfTheViewers) {
    struct Case {
        ViewerMode mode;
        void (ViewersState::*command)();
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {ViewerMode::video, &ViewersState::togglePlayback, {"video.togglePlayback"}},
        {ViewerMode::audio, &ViewersState::togglePlayback, {"audio.clearRangePreview", "audio.play"}},
        {ViewerMode::browser, &ViewersState::togglePlayback, {}},
        {ViewerMode::image, &ViewersState::zoomIn, {"image.zoom"}},
        {ViewerMode::video, &ViewersState::toggleVideoImmersive, {"video.setImmersive"}},
        {ViewerMode::image, &ViewersState::toggleVideoImmersive, {}},
        {ViewerMode::document, &ViewersState::skipForward, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        m_mode = c.mode;
        takeCalls();
        (m_viewers.get()->*c.command)();
        EXPECT_EQ(takeCalls(), c.calls);
    }
}

TEST_F(ViewersAreaTest, ClosingThePrimaryWindowStopsThePlayersAndClosesOnlyAViewerInFront) {
    m_mode = ViewerMode::video;
    m_viewers->stopPlaybackForClosedWindow();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"video.recordProgress", "video.pause", "video.cancelPendingOpen",
                                                      "audio.pause"}));
    EXPECT_EQ(m_links.playback, std::vector<bool>{false});
    EXPECT_EQ(m_links.names, std::vector<std::string>{"closeViewer"});

    m_links = {};
    m_mode = ViewerMode::browser;
    m_viewers->stopPlaybackForClosedWindow();
    EXPECT_EQ(m_links.playback, std::vector<bool>{false});
    EXPECT_TRUE(m_links.names.empty());
}

TEST_F(ViewersAreaTest, DocumentTargetsAndLinksLeaveThroughTheLinks) {
    // Nothing selected: no target goes anywhere.
    m_viewers->jumpToDocumentLocation(DocumentOutline::MediaTime{12});
    EXPECT_TRUE(m_links.names.empty());

    show(ViewerMode::document, "doc.md");
    m_viewers->jumpToDocumentLocation(DocumentOutline::MediaTime{12});
    ASSERT_TRUE(m_links.directOpen);
    EXPECT_EQ(*m_links.directOpen, std::make_tuple(m_folder / "doc.md", std::optional<double>(12), true, true));

    // Another file of the folder opens on a later turn, with the document as its way back.
    m_viewers->performDocumentLinkAction(QUrl("other.md"), m_folder / "doc.md");
    EXPECT_FALSE(m_links.linkedFile);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_links.linkedFile.has_value(); }));
    EXPECT_EQ(*m_links.linkedFile, std::make_pair(m_folder / "other.md", m_folder / "doc.md"));

    // A refusal is the window's message.
    m_viewers->performDocumentLinkAction(QUrl("mailto:me@example.org"), m_folder / "doc.md");
    EXPECT_EQ(m_window.lastErrorMessage(), "Tovrin does not open mailto links from a document.");
}

TEST_F(ViewersAreaTest, TheTextSizeStartsAtTheSystemSizeAndIsTheAreasToAnnounceAndStore) {
    EXPECT_EQ(m_viewers->documentTextSize(), 17);
    std::vector<PropertyId> changes;
    QObject::connect(m_viewers.get(), &ViewersState::changed, [&](PropertyId id) { changes.push_back(id); });
    m_mode = ViewerMode::document;
    m_viewers->zoomIn();
    m_viewers->setDocumentTextSize(100);
    EXPECT_EQ(m_viewers->documentTextSize(), ViewersState::kMaximumDocumentTextSize);
    EXPECT_EQ(m_defaults->value(kDocumentTextSizeKey).toDouble(), ViewersState::kMaximumDocumentTextSize);
    m_viewers->zoomToFit();
    EXPECT_EQ(m_viewers->documentTextSize(), 17);
    EXPECT_EQ(m_defaults->value(kDocumentTextSizeKey).toDouble(), 17);
    ASSERT_FALSE(changes.empty());
    for (PropertyId id : changes) EXPECT_EQ(id, ViewersProperty::documentTextSize);
}

}  // namespace
}  // namespace tovrin
