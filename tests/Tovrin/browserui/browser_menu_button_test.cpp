// The toolbar's menu buttons over a real state, their actions triggered as
// a choice would (no popup opened): what only the widgets do.
#include "Tovrin/browserui/browser_menu_button.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/browserui/browser_toolbar_widget.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

// Events run first, so that changes still queued reach the button, and the flush then applies what
// is pending. Only the button passed in is settled; another one on the same state needs its own
// call.
void settle(BrowserMenuButton& button) {
    QCoreApplication::processEvents();
    button.flush();
}

// Separators are left out, so positions count real entries. In the folder's sort menu the six keys
// take 0 to 5 and the two directions start at 6, which is what mid(6) relies on below.
QStringList actionTitles(const BrowserMenuButton& button) {
    QStringList titles;
    for (QAction* action : button.popupMenu()->actions())
        if (!action->isSeparator()) titles << action->text();
    return titles;
}

QString accessibleValue(QWidget* widget) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
    // The marker keeps a widget without any accessible interface apart from one whose value is
    // empty, as the compact sort button's is expected to be.
    return element ? element->text(QAccessible::Value) : QStringLiteral("<none>");
}

class BrowserMenuButtonTest : public ::testing::Test {
protected:
    // The flag is a constructor argument because the services are built in the initialiser list,
    // before SetUp runs. A derived fixture passes true to get a state with visual search.
    explicit BrowserMenuButtonTest(bool withVisualSearch = false)
        : m_services(m_temp.path() / "support", m_temp.path() / "config",
                     {.withVisualSearch = withVisualSearch, .takesLease = false}),
          m_state(m_services.makeState()) {}

    void SetUp() override {
        test::useFixedFontAndLocale();
        m_folder = m_temp.path() / "Clips";
        std::filesystem::create_directories(m_folder);
        // Each file holds its own name, so the sizes differ: 11 bytes for Opening.mov and 9 for
        // Cover.png.
        for (const char* name : {"Opening.mov", "Cover.png"}) std::ofstream(m_folder / name) << name;
        state().locationsDestination().setCurrentFolder(m_folder);
        auto loaded = state().browserListing().loadFolder(m_folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, test::eventWaitMs()));
        // While the state counts as restoring, the folder intelligence button is disabled and says
        // it is loading, so the flag is cleared for the tests that use its menu.
        state().intelligence().setRestoringFolderIntelligence(false);
    }

    AppState& state() { return *m_state; }

    // The buttons are held by pointer, so a reference handed out earlier stays valid when the
    // vector grows. The form test depends on this, as it keeps the compact button while it makes
    // the wide one.
    BrowserMenuButton& button(BrowserMenu menu) {
        m_buttons.push_back(std::make_unique<BrowserMenuButton>(browserColumnModels(state()), menu));
        m_buttons.back()->show();
        settle(*m_buttons.back());
        return *m_buttons.back();
    }

    // Triggers the action directly, as a click on the entry would, then settles this button so
    // that its title and checks can be read at once. An unknown id stops here with the id in the
    // message.
    void trigger(BrowserMenuButton& b, const char* id) {
        QAction* action = b.itemAction(QString::fromLatin1(id));
        ASSERT_TRUE(action) << id;
        action->trigger();
        settle(b);
    }

    // Reads the services' preferences file through a settings object of its own instead of asking
    // the state. A key that is not there gives an empty string, so a test first asserts that the
    // value is not empty.
    QString storedPreference(const char* key) {
        QSettings file(QString::fromStdString(m_services.defaultsFile.string()), QSettings::IniFormat);
        return file.value(QString::fromLatin1(key)).toString();
    }

    // The members are built on one another from top to bottom: the services use the folder, the
    // state comes from the services and the buttons watch the state. Destruction runs the other
    // way, buttons first.
    test::TempFolder m_temp;
    test::AppStateServices m_services;
    std::unique_ptr<AppState> m_state;
    std::filesystem::path m_folder;
    std::vector<std::unique_ptr<BrowserMenuButton>> m_buttons;
};

