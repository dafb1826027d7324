// Drags through a real window (run under Xvfb by CTest): the events enter
// through the window, as the platform's drag machinery delivers them.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/browserui/browserui.h"
#include "Tovrin/jobs/jobs.h"

#include "tests/support/qt_test_environment.h"
#include "tests/support/recording_file_actions.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/event_wait.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <fstream>
#include <sstream>

using namespace tovrin;
namespace fs = std::filesystem;

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_browserui_drop_tests")

namespace {

// Reads in binary so that log lines compare byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Checks the condition before the clock, so a condition that already holds returns at once, and it
// is tested at least once even with a timeout of 0. Between checks it lets events run, which
// queued work needs in order to make progress.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = test::eventWaitMs()) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        test::awaitEvents(20);
    }
    return true;
}

// What the source of a drag reads back from one event. The defaults describe a refusal.
struct Answer {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Two "volumes" as folders of one temporary tree, told apart by injected
// facts; the view, for diskA/Folder, sits in a window with a margin.
class DropViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_tree / "diskA/Folder");
        fs::create_directories(m_tree / "diskB");
        // The folders have to exist by now, because opening an ofstream does not create missing
        // directories.
        for (const char* name : {"diskA/a.mov", "diskA/c.mov", "diskB/b.mov"}) std::ofstream(m_tree / name) << "x";
        m_recorder = std::make_shared<UITestDragEventRecorder>(m_tree / "confined");
        UITestDragEventRecorder::setShared(m_recorder);

        // The recording service goes into the inputs before makeState builds the state from them,
        // so transfers end up in m_files->calls.
        m_services.inputs.fileActionService = m_files;
        m_state = m_services.makeState();

        m_window.setWindowTitle(QStringLiteral("Drop target"));
        auto* layout = new QVBoxLayout(&m_window);
        // The margin makes view and window coordinates differ, so a position that was not mapped
        // would show up as a miss.
        layout->setContentsMargins(12, 12, 12, 12);
        m_view = new LibraryDirectoryDropView;
        m_view->setContent(new QLabel(QStringLiteral("  Clips")));
        m_view->setDestination(path("diskA/Folder"));
        m_view->setFileActions(&m_state->fileActions());
        m_view->setAccessibility(QStringLiteral("sidebar.folder.Clips"), QStringLiteral("Clips"));
        // The volume paths go through path(), like the destination and the dragged URLs, so all of
        // them share one canonical form and can be compared as prefixes.
        m_view->setVolumeFacts(std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{
            {path("diskA").string(), std::nullopt, std::nullopt, false, ""},
            {path("diskB").string(), std::nullopt, std::nullopt, true, ""}}));
        layout->addWidget(m_view);
        layout->addStretch();
        m_window.resize(360, 120);
        m_window.show();
        // send() needs windowHandle(), which is null until the native window exists. A fatal
        // failure in SetUp makes GoogleTest skip the test body.
        ASSERT_TRUE(waitUntil([&] { return m_window.windowHandle() && m_window.windowHandle()->isExposed(); }));
    }
    // The shared recorder is global, so it is cleared to keep one test's recorder from receiving
    // the events of the next.
    void TearDown() override { UITestDragEventRecorder::setShared(nullptr); }

    // Only the root is resolved, so the root must exist while the relative part need not.
    // Resolving it matters where the temporary folder is reached through a symbolic link.
    fs::path path(const std::string& relative) const { return fs::canonical(m_tree.path()) / relative; }

    // Local files come first, in the given order, and the extra URLs follow. The events keep only
    // a pointer to the data, so the caller must hold the result until its last event has been
    // sent.
    std::unique_ptr<QMimeData> drag(const std::vector<std::string>& files, QList<QUrl> extra = {}) const {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(path(file).string()));
        data->setUrls(urls + extra);
        return data;
    }

    // A point inside the view, in the window's coordinates.
    QPoint overView() const { return m_view->mapTo(&m_window, QPoint(m_view->width() / 2, m_view->height() / 2)); }

    template <typename Event>
    Answer send(Event& event) {
        // Clearing the flag first means that a true result can only come from a handler. The event
        // goes to the QWindow, so Qt itself picks the widget under the position and remembers it
        // as the drag target; that is why the tests enter before they move or drop. sendEvent is
        // synchronous, so the answer is complete on return.
        event.setAccepted(false);
        QCoreApplication::sendEvent(m_window.windowHandle(), &event);
        return {event.isAccepted(), event.dropAction()};
    }
    Answer enter(const QMimeData& data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers = {}) {
        QDragEnterEvent event(overView(), allowed, &data, Qt::LeftButton, modifiers);
        return send(event);
    }
    Answer move(const QMimeData& data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers = {}) {
        QDragMoveEvent event(overView(), allowed, &data, Qt::LeftButton, modifiers);
        return send(event);
    }
    Answer drop(const QMimeData& data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers = {}) {
        QDropEvent event(QPointF(overView()), allowed, &data, Qt::LeftButton, modifiers);
        return send(event);
    }
    void leave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(m_window.windowHandle(), &event);
    }

    std::string log() const { return fileText(m_recorder->fileURL()); }

    test::TempFolder m_tree;
    std::shared_ptr<UITestDragEventRecorder> m_recorder;
    std::shared_ptr<test::RecordingFileActions> m_files = std::make_shared<test::RecordingFileActions>();
    test::TempFolder m_stateFolder;  // the state's own support and configuration folders
    // Initialised from m_stateFolder, so it has to stay declared after it.
    test::AppStateServices m_services{m_stateFolder / "support", m_stateFolder / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> m_state;
    // Members are destroyed in reverse order: the window goes first and takes the view with it,
    // while the state whose file actions the view points to is still alive.
    QWidget m_window;
    // Owned by m_window, which becomes its parent when the layout adds it.
    LibraryDirectoryDropView* m_view = nullptr;
};

