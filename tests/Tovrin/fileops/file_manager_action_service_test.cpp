/*
 * Checks revealing items and opening folders at two levels. The service tests pass URLs to a
 * FileManagerActionService built on a RecordingWorkspace, then compare the thrown error and the
 * lists of shown and opened URLs. The command tests start the tovrin-dev binary as a child process
 * on a private session bus, where either a registered object answers ShowItems or nobody does,
 * while a stub xdg-open logs its arguments to a file. Both levels expect paths to be standardised
 * before they reach the desktop. Since the child and the programs it starts finish in their own
 * time, the command tests poll for results instead of reading them at once.
 */
#include "fileops_test_support.h"

#include "tests/Tovrin/appstate/private_session_bus.h"
#include "tests/support/recording_workspace.h"
#include "tests/support/tool_runner.h"
#include "tests/support/wait_deadline.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

namespace tovrin {
namespace {

using namespace tovrin::test;
using FileManagerKind = FileManagerActionError::Kind;

// The path goes in through fromLocalFile, so a space or a percent sign in it counts as path text
// and not as URL syntax. Expected values in the tests are built this way.
QUrl fileURL(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }
// A file URL written with the path exactly as given, "." and ".." included.
QUrl rawFileURL(const std::string& path) { return QUrl(QStringLiteral("file://") + QString::fromStdString(path)); }

// Turns a throw into a value, so that a table row can hold the expected outcome; nullopt means the
// body returned normally. Only FileManagerActionError is caught: another exception type escapes
// and fails the running test.
std::optional<FileManagerActionError> refusalOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const FileManagerActionError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(FileManagerActionError, TextsNameTheItemBetweenTypographicQuotes) {
    const struct {
        FileManagerActionError error;
        std::string text;
    } cases[] = {
        {FileManagerActionError(FileManagerKind::unavailable, "Drive"),
         "\u201cDrive\u201d is unavailable. Reconnect its drive or restore folder access, then try again."},
        {FileManagerActionError(FileManagerKind::notFolder, "a.mov"), "\u201ca.mov\u201d is not a folder."},
        {FileManagerActionError(FileManagerKind::couldNotOpen, "Clips"),
         "The file manager could not open \u201cClips\u201d. Check that the location is available and you have access."},
        {FileManagerActionError(FileManagerKind::noItems), "There are no files to show in the file manager."},
        {FileManagerActionError(FileManagerKind::notFileURL), "The file manager can only open local file locations."},
    };
    // One side is a std::string, so the texts are compared by content; EXPECT_EQ on two char
    // pointers would compare addresses.
    for (const auto& c : cases) EXPECT_EQ(c.error.what(), c.text);
    // Equality has to take in the name as well as the kind, or the tables below would accept an
    // error that names the wrong item.
    EXPECT_EQ(FileManagerActionError(FileManagerKind::unavailable, "a"), FileManagerActionError(FileManagerKind::unavailable, "a"));
    EXPECT_FALSE(FileManagerActionError(FileManagerKind::unavailable, "a") == FileManagerActionError(FileManagerKind::unavailable, "b"));
    // Domain and code are pinned as literals, so a change to either fails here even if the message
    // text stays the same.
    EXPECT_EQ(FileManagerActionError(FileManagerKind::notFileURL).domain(), "FinderActionError");
    EXPECT_EQ(FileManagerActionError(FileManagerKind::notFileURL).code(), 5);
}

// The workspace is shared with the service, which lets a test read what was recorded and change
// the workspace's answer after the service was built. It has to be declared before m_service,
// whose initialiser uses it.
class FileManagerActions : public ::testing::Test {
protected:
    TempFolder m_dir;
    std::shared_ptr<RecordingWorkspace> m_workspace = std::make_shared<RecordingWorkspace>();
    FileManagerActionService m_service{m_workspace};
    void SetUp() override {
        writeText(m_dir / "a.mov", "a");
        writeText(m_dir / "b.mov", "b");
        writeText(m_dir / "Clips" / "c.mov", "c");
        // gone.mov is never created, so the link itself exists while its target does not. Reveal
        // must treat that as an unavailable item.
        fs::create_symlink(m_dir / "gone.mov", m_dir / "dangling.mov");
    }
};

// Reveal is all or nothing: in "second of two deleted" the valid a.mov must not be shown either.
// URLs are judged in list order, so a deleted file ahead of a web URL gives unavailable and not
// notFileURL. The last row resolves "/Clips/../gone.mov/." to "/gone.mov" first, and the error
// therefore names gone.mov instead of ".".
TEST_F(FileManagerActions, RevealRefusesBeforeShowingAnything) {
    const QUrl web(QStringLiteral("https://example.com/a.mov"));
    const struct {
        const char* name;
        std::vector<QUrl> urls;
        FileManagerActionError expected;
    } cases[] = {
        {"empty list", {}, FileManagerActionError(FileManagerKind::noItems)},
        {"second of two deleted", {fileURL(m_dir / "a.mov"), fileURL(m_dir / "deleted.mov")},
         FileManagerActionError(FileManagerKind::unavailable, "deleted.mov")},
        {"web URL", {web}, FileManagerActionError(FileManagerKind::notFileURL)},
        {"file then web URL", {fileURL(m_dir / "a.mov"), web}, FileManagerActionError(FileManagerKind::notFileURL)},
        {"first failing URL decides", {fileURL(m_dir / "deleted.mov"), web},
         FileManagerActionError(FileManagerKind::unavailable, "deleted.mov")},
        {"link to nothing", {fileURL(m_dir / "dangling.mov")},
         FileManagerActionError(FileManagerKind::unavailable, "dangling.mov")},
        {"named after standardising", {rawFileURL((m_dir / "Clips").string() + "/../gone.mov/.")},
         FileManagerActionError(FileManagerKind::unavailable, "gone.mov")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = refusalOf([&] { m_service.reveal(c.urls); });
        // Stops the test if nothing was thrown, because reading an empty optional on the next line
        // would be undefined.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.expected);
        EXPECT_EQ(error->what(), std::string(c.expected.what()));
    }
    // One check after the loop covers all the rows, as nothing clears these lists between them.
    EXPECT_TRUE(m_workspace->shown.empty());
    EXPECT_TRUE(m_workspace->opened.empty());
}

// "/Clips/../a.mov" becomes "/a.mov" and "/./Clips//c.mov" becomes "/Clips/c.mov". The three URLs
// must arrive as a single list in the order given, since one call per file would leave three
// entries in shown.
TEST_F(FileManagerActions, RevealShowsAllStandardisedURLsInOneCall) {
    const std::string dir = m_dir.path().string();
    m_service.reveal({rawFileURL(dir + "/Clips/../a.mov"), rawFileURL(dir + "/./Clips//c.mov"), fileURL(m_dir / "b.mov")});
    ASSERT_EQ(m_workspace->shown.size(), 1u);
    EXPECT_EQ(m_workspace->shown.front(),
              (std::vector<QUrl>{fileURL(m_dir / "a.mov"), fileURL(m_dir / "Clips" / "c.mov"), fileURL(m_dir / "b.mov")}));
    EXPECT_TRUE(m_workspace->opened.empty());
}

// The expected error and the expected opened URL are separate columns because they can occur
// together: when the desktop refuses, the workspace has already been asked to open Clips, and
// couldNotOpen reports its answer. In the other failing rows the check comes first and nothing is
// opened.
TEST_F(FileManagerActions, OpenFolderChecksTheFolderAndReportsARefusingDesktop) {
    const std::string dir = m_dir.path().string();
    const struct {
        const char* name;
        QUrl url;
        bool desktopOpens;
        std::optional<FileManagerActionError> expected;
        std::optional<QUrl> opened;
    } cases[] = {
        {"folder", rawFileURL(dir + "/Clips/./"), true, std::nullopt, fileURL(m_dir / "Clips")},
        {"file", fileURL(m_dir / "a.mov"), true, FileManagerActionError(FileManagerKind::notFolder, "a.mov"), std::nullopt},
        {"missing folder", rawFileURL(dir + "/Clips/../Unplugged"), true,
         FileManagerActionError(FileManagerKind::unavailable, "Unplugged"), std::nullopt},
        {"web URL", QUrl(QStringLiteral("https://example.com/")), true, FileManagerActionError(FileManagerKind::notFileURL),
         std::nullopt},
        {"desktop refuses", fileURL(m_dir / "Clips"), false, FileManagerActionError(FileManagerKind::couldNotOpen, "Clips"),
         fileURL(m_dir / "Clips")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row compares the whole opened list, so entries of the row before must go. The shown
        // list is left to build up and is checked once at the end.
        m_workspace->opened.clear();
        m_workspace->opens = c.desktopOpens;
        EXPECT_EQ(refusalOf([&] { m_service.openFolder(c.url); }), c.expected);
        // A row without an opened URL expects an empty list, which proves that the refusal came
        // before the workspace was asked.
        EXPECT_EQ(m_workspace->opened, c.opened ? std::vector<QUrl>{*c.opened} : std::vector<QUrl>{});
    }
    EXPECT_TRUE(m_workspace->shown.empty());
}

// A stand-in file manager on the private bus that records ShowItems calls.
class FakeFileManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One inner list per call: the outer size counts D-Bus calls, the inner size the URIs in one
    // of them.
    QList<QStringList> calls;
    QStringList startupIds;

public slots:
    // The parameter types form the D-Bus signature, an array of strings and a string. A caller's
    // message must match it to reach this slot.
    void ShowItems(const QStringList& uris, const QString& startupId) {
        calls << uris;
        startupIds << startupId;
    }
};

// tovrin-dev against a private session bus with a stub xdg-open first on
// PATH, run without blocking this thread so the fake can answer.
class FileManagerCommands : public ::testing::Test {
protected:
    TempFolder m_dir;
    PrivateSessionBus m_bus;
    // Built from m_dir, so it must stay declared after it. The file does not exist until the stub
    // first runs, because the shell's ">>" creates it; its absence therefore means that nothing
    // was opened.
    fs::path m_openLog = m_dir / "xdg-open.log";

    void SetUp() override {
        // printf repeats its format for each argument, giving one log line per argument, and
        // appending keeps the lines of earlier starts.
        writeText(m_dir / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + m_openLog.string() + "'\n");
        // Without the execute bit a PATH lookup would pass over the stub and could find the
        // system's own xdg-open.
        fs::permissions(m_dir / "bin" / "xdg-open", fs::perms::owner_all);
        writeText(m_dir / "Media" / "a clip.mov", "a");
        writeText(m_dir / "Media" / "b.mov", "b");
        writeText(m_dir / "Other" / "c.mov", "c");
    }

    // Runs tovrin-dev to its end with the given arguments and collects exit code, output and error
    // text. The inherited environment is kept except for two entries: the bus address is replaced,
    // so the child never talks to the user's session, and the stub's folder is put in front of
    // PATH.
    ToolResult run(const QStringList& args) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        env.insert(QStringLiteral("PATH"), QString::fromStdString((m_dir / "bin").string()) + QLatin1Char(':') +
                                               env.value(QStringLiteral("PATH")));
        tool.setProcessEnvironment(env);
        tool.start(QString::fromUtf8(TOVRIN_BINARY_DIR) + QStringLiteral("/bin/tovrin-dev"), args);
        // EXPECT is used because googletest's ASSERT macros return without a value and so cannot
        // stand in a function that returns one.
        EXPECT_TRUE(tool.waitForStarted(test::eventWaitMs()));
        // QProcess::waitForFinished would block this thread, and the fake's ShowItems slot, which
        // lives on it, could not run while the child needs its reply.
        EXPECT_TRUE(waitUntil([&] { return tool.state() == QProcess::NotRunning; }));
        ToolResult result;
        // The exit code means nothing after a crash, so a crash becomes -1 and cannot pass for
        // success.
        result.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        result.out = tool.readAllStandardOutput().toStdString();
        result.err = tool.readAllStandardError().toStdString();
        return result;
    }

    // What the stub was started with, one argument a line, in any order
    // (each start is its own detached process).
    std::multiset<std::string> openedWithin(std::size_t expected) {
        // The result of the wait is ignored on purpose: after a timeout the function returns
        // whatever was logged, and the caller's comparison fails with those lines in its message.
        waitUntil([&] {
            std::istringstream in(readText(m_openLog));
            std::size_t lines = 0;
            for (std::string line; std::getline(in, line);) ++lines;
            return lines >= expected;
        });
        // The log is read afresh, so lines added since the wait ended are included. A multiset
        // keeps duplicates, which lets a folder opened twice show up.
        std::multiset<std::string> opened;
        std::istringstream in(readText(m_openLog));
        for (std::string line; std::getline(in, line);) opened.insert(line);
        return opened;
    }

    // The encoded form is what goes over the bus and to xdg-open: "a clip.mov" becomes
    // "a%20clip.mov".
    std::string uri(const fs::path& path) const { return fileURL(path).toEncoded().toStdString(); }
};

TEST_F(FileManagerCommands, RevealMakesOneShowItemsCallWithStandardisedURIs) {
    FakeFileManager fake;
    QDBusConnection service = m_bus.connect("file-manager");
    // The object is registered before the name, so that a caller who can find the service also
    // finds something to answer at this path.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // A second witness on the same bus. The match rule limits its output to method calls on the
    // file manager interface, so calls can be counted apart from what the fake records.
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--address"), m_bus.address(),
                   QStringLiteral("type='method_call',interface='org.freedesktop.FileManager1'")});
    ASSERT_TRUE(monitor.waitForStarted(test::eventWaitMs()));
    QByteArray seen;
    // The monitor is attached once the bus has taken its name away again.
    ASSERT_TRUE(waitUntil([&] {
        // Each read empties the process's buffer, so the pieces are collected in seen for the
        // searches further down.
        seen += monitor.readAllStandardOutput();
        return seen.contains("NameLost");
    }));

