/*
 * Checks the hooks by which automated tests find and read the interface: identifiers on widgets,
 * probes that carry a state as text, probes that follow the keyboard focus, and widgets drawn to
 * PNG files. A probe belongs to a view and shares its life and visibility; when publishing is
 * switched on by an environment variable, its text also becomes the title of a window that can be
 * read from outside. Many tests run real windows through show, focus and hide, so the order of
 * steps matters and focus changes are waited for.
 */
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {
namespace {

TEST(Automation, IdentifiersAreObjectNamesAndNameOnlyUnnamedControls) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* jobs = new QPushButton("Jobs");
    jobs->setAccessibleName("Jobs");
    // A button with neither text nor accessible name, so it takes its identifier as the spoken
    // one.
    auto* icon = new QPushButton;
    column->addWidget(jobs);
    column->addWidget(icon);
    setAutomationIdentifier(jobs, "jobs.button");
    setAutomationIdentifier(icon, "jobs.clear-settled");
    EXPECT_EQ(jobs->objectName(), "jobs.button");
    EXPECT_EQ(jobs->accessibleName(), "Jobs");  // the spoken name stays
    EXPECT_EQ(icon->accessibleName(), "jobs.clear-settled");
    // The identifier has to survive a later change of the object name, so a lookup cannot rely on
    // objectName alone.
    jobs->setObjectName("renamed by a style");
    EXPECT_EQ(automationIdentifier(jobs), "jobs.button");
    EXPECT_EQ(findByIdentifier(&window, "jobs.button"), jobs);
    EXPECT_EQ(findByIdentifier(&window, "missing"), nullptr);

    int clicks = 0;
    QObject::connect(jobs, &QPushButton::clicked, [&] { ++clicks; });
    ASSERT_TRUE(test::showActive(&window));
    test::click(&window, "jobs.button");
    EXPECT_EQ(clicks, 1);
}

TEST(Automation, AProbeIsInvisibleAndCarriesItsStateText) {
    QWidget window;
    auto* probe = new Probe("design-demo.state", &window);
    // Listens before the first text is set. The same text set twice is one change, hence a count
    // of 1.
    QSignalSpy changed(probe, &Probe::textChanged);
    probe->setText("ready");
    probe->setText("ready");
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(test::showActive(&window));
    // Its window is on screen and the probe still is not visible, yet it can be found and read.
    EXPECT_FALSE(probe->isVisible());
    EXPECT_EQ(test::find<Probe>(&window, "design-demo.state")->text(), "ready");
    EXPECT_EQ(probe->accessibleDescription(), "ready");
    EXPECT_EQ(Probe::windowTitleFor("design-demo.state", "ready"), "tovrin-probe design-demo.state=ready");
}

TEST(Automation, AFocusProbeNamesTheFocusedControlOfItsViewAndCountsMovesOutside) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* view = new QWidget;
    auto* inside = new QVBoxLayout(view);
    auto* first = new QPushButton("First");
    // Lies inside the watched view but has no identifier, so the probe reports it in the same way
    // as a control outside.
    auto* unnamed = new QPushButton("Unnamed");
    inside->addWidget(first);
    inside->addWidget(unnamed);
    auto* outside = new QPushButton("Outside");
    column->addWidget(view);
    column->addWidget(outside);
    setAutomationIdentifier(first, "panel.first");
    setAutomationIdentifier(outside, "window.outside");
    Probe* probe = addFocusProbe("panel.focus", view);
    EXPECT_EQ(probe->text(), "none");
    ASSERT_TRUE(test::showActive(&window));

    struct Step {
        QWidget* focus;
        // The number after outside is not fixed by the test, only that the text differs from the
        // one before.
        QString expected;  // "outside": any "outside N" other than the text before
    };
    // Each move out changes the text, so two moves out in a row are told apart.
    const std::vector<Step> steps = {{first, "panel.first"}, {outside, "outside"}, {unnamed, "outside"},
                                     {outside, "outside"}, {first, "panel.first"}};
    QString before = probe->text();
    for (const auto& step : steps) {
        step.focus->setFocus(Qt::TabFocusReason);
        // Focus may arrive on a later turn, and the probe's text means nothing until the expected
        // widget has it.
        ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == step.focus; }));
        if (step.expected == "outside") {
            EXPECT_TRUE(probe->text().startsWith("outside ")) << probe->text().toStdString();
            EXPECT_NE(probe->text(), before);
        } else {
            EXPECT_EQ(probe->text(), step.expected);
        }
        before = probe->text();
    }
    // The view going first, its probe with it: later moves reach nothing.
    delete view;
    // Moves the focus once more after the probe is gone; a probe still listening would be called
    // after its deletion.
    outside->setFocus();
}

