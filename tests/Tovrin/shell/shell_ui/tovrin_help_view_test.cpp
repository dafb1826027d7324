// The help window offscreen with the fixed font and locale, its parts found
// by identifier: the topic list and the shared topic, Close on Get Started
// only, Escape from every topic, the cards' dividers, the shortcut grid's
// columns and key labels, the minimum size, and Getting Started from a
// library window's first show over a defaults file, in front of a library
// window that takes the keyboard when it first draws.
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/shell/shell_ui/help_shortcut_grid.h"
#include "Tovrin/shell/shell_ui/scene_manager.h"
#include "Tovrin/shell/shell_ui/tovrin_help_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin {
namespace {

namespace policy = CommandShortcutPolicy;

// Holds the topic selection and the appearance that the scene managers and help views refer to.
// Being fixture members, they outlive the objects each test makes locally.
class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFixedFontAndLocale(); }

    // Handling one event can post others, such as a layout request after a page change, so one
    // pass is not enough. Four passes are a fixed bound, not a wait for a condition.
    static void settle() {
        for (int pass = 0; pass < 4; ++pass) QApplication::processEvents();
    }

    static QWidget* page(TovrinHelpView& view) { return view.content()->widget(); }

    // Picks the topic as a user does, by clicking its row.
    static void choose(TovrinHelpView& view, TovrinHelpTopic topic) {
        QListWidget* list = view.topicList();
        // The row is the topic's position among all cases, so this relies on the list showing the
        // topics in the order of the enumeration.
        constexpr auto topics = allCases<TovrinHelpTopic>();
        const int row = static_cast<int>(std::find(topics.begin(), topics.end(), topic) - topics.begin());
        // Item rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
        settle();
    }

    HelpTopicSelection topic;
    TovrinFixedAppearanceSource appearance;
};

TEST_F(HelpWindowTest, TheTopicListAndOpenersShareOneTopic) {
    SceneManager scenes(topic, &appearance);
    TovrinHelpView* help = scenes.openHelp();
    ASSERT_TRUE(test::showActive(help));
    EXPECT_EQ(automationIdentifier(help), "tovrin-help");
    EXPECT_EQ(help->windowTitle(), "Tovrin Help");
    // This is the size the window opens with; its minimum is smaller and is checked in a later
    // test.
    EXPECT_EQ(help->size(), QSize(760, 600));
    auto* list = test::find<QListWidget>(help, InteractionID::Help::topicList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->item(0)->text(), "Get Started");
    EXPECT_EQ(list->item(5)->text(), "Data and Privacy");
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_NE(test::find(help, InteractionID::Help::content), nullptr);

    // The click has to travel from the list through the shared selection to the page, so the
    // selection, the shown topic and an item of the page are each checked.
    choose(*help, TovrinHelpTopic::tags);
    EXPECT_EQ(topic.selectedTopic(), TovrinHelpTopic::tags);
    EXPECT_EQ(help->shownTopic(), TovrinHelpTopic::tags);
    EXPECT_NE(findByIdentifier(help, "help.item.Tag files"), nullptr);

    // Help > Tovrin Help while the window is open: the same window, back on Get Started.
    EXPECT_EQ(scenes.openHelpOnGettingStarted(), help);
    settle();
    EXPECT_EQ(topic.selectedTopic(), TovrinHelpTopic::gettingStarted);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_NE(findByIdentifier(help, "help.item.Open a folder"), nullptr);
    // The old topic's item must be gone, not just covered, or lookups by identifier would find
    // parts of a page no longer shown.
    EXPECT_EQ(findByIdentifier(help, "help.item.Tag files"), nullptr);
}

