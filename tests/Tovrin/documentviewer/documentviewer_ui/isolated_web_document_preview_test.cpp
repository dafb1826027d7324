// The isolated web preview on a real Qt WebEngine and Qt PDF, offscreen:
// a page that reaches for the network and for files outside its folder
// shows while a loopback server sees no connection and no outside file is
// opened; links, jumps, find, a killed renderer and the context menu.
#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"
#include "Tovrin/documentviewer/web_engine_preparation.h"
#include "Tovrin/documentviewer/webpage_ui/isolated_web_page.h"

#include "tests/support/event_wait.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"
#include "tests/support/web_document_fixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

// Chromium inside libQt6WebEngineCore frees some objects through a base
// without a virtual destructor and keeps process-lifetime allocations, none of
// it ours: the sanitized build lets those pass (whatever ASAN_OPTIONS says
// otherwise) and still checks everything of ours.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
// The macro has to expand to a string literal, since it is joined to the one before it at compile
// time.
extern "C" const char* __lsan_default_options() { return "suppressions=" TOVRIN_QTWEBENGINE_LSAN_SUPP; }

namespace {
// Chromium's switches go in before the application exists.
const bool kPrepared = [] {
    // Only set when empty, so a platform chosen by whoever runs the test is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    tovrin::prepareIsolatedWebEngine();
    return true;
}();
}  // namespace

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_documentviewer_webengine_tests")

namespace tovrin {
namespace {

using Phase = WebDocumentFindController::Phase;

// Runs events for the whole time given. It serves checks that something does not happen, where
// there is no event to wait for, and gives the renderer process time between input events.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) test::awaitEvents(5);
}

// Opens of files under a folder, seen through inotify.
class OpenWatch {
public:
    // Inotify reports opens and reads by any process, which matters because the page is handled by
    // processes other than the test's. A watch covers the folder and its direct entries, not
    // deeper folders. The descriptor is non-blocking so that events() can empty the queue and
    // return, and close-on-exec so that child processes do not inherit it.
    explicit OpenWatch(const std::filesystem::path& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() { ::close(m_fd); }
    // Takes the events off the queue, so each call counts only those since the previous one.
    int events() const {
        char buffer[4096];
        int count = 0;
        // One read can return several records of different lengths: a fixed header followed by len
        // bytes of name. Stepping by the header size alone would land inside a name. With the
        // queue empty, read() returns -1 and the loop ends.
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++count;
        return count;
    }

private:
    int m_fd;
};

// Each test gets its own loopback server, page folder and preview. The preview's callbacks only
// record into the fields, and the tests wait on those fields.
class WebPreview : public ::testing::Test {
protected:
    void SetUp() override {
        // No port is given, so the system picks a free one. The fixture page below is written with
        // that port in its references, so the server has to be listening first.
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time. Each is counted and closed without an answer.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->close();
                socket->deleteLater();
            }
        });
        m_fixture = test::makeWebDocumentFixture(m_root.path(), "127.0.0.1:" + std::to_string(m_server.serverPort()));
        m_preview = std::make_unique<IsolatedWebDocumentPreview>(&m_find, makeIsolatedWebPage);
        // The callbacks are set before the first update(), so no load or failure can go
        // unrecorded.
        m_preview->onActivateLink = [this](const QUrl& url) { m_links.push_back(url); };
        m_preview->onLoaded = [this] { ++m_loaded; };
        m_preview->onFailure = [this](const DocumentPreviewError& error) { m_failures.push_back(error.kind()); };
        m_preview->resize(640, 480);
        m_preview->show();
    }
    // The callbacks write to fields declared after m_preview, which would be destroyed before it.
    // Ending the preview here keeps them from touching fields that are gone.
    void TearDown() override { m_preview.reset(); }

    // Null while a PDF is shown, since the cast of a null widget is null.
    QWebEngineView* webView() const { return qobject_cast<QWebEngineView*>(m_preview->webView()); }

    // Waits for a load or a failure, so a failing page ends the wait early. It suits the first
    // load of a test only: m_loaded is never reset, so later loads compare with a saved count.
    bool loadPage() {
        QElapsedTimer timer;
        timer.start();
        m_preview->update(m_fixture.page, std::nullopt);
        const bool loaded = test::runEventsUntil([this] { return m_loaded > 0 || !m_failures.empty(); });
        ::testing::Test::RecordProperty("firstLoadMs", static_cast<int>(timer.elapsed()));
        std::printf("isolated preview: the HTML fixture loaded in %lld ms\n", static_cast<long long>(timer.elapsed()));
        return loaded && m_failures.empty();
    }
    // The links of the fixture page are told apart by height alone, with x fixed at 30. The events
    // go to the view's focus proxy, the inner widget that takes input for the page. The pauses let
    // the renderer handle each event before the next.
    void click(int y) {
        QWidget* target = webView()->focusProxy();
        ASSERT_TRUE(target);
        QTest::mouseMove(target, QPoint(30, y));
        settle(50);
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(30, y));
        settle(50);
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(30, y));
        settle(50);
    }

    test::TempFolder m_root;
    QTcpServer m_server;
    int m_connections = 0;
    test::WebDocumentFixture m_fixture;
    WebDocumentFindController m_find;
    std::unique_ptr<IsolatedWebDocumentPreview> m_preview;
    std::vector<QUrl> m_links;
    int m_loaded = 0;
    std::vector<DocumentPreviewError::Kind> m_failures;
};