TEST(Automation, AKeyboardFocusProbeNamesTheFocusedControlOfWhicheverWindowIsActiveOrTheWindowWithoutOne) {
    QWidget library;
    auto* libraryColumn = new QVBoxLayout(&library);
    auto* search = new QPushButton("Search");
    auto* unnamed = new QPushButton("Unnamed");
    libraryColumn->addWidget(search);
    libraryColumn->addWidget(unnamed);
    setAutomationIdentifier(search, "library.search");
    // A second window, as a sheet or the settings window is: its control
    // counts although the probe lies in the library window.
    QWidget sheet;
    auto* sheetColumn = new QVBoxLayout(&sheet);
    auto* name = new QPushButton("Name");
    sheetColumn->addWidget(name);
    setAutomationIdentifier(name, "sheet.name");
    Probe* probe = addKeyboardFocusProbe("app.focus", &library);
    EXPECT_EQ(probe->text(), "none");

    struct Step {
        QWidget* window;
        QWidget* focus;
        QString expected;
    };
    const std::vector<Step> steps = {{&library, search, "library.search"},
                                     {&library, unnamed, "unnamed QPushButton"},
                                     {&sheet, name, "sheet.name"},
                                     {&library, search, "library.search"}};
    for (const auto& step : steps) {
        // The window has to be active first, because QApplication::focusWidget() follows the
        // active window.
        ASSERT_TRUE(test::showActive(step.window));
        step.focus->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == step.focus; }));
        EXPECT_EQ(probe->text(), step.expected);
    }
    // An active window without a focused control still takes keys (its
    // shortcuts): its focused control gone, or none to focus when it shows.
    setAutomationIdentifier(&library, "library");
    search->clearFocus();
    // The window stays active with nothing focused, so the probe names the window by its
    // identifier.
    EXPECT_TRUE(test::runEventsUntil([&] { return probe->text() == "window library"; })) << probe->text().toStdString();
    QWidget notice;
    auto* noticeColumn = new QVBoxLayout(&notice);
    // A label takes no focus by default, so this window shows with none. It has no identifier
    // either, and the text falls back on the class name.
    noticeColumn->addWidget(new QLabel("Nothing to focus"));
    ASSERT_TRUE(test::showActive(&notice));
    EXPECT_TRUE(test::runEventsUntil([&] { return probe->text() == "window unnamed QWidget"; }))
        << probe->text().toStdString();
    notice.hide();
    ASSERT_TRUE(test::showActive(&library));
    // The focus was cleared above, so the button needs it again once the library window is back.
    search->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(test::runEventsUntil([&] { return probe->text() == "library.search"; })) << probe->text().toStdString();
    // No window of the application active: nothing has the keyboard.
    sheet.hide();
    library.hide();
    // The notice was hidden earlier, so with these two gone no window of the test is left to be
    // active.
    EXPECT_TRUE(test::runEventsUntil([&] { return probe->text() == "none"; })) << probe->text().toStdString();
}

// The window-system probes for the length of a test.
struct PublishedProbes {
    // The destructor removes the variable again, also when a failed assertion leaves the test
    // early. Declared first in a test, this object goes last, after the windows and their probes.
    PublishedProbes() { qputenv("TOVRIN_UI_TEST_PROBES", "1"); }
    ~PublishedProbes() { qunsetenv("TOVRIN_UI_TEST_PROBES"); }
    // What an outside reader finds: the probe windows' titles, sorted.
    static QStringList titles() {
        QStringList found;
        // allWindows() includes windows that are hidden, so a probe that is not published may not
        // leave one behind with such a title.
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->title().startsWith(QStringLiteral("tovrin-probe "))) found << window->title();
        // Sorting puts # before =, which is why panel.rows#2 comes ahead of panel.rows in the
        // expected lists.
        found.sort();
        return found;
    }
};

