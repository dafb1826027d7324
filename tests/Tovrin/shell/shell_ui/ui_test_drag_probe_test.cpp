// The Drag Probe window offscreen with the fixed font and locale, its parts
// found by identifier: the window's flags, size, refused close and centring,
// the participants' sizes, the installation once per process, the drop
// target's handlers and accessible value under synthesised drag events, the
// table's presses and row files, and the source's press that stays within
// the threshold. (A real drag session runs in the Xvfb flow of the binary.)
#include "Tovrin/shell/shell_ui/ui_test_drag_probe.h"

#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QAccessible>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// The two tokens differ only in letter case. The install test names the folder with the lower-case
// form and passes the upper-case one in the environment, so the two must be matched without regard
// to case.
constexpr const char* kToken = "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427";
constexpr const char* kLowerToken = "1b4e28ba-2fa1-4d2f-883f-0016d3cca427";

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string, so
// comparing a log that was never written fails without throwing.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DragProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFixedFontAndLocale();
        m_recorder = std::make_shared<UITestDragEventRecorder>(m_root.path());
        // The recorder is made the shared one before the window exists, so the participants'
        // events end up in this test's own folder.
        UITestDragEventRecorder::setShared(m_recorder);
        m_window = makeDragProbeWindow(writeDragProbePayloads(m_root.path()));
        m_window->show();
    }
    // The shared recorder is global; clearing it keeps a later test from writing into a folder
    // that is gone.
    void TearDown() override { UITestDragEventRecorder::setShared(nullptr); }

    std::string log() const { return contents(m_recorder->fileURL()); }

    // Sends one synthesised drag event of the given data to the destination.
    template <typename Event>
    bool send(QWidget* target, const QMimeData& data, Qt::DropActions actions) {
        // The action set given here is what the target sees as offered. Leave and drop events are
        // built by hand in the tests, as their constructors take other arguments.
        Event event(QPoint(20, 20), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    // Declared first and so destroyed last: the window and the recorder go before the folder that
    // holds their files.
    test::TempFolder m_root;
    std::shared_ptr<UITestDragEventRecorder> m_recorder;
    std::unique_ptr<QWidget> m_window;
};

// The caller owns the returned data, and the tests put it straight into a unique_ptr.
QMimeData* filesData(const std::vector<fs::path>& files) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const auto& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    data->setUrls(urls);
    return data;
}

}  // namespace

TEST_F(DragProbeTest, TheWindowFloatsWithoutCloseControlAndKeepsItsParticipantsSizes) {
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Drag Probe"));
    EXPECT_EQ(m_window->size(), QSize(420, 430));
    const Qt::WindowFlags flags = m_window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    // The close event is refused, so close() returns false and the window stays visible.
    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());

    auto* source = test::find<ProbeSimpleDragSourceView>(m_window.get(), kDragProbeSourceID);
    auto* table = test::find<ProbeTableView>(m_window.get(), kDragProbeTableID);
    auto* destination = test::find<ProbeDropTargetView>(m_window.get(), kDragProbeDestinationID);
    ASSERT_TRUE(source && table && destination);
    EXPECT_EQ(source->size(), QSize(380, 72));
    EXPECT_EQ(table->size(), QSize(380, 72));
    EXPECT_EQ(destination->size(), QSize(380, 90));
    // In order, top to bottom, inside the window and 14 px from its leading edge.
    EXPECT_LT(source->geometry().bottom(), table->geometry().top());
    EXPECT_LT(table->geometry().bottom(), destination->geometry().top());
    // The lower edge is compared with the window's height of 430, so a taller participant would be
    // caught here.
    EXPECT_LE(destination->geometry().bottom(), 430);
    EXPECT_EQ(source->x(), 14);
    EXPECT_EQ(source->fileURL(), m_root / "Drag Probe/probe-simple.txt");

    EXPECT_FALSE(table->horizontalHeader()->isVisible() || table->verticalHeader()->isVisible());
    EXPECT_EQ(table->rowCount(), 2);
    // Two rows of 32 fill 64 of the table's 72 pixels, leaving a strip below that the mouse test
    // clicks.
    EXPECT_EQ(table->rowHeight(0), 32);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(table->dragEnabled());
    for (int row = 0; row < 2; ++row) {
        auto* cell = test::find<QLabel>(m_window.get(), QStringLiteral("dragprobe.row.%1").arg(row));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(), QStringLiteral("Probe Row %1").arg(row));
    }
    EXPECT_EQ(table->fileURLs()[1], m_root / "Drag Probe/probe-row-1.txt");

    auto accessible = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); };
    // The interface is checked once before its role and name are read, since the query gives null
    // for a widget without one.
    ASSERT_NE(accessible(source), nullptr);
    EXPECT_EQ(accessible(source)->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible(source)->text(QAccessible::Name), QStringLiteral("Probe drag source"));
    EXPECT_EQ(accessible(destination)->text(QAccessible::Name), QStringLiteral("Probe drop destination"));
    EXPECT_EQ(accessible(destination)->text(QAccessible::Value), QStringLiteral("Probe target idle"));
    EXPECT_FALSE(fs::exists(m_recorder->fileURL()));  // showing logs nothing
}

