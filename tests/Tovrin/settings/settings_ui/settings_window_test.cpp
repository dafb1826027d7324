// The settings window of the scene manager tells the state whether it is on
// screen, and each dismissal request the state takes closes it; its tabs
// follow and store the chosen panel, panels are made as their tabs show, and
// the update strip shows only with an update service.
#include "Tovrin/appstate/window/window_state.h"
#include "tests/Tovrin/settings/settings_ui/settings_ui_fixture.h"

#include "Tovrin/design/design.h"
#include "Tovrin/settings/settings_ui/search_index_settings_panel.h"
#include "Tovrin/settings/settings_ui/settings_dashboard_view.h"
#include "Tovrin/settings/settings_ui/support_settings_panel.h"
#include "Tovrin/shell/shell_ui/scene_manager.h"
#include "Tovrin/shell/shell_ui/update_settings_section.h"

#include "tests/support/fake_update_service.h"

#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <QTabBar>
#include <QTabWidget>

namespace tovrin {
namespace {

// Spelled out as the stored text: under a renamed key a user's earlier choice would no longer be
// found, and the tests using this one would fail.
constexpr char kPanelKey[] = "preferences.settingsPanel";

class SettingsWindowTest : public test::SettingsUiFixture {
protected:
    // The value is written before the state is made, since the window is to open on what the state
    // finds then. With nullopt nothing is written and the key stays absent.
    AppState& stateWithStoredPanel(const std::optional<QString>& stored) {
        if (stored) m_services->defaults->setValue(kPanelKey, *stored);
        return makeReadyState();
    }
    // The view works on the caller's state by reference, so it has to be destroyed before that
    // state is reset.
    std::unique_ptr<SettingsDashboardView> shownView(AppState& state,
                                                     SettingsDashboardView::PanelBuilder output = {}) {
        auto view = std::make_unique<SettingsDashboardView>(state, QStringList{"--ui-testing"}, std::move(output));
        view->show();
        return view;
    }
    // Finds the tab by the panel's place in allCases, which relies on tabs and cases having the
    // same order; the test of titles and symbols checks that. Selecting the tab that is already
    // current changes nothing and sends no signal.
    static void select(SettingsDashboardView& view, SettingsPanel panel) {
        const auto cases = allCases<SettingsPanel>();
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (cases[i] == panel) view.tabs()->tabBar()->setCurrentIndex(static_cast<int>(i));
    }
};

TEST_F(SettingsWindowTest, PresentationIsReportedAndADismissalRequestClosesTheWindow) {
    AppState& state = makeReadyState();
    HelpTopicSelection topic;
    TovrinFixedAppearanceSource appearance;
    // Declared after the topic and the appearance it is given, so it is destroyed before them.
    SceneManager scenes(topic, &appearance);
    scenes.setSettingsBuilder([&] { return std::make_unique<SettingsDashboardView>(state, QStringList{"--ui-testing"}); });
    scenes.bindSettingsState(&state.window());
    EXPECT_FALSE(state.window().isSettingsPresented());
    // A request with no window on screen is dropped and not kept for later, so the count stays at
    // 0.
    state.window().requestSettingsDismissal();
    EXPECT_EQ(state.window().settingsDismissRequest(), 0) << "nothing to dismiss";

    QObject* previousModel = nullptr;
    // The second round shows that closing leaves the manager able to open again and that the
    // state's count runs on: 1 after the first round, 2 after the second.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A QPointer turns null when its widget is destroyed, so the wait below sees the window
        // deleted and not merely hidden.
        QPointer<QWidget> window = scenes.openSettings();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(state.window().isSettingsPresented());
        auto* page = qobject_cast<SettingsDashboardView*>(window.data());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(test::runEventsUntil([&] { return page->transcriptionPanel()->model() != nullptr; }));
        EXPECT_NE(page->panelModel(SettingsPanel::transcription), previousModel) << "a window made anew, a model made anew";
        previousModel = page->panelModel(SettingsPanel::transcription);
        state.window().requestSettingsDismissal();
        // The count rises within the call, while closing and deleting the window may take turns of
        // the event loop.
        EXPECT_EQ(state.window().settingsDismissRequest(), round + 1);
        ASSERT_TRUE(test::runEventsUntil([&] { return window.isNull(); })) << "closed, and gone on close";
        EXPECT_FALSE(state.window().isSettingsPresented());
    }
}

TEST_F(SettingsWindowTest, ADismissalWhileHiddenLeavesAWindowOpenedAfterwardsOpen) {
    AppState& state = makeReadyState();
    HelpTopicSelection topic;
    TovrinFixedAppearanceSource appearance;
    SceneManager scenes(topic, &appearance);
    scenes.setSettingsBuilder([&] { return std::make_unique<SettingsDashboardView>(state, QStringList{"--ui-testing"}); });
    scenes.bindSettingsState(&state.window());
    // Two requests in a row with nothing on screen. If either were remembered, the window opened
    // next would be closed by it.
    state.window().requestSettingsDismissal();
    state.window().requestSettingsDismissal();
    QPointer<QWidget> window = scenes.openSettings();
    auto* page = qobject_cast<SettingsDashboardView*>(window.data());
    ASSERT_NE(page, nullptr);
    // The panel's first load is the last thing the opening starts.
    ASSERT_TRUE(test::runEventsUntil([&] { return page->panelModel(SettingsPanel::transcription) != nullptr; }));
    // Delivers what is already posted, so that a close queued by the earlier requests would take
    // effect before the checks and not after them.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(state.window().isSettingsPresented());
    EXPECT_EQ(state.window().settingsDismissRequest(), 0);
}

TEST_F(SettingsWindowTest, TabsInPanelOrderWithTitlesSymbolsAndTheWindowsSize) {
    AppState& state = makeReadyState();
    auto view = shownView(state);
    const auto cases = allCases<SettingsPanel>();
    const std::vector<std::pair<std::string, std::string>> expected{{"Intelligence", "sparkles"},
                                                                   {"Search & Index", "magnifyingglass"},
                                                                   {"Output", "square.and.arrow.down"},
                                                                   {"Background", "gearshape.2"},
                                                                   {"Support", "lifepreserver"}};
    // Stops here on a different count, because the loop uses the tab index to read the expected
    // pairs.
    ASSERT_EQ(view->tabs()->count(), static_cast<int>(expected.size()));
    for (int i = 0; i < view->tabs()->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view->tabTitle(i).toStdString(), expected[i].first);
        EXPECT_EQ(title(cases[i]), expected[i].first);
        EXPECT_EQ(symbol(cases[i]), expected[i].second);
        EXPECT_FALSE(view->tabs()->tabIcon(i).isNull()) << expected[i].second;
    }
    EXPECT_EQ(view->tabs()->tabText(1), QString("Search && Index")) << "the ampersand shown, not a mnemonic";
    EXPECT_EQ(automationIdentifier(view->tabs()), QString(SettingsDashboardView::kIdentifier));
    EXPECT_EQ(view->minimumSize(), QSize(720, 500));
    // QWIDGETSIZE_MAX is Qt's value for a widget without an upper limit, so the window may grow
    // freely.
    EXPECT_EQ(view->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(view->size(), QSize(860, 620));

    // A window system's resize below the minimum does not hold.
    ASSERT_TRUE(test::runEventsUntil([&] { return view->windowHandle() && view->windowHandle()->isExposed(); }));
    // Resizing the QWindow goes past the widget's own minimum, as a window system can. Each side
    // is corrected by itself: 400 x 300 becomes 720 x 500, while 1200 x 300 keeps its width and
    // becomes 1200 x 500.
    view->windowHandle()->resize(400, 300);
    ASSERT_TRUE(test::runEventsUntil([&] { return view->size() == QSize(720, 500); })) << view->width() << "x" << view->height();
    view->windowHandle()->resize(1200, 300);
    ASSERT_TRUE(test::runEventsUntil([&] { return view->size() == QSize(1200, 500); })) << view->width() << "x" << view->height();
}

TEST_F(SettingsWindowTest, OpensOnTheStoredPanelOrOnIntelligence) {
    // Stored names match by exact case: "output" opens the Output panel, whereas "Output" counts
    // as unknown and falls back to transcription, the panel titled Intelligence.
    struct Case {
        const char* name;
        std::optional<QString> stored;
        SettingsPanel expected;
    } cases[] = {
        {"stored output", QString("output"), SettingsPanel::output},
        {"stored support", QString("support"), SettingsPanel::support},
        {"unknown", QString("Output"), SettingsPanel::transcription},
        {"empty", QString(""), SettingsPanel::transcription},
        {"missing", std::nullopt, SettingsPanel::transcription},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState& state = stateWithStoredPanel(c.stored);
        auto view = shownView(state);
        // Panel and title are right as soon as the view is shown; the panel's widget is awaited
        // because it may be made a little later.
        EXPECT_EQ(view->shownPanel(), c.expected);
        EXPECT_EQ(view->windowTitle().toStdString(), title(c.expected));
        ASSERT_TRUE(test::runEventsUntil([&] { return view->panel(c.expected) != nullptr; }));
        // The panels of the other tabs must not exist yet, so opening the settings costs no more
        // than the one panel shown.
        for (SettingsPanel other : allCases<SettingsPanel>())
            if (other != c.expected) { EXPECT_EQ(view->panel(other), nullptr) << "made when its tab first shows"; }
        // The order matters: the view goes before the state it refers to, and the state before the
        // next case makes its own. The key is removed last, since the "missing" case writes
        // nothing and would otherwise read the value of the case before it.
        view.reset();
        m_state.reset();
        m_services->defaults->remove(kPanelKey);
    }
}

TEST_F(SettingsWindowTest, ChoosingATabStoresItAtOnceAndTheStateSelectsTabsWithoutEcho) {
    AppState& state = makeReadyState();
    auto view = shownView(state);
    // Nothing is stored, so the window opens on transcription. That panel comes last so that each
    // step is a real change of tab; placed first, it would select the current tab and store
    // nothing.
    for (SettingsPanel panel : {SettingsPanel::support, SettingsPanel::searchIndex, SettingsPanel::output,
                                SettingsPanel::background, SettingsPanel::transcription}) {
        SCOPED_TRACE(rawValue(panel));
        select(*view, panel);
        // Read straight after the selection with no event loop between, so the choice is kept even
        // if the application ends right away.
        EXPECT_EQ(m_services->defaults->value(kPanelKey).toString().toStdString(), rawValue(panel));
        EXPECT_EQ(state.window().selectedSettingsPanel(), panel);
        EXPECT_EQ(view->windowTitle().toStdString(), title(panel));
        EXPECT_NE(view->panel(panel), nullptr) << "made as its tab shows";
    }

    // Counted from here on, after the loop's own changes. Setting the panel on the state gives one
    // notification; a tab that wrote its new index back as another change would make it 2.
    int writes = 0;
    QObject::connect(&state.window(), &ObservableObject::changed, view.get(), [&](PropertyId id) {
        if (id == WindowProperty::selectedSettingsPanel) ++writes;
    });
    state.window().setSelectedSettingsPanel(SettingsPanel::support);
    EXPECT_EQ(view->shownPanel(), SettingsPanel::support);
    EXPECT_EQ(view->windowTitle(), QString("Support"));
    EXPECT_EQ(writes, 1) << "selecting the tab writes nothing back";
}

TEST_F(SettingsWindowTest, TheOutputTabShowsItsGivenPanelOrAPlainPage) {
    AppState& state = stateWithStoredPanel(QString("output"));
    auto plain = shownView(state);
    ASSERT_TRUE(test::runEventsUntil([&] { return plain->panel(SettingsPanel::output) != nullptr; }));
    EXPECT_EQ(automationIdentifier(plain->panel(SettingsPanel::output)),
              QString(SettingsDashboardView::kOutputPlaceholderIdentifier));
    auto* heading = plain->panel(SettingsPanel::output)->findChild<QLabel*>();
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QString("Output"));
    // The first window is gone before the second opens on the same state, so only one view follows
    // the stored panel at a time.
    plain.reset();