TEST_F(BrowserMenuButtonTest, FilterTogglesTitleInFilterOrderAndAllClearsInOneAssignment) {
    BrowserMenuButton& filter = button(BrowserMenu::filter);
    EXPECT_EQ(findByIdentifier(&filter, QStringLiteral("browser.filter")), &filter);
    EXPECT_EQ(accessibleValue(&filter), "All");
    // Videos is chosen before images, yet the title expected below is "Images + Videos": it
    // follows the order of the filters and not that of the choices.
    trigger(filter, "videos");
    trigger(filter, "images");
    EXPECT_EQ(state().browserPresentation().mediaFilterTitle(), "Images + Videos");
    EXPECT_EQ(filter.text(), "Images + Videos");
    EXPECT_EQ(filter.toolTip(), "Filter (Images + Videos)");
    EXPECT_EQ(filter.accessibleName(), "Filter");
    EXPECT_EQ(accessibleValue(&filter), "Images + Videos");
    EXPECT_EQ(filter.property("accessibilityValue").toString(), "Images + Videos");
    EXPECT_TRUE(filter.itemAction("videos")->isChecked());
    EXPECT_FALSE(filter.itemAction("all")->isChecked());

    int notifications = 0;
    QObject::connect(&state().browser(), &ObservableObject::changed, &filter, [&](PropertyId id) {
        if (id == BrowserProperty::mediaFilters) ++notifications;
    });
    // Two filters are set at this point. Clearing them one by one would notify twice, so a count
    // of 1 shows a single assignment.
    trigger(filter, "all");
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(state().browserPresentation().mediaFilters().empty());
    EXPECT_TRUE(filter.itemAction("all")->isChecked());
    // All again changes nothing, and its check comes back from the state.
    trigger(filter, "all");
    EXPECT_EQ(notifications, 1);
    // Triggering a checkable action makes Qt flip its check mark, and the state sends no
    // notification when nothing changed. The button therefore has to restore the mark itself after
    // the choice.
    EXPECT_TRUE(filter.itemAction("all")->isChecked());
}

TEST_F(BrowserMenuButtonTest, FormsShapeTheirLabels) {
    BrowserMenuButton& compactSort = button(BrowserMenu::compactSort);
    EXPECT_TRUE(compactSort.autoRaise());
    // Equal minimum and maximum sizes mean a fixed size, so the compact button does not grow with
    // its label as the wide one may between 110 and 170.
    EXPECT_EQ(compactSort.minimumSize(), compactSort.maximumSize());
    EXPECT_FALSE(compactSort.property("accessibilityValue").isValid());
    EXPECT_EQ(accessibleValue(&compactSort), "");
    EXPECT_EQ(compactSort.toolTip(), QString::fromUtf8("Sort (Name \u00B7 A \u2192 Z)"));

    BrowserMenuButton& sort = button(BrowserMenu::sort);
    EXPECT_EQ(sort.minimumWidth(), 110);
    EXPECT_EQ(sort.maximumWidth(), 170);
    EXPECT_EQ(accessibleValue(&sort), QString::fromUtf8("Name \u00B7 A \u2192 Z"));
    trigger(sort, "key.fileSize");
    EXPECT_EQ(state().browserPresentation().browserSort(), BrowserSort::fileSize);
    EXPECT_EQ(actionTitles(sort).mid(6), (QStringList{"Largest First", "Smallest First"}));
    // The compact form follows the same state.
    settle(compactSort);
    EXPECT_TRUE(compactSort.itemAction("key.fileSize")->isChecked());

    // Two selected items disable both sort forms.
    const auto& items = state().browserListing().filteredItems();
    ASSERT_EQ(items.size(), 2u);
    state().browserSelection().setSelectedItemIDs({items[0].id, items[1].id});
    settle(sort);
    settle(compactSort);
    EXPECT_FALSE(sort.isEnabled());
    EXPECT_FALSE(compactSort.isEnabled());
}

TEST_F(BrowserMenuButtonTest, TranscriptionForAnOffFolderAsksAndLeavesTheCheckOff) {
    BrowserMenuButton& menu = button(BrowserMenu::folderIntelligence);
    EXPECT_EQ(menu.accessibleName(), "Folder Intelligence, Transcription Off, Visual Search Off");
    trigger(menu, "transcription");
    // Choosing the entry records the folder as waiting for an answer and switches nothing on.
    // Nobody answers here, so the mark must still show the off symbol.
    EXPECT_EQ(state().intelligence().pendingTranscriptionEnableDirectory(),
              std::optional<std::filesystem::path>(m_folder));
    EXPECT_EQ(menu.itemAction("transcription")->property("symbolName").toString(), "circle");
    EXPECT_FALSE(state().intelligence().isCurrentFolderTranscriptionEnabled());

    // Once the coordinator reports the folder, the mark and the label follow.
    state().transcription().setEnabledDirectories({resolvedPath(m_folder)});
    settle(menu);
    EXPECT_EQ(menu.itemAction("transcription")->property("symbolName").toString(), "checkmark.circle.fill");
    EXPECT_EQ(menu.accessibleName(), "Folder Intelligence, Transcription On, Visual Search Off");

    state().intelligence().setRestoringFolderIntelligence(true);
    settle(menu);
    EXPECT_FALSE(menu.isEnabled());
    EXPECT_EQ(menu.accessibleName(), "Loading Folder Intelligence");
}