TEST_F(WebPreview, TheProfileIsOffTheRecordWithScriptsPluginsAndStorageOff) {
    QWebEngineProfile& profile = isolatedWebProfile();
    EXPECT_TRUE(profile.isOffTheRecord());
    EXPECT_TRUE(profile.storageName().isEmpty());
    EXPECT_EQ(profile.httpCacheType(), QWebEngineProfile::MemoryHttpCache);
    EXPECT_EQ(profile.persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
    EXPECT_FALSE(profile.isSpellCheckEnabled());
    const QWebEngineSettings* settings = profile.settings();
    // Each attribute is checked separately, and the message gives its number, so one that is left
    // on can be named from the output.
    for (const auto off : {QWebEngineSettings::JavascriptEnabled, QWebEngineSettings::JavascriptCanOpenWindows,
                           QWebEngineSettings::LocalContentCanAccessRemoteUrls, QWebEngineSettings::PluginsEnabled,
                           QWebEngineSettings::PdfViewerEnabled, QWebEngineSettings::DnsPrefetchEnabled,
                           QWebEngineSettings::AutoLoadIconsForPage, QWebEngineSettings::LocalStorageEnabled,
                           QWebEngineSettings::WebGLEnabled, QWebEngineSettings::ScreenCaptureEnabled,
                           QWebEngineSettings::HyperlinkAuditingEnabled, QWebEngineSettings::NavigateOnDropEnabled})
        EXPECT_FALSE(settings->testAttribute(off)) << off;
    // Left on because a page's pictures are files next to it. What keeps the page to its own
    // folder is checked by the next test, not by this setting.
    EXPECT_TRUE(settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    // Schemes the engine does not handle itself, such as mailto, are let through on a click but
    // not when the page tries them alone.
    EXPECT_EQ(settings->unknownUrlSchemePolicy(), QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
}

TEST_F(WebPreview, AHostilePageShowsWithNothingFetchedAndNothingOutsideRead) {
    // Both watches start before the load, so the very first open is seen. The second is the
    // counterpart of the first: it has to see events, or silence outside would prove nothing.
    OpenWatch outside(m_fixture.outside);
    OpenWatch docs(m_fixture.page.parent_path());
    std::vector<QWebEngineDownloadRequest::DownloadState> downloads;
    // The state is noted when the signal reaches this slot, so a cancelled state means that the
    // refusal had already happened by then.
    QObject::connect(&isolatedWebProfile(), &QWebEngineProfile::downloadRequested, &m_server,
                     [&downloads](QWebEngineDownloadRequest* download) { downloads.push_back(download->state()); });
    ASSERT_TRUE(loadPage());
    // The archive in a frame asks for a download (below); then the refresh, the
    // frames and the hints have their time to fetch or read anything.
    ASSERT_TRUE(test::runEventsUntil([&] { return !downloads.empty(); }));
    // Nothing marks the end of things that should not happen, so the page simply gets a second and
    // a half to try.
    settle(1500);
    EXPECT_EQ(m_connections, 0);
    EXPECT_EQ(outside.events(), 0);
    EXPECT_EQ(webView()->page()->title(), "Isolated");  // the script did not run
    EXPECT_EQ(webView()->url().fileName(), "page.html");  // the refresh was cancelled
    EXPECT_TRUE(m_failures.empty());
    EXPECT_TRUE(m_links.empty());
    EXPECT_GT(docs.events(), 0);  // the page and its folder's files were read
    // The archive in a frame asks for a download, which is refused before it starts.
    EXPECT_EQ(downloads.size(), 1u);
    for (const auto state : downloads) EXPECT_EQ(state, QWebEngineDownloadRequest::DownloadCancelled);
    EXPECT_FALSE(std::filesystem::exists(
        std::filesystem::path(isolatedWebProfile().downloadPath().toStdString()) /
        "archive.zip"));

    // Clicking: other documents and mail go to the host once each, the ping nowhere.
    click(20);
    // The three heights are the links to other.html, the mail address and third.html, in that
    // order.
    click(60);
    click(100);
    ASSERT_TRUE(test::runEventsUntil([this] { return m_links.size() >= 3; }));
    // The wait above ends at the third link. This extra time lets a second report of the same
    // click, or a late ping, show up before the exact count is checked.
    settle(300);
    EXPECT_EQ(m_connections, 0);
    ASSERT_EQ(m_links.size(), 3u);
    EXPECT_EQ(m_links[0].fileName(), "other.html");
    EXPECT_EQ(m_links[1], QUrl("mailto:someone@example.com"));
    EXPECT_EQ(m_links[2].fileName(), "third.html");

    // A fragment of this document is followed inside the view.
    click(140);
    ASSERT_TRUE(test::runEventsUntil([this] { return webView()->page()->scrollPosition().y() > 100; }));
    EXPECT_TRUE(test::runEventsUntil([this] { return webView()->url().fragment() == "bottom"; }));
    // Still three: following the fragment did not go through the host.
    EXPECT_EQ(m_links.size(), 3u);

    // A base pointing elsewhere makes every reference remote: none is fetched.
    const int loaded = m_loaded;
    // The count from before is the reference, since m_loaded is already above zero from the first
    // page.
    m_preview->update(m_fixture.page.parent_path() / "based.html", std::nullopt);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_loaded > loaded; }));
    settle(500);
    EXPECT_EQ(m_connections, 0);
    EXPECT_EQ(outside.events(), 0);

    // The server does count a connection that is made.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, m_server.serverPort());
    // Exactly one, so the zeros above came from a counter that works and no late connection from
    // the pages slipped in.
    EXPECT_TRUE(test::runEventsUntil([this] { return m_connections == 1; }));
}