    int made = 0;
    auto given = shownView(state, [&](AppStateAreas& s) {
        // Comparing addresses shows that the builder receives the very state the view was made
        // with, not a copy.
        EXPECT_EQ(&s, &state);
        ++made;
        return new QLabel("given");
    });
    ASSERT_TRUE(test::runEventsUntil([&] { return given->panel(SettingsPanel::output) != nullptr; }));
    EXPECT_EQ(qobject_cast<QLabel*>(given->panel(SettingsPanel::output))->text(), QString("given"));
    select(*given, SettingsPanel::support);
    // Leaving the tab and coming back must find the same widget, so the builder's count stays at
    // 1.
    select(*given, SettingsPanel::output);
    EXPECT_EQ(made, 1) << "made once for the window";
}

TEST_F(SettingsWindowTest, TheUpdateStripShowsOnlyWithAnUpdateService) {
    {
        AppState& state = makeReadyState();
        auto view = shownView(state);
        EXPECT_EQ(view->updatesFooter(), nullptr);
        EXPECT_EQ(view->findChild<UpdateSettingsSection*>(), nullptr);
        EXPECT_EQ(findByIdentifier(view.get(), SettingsDashboardView::kFooterIdentifier), nullptr);
    }
    // The service is taken from the inputs when a state is made, so the old state has to go and a
    // new one be built after the service is set. The block above has already destroyed its view by
    // then.
    m_state.reset();
    m_services->inputs.updates = std::make_shared<FakeUpdateService>();
    AppState& state = makeReadyState();
    auto view = shownView(state);
    ASSERT_NE(view->updatesFooter(), nullptr);
    EXPECT_FALSE(view->updatesFooter()->isEmpty());
    EXPECT_TRUE(view->updatesFooter()->isVisible());
    // Under the tabs, in no panel.
    EXPECT_FALSE(view->tabs()->isAncestorOf(view->updatesFooter()));
    // Mapping the strip's origin into the window gives its top edge there, which may not lie above
    // the bottom of the tabs.
    EXPECT_GE(view->updatesFooter()->mapTo(view.get(), QPoint()).y(),
              view->tabs()->geometry().bottom());
}

