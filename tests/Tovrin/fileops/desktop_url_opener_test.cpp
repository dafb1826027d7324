#include "Tovrin/fileops/fileops_ui/desktop_url_opener.h"

#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QObject>

#include <gtest/gtest.h>

TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_fileops_ui_tests")

namespace tovrin {
namespace {

// Takes the file URLs the desktop services are asked to open.
class FileHandler final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST(DesktopUrlOpener, OpenFolderGoesThroughTheDesktopServicesAndTheirAnswer) {
    test::TempFolder dir;
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(dir.path().string()));
    // No bus: the workspace is only asked to open.
    FileManagerActionService fileManager(
        std::make_shared<SystemFileManagerWorkspace>(QDBusConnection(QStringLiteral("none")), desktopServicesUrlOpener()));

    FileHandler handler;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "open");
    fileManager.openFolder(QUrl::fromLocalFile(QString::fromStdString(dir.path().string() + "/./")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(handler.opened, QList<QUrl>{folder});

    // The offscreen platform opens no documents: its refusal is the service's.
    try {
        fileManager.openFolder(folder);
        ADD_FAILURE() << "the offscreen platform opened a folder";
    } catch (const FileManagerActionError& error) {
        EXPECT_EQ(error, FileManagerActionError(FileManagerActionError::Kind::couldNotOpen, dir.path().filename().string()));
    }
    EXPECT_EQ(handler.opened.size(), 1);
}

}  // namespace
}  // namespace tovrin

#include "desktop_url_opener_test.moc"