TEST_F(WebPreview, FindFindsAndStepsAndAJumpLoadsOnce) {
    ASSERT_TRUE(loadPage());
    m_find.update("NEEDLE", false);
    // This wait works only because update() leaves the phase at searching until the answer comes.
    // Otherwise it would end at once on the previous result.
    ASSERT_TRUE(test::runEventsUntil([this] { return m_find.phase() != Phase::searching; }));
    EXPECT_EQ(m_find.phase(), Phase::match);
    // The same word with the flag changed: a step from the current match, not a new search text.
    m_find.update("NEEDLE", true);
    ASSERT_TRUE(test::runEventsUntil([this] { return m_find.phase() != Phase::searching; }));
    EXPECT_EQ(m_find.phase(), Phase::match);
    m_find.update("absent-word", false);
    ASSERT_TRUE(test::runEventsUntil([this] { return m_find.phase() != Phase::searching; }));
    EXPECT_EQ(m_find.phase(), Phase::noMatch);

    const int before = m_loaded;
    // The first value numbers the jump. A new number makes the preview go to the place and report
    // one more load.
    m_preview->update(m_fixture.page, DocumentWebJump{1, m_fixture.page, "bottom"});
    ASSERT_TRUE(test::runEventsUntil([&] { return m_loaded > before; }));
    EXPECT_TRUE(test::runEventsUntil([this] { return webView()->page()->scrollPosition().y() > 100; }));
    // Find has to be usable again once the jump has finished.
    EXPECT_TRUE(m_find.ready());
    // Repeating number 1 has to do nothing, since update() can be called again with unchanged
    // values. The pause gives a wrong second load time to appear.
    m_preview->update(m_fixture.page, DocumentWebJump{1, m_fixture.page, "bottom"});
    settle(200);
    EXPECT_EQ(m_loaded, before + 1);
    // The same place again (a second click on one outline entry) also ends.
    m_preview->update(m_fixture.page, DocumentWebJump{2, m_fixture.page, "bottom"});
    EXPECT_TRUE(test::runEventsUntil([&] { return m_loaded == before + 2; }));
    // Number 3 goes to another place in the same file, and again adds exactly one load.
    m_preview->update(m_fixture.page, DocumentWebJump{3, m_fixture.page, "top"});
    EXPECT_TRUE(test::runEventsUntil([&] { return m_loaded == before + 3; }));
    EXPECT_TRUE(m_failures.empty());
}

