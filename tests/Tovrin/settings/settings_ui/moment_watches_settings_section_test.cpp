// The Moment Watches list offscreen over the application state's real
// controller: the empty card, rows in sidebar order with their lower-case
// identifiers and details lines, the last row without a divider, and View,
// Edit and New… dismissing the settings before their step and bringing the
// first suitable window forward, never a minimised one.
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "tests/Tovrin/settings/settings_ui/settings_ui_fixture.h"

#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/settings/settings_ui/moment_watches_settings_section.h"
#include "Tovrin/settings/settings_ui/settings_window_handoff.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QLabel>
#include <QPushButton>

#include <chrono>

namespace tovrin {
namespace {

using Section = MomentWatchesSettingsSection;

// The section is built over the state's own watches, window and service, so what a test does
// through the controller reaches the list without help. The state is inherited from the base
// fixture, and members of a derived class are destroyed before those of its base, so the window
// goes while the state is still alive.
class MomentWatchesSettingsSectionTest : public test::SettingsUiFixture {
protected:
    // The settings are reported as presented by hand because no scene manager runs here. The
    // window state drops a dismissal request while nothing is presented, so without that line the
    // request counts in these tests would stay at 0.
    Section& makeSection() {
        makeReadyState();
        m_state->window().setSettingsPresented(true);
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle("Settings");
        m_section = new Section(m_state->watches(), m_state->window(), m_state->services().momentWatches(), m_window.get());
        m_window->show();
        return *m_section;
    }
    // Returns only once both the completion has run and the controller has a state for the id, so
    // callers can use the watch straight away. Each caller still waits for the section's list on
    // its own.
    Uuid createWatch(const std::string& name, int scopes, const std::string& query) {
        std::vector<MomentWatchScope> folders;
        // Numbering restarts at 0 for each watch: one scope gives Watched0, two give Watched0 and
        // Watched1, so watches made in the same test name overlapping folders.
        for (int i = 0; i < scopes; ++i) folders.emplace_back(folder("Watched" + std::to_string(i)).string());
        const auto now = std::chrono::system_clock::now();
        const Uuid id = Uuid::random();
        bool done = false;
        m_state->momentWatches().create(MomentWatchDefinition(id, name, folders, TranscriptMomentRule(2, 1, query),
                                                              MomentResultPolicy(2, 3, 1), now, now),
                                        [&](std::exception_ptr error) {
                                            EXPECT_FALSE(error);
                                            done = true;
                                        });
        EXPECT_TRUE(test::runEventsUntil([&] { return done && m_state->momentWatches().state(id); }));
        return id;
    }
    // Null when nothing under the window has the identifier, and also when the widget found is no
    // push button.
    QPushButton* button(const std::string& identifier) const {
        return qobject_cast<QPushButton*>(findByIdentifier(m_window.get(), QString::fromStdString(identifier)));
    }