TEST_F(HelpWindowTest, CloseOnlyOnGetStartedAndEscapeFromEveryTopic) {
    SceneManager scenes(topic, &appearance);
    for (TovrinHelpTopic each : allCases<TovrinHelpTopic>()) {
        SCOPED_TRACE(rawValue(each));
        topic.setSelectedTopic(each);
        // A QPointer turns null when its object is deleted, which the end of the loop uses to
        // prove that the window was really destroyed.
        QPointer<TovrinHelpView> help = scenes.openHelp();
        ASSERT_TRUE(test::showActive(help));
        settle();
        QWidget* close = findByIdentifier(help, InteractionID::Help::closeGettingStarted);
        // Holds in both directions: the button must exist on Get Started and must be missing on
        // the other topics.
        EXPECT_EQ(close != nullptr, each == TovrinHelpTopic::gettingStarted);
        if (close) {
            EXPECT_EQ(qobject_cast<QPushButton*>(close)->text(), "Close");
            EXPECT_EQ(close->toolTip(), "Close Getting Started; reopen it anytime from Help");
            // At the header's trailing end.
            EXPECT_GT(close->mapTo(help, QPoint(0, 0)).x(), help->width() / 2);
        }
        // Escape wherever the focus is: on the list and on a selected text.
        help->topicList()->setFocus();
        // The key goes to whichever widget really holds the focus, so it takes the path a user's
        // key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(scenes.window("tovrin-help"), nullptr);
        // Processing events does not carry out a deleteLater requested at this loop level, so the
        // deferred deletions are sent by hand before the pointer is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(help.isNull()) << "nothing of a closed help window is kept";
    }
    // A label of the page holding the focus, and the Close button itself.
    topic.setSelectedTopic(TovrinHelpTopic::searchAndTranscribe);
    TovrinHelpView* help = scenes.openHelp();
    ASSERT_TRUE(test::showActive(help));
    QLabel* detail = nullptr;
    // The label is found by how its text begins, so rewording that help item means changing this
    // prefix too.
    for (QLabel* label : page(*help)->findChildren<QLabel*>())
        if (label->text().startsWith("Choose File > Folder Intelligence")) detail = label;
    ASSERT_NE(detail, nullptr);
    // A label with selectable text can take the focus and handle keys itself, so Escape has to
    // work from there as well.
    detail->setFocus();
    QTest::keyClick(detail, Qt::Key_Escape);
    settle();
    EXPECT_EQ(scenes.window("tovrin-help"), nullptr);

    topic.setSelectedTopic(TovrinHelpTopic::gettingStarted);
    ASSERT_TRUE(test::showActive(scenes.openHelp()));
    test::click(scenes.window("tovrin-help"), InteractionID::Help::closeGettingStarted);
    settle();
    EXPECT_EQ(scenes.window("tovrin-help"), nullptr);
    // Closing a window that is no longer open reports false.
    EXPECT_FALSE(scenes.closeWindow("tovrin-help"));
}

TEST_F(HelpWindowTest, CardsDivideEveryItemButTheFirstAndOnlyShortcutsHasTheGrid) {
    TovrinHelpView help(topic);
    help.show();
    for (TovrinHelpTopic each : allCases<TovrinHelpTopic>()) {
        SCOPED_TRACE(rawValue(each));
        // The view stays open and follows the shared selection, so no new window is needed for
        // each topic.
        topic.setSelectedTopic(each);
        settle();
        // The expected content is built with the view's own key label function, so texts that
        // mention keys match those on the page.
        const TovrinHelpTopicContent content = helpTopicContent(each, &TovrinHelpView::keyLabel);
        QLayout* column = page(help)->layout();
        // Follows the furthest section in the page's column, so that the grid's place can be
        // checked after the loop.
        int lastSection = -1;
        for (const TovrinHelpSection& section : content.sections) {
            QWidget* view = findByIdentifier(page(help), QString::fromLatin1(TovrinHelpView::kSectionPrefix) +
                                                             QString::fromStdString(section.title));
            ASSERT_NE(view, nullptr) << section.title;
            lastSection = std::max(lastSection, column->indexOf(view));
            // The card's column: item, divider, item, ... with nothing before the first.
            auto* card = view->findChild<Card*>();
            ASSERT_NE(card, nullptr);
            QLayout* items = card->contentLayout();
            // Dividers sit only between items, so n items give 2n - 1 widgets: three items give
            // five and a single item gives one, with no divider.
            ASSERT_EQ(items->count(), static_cast<int>(2 * section.items.size() - 1));
            for (int index = 0; index < items->count(); ++index) {
                const QString identifier = automationIdentifier(items->itemAt(index)->widget());
                // Odd places are dividers and even places are items; place 4 holds item 4 / 2 = 2,
                // the third one.
                if (index % 2 == 1) {
                    EXPECT_EQ(identifier, TovrinHelpView::kDivider);
                    EXPECT_EQ(items->itemAt(index)->widget()->height(), 1);
                } else {
                    EXPECT_EQ(identifier, QString::fromLatin1(TovrinHelpView::kItemPrefix) +
                                              QString::fromStdString(section.items[index / 2].title));
                }
            }
        }
        QWidget* grid = findByIdentifier(page(help), TovrinHelpView::kShortcutGrid);
        EXPECT_EQ(grid != nullptr, each == TovrinHelpTopic::keyboardShortcuts);
        if (grid) {
            EXPECT_EQ(column->indexOf(grid), lastSection + 1) << "the grid follows the one section";
        }

        // Every text of the page can be selected: the labels, all but the cards' two-line action titles.
        for (QLabel* label : page(help)->findChildren<QLabel*>()) {
            // Eliding labels are the two-line action titles and symbol labels hold no text to
            // select, so both are left out.
            if (qobject_cast<ElidingLabel*>(label) || qobject_cast<TovrinSymbolLabel*>(label)) continue;
            EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) << label->text().toStdString();
            // Plain text keeps characters such as < in a help text from being read as markup.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        // Every symbol on the page is drawn.
        for (TovrinSymbolLabel* symbol : page(help)->findChildren<TovrinSymbolLabel*>())
            EXPECT_FALSE(symbolFallbackSvg(symbol->symbolName()).isEmpty()) << symbol->symbolName();
    }
}