// Copy is 1 and move is 2, which gives the mask=3 seen in the expected logs.
const Qt::DropActions kCopyOrMove = Qt::CopyAction | Qt::MoveAction;

// Checks that one state reads the same everywhere it is exposed: operation, label, accessibility
// value and the accessible interface. An empty operation stands for the idle view. The name is
// fixed, so the view must have been given "Clips" through setAccessibility beforehand.
void expectShown(const LibraryDirectoryDropView& view, std::optional<LibraryDropOperation> operation) {
    EXPECT_EQ(view.currentOperation(), operation);
    const QString label = !operation ? QString()
                          : *operation == LibraryDropOperation::copy ? QStringLiteral("  Copy here  ")
                                                                      : QStringLiteral("  Move here  ");
    EXPECT_EQ(view.operationLabelText(), label);
    EXPECT_EQ(view.isOperationLabelShown(), operation.has_value());
    const QString value = !operation ? QStringLiteral("Folder drop target")
                          : *operation == LibraryDropOperation::copy ? QStringLiteral("Copy to Folder")
                                                                      : QStringLiteral("Move to Folder");
    EXPECT_EQ(view.accessibilityValue(), value);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<LibraryDirectoryDropView*>(&view));
    // A fatal assertion leaves only this helper; the calling test carries on.
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Clips"));
    EXPECT_EQ(accessible->text(QAccessible::Description), value);
}

}  // namespace

TEST_F(DropViewTest, EnterAndMoveShowTheChosenOperationAndLeaveClearsIt) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        QList<QUrl> otherURLs;
        Qt::DropActions allowed;
        Qt::KeyboardModifiers modifiers;
        std::optional<LibraryDropOperation> expected;
    };
    // In the mixed case a.mov lies on the destination's volume and b.mov does not, and that single
    // foreign file turns the whole drag into a copy. The move-only case shows the default giving
    // way to what the source allows.
    const std::vector<Case> cases = {
        {"same volume moves", {"diskA/a.mov"}, {}, kCopyOrMove, {}, LibraryDropOperation::move},
        {"the first file from another volume copies", {"diskA/a.mov", "diskB/b.mov"}, {}, kCopyOrMove, {},
         LibraryDropOperation::copy},
        {"ctrl copies on the same volume", {"diskA/c.mov"}, {}, kCopyOrMove, Qt::ControlModifier,
         LibraryDropOperation::copy},
        {"shift moves from another volume", {"diskB/b.mov"}, {}, kCopyOrMove, Qt::ShiftModifier,
         LibraryDropOperation::move},
        {"a move-only source from another volume moves", {"diskB/b.mov"}, {}, Qt::MoveAction, {},
         LibraryDropOperation::move},
        {"web addresses are not files", {}, {QUrl("https://example.com/a.mov")}, kCopyOrMove, {}, std::nullopt},
        {"a source allowing neither", {"diskA/a.mov"}, {}, Qt::LinkAction, {}, std::nullopt},
    };
    std::string expectedLog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = drag(c.files, c.otherURLs);
        const Qt::DropAction action = !c.expected ? Qt::IgnoreAction : dropAction(*c.expected);
        const Answer entered = enter(*data, c.allowed, c.modifiers);
        EXPECT_EQ(entered.accepted, c.expected.has_value());
        // The action is compared only for accepted events, as a refused one promises none.
        if (c.expected) {
            EXPECT_EQ(entered.action, action);
        }
        expectShown(*m_view, c.expected);
        const Answer moved = move(*data, c.allowed, c.modifiers);
        EXPECT_EQ(moved.accepted, c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(moved.action, action);
        }
        expectShown(*m_view, c.expected);
        leave();
        expectShown(*m_view, std::nullopt);
        // Only file URLs are counted, so the web address case expects urls=0. Refused drags are
        // logged too, with the mask their source offered.
        expectedLog += "entered urls=" + std::to_string(c.files.size()) +
                       " mask=" + std::to_string(dropActionsMask(c.allowed)) + "\n";
    }
    // One line per case also proves that moving and leaving write nothing to the log.
    EXPECT_EQ(log(), expectedLog);
    EXPECT_TRUE(m_files->calls.empty());
    EXPECT_EQ(m_view->objectName(), QStringLiteral("sidebar.folder.Clips"));
}