// The strip takes one line for its controls and one for the note: every
// panel keeps the rest of the window.
TEST_F(SettingsWindowTest, TheUpdateStripPutsItsControlsOnOneLine) {
    auto updates = std::make_shared<FakeUpdateService>();
    // A last check is set so that its label has a whole date and time to fit. The service takes it
    // over from the driver with the refresh, before the state is made.
    updates->fakeDriver.last = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::LocalTime);
    updates->refreshFromDriver();
    m_services->inputs.updates = updates;
    AppState& state = makeReadyState();
    auto view = shownView(state);
    // The smallest window is the hardest case for placing everything side by side.
    view->resize(SettingsDashboardView::kMinimumWidth, SettingsDashboardView::kMinimumHeight);
    QCoreApplication::processEvents();
    UpdateSettingsSection* strip = view->updatesFooter();
    ASSERT_NE(strip, nullptr);
    // Gives a widget's rectangle in the window's coordinates, so that widgets with different
    // parents can be compared. A missing widget is reported and gives an empty rectangle, which
    // then fails the test for lying beside the button.
    const auto band = [&](const char* id) {
        QWidget* widget = findByIdentifier(strip, id);
        EXPECT_NE(widget, nullptr) << id;
        return widget ? QRect(widget->mapTo(view.get(), QPoint()), widget->size()) : QRect();
    };
    const QRect check = band("settings.updates.check");
    for (const char* id : {InteractionID::Settings::automaticUpdateChecks, "settings.updates.last-checked"}) {
        const QRect other = band(id);
        // Two widgets share a line when their vertical ranges overlap. With the button from 510 to
        // 540, a label from 515 to 535 passes, since 515 < 540 and 535 > 510; one from 545 to 565
        // has wrapped below and fails, since 545 is not less than 540.
        EXPECT_TRUE(other.top() < check.bottom() && other.bottom() > check.top()) << id << " beside the button";
        // Widgets drawn on top of each other overlap vertically too, so the rectangles must also
        // be apart.
        EXPECT_FALSE(other.intersects(check)) << id;
    }
    auto* lastChecked = findByIdentifier(strip, "settings.updates.last-checked");
    EXPECT_GE(lastChecked->width(), lastChecked->sizeHint().width()) << "the last check is not cut";
}