TEST_F(HelpWindowTest, TheGridReflowsItsColumnsAndShowsTheTablesKeys) {
    struct Columns {
        int width;
        int columns;
        int columnWidth;
    };
    // The numbers fit columns of at least 250 with gaps of 12, capped at 380. At 511 two columns
    // would need 250 + 12 + 250 = 512, so there is one, held to 380. At 700 there are two of (700
    // - 12) / 2 = 344, and at 1200 four of (1200 - 36) / 4 = 291. A width of 0 still gives one
    // column, so the count is never zero in these cases.
    for (const Columns& c : std::vector<Columns>{
             {0, 1, 0}, {200, 1, 200}, {250, 1, 250}, {511, 1, 380}, {512, 2, 250}, {700, 2, 344}, {774, 3, 250},
             {1200, 4, 291}}) {
        EXPECT_EQ(HelpShortcutGridLayout::columnCount(c.width), c.columns) << c.width;
        EXPECT_EQ(HelpShortcutGridLayout::columnWidth(c.width), c.columnWidth) << c.width;
    }

    topic.setSelectedTopic(TovrinHelpTopic::keyboardShortcuts);
    TovrinHelpView help(topic);
    help.resize(760, 600);
    help.show();
    settle();
    auto* grid = qobject_cast<HelpShortcutGrid*>(findByIdentifier(&help, TovrinHelpView::kShortcutGrid));
    ASSERT_NE(grid, nullptr);
    // Gives a card's left edge within the grid, or -1 when there is no such card. Equal edges mean
    // cards stacked in one column.
    const auto cardLeft = [&](const char* group) {
        QWidget* card = findByIdentifier(grid, QString::fromLatin1(TovrinHelpView::kShortcutGroupPrefix) + group);
        return card ? card->geometry().left() : -1;
    };
    // The grid gets less than the window's width, as the topic list takes its share. A width of
    // 760 alone would give two columns and 1200 would give four; the grid shows one and three.
    EXPECT_EQ(grid->shownColumnCount(), 1);
    EXPECT_EQ(cardLeft("Browser and Files"), cardLeft("Panels and Output"));

    help.resize(1200, 800);
    settle();
    EXPECT_EQ(grid->shownColumnCount(), 3);
    EXPECT_LT(cardLeft("Browser and Files"), cardLeft("Viewing and Playback"));
    EXPECT_LT(cardLeft("Viewing and Playback"), cardLeft("Panels and Output"));
    // The page grew with the cards side by side, so nothing overlaps.
    EXPECT_GE(grid->height(), grid->layout()->heightForWidth(grid->width()));

    // A key label is the entry's Linux text, its alternate after " or ".
    for (const policy::Shortcut* entry : {&policy::fit, &policy::open, &policy::back, &policy::toggleFavorite}) {
        QWidget* row = findByIdentifier(grid, QString::fromLatin1(TovrinHelpView::kShortcutPrefix) +
                                                  QString::fromStdString(entry->identifier()));
        ASSERT_NE(row, nullptr) << entry->identifier();
        // Both labels of a row are compared at once, the action first and the keys second, so an
        // extra label or a swapped order fails.
        QStringList shown;
        for (QLabel* label : row->findChildren<QLabel*>()) shown << label->text();
        EXPECT_EQ(shown, QStringList({QString::fromUtf8(entry->action.data(), entry->action.size()),
                                      linuxShortcutText(*entry)}));
    }
    EXPECT_EQ(linuxShortcutText(policy::fit), "Ctrl+0 or 0");
}

