// The desktop's area: the file manager's reveal, asked of a stand-in file
// manager on a private dbus-daemon, its refusals and the folder opened when
// no file manager answers.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/fileops/file_manager_action_service.h"

#include "tests/Tovrin/appstate/private_session_bus.h"
#include "tests/support/event_wait.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {
namespace {

// A stand-in file manager on the private bus that records ShowItems calls
// and can be told to refuse them.
class FakeFileManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for each call in order of arrival, with the URIs it carried. Refused calls are in
    // here too, because the call is recorded before the refusal.
    QList<QStringList> calls;
    bool refuse = false;

public slots:
    // The slot's name and parameter types are what the bus exposes, so changing either makes the
    // call fail. The object lives in the test's thread, so calls reach it only while that thread
    // handles events.
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        calls << uris;
        // The error takes the place of the empty reply Qt would otherwise send when the slot
        // returns.
        if (refuse) sendErrorReply(QDBusError::Failed, QStringLiteral("no window"));
    }
};

// Two connections to one private bus stand for two programs: the desktop side that asks and the
// file manager that answers. No file manager is on the bus until a case publishes it, so the
// fallback can be tried first.
class DesktopStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bus = std::make_unique<test::PrivateSessionBus>();
        m_serviceConnection = std::make_unique<QDBusConnection>(m_bus->connect("file-manager"));
        // Stands in for opening a folder on the real desktop: the URL is noted and success
        // reported.
        m_workspace = std::make_shared<SystemFileManagerWorkspace>(m_bus->connect("app"), [this](const QUrl& url) {
            m_opened.push_back(url);
            return true;
        });
        DesktopState::Services services;
        // The fixture keeps its own share of the workspace, as TearDown still has to wait on it
        // after the service was moved into the desktop state.
        services.fileManagerActions = std::make_shared<FileManagerActionService>(m_workspace);
        m_desktop = std::make_unique<DesktopState>(std::move(services));
    }
    // A case may end once the file manager has the call, before its answer is
    // back: take the answer, so no pending call outlives the bus.
    void TearDown() override {
        // The order counts: first the replies arrive, then their handlers run, and then objects
        // those handlers released are deleted. The last step is separate because processEvents
        // leaves deferred deletions alone when no event loop is running.
        m_workspace->waitForReplies();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void publishFileManager() {
        // The object is exported before the name is taken. The other way round, a call could find
        // the name owned but nothing at the path.
        ASSERT_TRUE(m_serviceConnection->registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fake,
                                                        QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_serviceConnection->registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    // Runs one reveal to its answer; returns whether it succeeded.
    bool reveal(const std::vector<QUrl>& urls) {
        int finished = 0;
        bool succeeded = false;
        // Connected ahead of the request, so an answer given at once, as a refusal may be, is not
        // missed.
        const auto connection = QObject::connect(m_desktop.get(), &DesktopState::fileManagerActionFinished, [&](bool ok) {
            ++finished;
            succeeded = ok;
        });
        m_desktop->revealInFileManager(urls);
        EXPECT_TRUE(test::waitUntil([&] { return finished == 1; }));
        // The handler refers to locals of this method, so it must be gone before the method
        // returns; a later signal would write to dead variables.
        QObject::disconnect(connection);
        // A second finish signal seen by now counts as a failure too, since each reveal is to be
        // answered once.
        return finished == 1 && succeeded;
    }

    QUrl existingFile(const std::string& name) {
        const auto path = m_folder / name;
        std::ofstream(path) << "x";
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }

    test::TempFolder m_folder;
    // Declared before the connections, the workspace and the desktop. Members are destroyed in
    // reverse order, so the bus goes after all that use it.
    std::unique_ptr<test::PrivateSessionBus> m_bus;
    std::unique_ptr<QDBusConnection> m_serviceConnection;
    FakeFileManager m_fake;
    std::vector<QUrl> m_opened;  // folders the desktop was asked to open
    std::shared_ptr<SystemFileManagerWorkspace> m_workspace;
    std::unique_ptr<DesktopState> m_desktop;
};

const std::string kRevealMessage = "The requested item could not be shown in the file manager.\n\nCode: TVR-APP-0001";

TEST_F(DesktopStateTest, RevealAsksTheFileManagerForTheItemsAndSetsNoMessage) {
    publishFileManager();
    // The space in the name is deliberate: it must arrive percent-encoded, as checked below.
    const QUrl a = existingFile("a clip.mp4");
    const QUrl b = existingFile("b.srt");
    EXPECT_TRUE(reveal({a, b}));
    // The finish signal does not prove that the file manager has received the call, so its arrival
    // is awaited separately.
    ASSERT_TRUE(test::waitUntil([&] { return m_fake.calls.size() == 1; }));
    EXPECT_EQ(m_fake.calls.front(), (QStringList{QString::fromUtf8(a.toEncoded()), QString::fromUtf8(b.toEncoded())}));
    EXPECT_TRUE(m_fake.calls.front().front().endsWith(QLatin1String("a%20clip.mp4")));
    EXPECT_FALSE(m_desktop->fileManagerActionErrorMessage().has_value());
}

TEST_F(DesktopStateTest, RefusedRevealsAreReportedInTheFileAreaAndLeaveTheMessage) {
    // Published although no call is expected, so that the empty call list at the end means the
    // requests were turned down before they reached the bus.
    publishFileManager();
    struct Case {
        const char* name;
        std::vector<QUrl> urls;
    };
    const std::vector<Case> cases{
        {"empty list", {}},
        {"not a file URL", {QUrl(QStringLiteral("https://example.com/a.mp4"))}},
        {"missing file", {QUrl::fromLocalFile(QString::fromStdString((m_folder / "gone.mov").string()))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each round, so a record from an earlier refusal cannot satisfy this
        // one.
        test::LogCapture log;
        // Clears the message of the round before; each refusal has to set it anew.
        m_desktop->setFileManagerActionErrorMessage(std::nullopt);
        EXPECT_FALSE(reveal(c.urls));
        EXPECT_EQ(m_desktop->fileManagerActionErrorMessage(), kRevealMessage);
        bool logged = false;
        for (const auto& record : log.records())
            logged = logged || (record.category == "Files" &&
                                record.line.find("Failure code=TVR-APP-0001 operation=filesystem.finder-open") == 0 &&
                                record.line.find("nativeDomain=FinderActionError") != std::string::npos);
        EXPECT_TRUE(logged);
    }
    EXPECT_TRUE(m_fake.calls.isEmpty());
}

TEST_F(DesktopStateTest, WithoutAFileManagerOrWhenItRefusesTheParentFolderIsOpened) {
    const QUrl file = existingFile("a.mov");
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(m_folder.path().string()));
    EXPECT_TRUE(reveal({file}));  // nobody owns the name yet
    // The folder that holds the file is opened, not the file itself.
    EXPECT_EQ(m_opened, std::vector<QUrl>{folder});
    EXPECT_FALSE(m_desktop->fileManagerActionErrorMessage().has_value());

    publishFileManager();
    m_fake.refuse = true;
    m_opened.clear();
    // Starts after the first reveal, so the record looked for below can come only from the
    // refusing file manager.
    test::LogCapture log;
    // Counts as a success even though the file manager refuses, because the folder is opened in
    // its place. That happens once the refusal is back, hence the wait that follows.
    EXPECT_TRUE(reveal({file}));
    ASSERT_TRUE(test::waitUntil([&] { return !m_opened.empty(); }));
    // The refused call is not sent a second time.
    EXPECT_EQ(m_fake.calls.size(), 1);
    EXPECT_EQ(m_opened, std::vector<QUrl>{folder});
    bool logged = false;
    for (const auto& record : log.records())
        logged = logged || record.line.find("nativeDomain=org.freedesktop.DBus.Error.Failed") != std::string::npos;
    EXPECT_TRUE(logged);

    // An answering file manager opens nothing itself.
    m_fake.refuse = false;
    m_opened.clear();
    EXPECT_TRUE(reveal({file}));
    // Two calls, because the refused one is still in the list.
    ASSERT_TRUE(test::waitUntil([&] { return m_fake.calls.size() == 2; }));
    EXPECT_TRUE(m_opened.empty());
}

}  // namespace
}  // namespace tovrin

#include "desktop_state_test.moc"