TEST_F(WebPreview, ContextMenuKeepsOnlyCopyAndCopyLink) {
    ASSERT_TRUE(loadPage());
    QWebEngineView& view = *webView();
    QMenu menu;
    for (const auto action : {QWebEnginePage::Back, QWebEnginePage::Reload, QWebEnginePage::Copy,
                              QWebEnginePage::OpenLinkInNewWindow, QWebEnginePage::CopyLinkToClipboard,
                              QWebEnginePage::DownloadLinkToDisk, QWebEnginePage::InspectElement,
                              QWebEnginePage::SavePage, QWebEnginePage::ViewSource}) {
        menu.addAction(view.pageAction(action));
        // A separator after each of the nine actions makes eighteen entries. Two are expected to
        // remain, so pruning has to drop the separators as well as the other actions.
        menu.addSeparator();
    }
    pruneDocumentContextMenu(menu, view.pageAction(QWebEnginePage::Copy),
                             view.pageAction(QWebEnginePage::CopyLinkToClipboard));
    ASSERT_EQ(menu.actions().size(), 2);
    // The kept entries are the view's own actions, compared by pointer, and stay in their order.
    EXPECT_EQ(menu.actions()[0], view.pageAction(QWebEnginePage::Copy));
    EXPECT_EQ(menu.actions()[1], view.pageAction(QWebEnginePage::CopyLinkToClipboard));

    // A right click on a link opens the pruned menu: Copy Link only.
    QWidget* target = view.focusProxy();
    ASSERT_TRUE(target);
    // The same point as the first link in the click tests.
    QTest::mouseMove(target, QPoint(30, 20));
    settle(50);
    QTest::mousePress(target, Qt::RightButton, {}, QPoint(30, 20));
    QTest::mouseRelease(target, Qt::RightButton, {}, QPoint(30, 20));
    QMenu* shown = nullptr;
    // The view opens the menu itself, in its own time, so it is looked for among the visible
    // top-level widgets.
    ASSERT_TRUE(test::runEventsUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QMenu*>(widget); candidate && candidate->isVisible()) shown = candidate;
        return shown != nullptr;
    }));
    // Nothing is selected on the page, so Copy is absent and the link action stands alone.
    EXPECT_EQ(shown->actions(), QList<QAction*>{view.pageAction(QWebEnginePage::CopyLinkToClipboard)});
    shown->close();

    QMenu other;
    // With neither kept action in the menu the result is empty, not a menu of leftovers.
    other.addAction(view.pageAction(QWebEnginePage::Reload));
    pruneDocumentContextMenu(other, view.pageAction(QWebEnginePage::Copy),
                             view.pageAction(QWebEnginePage::CopyLinkToClipboard));
    EXPECT_TRUE(other.actions().isEmpty());
}

TEST_F(WebPreview, AKilledRendererReportsRendererTerminated) {
    ASSERT_TRUE(loadPage());
    const qint64 pid = webView()->page()->renderProcessPid();
    // Has to come before the kill: a pid of 0 would send the signal to the test's own process
    // group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(test::runEventsUntil([this] { return !m_failures.empty(); }));
    // One failure and no more, even though the page had loaded before.
    EXPECT_EQ(m_failures, std::vector{DocumentPreviewError::Kind::rendererTerminated});
    // The find controller has to learn of it too, or a search could wait for an answer from a
    // process that is gone.
    EXPECT_EQ(m_find.phase(), Phase::failed);
}

TEST_F(WebPreview, ADocumentWhoseNameIsNotUtf8LoadsWithItsPicture) {
    const auto folder = m_fixture.page.parent_path();
    // A lone E9 byte is not valid UTF-8, so this name cannot go through a UTF-8 string and come
    // back the same.
    const std::filesystem::path document = folder / "caf\xE9.html";
    std::ofstream(document) << "<body style='margin:0'><img src='%FE%FF.png' style='display:block'>"
                            << "<a href='#end'>word</a></body>";
    // Drawn at 40 by 30. With no body margin and the picture as a block, it covers the top left
    // corner of the page.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "probe.png").string()), "PNG"));
    // Saved under a plain name first because QImage takes a QString, which cannot carry these two
    // raw bytes. The page refers to them percent-encoded, as %FE%FF.
    std::filesystem::rename(folder / "probe.png", folder / "\xFE\xFF.png");
    m_preview->update(document, std::nullopt);
    ASSERT_TRUE(test::runEventsUntil([this] { return m_loaded > 0 || !m_failures.empty(); }));
    EXPECT_TRUE(m_failures.empty());
    m_find.update("word", false);
    ASSERT_TRUE(test::runEventsUntil([this] { return m_find.phase() != Phase::searching; }));
    EXPECT_EQ(m_find.phase(), Phase::match);
    // The picture came through the folder rule, byte-named as it is.
    EXPECT_TRUE(test::runEventsUntil([this] {
        // Painting can come after the load is reported, so the view is grabbed again until pixel
        // (10, 10), inside the picture, is red.
        const QImage shot = webView()->grab().toImage();
        return !shot.isNull() && shot.pixelColor(10, 10) == QColor(Qt::red);
    }));
}