TEST_F(HelpWindowTest, ALongActionWrapsToTwoLinesAndKeepsItsDistanceFromTheKeys) {
    // The card receives pointers to its entries, so this one is static to stay valid for as long
    // as the card uses it. Its action is long enough to need more than two lines at the card's
    // width.
    static constexpr policy::Shortcut wordy{
        "Set the start of the selected Moment to the playhead and keep every other Moment where it was", '[', "[",
        {policy::kOption}, {}};
    HelpShortcutCard card({"Moments", {&wordy, &policy::fit}}, &TovrinHelpView::keyLabel);
    // The width is fixed at 250, the narrowest of the multi-column widths above, and the height
    // follows from it. The 300 is used only if the card reports no height for that width.
    card.resize(250, card.heightForWidth(250) > 0 ? card.heightForWidth(250) : 300);
    card.show();
    settle();
    // The identifier comes from the modifier and the key name, not from the Linux text, which is
    // why it says option where the label says Alt.
    QWidget* row = findByIdentifier(&card, "help.shortcut.option+[");
    ASSERT_NE(row, nullptr);
    auto* action = row->findChild<ElidingLabel*>();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->lineLimit(), 2);
    // Integer division counts whole lines, so a few spare pixels in the label do not add one.
    const int lines = (action->contentsRect().height()) / action->fontMetrics().lineSpacing();
    EXPECT_EQ(lines, 2);
    // The text ends with an ellipsis character, which proves that it was cut at two lines and not
    // merely wrapped.
    EXPECT_TRUE(action->shownText().endsWith(QChar(0x2026)));
    QLabel* keys = nullptr;
    // The key label is the row's label that is not an ElidingLabel, the type used for the action.
    for (QLabel* label : row->findChildren<QLabel*>())
        if (!qobject_cast<ElidingLabel*>(label)) keys = label;
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->text(), "Alt+[");
    // QRect::right() is the last pixel inside the rectangle, so one more is taken off to count the
    // free pixels. With right at 99 and left at 108 the gap is 8, the smallest allowed.
    EXPECT_GE(keys->geometry().left() - action->geometry().right() - 1, 8);
}

TEST_F(HelpWindowTest, TheWindowKeepsItsMinimumAndTheSidebarItsRange) {
    TovrinHelpView help(topic);
    EXPECT_EQ(help.minimumSize(), QSize(680, 480));
    help.show();
    // Asks for less than the minimum, so the window itself has to hold the limit.
    help.resize(300, 200);
    settle();
    EXPECT_GE(help.width(), 680);
    EXPECT_GE(help.height(), 480);
    const auto sidebar = [&] { return help.splitter()->sizes().at(0); };
    help.resize(760, 600);
    settle();
    EXPECT_EQ(sidebar(), 200);
    // Dragging the divider far either way.
    QSplitterHandle* handle = help.splitter()->handle(1);
    // Presses, moves and releases as a user would, because setting the sizes from code would not
    // test the drag. The start is read again for each drag, relative to the handle.
    const auto drag = [&](int dx) {
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(handle, start + QPoint(dx, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0));
        settle();
    };
    // From 200 this asks for 500 and stops at the upper limit; the drag back asks for less than
    // zero and stops at the lower one.
    drag(300);
    EXPECT_EQ(sidebar(), 240);
    drag(-300);
    EXPECT_EQ(sidebar(), 180);
}