TEST_F(BrowserMenuButtonTest, TheToolbarSlotsHoldTheMenus) {
    BrowserToolbarWidget toolbar(browserColumnModels(state()));
    mountBrowserMenus(toolbar, browserColumnModels(state()));
    const std::pair<BrowserToolbarMenuSlot, BrowserMenu> expected[] = {
        {BrowserToolbarMenuSlot::wideFilter, BrowserMenu::filter},
        {BrowserToolbarMenuSlot::wideSort, BrowserMenu::sort},
        {BrowserToolbarMenuSlot::compactFilter, BrowserMenu::compactFilter},
        {BrowserToolbarMenuSlot::compactSort, BrowserMenu::compactSort},
        {BrowserToolbarMenuSlot::folderIntelligence, BrowserMenu::folderIntelligence},
    };
    for (const auto& [slot, menu] : expected) {
        auto* mounted = qobject_cast<BrowserMenuButton*>(toolbar.menuSlot(slot));
        ASSERT_TRUE(mounted) << rawValue(slot);
        EXPECT_EQ(mounted->menuKind(), menu);
        // A widget without a parent is its own window, so the toolbar being the window shows that
        // the button really sits inside it. The parent is tested first so that an unmounted button
        // compares as null.
        EXPECT_EQ(mounted->parentWidget() ? mounted->window() : nullptr, &toolbar);
    }
    auto* intelligence = toolbar.menuSlot(BrowserToolbarMenuSlot::folderIntelligence);
    EXPECT_EQ(automationIdentifier(intelligence), "browser.folder-intelligence");
}

class BrowserVisualSortTest : public BrowserMenuButtonTest {
protected:
    BrowserVisualSortTest() : BrowserMenuButtonTest(true) {}
};

TEST_F(BrowserVisualSortTest, CompletedVisualQueryOrdersResultsWithoutTouchingTheFolderOrdering) {
    // A sort other than the default name order is set and its stored text kept, so that a later
    // change to the folder's ordering would show both in the state and in the file.
    state().browserPresentation().setBrowserSort(BrowserSort::fileSize);
    const QString stored = storedPreference("preferences.browserSort");
    ASSERT_FALSE(stored.isEmpty());
    BrowserMenuButton& sort = button(BrowserMenu::sort);
    // The controller is dereferenced unchecked, which holds because this fixture asked for visual
    // search.
    VisualSearchController& visual = *state().visualSearch();
    state().search().setSearchScope(SearchScope::images);
    visual.searchText("harbour", m_folder, {VisualEmbeddingCandidateKind::stillImage}, true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visual.hasCompletedQuery(); }, test::eventWaitMs()));
    settle(sort);
    // With a finished query in the image scope Similarity leads the keys and Tags is gone, so
    // there are again six keys and two directions.
    EXPECT_EQ(actionTitles(sort), (QStringList{"Similarity", "Name", "Modified", "Date Added", "Size", "Kind",
                                               "Most Similar First", "Least Similar First"}));
    EXPECT_TRUE(sort.itemAction("key.similarity")->isChecked());

    // The same entry id as in the folder's menu now writes to the sort of the visual results. The
    // folder's own sort and its stored value must stay at file size.
    trigger(sort, "key.name");
    EXPECT_EQ(state().browserPresentation().visualSearchResultSort(), VisualSearchResultSort::name);
    EXPECT_EQ(state().browserPresentation().browserSort(), BrowserSort::fileSize);
    EXPECT_EQ(storedPreference("preferences.browserSort"), stored);
    EXPECT_EQ(sort.text(), "Name");

    // The query is still completed, but the scope is the folder again, and that alone brings back
    // the folder's keys with the size order chosen at the start.
    state().search().setSearchScope(SearchScope::folder);
    settle(sort);
    EXPECT_EQ(actionTitles(sort).mid(0, 6), (QStringList{"Name", "Modified", "Date Added", "Size", "Kind", "Tags"}));
    EXPECT_TRUE(sort.itemAction("key.fileSize")->isChecked());
    EXPECT_EQ(sort.text(), "Size");
}

}  // namespace
}  // namespace tovrin