TEST_F(DragProbeTest, TheDestinationTakesFileURLsOnlyAndLogsEachHandler) {
    auto* destination = test::find<ProbeDropTargetView>(m_window.get(), kDragProbeDestinationID);
    ASSERT_NE(destination, nullptr);
    const auto value = [&] { return QAccessible::queryAccessibleInterface(destination)->text(QAccessible::Value); };
    std::unique_ptr<QMimeData> two(filesData({"/m/a.mov", "/m/b.mov"}));

    // An accepted enter changes the accessible value to ready and writes one log line; the move
    // that follows is accepted but writes none.
    EXPECT_TRUE(send<QDragEnterEvent>(destination, *two, Qt::CopyAction | Qt::MoveAction));
    EXPECT_EQ(value(), QStringLiteral("Probe target ready"));
    EXPECT_TRUE(send<QDragMoveEvent>(destination, *two, Qt::CopyAction | Qt::MoveAction));
    // A leave event has no data, so the target must return to idle without looking at any URLs.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(destination, &leave);
    EXPECT_EQ(value(), QStringLiteral("Probe target idle"));

    EXPECT_TRUE(send<QDragEnterEvent>(destination, *two, Qt::MoveAction));
    // A drop follows an accepted enter, as in a real drag. The offered action is Move alone, so
    // the target has to accept that action while leaving the files where they are.
    QDropEvent drop(QPointF(20, 20), Qt::MoveAction, two.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(destination, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
    EXPECT_EQ(value(), QStringLiteral("Probe target idle"));
    EXPECT_TRUE(fs::exists(m_root / "Drag Probe/probe-simple.txt"));  // nothing moved

    // URLs that name no file are refused; a drag without URLs is not the target's.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/a.mov"))});
    EXPECT_FALSE(send<QDragEnterEvent>(destination, web, Qt::CopyAction | Qt::LinkAction | Qt::MoveAction));
    EXPECT_FALSE(send<QDragMoveEvent>(destination, web, Qt::MoveAction));
    EXPECT_EQ(value(), QStringLiteral("Probe target idle"));
    // The text looks like a path but is not a URL, so the drag is refused and, unlike the web
    // address, does not even add a log line.
    QMimeData text;
    text.setText(QStringLiteral("/m/a.mov"));
    EXPECT_FALSE(send<QDragEnterEvent>(destination, text, Qt::MoveAction));

    // The mask is the sum of the offered Qt actions: copy 1, move 2 and link 4, so copy with move
    // is 3 and all three are 7. The web address counts as no file, hence urls=0. The drop writes
    // prepared and performed but no exited.
    EXPECT_EQ(log(),
              "probe-entered urls=2 mask=3\n"
              "probe-exited\n"
              "probe-entered urls=2 mask=2\n"
              "probe-prepared urls=2\n"
              "probe-performed urls=2\n"
              "probe-entered urls=0 mask=7\n");
}

TEST_F(DragProbeTest, TableMouseDownsLogTheRowAndTheSelectionBeforeTheClick) {
    auto* table = test::find<ProbeTableView>(m_window.get(), kDragProbeTableID);
    ASSERT_NE(table, nullptr);
    QWidget* viewport = table->viewport();
    // Rows are 32 high, so 16 below the top is the middle of row 0 and another 32 reaches the
    // middle of row 1.
    const int rowCentre = table->rowViewportPosition(0) + 16;
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(40, rowCentre));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, QPoint(40, rowCentre + 32));
    // The control click adds row 1 to the selection instead of replacing row 0.
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 2);
    // Below the two rows (the table is 72 high, its rows 64).
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(40, viewport->height() - 2));

    // The drag's data: each selected row's file, a line per row.
    std::unique_ptr<QMimeData> data(
        static_cast<QAbstractItemView*>(table)->model()->mimeData({table->model()->index(1, 0), table->model()->index(0, 0)}));
    ASSERT_NE(data, nullptr);
    // The indexes are passed with row 1 first, yet the files come out in row order, so the result
    // does not depend on the order of selection.
    ASSERT_EQ(data->urls().size(), 2);
    EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), (m_root / "Drag Probe/probe-row-0.txt").string());
    EXPECT_EQ(data->urls()[1].toLocalFile().toStdString(), (m_root / "Drag Probe/probe-row-1.txt").string());

    // Each count is taken before the press changes the selection: none, then row 0 alone, then
    // both. A press below the rows gives row -1. The two writer lines come from the request for
    // the drag's data.
    EXPECT_EQ(log(),
              "probe-table-mouse-down row=0 selected=0\n"
              "probe-table-mouse-down row=1 selected=1\n"
              "probe-table-mouse-down row=-1 selected=2\n"
              "probe-writer row=0\n"
              "probe-writer row=1\n");
}