    std::unique_ptr<QWidget> m_window;
    Section* m_section = nullptr;
};

TEST_F(MomentWatchesSettingsSectionTest, WithoutLiveStatesTheEmptyCardShows) {
    Section& section = makeSection();
    // isHidden() asks about the widget's own hidden flag, so the answer does not depend on whether
    // its parents are on screen.
    EXPECT_FALSE(section.emptyView()->isHidden());
    EXPECT_TRUE(section.list()->isHidden());
    EXPECT_GE(section.emptyView()->minimumHeight(), 120);
    auto labels = section.emptyView()->findChildren<QLabel*>();
    QStringList texts;
    // The texts are gathered first and then searched, so the order of the labels and any further
    // ones do not matter.
    for (QLabel* label : labels) texts << label->text();
    EXPECT_TRUE(texts.contains("No Moment Watches"));
    EXPECT_TRUE(texts.contains("Save a transcript rule to keep matching Moments together."));
    EXPECT_NE(findByIdentifier(m_window.get(), InteractionID::Settings::momentWatchSection), nullptr);
}

TEST_F(MomentWatchesSettingsSectionTest, RowsFollowTheOrderWithLowerCaseIdentifiersDetailsAndDividersBetween) {
    Section& section = makeSection();
    const Uuid first = createWatch("Talks", 1, "interview");
    // Two folders and a query of 300 characters: the details line must still open with the folder
    // count, however long the rest is.
    const Uuid second = createWatch("Field notes", 2, std::string(300, 'w'));
    ASSERT_TRUE(test::runEventsUntil([&] { return section.listedIDs().size() == 2; }));
    EXPECT_TRUE(section.emptyView()->isHidden());
    // Compared with the controller's order and not with the order of creation, since the list has
    // to follow the controller.
    EXPECT_EQ(section.listedIDs(), m_state->momentWatches().orderedIDs());

    for (const Uuid& id : {first, second}) {
        const std::string lower = id.lowercase();
        // Finding the buttons by the lower-case id proves something only if the id's usual
        // spelling differs from it.
        EXPECT_NE(id.string(), lower);
        QPushButton* view = button("settings.intelligence.moment-watch." + lower + ".view");
        QPushButton* edit = button("settings.intelligence.moment-watch." + lower + ".edit");
        ASSERT_NE(view, nullptr);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(view->text(), "View");
        EXPECT_EQ(edit->text(), "Edit");
    }
    auto* details = qobject_cast<QLabel*>(
        findByIdentifier(m_window.get(), QString::fromStdString("settings.intelligence.moment-watch." +
                                                                 second.lowercase() + ".details")));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->text().startsWith("2 folders"));
    // Two rows, one divider between them.
    EXPECT_EQ(section.list()->layout()->count(), 3);
}

// The order under test is request, closed window, one turn of the event loop, active watch, and
// then commandFinished with another window in front.
TEST_F(MomentWatchesSettingsSectionTest, ViewDismissesTheSettingsThenShowsTheWatchAndSkipsAMinimisedWindow) {
    Section& section = makeSection();
    const Uuid id = createWatch("Talks", 1, "interview");
    ASSERT_TRUE(test::runEventsUntil([&] { return section.listedIDs().size() == 1; }));
    // The settings close as soon as they are asked to.
    QObject::connect(&m_state->window(), &ObservableObject::changed, m_window.get(), [this](PropertyId property) {
        // Does the scene manager's part: the request is only a changed property, and someone has
        // to hide the window for it.
        if (property == WindowProperty::settingsDismissRequest) m_window->hide();
    });
    QWidget minimised;
    minimised.setWindowTitle("Minimised");
    // Shown before the library, so a search that took the first window without looking at its
    // state could end here.
    minimised.showMinimized();
    QWidget library;
    library.setWindowTitle("Library");
    library.show();
    const std::int64_t requests = m_state->window().settingsDismissRequest();

    bool finished = false;
    // The library is the context object, so these connections end with the test body. The section
    // and the state live on in the fixture and could otherwise still call lambdas that refer to
    // locals already gone.
    QObject::connect(&section, &Section::commandFinished, &library, [&] { finished = true; });
    std::optional<Uuid> activeWhenDismissed;
    QObject::connect(&m_state->window(), &ObservableObject::changed, &library, [&](PropertyId property) {
        // Notes which watch was active at the moment of the request. Had the step run first, the
        // watch's id would be stored here; the raised request count below shows that the moment
        // did come.
        if (property == WindowProperty::settingsDismissRequest) activeWhenDismissed = m_state->momentWatches().activeWatchID();
    });
    button("settings.intelligence.moment-watch." + id.lowercase() + ".view")->click();
    EXPECT_EQ(m_state->window().settingsDismissRequest(), requests + 1);
    // The step waits for a turn of the event loop.
    EXPECT_EQ(m_state->momentWatches().activeWatchID(), std::nullopt);
    ASSERT_TRUE(test::runEventsUntil([&] { return finished; }));
    EXPECT_EQ(activeWhenDismissed, std::nullopt);
    EXPECT_EQ(m_state->momentWatches().activeWatchID(), std::optional<Uuid>(id));
    // Activation arrives as an event of the window system, so it is awaited and not read at once.
    EXPECT_TRUE(test::runEventsUntil([&] { return QApplication::activeWindow() == &library; }));
}

TEST_F(MomentWatchesSettingsSectionTest, EditOpensTheBuilderOnTheWatchAndNewInCreateMode) {
    Section& section = makeSection();
    const Uuid id = createWatch("Talks", 1, "interview");
    ASSERT_TRUE(test::runEventsUntil([&] { return section.listedIDs().size() == 1; }));
    int finished = 0;
    QObject::connect(&section, &Section::commandFinished, m_window.get(), [&] { ++finished; });

    button("settings.intelligence.moment-watch." + id.lowercase() + ".edit")->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return finished == 1; }));
    // Taken by value because New replaces the presentation further down, and the id of this one is
    // compared with the id of the next.
    const auto edit = m_state->watches().momentWatchBuilderPresentation();
    ASSERT_TRUE(edit.has_value());
    EXPECT_EQ(edit->mode.kind(), MomentWatchBuilderMode::Kind::edit);

    button(Section::kNewIdentifier)->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return finished == 2; }));
    const auto& created = m_state->watches().momentWatchBuilderPresentation();
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->mode.kind(), MomentWatchBuilderMode::Kind::create);
    // New carries nothing over from the watch edited just before: no query, and an id of its own.
    EXPECT_EQ(created->initialQuery, std::nullopt);
    EXPECT_NE(created->id, edit->id);
    // One request for each command, counted from a fresh state. Nothing closes the window in this
    // test, and the second request is counted all the same.
    EXPECT_EQ(m_state->window().settingsDismissRequest(), 2);
}

// The hand-off alone, with no other window to choose: neither the leaving
// window nor a minimised, hidden or tool window ever becomes active (the
// order of the application's windows cannot hide a wrong choice here). A
// later window of its own shows the activations were seen to the end.
TEST(SettingsWindowHandoff, NeverActivatesTheLeavingAMinimisedAHiddenOrAToolWindow) {
    QWidget minimised;
    minimised.setWindowTitle("Minimised");
    minimised.showMinimized();
    QWidget hidden;
    hidden.setWindowTitle("Hidden");
    QWidget tool(nullptr, Qt::Tool);
    tool.setWindowTitle("Tool");
    tool.show();
    // Last shown and active, after the activations the shows themselves bring.
    QWidget leaving;
    leaving.setWindowTitle("Settings");
    ASSERT_TRUE(test::showActive(&leaving));
    std::vector<QString> activated;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &leaving, [&](QWindow* window) {
        // The signal also comes with a null window when the focus leaves the application, so only
        // real windows are noted.
        if (window) activated.push_back(window->title());
    });
    leaving.hide();
    bringFirstWindowForward(&leaving);

    QWidget later;
    later.setWindowTitle("Later");
    ASSERT_TRUE(test::showActive(&later));
    // An empty list would let the loop below pass without checking anything, and back() must not
    // be called on it.
    ASSERT_FALSE(activated.empty());
    EXPECT_EQ(activated.back().toStdString(), "Later");
    for (const QString& title : activated) EXPECT_EQ(title.toStdString(), "Later") << "activated first";
    // Bringing a window forward can also restore it, so the minimised one has to be minimised
    // still.
    EXPECT_TRUE(minimised.isMinimized());
}

}  // namespace
}  // namespace tovrin