// Clear Image Caches is the list's last row: at the window's default and
// minimum sizes, with the strip under the tabs, its outcome shows in the
// panel's view, and the button the user pressed stays where it was.
TEST_F(SettingsWindowTest, TheSearchIndexOutcomeShowsInViewAndNothingMovesForIt) {
    m_services->inputs.updates = std::make_shared<FakeUpdateService>();
    AppState& state = stateWithStoredPanel(QString("searchIndex"));
    for (const QSize size : {QSize(SettingsDashboardView::kDefaultWidth, SettingsDashboardView::kDefaultHeight),
                             QSize(SettingsDashboardView::kMinimumWidth, SettingsDashboardView::kMinimumHeight)}) {
        SCOPED_TRACE(size.height());
        auto view = shownView(state);
        view->resize(size);
        // Waits for the loaded panel, because rows filled in later could move the button and spoil
        // the comparison of its position.
        ASSERT_TRUE(test::runEventsUntil([&] {
            return view->searchIndexPanel() && view->searchIndexPanel()->probeText() == QStringLiteral("loaded");
        }));
        SearchIndexSettingsPanel& page = *view->searchIndexPanel();
        auto* clear = qobject_cast<QPushButton*>(findByIdentifier(&page, InteractionID::Settings::clearImageCaches));
        ASSERT_NE(clear, nullptr);
        // Scrolled so the button shows at the view's bottom, as a user reaching it would.
        page.ensureWidgetVisible(clear, 0, 0);
        QCoreApplication::processEvents();
        // Taken after the scrolling and in the window's coordinates, so a scroll and a change of
        // layout would both show as a different point.
        const QPoint pressed = clear->mapTo(view.get(), QPoint());
        clear->click();
        QCoreApplication::processEvents();

        auto* text = findByIdentifier(&page, SearchIndexSettingsPanel::kStatusIdentifier);
        ASSERT_NE(text, nullptr);
        ASSERT_TRUE(text->isVisible());
        EXPECT_EQ(qobject_cast<QLabel*>(text)->text(), QStringLiteral("Image caches cleared."));
        const QRect shown(text->mapTo(view.get(), QPoint()), text->size());
        // isVisible() stays true for a widget scrolled out of sight, so the label's rectangle is
        // compared with the part the viewport really shows.
        const QRect visible(page.viewport()->mapTo(view.get(), QPoint()), page.viewport()->size());
        EXPECT_TRUE(visible.contains(shown)) << "the status line lies in the panel's view";
        // heightForWidth() is the height the wrapped text needs at its present width; a lower
        // label would cut off a line.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "its text is not cut";
        EXPECT_EQ(clear->mapTo(view.get(), QPoint()), pressed) << "the pressed button did not move";
    }
}