// Acceptance on entering does not last: each move is judged by the data it carries.
TEST_F(DropViewTest, AMoveWithoutFilesClearsTheHighlight) {
    const auto files = drag({"diskA/a.mov"});
    EXPECT_TRUE(enter(*files, kCopyOrMove).accepted);
    expectShown(*m_view, LibraryDropOperation::move);
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    EXPECT_FALSE(move(text, kCopyOrMove).accepted);
    expectShown(*m_view, std::nullopt);
    leave();
}

TEST_F(DropViewTest, ADropHandsTheFilesTheFolderAndTheOperationToTheAppState) {
    const auto data = drag({"diskA/a.mov", "diskB/b.mov"});
    EXPECT_TRUE(enter(*data, kCopyOrMove).accepted);
    EXPECT_TRUE(move(*data, kCopyOrMove).accepted);
    const Answer dropped = drop(*data, kCopyOrMove);
    EXPECT_TRUE(dropped.accepted);
    // b.mov comes from the other volume, so the default for the pair is copy.
    EXPECT_EQ(dropped.action, Qt::CopyAction);
    // The drop clears the highlight by itself; no leave event follows it.
    expectShown(*m_view, std::nullopt);
    EXPECT_TRUE(m_files->calls.empty());  // the transfer starts after the drop was answered

    ASSERT_TRUE(waitUntil([&] { return !m_files->calls.empty(); }));
    const auto& call = m_files->calls.front();
    // Both files are handed over in drag order, including the one on the destination's own volume.
    EXPECT_EQ(call.items, (std::vector<std::string>{path("diskA/a.mov").string(), path("diskB/b.mov").string()}));
    EXPECT_EQ(call.destination, path("diskA/Folder").string());
    EXPECT_EQ(call.kind, "copy");
    // The phase is final only once the transfer has ended, so this wait comes before reading it.
    ASSERT_TRUE(waitUntil([&] { return !m_state->fileActions().isFileTransferInProgress(); }));
    EXPECT_EQ(m_state->fileActions().fileTransferPresentation()->phase, FileTransferPresentation::Phase::completed);
    EXPECT_EQ(log(),
              "entered urls=2 mask=3\n"
              "prepare urls=2\n"
              "perform urls=2\n"
              "app-state operation=copy urls=2\n");
}

TEST_F(DropViewTest, DropsWithoutFilesOrWithoutTheAppStateAreRefused) {
    QMimeData web;
    web.setUrls({QUrl("https://example.com/a.mov")});
    EXPECT_FALSE(enter(web, kCopyOrMove).accepted);
    EXPECT_FALSE(drop(web, kCopyOrMove).accepted);  // refused on entering: the window keeps it
    expectShown(*m_view, std::nullopt);
    // Over the view, a drop that carries no files is refused by the view.
    const auto data = drag({"diskA/a.mov"});
    EXPECT_TRUE(enter(*data, kCopyOrMove).accepted);
    EXPECT_FALSE(drop(web, kCopyOrMove).accepted);
    expectShown(*m_view, std::nullopt);

    EXPECT_TRUE(enter(*data, kCopyOrMove).accepted);
    // The view was given a pointer to this state's file actions in SetUp, so the drop has to be
    // refused after that object is gone.
    m_state.reset();
    EXPECT_FALSE(drop(*data, kCopyOrMove).accepted);
    expectShown(*m_view, std::nullopt);
    // An accepted drop starts its transfer later, so pending events are run first; otherwise the
    // empty call list would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_files->calls.empty());
    // The log shows how far each drop got. The first never reached the view and left no prepare
    // line, the second stopped after prepare with no files, and the third got to perform but has
    // no app-state line.
    EXPECT_EQ(log(),
              "entered urls=0 mask=3\n"
              "entered urls=1 mask=3\n"
              "prepare urls=0\n"
              "entered urls=1 mask=3\n"
              "prepare urls=1\n"
              "perform urls=1\n");
}