TEST_F(HelpWindowTest, GettingStartedOpensFromTheFirstShowOfALibraryWindowOnce) {
    test::TempFolder folder;
    const QString file = QString::fromStdString((folder / "com.tovrin.mac.conf").string());
    QSettings defaults(file, QSettings::IniFormat);
    SceneManager scenes(topic, &appearance);
    // Stands for one start of the application: a new library window with a new presenter over the
    // same defaults. The window is returned to keep it alive; where the result is dropped, it is
    // destroyed at the end of that statement.
    const auto launch = [&](bool enabled) {
        auto library = std::make_unique<QWidget>();
        presentGettingStartedOnShow(library.get(), std::make_unique<AutomaticGettingStartedPresenter>(
                                                       defaults, topic, enabled, [&] { scenes.openHelp(); }));
        // Another topic is selected first, so finding Get Started afterwards proves that the
        // presenter set it.
        topic.setSelectedTopic(TovrinHelpTopic::tags);
        library->show();
        settle();
        return library;
    };

    // The automation and demo modes never present it, and write nothing.
    launch(false);
    EXPECT_EQ(scenes.window("tovrin-help"), nullptr);
    // The file is read through a separate object, and a missing key shows that a disabled
    // presenter leaves no mark.
    EXPECT_FALSE(QSettings(file, QSettings::IniFormat).contains(kGettingStartedPresentedKey));

    // This window is kept so that it can be hidden and shown again below within the same launch.
    auto first = launch(true);
    auto* help = qobject_cast<TovrinHelpView*>(scenes.window("tovrin-help"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->shownTopic(), TovrinHelpTopic::gettingStarted);
    // The flag is compared as the text "true", the form in which it reads back from the INI file.
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(kGettingStartedPresentedKey).toString(), "true");
    scenes.closeWindow("tovrin-help");
    // Shown again in the same launch, then a second launch: nothing.
    first->hide();
    first->show();
    settle();
    EXPECT_EQ(scenes.window("tovrin-help"), nullptr);
    // The new presenter has no memory of the first, so only the stored flag can hold it back.
    launch(true);
    EXPECT_EQ(scenes.window("tovrin-help"), nullptr);

    // Removing the key brings it back.
    defaults.remove(kGettingStartedPresentedKey);
    // Writes the removal to the file before the next launch looks at the flag.
    defaults.sync();
    launch(true);
    EXPECT_NE(scenes.window("tovrin-help"), nullptr);
}

// Raises and activates its window when it is first exposed, as the library window does.
class TakesKeyboardWhenDrawn final : public QObject {
public:
    // A widget has no QWindow until its native window exists. Calling winId() creates it before
    // the first show, so windowHandle() is not null and the filter is in place for the first
    // expose.
    explicit TakesKeyboardWhenDrawn(QWidget* window) : QObject(window), m_window(window) {
        window->winId();
        window->windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Expose events also arrive when a window stops being exposed, so the state is checked as
        // well.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            // The filter removes itself first, so the window takes the keyboard once and later
            // exposes change nothing.
            watched->removeEventFilter(this);
            m_window->raise();
            m_window->activateWindow();
        }
        // Returning false passes the event on, so the window still draws.
        return false;
    }

private:
    QWidget* m_window;
};

TEST_F(HelpWindowTest, GettingStartedComesUpInFrontOfALibraryWindowThatTakesTheKeyboardWhenDrawn) {
    test::TempFolder folder;
    QSettings defaults(QString::fromStdString((folder / "com.tovrin.mac.conf").string()), QSettings::IniFormat);
    SceneManager scenes(topic, &appearance);
    QWidget library;
    library.resize(720, 420);
    // The library window owns this object as its parent. It is made before show(), so it cannot
    // miss the first expose.
    new TakesKeyboardWhenDrawn(&library);
    presentGettingStartedOnShow(&library, std::make_unique<AutomaticGettingStartedPresenter>(
                                              defaults, topic, true, [&] { scenes.openHelp(); }));
    library.show();
    // Getting Started need not be open when show() returns, so the test waits for it instead of
    // looking at once.
    ASSERT_TRUE(test::runEventsUntil([&] { return scenes.window("tovrin-help") != nullptr; }));
    QWidget* help = scenes.window("tovrin-help");
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::activeWindow() != nullptr; }));
    // Leaves time for a late activation by the library window, which would otherwise go unnoticed
    // by the next check.
    settle();
    EXPECT_EQ(QApplication::activeWindow(), help) << "the library window took the keyboard after Getting Started opened";
    scenes.closeWindow("tovrin-help");
}

}  // namespace
}  // namespace tovrin