TEST_F(SettingsWindowTest, ATabShownAgainRerunsItsPanelsAppearance) {
    AppState& state = stateWithStoredPanel(QString("support"));
    auto view = shownView(state);
    ASSERT_TRUE(test::runEventsUntil([&] { return view->supportPanel() != nullptr; }));
    SupportSettingsModel& model = view->supportPanel()->model();
    int loads = 0;
    QObject::connect(&model, &ObservableObject::changed, view.get(), [&](PropertyId id) {
        // A load changes the property twice, on starting and on ending. Only the change to loading
        // is counted, so one load adds one.
        if (id == SupportSettingsModel::isLoadingKey && model.isLoading()) ++loads;
    });
    // The first load has to end before the rounds begin: only from a model at rest does a new load
    // show as a change to loading. The counts expected below therefore start from 0.
    ASSERT_TRUE(test::runEventsUntil([&] { return !model.isLoading(); }));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Another tab comes first because choosing the current one is no change, and the panel
        // would not appear anew.
        select(*view, SettingsPanel::transcription);
        select(*view, SettingsPanel::support);
        EXPECT_EQ(&view->supportPanel()->model(), &model) << "the panel keeps its model";
        EXPECT_EQ(loads, round);
        ASSERT_TRUE(test::runEventsUntil([&] { return !model.isLoading(); }));
    }
}

}  // namespace
}  // namespace tovrin
