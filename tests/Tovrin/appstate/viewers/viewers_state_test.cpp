// The viewers' area on its own, with the desktop area below it and stand-ins
// for its links: what is in front decides what a command does, a file opens
// in its viewer and the way back is walked by the area itself, and what it
// cannot do (closing, the mode, navigating, reporting playback) goes out
// through its links and nowhere else.
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/browser/system_file_access_backend.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "tests/support/event_wait.h"
#include "tests/support/recording_viewer_states.h"
#include "tests/support/temp_folder.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Does nothing, so the desktop area can be built without a real file manager being asked to open
// anything.
struct NoFileManager final : FileManagerActioning {
    void reveal(const std::vector<QUrl>&) const override {}
    void openFolder(const QUrl&) const override {}
};

// What the links were asked, in order.
struct LinkCalls {
    std::vector<std::string> names;
    std::vector<bool> playback;
    // Filled from the viewerModeAssigned signal, not by a link, and only for changes the test did
    // not make itself.
    std::vector<ViewerMode> modes;
    std::vector<QUrl> navigations;
};

// Plays the browser's part around a real ViewersState. The links read m_selected and m_viewers
// when they are called, so a test changes what the area sees by changing the fixture, then checks
// m_links and m_calls.
class ViewersAreaTest : public ::testing::Test {
protected:
    ViewersAreaTest() {
        // Both files must exist on disk: the navigation link shows only existing files, and the
        // size of doc.md is read back later.
        std::ofstream(m_folder / "doc.md") << "# Intro\n\n[next](other.md)\n";
        std::ofstream(m_folder / "other.md") << "# Other\n";
        ViewersState::Links links;
        links.selectedItem = [this] { return m_selected; };
        links.closeViewer = [this] { m_links.names.push_back("closeViewer"); };
        links.reportPlayback = [this](bool playing) { m_links.playback.push_back(playing); };
        links.signposter = [this]() -> Signposter& { return m_signposter; };
        links.updateItemAvailability = [](const FileAvailabilityState&, const fs::path&) {};
        links.applyRetrievedItem = [](const FileItem&) {};
        // A navigation shows the file when it exists (as the browser would) and is done on a later turn.
        links.navigateToLocation = [this](const QUrl& url) {
            // Recorded before the existence check, so a navigation to a missing file is still
            // listed although it changes neither mode nor selection.
            m_links.navigations.push_back(url);
            const fs::path file = url.toLocalFile().toStdString();
            if (fs::exists(file)) {
                setMode(ViewerMode::document);
                m_selected = FileItem::placeholder(file, file.filename().string(), false, MediaKind::document, false,
                                                   std::nullopt);
            }
            return QtFuture::makeReadyFuture();
        };
        links.isViewerShowingPath = [this](const std::string& path) {
            // Both conditions are needed: the selection outlives a return to the browser, where a
            // matching path no longer means the file is being viewed.
            return m_viewers->viewerMode() != ViewerMode::browser && m_selected && m_selected->url == fs::path(path);
        };
        links.openSearchMatch = [](const SearchNavigationEntry&) { return QtFuture::makeReadyFuture(); };
        ViewersState::Services services;
        services.defaults = m_defaults;
        services.audioViewerState = std::make_shared<AudioViewerState>();
        services.systemFontSize = 17;
        // Passed as a plain pointer, here and for locationWork, so m_reads has to outlive the
        // area. Member order takes care of that.
        services.chapterReads = &m_reads;
        services.fileAccess = std::make_shared<FileAccessCoordinator>(std::make_shared<SystemFileAccessBackend>());
        services.locationWork = &m_reads;
        m_viewers = std::make_unique<ViewersState>(m_preferences, m_desktop, std::move(services), std::move(links));
        m_viewers->setViewerStateCalls(std::make_shared<test::RecordingViewerStates>(m_calls));
        // The modes the area assigns itself, not those the test (as the browser) sets.
        QObject::connect(m_viewers.get(), &ViewersModel::viewerModeAssigned, [this](ViewerMode) {
            // A lambda connected without a context object runs directly inside the emit, so
            // m_settingMode still holds the value setMode gave it.
            if (!m_settingMode) m_links.modes.push_back(m_viewers->viewerMode());
        });
    }