TEST_F(DropViewTest, TheHighlightIsPaintedInTheAccentColour) {
    const auto pixelAt = [&](const QImage& image, QPoint point) { return image.pixelColor(point); };
    // The geometry is relative to the window, so its points index the grabbed image directly. This
    // relies on a device pixel ratio of 1.
    const QRect area = m_view->geometry();
    // Three pixels down is past the border, so this point sees the fill, while the edge point in
    // the top row sees the border.
    const QPoint inside(area.left() + area.width() / 2, area.top() + 3);
    const QPoint edge(area.left() + area.width() / 2, area.top());
    const QImage before = m_window.grab().toImage();

    const auto data = drag({"diskA/a.mov"});
    EXPECT_TRUE(enter(*data, kCopyOrMove).accepted);
    const QImage after = m_window.grab().toImage();
    if (const QByteArray dir = qgetenv("TOVRIN_TEST_SCREENSHOT_DIR"); !dir.isEmpty())
        after.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("library-drop-view.png")));

    const QColor window = pixelAt(before, inside);
    const QColor accent = m_view->palette().color(QPalette::Highlight);
    // Mixes accent over background for one colour channel, chosen by member function pointer. For
    // instance, accent 200 over background 100 at alpha 0.25 gives 125.
    const auto blend = [&](double alpha, int (QColor::*channel)() const) {
        return (accent.*channel)() * alpha + (window.*channel)() * (1 - alpha);
    };
    const QColor fill = pixelAt(after, inside);
    // The tolerance of 3 per channel absorbs rounding in the painting.
    EXPECT_NEAR(fill.red(), blend(LibraryDirectoryDropView::kHighlightFillAlpha, &QColor::red), 3);
    EXPECT_NEAR(fill.green(), blend(LibraryDirectoryDropView::kHighlightFillAlpha, &QColor::green), 3);
    EXPECT_NEAR(fill.blue(), blend(LibraryDirectoryDropView::kHighlightFillAlpha, &QColor::blue), 3);
    // The border, above the content, is far nearer the accent than the fill.
    const QColor border = pixelAt(after, edge);
    const auto distance = [&](const QColor& c) {
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
               std::abs(c.blue() - accent.blue());
    };
    // The border must be less than half as far from the accent as the fill: with a fill distance
    // of 100, a border distance of 49 passes and 50 fails.
    EXPECT_LT(distance(border) * 2, distance(fill));
    leave();
    // An exact match is possible here because nothing is blended once the highlight is gone.
    EXPECT_EQ(pixelAt(m_window.grab().toImage(), inside), window);
}

TEST(DropViewSize, NeverReportsAHeightBelowTwentyTwo) {
    LibraryDirectoryDropView view;
    EXPECT_EQ(view.sizeHint().height(), 22);
    EXPECT_EQ(view.minimumSizeHint().height(), 22);
    view.setContent(new QLabel(QStringLiteral("x")));
    // The label's height depends on the font, so the expected value is computed and not fixed.
    EXPECT_EQ(view.sizeHint().height(), std::max(22, view.content()->sizeHint().height()));
    auto* tall = new QLabel(QStringLiteral("one\ntwo\nthree"));
    view.setContent(tall);
    // Makes sure the label really exceeds the minimum, so that the next check tests growth and not
    // the floor of 22.
    EXPECT_GT(tall->sizeHint().height(), 22);
    EXPECT_EQ(view.sizeHint().height(), tall->sizeHint().height());
    EXPECT_EQ(view.destination(), fs::path("/"));
    view.setAccessibility(QStringLiteral("sidebar.folder.Clips"), QStringLiteral("Clips"));
    // Without any drag, and without ever being shown in a window, the view already reports the
    // idle state.
    expectShown(view, std::nullopt);
}