TEST(Automation, OnlyAVisibleViewPublishesItsProbeAndTwoVisibleOnesAreToldApart) {
    const PublishedProbes published;
    ASSERT_TRUE(Probe::publishesToWindowSystem());
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // Two panels of one kind, and a third on the hidden page of a stack.
    auto* first = new QWidget;
    auto* second = new QWidget;
    auto* pages = new QStackedWidget;
    auto* shownPage = new QWidget;
    auto* hiddenPage = new QWidget;
    auto* third = new QWidget(hiddenPage);
    pages->addWidget(shownPage);
    pages->addWidget(hiddenPage);
    for (QWidget* part : {first, second, static_cast<QWidget*>(pages)}) column->addWidget(part);
    const auto probeOf = [](QWidget* panel, const char* text) {
        auto* probe = new Probe("panel.rows", panel);
        probe->setText(text);
        return probe;
    };
    Probe* firstProbe = probeOf(first, "15");
    probeOf(second, "0");
    probeOf(third, "7");
    // An explicit hide() holds when the window is shown later, so the second panel stays off
    // screen until its own step.
    second->hide();
    EXPECT_EQ(PublishedProbes::titles(), QStringList{}) << "nothing is on screen yet";
    ASSERT_TRUE(test::showActive(&window));

    // The second panel is deleted in one of the steps; this pointer then turns null and shows that
    // the step ran.
    QPointer<QWidget> gone = second;
    // The steps build on each other and cannot be reordered. Names go by the order of appearing:
    // the first panel gives up the plain name on hiding, returns as #2 behind the second, and gets
    // the plain name back when the second is deleted, while the third moves from #3 to #2.
    const struct {
        const char* step;
        std::function<void()> act;
        QStringList titles;
    } steps[] = {
        {"shown, one panel hidden and one on a hidden page", [] {}, {"tovrin-probe panel.rows=15"}},
        {"the text follows", [&] { firstProbe->setText("16"); }, {"tovrin-probe panel.rows=16"}},
        {"a second panel shows: it is told apart", [&] { second->show(); },
         {"tovrin-probe panel.rows#2=0", "tovrin-probe panel.rows=16"}},
        {"the first hides: the second holds the name", [&] { first->hide(); }, {"tovrin-probe panel.rows=0"}},
        {"a hidden panel's text comes with it when it shows",
         [&] {
             firstProbe->setText("17");
             first->show();
         },
         {"tovrin-probe panel.rows#2=17", "tovrin-probe panel.rows=0"}},
        {"the page shows", [&] { pages->setCurrentWidget(hiddenPage); },
         {"tovrin-probe panel.rows#2=17", "tovrin-probe panel.rows#3=7", "tovrin-probe panel.rows=0"}},
        {"a panel is destroyed: those after it move up", [&] { delete second; },
         {"tovrin-probe panel.rows#2=7", "tovrin-probe panel.rows=17"}},
        {"the window hides", [&] { window.hide(); }, {}},
        {"and shows again", [&] { window.show(); },
         {"tovrin-probe panel.rows#2=7", "tovrin-probe panel.rows=17"}},
        {"a probe moved into a hidden view goes", [&] { firstProbe->setParent(shownPage); },
         {"tovrin-probe panel.rows=7"}},
        {"and comes back with its view", [&] { firstProbe->setParent(third); },
         {"tovrin-probe panel.rows#2=17", "tovrin-probe panel.rows=7"}},
    };
    for (const auto& s : steps) {
        s.act();
        // Read straight after the step with no events run in between, so publishing has to follow
        // within the call itself.
        EXPECT_EQ(PublishedProbes::titles(), s.titles) << s.step;
    }
    EXPECT_TRUE(gone.isNull());
    // This probe came back last, behind the third panel's, and so has the number.
    EXPECT_EQ(firstProbe->publishedIdentifier(), QStringLiteral("panel.rows#2"));
    EXPECT_EQ(firstProbe->identifier(), QStringLiteral("panel.rows")) << "in the process the identifier stays";
}

TEST(Automation, AWidgetIsDrawnToAPngOfTheAskedSize) {
    test::TempFolder folder;
    QWidget panel;
    // The panel fills itself with the palette's window colour, which gives every pixel a known
    // value.
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(10, 120, 200));
    panel.setPalette(palette);
    const auto path = (folder / "panel.png").string();
    ASSERT_TRUE(test::grabPng(&panel, path, QSize(123, 45)));
    const QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // The image may hold several pixels for each unit, so its size is divided by the pixel ratio
    // before it is compared.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(123, 45));
    EXPECT_EQ(image.pixelColor(60, 20).rgb(), QColor(10, 120, 200).rgb());
    // Missing folders are not created: a path that cannot be written gives false.
    EXPECT_FALSE(renderToPng(panel, QSize(10, 10), QString::fromStdString((folder / "no/such/dir.png").string())));
}

}  // namespace
}  // namespace tovrin