    // Sets the mode as the browser would. The marker is raised only around the call, which keeps
    // the change out of m_links.modes.
    void setMode(ViewerMode mode) {
        m_settingMode = true;
        m_viewers->setViewerMode(mode);
        m_settingMode = false;
    }

    void show(ViewerMode mode, const std::string& name) {
        setMode(mode);
        m_selected = FileItem::placeholder(m_folder / name, name, false, MediaKind::document, false, std::nullopt);
        // Set so that a test can tell whether details of the selected item survive into the
        // detached one.
        m_selected->hasTranscript = true;
    }
    // Returns the recorded call names in order and empties the list, so each check sees only what
    // happened since the previous one.
    std::vector<std::string> takeCalls() {
        std::vector<std::string> names;
        for (const Json& call : m_calls) names.push_back(call.at("call").get<std::string>());
        m_calls.clear();
        return names;
    }

    test::TempFolder m_folder;
    // Settings go to an ini file in the temporary folder, leaving the user's own untouched.
    // m_folder must be declared earlier, since this initializer uses it.
    std::shared_ptr<QSettings> m_defaults =
        std::make_shared<QSettings>(QString::fromStdString((m_folder / "defaults.ini").native()), QSettings::IniFormat);
    StatePreferences m_preferences{m_defaults};
    DesktopState m_desktop{
        DesktopState::Services{std::make_shared<NoFileManager>(), AppRuntimeMode::uiTesting, {}, {}, {}}};
    TaskLauncher m_reads{1};
    Signposter m_signposter{"com.tovrin.test", "Viewers"};
    bool m_settingMode = false;
    std::optional<FileItem> m_selected;
    LinkCalls m_links;
    std::vector<Json> m_calls;
    // Declared last and therefore destroyed first, while the members that its links and services
    // refer to are still alive.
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
        setMode(c.mode);
        // Discards whatever the mode change itself caused, leaving only the command's calls for
        // the comparison.
        takeCalls();
        (m_viewers.get()->*c.command)();
        EXPECT_EQ(takeCalls(), c.calls);
    }
}

TEST_F(ViewersAreaTest, ClosingThePrimaryWindowStopsThePlayersAndClosesOnlyAViewerInFront) {
    setMode(ViewerMode::video);
    m_viewers->stopPlaybackForClosedWindow();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"video.recordProgress", "video.pause", "video.cancelPendingOpen",
                                                      "audio.pause"}));
    EXPECT_EQ(m_links.playback, std::vector<bool>{false});
    EXPECT_EQ(m_links.names, std::vector<std::string>{"closeViewer"});

    // Clears the first half's results; otherwise the earlier closeViewer would still be in names
    // and the browser case could not be told apart.
    m_links = {};
    setMode(ViewerMode::browser);
    m_viewers->stopPlaybackForClosedWindow();
    // Playback is reported as stopped even with the browser in front; only the close depends on
    // the mode.
    EXPECT_EQ(m_links.playback, std::vector<bool>{false});
    EXPECT_TRUE(m_links.names.empty());
}