    const std::string media = (m_dir / "Media").string();
    const auto result = run({QStringLiteral("files"), QStringLiteral("reveal"),
                             QString::fromStdString(media + "/./a clip.mov"),
                             QString::fromStdString(media + "/../Other//c.mov")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const QStringList expected{QString::fromStdString(uri(m_dir / "Media" / "a clip.mov")),
                               QString::fromStdString(uri(m_dir / "Other" / "c.mov"))};
    // Guards the front() below, which is undefined on an empty list.
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls.front(), expected);
    EXPECT_EQ(fake.startupIds, QStringList{QString()});
    EXPECT_TRUE(expected.front().endsWith(QLatin1String("/Media/a%20clip.mov")));
    EXPECT_EQ(nlohmann::json::parse(result.out)["revealed"],
              nlohmann::json::array({expected[0].toStdString(), expected[1].toStdString()}));

    // The monitor is a separate process and may print after the tool has exited, so the test waits
    // for the last URI before it stops the monitor.
    ASSERT_TRUE(waitUntil([&] {
        seen += monitor.readAllStandardOutput();
        return seen.count("\"" + expected[1].toUtf8() + "\"") == 1;
    }));
    monitor.terminate();
    monitor.waitForFinished(test::eventWaitMs());
    // Picks up what was printed up to the monitor's end, so that a second ShowItems call would be
    // counted too.
    seen += monitor.readAllStandardOutput();
    EXPECT_EQ(seen.count("member=ShowItems"), 1) << seen.toStdString();
    for (const QString& u : expected) EXPECT_TRUE(seen.contains("string \"" + u.toUtf8() + "\"")) << seen.toStdString();
    EXPECT_FALSE(present(m_openLog));  // the file manager answered; nothing else was opened
}

// No object is registered on the bus here, so reveal falls back to the desktop. Three files lie in
// two folders, and the two in Media must lead to one open: the expected log has two lines, not
// three.
TEST_F(FileManagerCommands, WithoutAFileManagerTheParentFoldersAreOpened) {
    const auto result = run({QStringLiteral("files"), QStringLiteral("reveal"),
                             QString::fromStdString((m_dir / "Media" / "a clip.mov").string()),
                             QString::fromStdString((m_dir / "Media" / "b.mov").string()),
                             QString::fromStdString((m_dir / "Other" / "c.mov").string())});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(openedWithin(2), (std::multiset<std::string>{uri(m_dir / "Media"), uri(m_dir / "Other")}));
}

TEST_F(FileManagerCommands, OpenFolderUsesTheDesktopAndRefusalsExitWithTheirText) {
    auto result = run({QStringLiteral("files"), QStringLiteral("open-folder"),
                       QString::fromStdString((m_dir / "Other").string() + "/../Media/")});
    // "Other/../Media/" must reach the stub as Media, without the trailing slash.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(openedWithin(1), (std::multiset<std::string>{uri(m_dir / "Media")}));

    const struct {
        QStringList args;
        std::string text;
    } refusals[] = {
        {{QStringLiteral("open-folder"), QString::fromStdString((m_dir / "Media" / "b.mov").string())},
         "\u201cb.mov\u201d is not a folder."},
        {{QStringLiteral("reveal"), QString::fromStdString((m_dir / "Media" / "b.mov").string()),
          QString::fromStdString((m_dir / "Media" / "gone.mov").string())},
         "\u201cgone.mov\u201d is unavailable. Reconnect its drive or restore folder access, then try again."},
    };
    // The other refusals are the service's own, covered above.
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.text);
        // The refusal text belongs on standard error, and standard output stays empty so that a
        // reader of the JSON gets no partial result.
        result = run(QStringList{QStringLiteral("files")} + r.args);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.err.find(r.text), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty());
    }
    // The single line is the open of Media from the start of this test.
    EXPECT_EQ(openedWithin(1).size(), 1u);  // no refusal reached the desktop
}

}  // namespace
}  // namespace tovrin

#include "file_manager_action_service_test.moc"
