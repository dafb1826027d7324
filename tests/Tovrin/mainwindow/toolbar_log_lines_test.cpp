// The toolbar log's lines for a real QMainWindow on the offscreen platform,
// compared whole: no window, an empty toolbar, each item's state word, and
// the change line of a window's first and of a replaced toolbar.
#include "Tovrin/mediaviewers/viewerhost_ui/qt_play_mode_window.h"
#include "Tovrin/shell/toolbar_diagnostics.h"

#include "tests/support/event_wait.h"
#include "tests/support/log_capture.h"
#include "tests/support/widget_harness.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// Writes an address in lowercase hex with no 0x prefix and no padding, the form the expected lines
// use for a toolbar: 0x7f10 becomes "7f10".
std::string hex(const void* object) { return QString::number(reinterpret_cast<quintptr>(object), 16).toStdString(); }

class ToolbarLogLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFixedFontAndLocale();
        m_window = std::make_unique<QMainWindow>();
        m_window->resize(600, 400);
    }
    // Keeps the "Toolbar" records in the order they were captured. A record with another level or
    // subsystem fails the test but its line is still returned, so the whole comparison shows it as
    // well.
    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        for (const LogRecord& r : m_capture.records())
            if (r.category == "Toolbar") {
                EXPECT_EQ(r.level, LogLevel::notice);
                EXPECT_EQ(r.subsystem, kAppLogSubsystem);
                found.push_back(r.line);
            }
        return found;
    }
    std::string number() const { return std::to_string(static_cast<long long>(m_window->winId())); }
    // The wrapper lives for one call, so the facts are read from the window as it stands at that
    // moment.
    void record(const char* event, const char* detail) {
        QtPlayModeWindow window(m_window.get());
        m_diagnostics.record(event, window.facts(), detail);
    }

    // Members are destroyed in reverse order: the window goes first, while the diagnostics and the
    // capture still exist.
    test::LogCapture m_capture;
    ToolbarDiagnostics m_diagnostics;
    std::unique_ptr<QMainWindow> m_window;
};

TEST_F(ToolbarLogLinesTest, NoWindowAndAnEmptyToolbar) {
    // Without facts the window number is -1 and the toolbar is "none". The space before the empty
    // detail remains, so the line ends in a space.
    m_diagnostics.record("chrome.attach", std::nullopt, "");
    auto* bar = new QToolBar("Library");
    m_window->addToolBar(bar);
    ASSERT_TRUE(test::showActive(m_window.get()));
    record("chrome.sheet shows toolbar", "");
    record("chrome.sheet shows toolbar", "after");
    // The item list is empty but keeps the spaces around it, which is why two stand between
    // "items=0" and the detail.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "chrome.attach window=-1 toolbar=none ",
                           "chrome.sheet shows toolbar window=" + number() + " toolbar=" + hex(bar) +
                               " visible=true items=0  ",
                           "chrome.sheet shows toolbar window=" + number() + " toolbar=" + hex(bar) +
                               " visible=true items=0  after",
                       }));
}

TEST_F(ToolbarLogLinesTest, EachItemWithItsStateWord) {
    auto* bar = new QToolBar("Library");
    m_window->addToolBar(bar);
    QAction* library = bar->addAction("Library");
    library->setObjectName("library");
    bar->addSeparator()->setObjectName("separator");
    // The action's widget has gone: no view.
    auto* gone = new QWidgetAction(bar);
    gone->setObjectName("gone");
    auto* goneWidget = new QToolButton;
    gone->setDefaultWidget(goneWidget);
    bar->addAction(gone);
    ASSERT_TRUE(test::showActive(m_window.get()));
    // Deleting the widget leaves its action in the toolbar, so the count stays at three while this
    // item has no view to report.
    delete goneWidget;
    ASSERT_EQ(bar->widgetForAction(gone), nullptr);
    record("chrome.sheet hides toolbar", "");
    const std::string items = " visible=true items=3 library[hosted],separator[hosted],gone[noview]";
    // The toolbar taken out of its window: its widgets are in no shown window.
    m_window->removeToolBar(bar);
    // removeToolBar hides the bar but leaves it a child of the window. Clearing the parent takes
    // its widgets out of the window, and from then on the unique_ptr has to own it.
    bar->setParent(nullptr);
    const std::unique_ptr<QToolBar> owned(bar);
    // The description is built directly and logs nothing, so the comparison below still finds the
    // single line recorded before the removal.
    EXPECT_EQ(toolbarDescription(QtPlayModeWindow::toolbarFacts(bar)),
              hex(bar) + " visible=false items=3 library[detached],separator[detached],gone[noview]");
    EXPECT_EQ(lines(), (std::vector<std::string>{"chrome.sheet hides toolbar window=" + number() + " toolbar=" +
                                                 hex(bar) + items + " "}));
}

TEST_F(ToolbarLogLinesTest, AFirstAndAReplacedToolbarAreLoggedWithTheOneBefore) {
    ASSERT_TRUE(test::showActive(m_window.get()));
    QtPlayModeWindow window(m_window.get());
    const auto observation = window.observeToolbar(
        [&](const std::optional<ToolbarFacts>& previous) { m_diagnostics.toolbarChanged(window.facts(), previous); });
    auto* first = new QToolBar("First");
    first->addAction("Jobs")->setObjectName("jobs");
    m_window->addToolBar(first);
    // The change is reported while events run. Waiting for the first line before swapping keeps
    // the two changes apart.
    ASSERT_TRUE(test::runEventsUntil([&] { return lines().size() == 1; }));
    auto* second = new QToolBar("Second");
    m_window->removeToolBar(first);
    first->setParent(nullptr);
    const std::unique_ptr<QToolBar> owned(first);
    // No events run between the removal and this call, so the swap is expected as one line going
    // from the first toolbar to the second, with no "none" in between.
    m_window->addToolBar(second);
    ASSERT_TRUE(test::runEventsUntil([&] { return lines().size() == 2; }));
    // The earlier toolbar is described as it is after its removal: "jobs" is hosted in the first
    // line and detached in the second. It must therefore outlive the removal, which the unique_ptr
    // sees to.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "window.toolbar changed window=" + number() + " toolbar=" + hex(first) +
                               " visible=true items=1 jobs[hosted] previous=none",
                           "window.toolbar changed window=" + number() + " toolbar=" + hex(second) +
                               " visible=true items=0  previous=" + hex(first) + " visible=false items=1 jobs[detached]",
                       }));
}

}  // namespace
}  // namespace tovrin