TEST_F(ViewersAreaTest, DocumentTargetsOpenTheirFilesAndLinksKeepAWayBack) {
    // Nothing selected: no target goes anywhere.
    m_viewers->jumpToDocumentLocation(DocumentOutline::MediaTime{12});
    EXPECT_TRUE(m_links.modes.empty());
    EXPECT_FALSE(m_viewers->detachedViewerItem());

    // A media time opens the file directly: a detached item (its size read
    // off the main thread), the mode through the browser's link.
    show(ViewerMode::document, "doc.md");
    m_viewers->jumpToDocumentLocation(DocumentOutline::MediaTime{12});
    ASSERT_TRUE(m_viewers->detachedViewerItem());
    EXPECT_EQ(m_viewers->detachedViewerItem()->url, m_folder / "doc.md");
    EXPECT_TRUE(m_viewers->detachedViewerItem()->hasTranscript);
    EXPECT_EQ(m_links.modes, std::vector<ViewerMode>{ViewerMode::document});
    // The size arrives through the event loop, so the test has to pump events rather than look
    // once.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_viewers->detachedViewerItem()->fileSize.has_value(); }));
    EXPECT_EQ(*m_viewers->detachedViewerItem()->fileSize,
              static_cast<std::int64_t>(fs::file_size(m_folder / "doc.md")));

    // Another file of the folder opens on a later turn, with the document as its way back.
    m_viewers->performDocumentLinkAction(QUrl("other.md"), m_folder / "doc.md");
    // Checked before any events run, which is what shows that the call itself does not navigate.
    EXPECT_TRUE(m_links.navigations.empty());
    // Waits for both conditions, since the navigation is recorded before the area has finished
    // with its return entries, and the stack is only compared after that.
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return !m_links.navigations.empty() && !m_viewers->preservesViewerReturns(); }));
    // The link was the relative "other.md", so this also checks that it was resolved against the
    // folder of doc.md.
    EXPECT_EQ(m_links.navigations.back().toLocalFile().toStdString(), (m_folder / "other.md").native());
    using Entry = ViewersState::ViewerReturnEntry;
    const std::vector<Entry> documentEntry{Entry{(m_folder / "doc.md").native(), std::nullopt}};
    EXPECT_EQ(m_viewers->viewerReturnStack(), documentEntry);

    // A link to a file that is not shown takes its entry back.
    m_viewers->openLinkedFile(m_folder / "gone.md", m_folder / "other.md", std::nullopt);
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_viewers->preservesViewerReturns(); }));
    EXPECT_EQ(m_viewers->viewerReturnStack().size(), 1U);

    // Back: the document again, then with the stack empty the viewer closes.
    m_viewers->goBackFromViewer();
    // The entry is gone as soon as the call returns, before the navigation back has completed.
    EXPECT_TRUE(m_viewers->viewerReturnStack().empty());
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_viewers->preservesViewerReturns(); }));
    EXPECT_EQ(m_links.navigations.back().toLocalFile().toStdString(), (m_folder / "doc.md").native());
    EXPECT_TRUE(m_links.names.empty());
    // The stack is now empty, so this second step back asks for closeViewer; names was still empty
    // just before.
    m_viewers->goBackFromViewer();
    EXPECT_EQ(m_links.names, std::vector<std::string>{"closeViewer"});

    // A refusal is the window's message.
    m_viewers->performDocumentLinkAction(QUrl("mailto:me@example.org"), m_folder / "doc.md");
    EXPECT_EQ(m_desktop.lastErrorMessage(), "Tovrin does not open mailto links from a document.");
}

// Follows one size through the area: 17 from the services, one step up, a request for 100 cut to
// the maximum, then zoomToFit back to 17. The stored value is checked after the last two.
TEST_F(ViewersAreaTest, TheTextSizeStartsAtTheSystemSizeAndIsTheAreasToAnnounceAndStore) {
    EXPECT_EQ(m_viewers->documentTextSize(), 17);
    setMode(ViewerMode::document);
    std::vector<PropertyId> changes;
    QObject::connect(m_viewers.get(), &ViewersState::changed, [&](PropertyId id) { changes.push_back(id); });
    m_viewers->zoomIn();
    m_viewers->setDocumentTextSize(100);
    EXPECT_EQ(m_viewers->documentTextSize(), ViewersState::kMaximumDocumentTextSize);
    // The limited value is stored, not the 100 that was asked for.
    EXPECT_EQ(m_defaults->value(kDocumentTextSizeKey).toDouble(), ViewersState::kMaximumDocumentTextSize);
    m_viewers->zoomToFit();
    EXPECT_EQ(m_viewers->documentTextSize(), 17);
    EXPECT_EQ(m_defaults->value(kDocumentTextSizeKey).toDouble(), 17);
    // Without this the loop below would pass even if no change had been announced.
    ASSERT_FALSE(changes.empty());
    for (PropertyId id : changes) EXPECT_EQ(id, ViewersProperty::documentTextSize);
}

}  // namespace
}  // namespace tovrin