// The gallery's two views, drawn by tovrin-dev (which runs WebEngine the same way).
TEST(WebPreviewShot, BothViewsAreDrawnWithTheirContent) {
    test::TempFolder folder;
    // Added after the options already set, so those are kept and this one comes last. The colon is
    // needed only when there is something before it.
    std::string asan = qEnvironmentVariable("ASAN_OPTIONS").toStdString();
    asan += std::string(asan.empty() ? "" : ":") + "new_delete_type_mismatch=0";
    // The tool is a separate program, so it gets the sanitizer settings through its environment
    // rather than from the functions at the top.
    const std::map<std::string, std::string> env = {{"ASAN_OPTIONS", asan},
                                                    {"LSAN_OPTIONS", "suppressions=" TOVRIN_QTWEBENGINE_LSAN_SUPP}};
    for (const char* name : {"document.web.html", "document.web.pdf"}) {
        const auto png = (folder / (std::string(name) + ".png")).string();
        const auto result = test::runTovrinDev({"ui", "shot", "--widget", name, "--out", png}, env, folder.path());
        ASSERT_EQ(result.exitCode, 0) << name << ": " << result.err;
        const QImage image(QString::fromStdString(png));
        ASSERT_EQ(image.size(), QSize(640, 480)) << name;
        // Dark text on a light page, not an empty pane.
        int dark = 0;
        // Every second pixel in both directions gives 320 × 240 = 76,800 samples. More than 100 of
        // them have to be darker than gray level 100, which an empty light pane would not reach.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) dark += qGray(image.pixel(x, y)) < 100;
        EXPECT_GT(dark, 100) << name;
    }
}

TEST_F(WebPreview, APdfShowsJumpsToItsSecondPageAndFindsAWord) {
    const auto pdf = test::makeTwoPagePdf(m_root.path() / "docs" / "two.pdf");
    m_preview->update(pdf, std::nullopt);
    ASSERT_TRUE(test::runEventsUntil([this] { return m_loaded > 0 || !m_failures.empty(); }));
    ASSERT_TRUE(m_failures.empty());
    // A PDF is shown by the PDF view and creates no web view, so the two accessors tell which one
    // is in use.
    ASSERT_TRUE(m_preview->pdfView());
    EXPECT_FALSE(m_preview->webView());
    m_preview->update(pdf, DocumentWebJump{7, pdf, "page=2"});
    ASSERT_TRUE(test::runEventsUntil([this] { return m_loaded > 1; }));
    // The fragment counts pages from 1 and the navigator from 0, so "page=2" ends at index 1.
    EXPECT_EQ(m_preview->pdfView()->pageNavigator()->currentPage(), 1);

    m_find.update("ALPHA", false);
    ASSERT_TRUE(test::runEventsUntil([this] { return m_find.phase() != Phase::searching; }));
    EXPECT_EQ(m_find.phase(), Phase::match);
    // The view was on the second page, so finding a word on the first has to move it back as well
    // as report the match.
    EXPECT_EQ(m_preview->pdfView()->pageNavigator()->currentPage(), 0);
    m_find.update("zulu", false);
    ASSERT_TRUE(test::runEventsUntil([this] { return m_find.phase() != Phase::searching; }));
    EXPECT_EQ(m_find.phase(), Phase::noMatch);

    // A damaged PDF is a rendererFailed, not a blank pane.
    std::ofstream(m_root.path() / "docs" / "cut.pdf") << "%PDF-1.4\n1 0 obj\n<< /Type /Catalog";
    // The file has a PDF header but stops inside its first object, so it looks like a PDF by its
    // start and cannot be opened as one.
    m_preview->update(m_root.path() / "docs" / "cut.pdf", std::nullopt);
    ASSERT_TRUE(test::runEventsUntil([this] { return !m_failures.empty(); }));
    EXPECT_EQ(m_failures, std::vector{DocumentPreviewError::Kind::rendererFailed});
}

}  // namespace
}  // namespace tovrin