TEST_F(DragProbeTest, ASourcePressWithinTheThresholdStartsNoDrag) {
    auto* source = test::find<ProbeSimpleDragSourceView>(m_window.get(), kDragProbeSourceID);
    ASSERT_NE(source, nullptr);
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(source->isPressed());
    // Moving from x 20 to x 24 is exactly the threshold, which still counts as a press; a drag
    // needs more than that.
    QTest::mouseMove(source, QPoint(24, 20));  // exactly 4 px
    EXPECT_TRUE(source->isPressed());
    QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, QPoint(24, 20));
    EXPECT_FALSE(source->isPressed());
    // The right button writes nothing, so the log holds only the left button's press and release.
    QTest::mouseClick(source, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(log(), "probe-source-mouse-down\nprobe-source-mouse-up\n");
}

TEST(DragProbeInstallTest, OneProbePerProcessCentredOnTheFirstScreen) {
    test::useFixedFontAndLocale();
    test::TempFolder folder;
    const fs::path root = folder / "TovrinUITests" / kLowerToken;
    fs::create_directories(root);
    const LaunchEnvironment environment{{"HOME", "/nonexistent-home"},
                                        {"TOVRIN_UI_TEST_ROOT", root.string()},
                                        {"TOVRIN_UI_TEST_TOKEN", kToken},
                                        {kDragProbeVariable, "enabled"}};
    // The environment asks for the probe, but without the UI testing argument nothing is installed
    // and no payload folder is made.
    EXPECT_EQ(UITestDragProbeController::installIfRequested({"tovrin", "--demo-studio"}, environment), nullptr);
    EXPECT_FALSE(fs::exists(root / "Drag Probe"));
    EXPECT_EQ(UITestDragProbeController::installed(), nullptr);

    auto probe = UITestDragProbeController::installIfRequested({"tovrin", "--ui-testing"}, environment);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(UITestDragProbeController::installed(), probe.get());
    EXPECT_TRUE(probe->window()->isVisible());
    const QRect available = QGuiApplication::screens().front()->availableGeometry();
    // Half of the 420 by 430 window is taken off the centre of the free area. On an area of 800 by
    // 600 at the origin, QRect gives the centre as 399, 299, so the window stands at 189, 84.
    EXPECT_EQ(probe->window()->pos(), QPoint(available.center().x() - 210, available.center().y() - 215));
    EXPECT_EQ(contents(root / "Drag Probe/probe-simple.txt"), "drag probe payload");

    // A second request keeps the first window and leaves the payloads alone.
    std::ofstream(root / "Drag Probe/probe-simple.txt") << "changed";
    // The environment and arguments are valid, so the null here comes only from the probe that is
    // already installed.
    EXPECT_EQ(UITestDragProbeController::installIfRequested({"tovrin", "--ui-testing"}, environment), nullptr);
    EXPECT_EQ(UITestDragProbeController::installed(), probe.get());
    EXPECT_EQ(contents(root / "Drag Probe/probe-simple.txt"), "changed");
    // Destroying the controller clears the installed pointer, so no dangling address is left for
    // later callers.
    probe.reset();
    EXPECT_EQ(UITestDragProbeController::installed(), nullptr);
}

}  // namespace tovrin
