// The builder sheet as the window's dialogs show it over a real application
// state: "New Moment Watch…" sets the request, the sheet shows and the
// dialog probe names it; a saved watch reaches the controller and the
// request goes; a request that replaces the shown one gets a fresh sheet.
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_sheet.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_query_editor.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/mainwindow/main_window_dialogs.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

namespace ID = InteractionID::MomentWatch;

// Each test gets its own application state and a real top-level window whose dialogs are driven
// only by that state. The state is declared before the window, so even plain member destruction
// would take the window down first.
class BuilderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFixedFontAndLocale();
        std::filesystem::create_directories(m_state.folder / "Talks");
        // The folder must exist before this call, because canonical throws on a missing path.
        // Resolving links here matters since the first test compares the selected scope with this
        // path as an exact string.
        m_talks = std::filesystem::canonical(m_state.folder / "Talks");
        state().locationsDestination().setCurrentFolder(m_talks);
        m_window = std::make_unique<QMainWindow>();
        m_window->setCentralWidget(new QWidget);
        m_dialogs = new MainWindowDialogs(state(), m_window.get(), QLocale::c());
        // The factory takes no request argument: the sheet is built from whatever request is
        // pending in the state when the dialogs call it.
        m_dialogs->registerSheet(DialogKind::momentWatchBuilder, [](AppStateAreas& s, QWidget* w) -> QDialog* {
            return MomentWatchBuilderSheet::forPendingRequest(
                    {s.watches(), s.destination(), s.window(), s.services().transcription(), s.services().momentWatches()}, w);
        });
        m_window->resize(900, 700);
        m_window->show();
        // A failure here ends only SetUp, but googletest then skips the test body and still runs
        // TearDown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // The window goes while the state its dialogs refer to is still alive.
    void TearDown() override { m_window.reset(); }

    AppStateAreas& state() { return *m_state.state; }
    // Null when no dialog is shown or when the current one is of another type, so waits test the
    // pointer before using it.
    MomentWatchBuilderSheet* shownSheet() { return qobject_cast<MomentWatchBuilderSheet*>(m_dialogs->currentDialog()); }
    // An empty string means the probe widget was not found, which differs from "none", the text
    // expected while no dialog is up. The cast is unchecked, so the identifier must belong to a
    // Probe.
    QString probe() {
        auto* found = findByIdentifier(m_window.get(), QString::fromUtf8(MainWindowDialogs::kProbe));
        return found ? static_cast<Probe*>(found)->text() : QString();
    }

    test::TemporaryAppState m_state;
    std::filesystem::path m_talks;
    std::unique_ptr<QMainWindow> m_window;
    MainWindowDialogs* m_dialogs = nullptr;
};

TEST_F(BuilderWindowTest, NewMomentWatchShowsTheSheetAndSavingStoresTheWatchAndClosesIt) {
    EXPECT_EQ(probe(), QStringLiteral("none"));
    state().watches().setMomentWatchBuilderPresentation(
        MomentWatchBuilderPresentation{Uuid::random(), MomentWatchBuilderMode::create(), std::nullopt});
    // Setting the request does not hand back a sheet, so the test runs events until one is both
    // present and visible.
    ASSERT_TRUE(test::runEventsUntil([&] { return shownSheet() && shownSheet()->isVisible(); }));
    EXPECT_EQ(probe(), QStringLiteral("momentWatchBuilder"));
    MomentWatchBuilderSheet* sheet = shownSheet();
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->model()->draft().selectedScopePaths, std::set<std::string>{m_talks.string()})
        << "no folder has transcription: the folder browsed is selected";

    // The sheet has the keyboard, as a window manager gives it.
    sheet->activateWindow();
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::activeWindow() == sheet; }));
    test::type(test::find(sheet, ID::builderName), QStringLiteral("Budget talks"));
    test::type(test::find(sheet, ID::builderQuery), QStringLiteral("budget   AND review"));
    // Searches by button text on each poll and gives null when there is no match, hence the null
    // test in the wait below.
    const auto saveButton = [&]() -> QPushButton* {
        for (auto* button : sheet->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Save")) return button;
        return nullptr;
    };
    // The shortcut is sent only once Save is enabled, so that it cannot arrive while saving is
    // still refused.
    ASSERT_TRUE(test::runEventsUntil([&] { return saveButton() && saveButton()->isEnabled(); }));
    QTest::keyClick(test::find(sheet, ID::builderQuery), Qt::Key_Return, Qt::ControlModifier);

    // The request going away is the signal that the save went through. The message is evaluated
    // only on failure, when the request still stands, so the sheet pointer is not touched after a
    // successful save.
    ASSERT_TRUE(test::runEventsUntil([&] { return !state().watches().momentWatchBuilderPresentation().has_value(); }))
        << sheet->model()->saveErrorMessage().value_or("no save error");
    // Waited for separately, since the cleared request and the closed dialog need not show up in
    // the same round of events.
    ASSERT_TRUE(test::runEventsUntil([&] { return probe() == QStringLiteral("none"); }));
    const auto& ids = state().services().momentWatches().orderedIDs();
    // Must stop the test on a mismatch: front() on an empty list is undefined.
    ASSERT_EQ(ids.size(), 1u);
    const MomentWatchLiveState* live = state().services().momentWatches().state(ids.front());
    ASSERT_NE(live, nullptr);
    const MomentWatchDefinition* saved = &live->definition;
    EXPECT_EQ(saved->name(), "Budget talks");
    // Three spaces were typed after "budget" and one is stored, so the text is not kept verbatim.
    EXPECT_EQ(saved->rule().query(), "budget AND review") << "the canonical rule is stored";
}

TEST_F(BuilderWindowTest, ARequestThatReplacesTheShownOneGetsAFreshSheetAndCloseNeverClearsIt) {
    state().watches().setMomentWatchBuilderPresentation(
        MomentWatchBuilderPresentation{Uuid::random(), MomentWatchBuilderMode::create(), std::nullopt});
    ASSERT_TRUE(test::runEventsUntil([&] { return shownSheet() && shownSheet()->isVisible(); }));
    MomentWatchBuilderSheet* sheet = shownSheet();
    // Typing a name gives the draft something to lose, which is what makes the close below ask
    // first.
    test::type(test::find(sheet, ID::builderName), QStringLiteral("First"));
    // A close by the window manager: the discard question, the request kept.
    EXPECT_FALSE(sheet->close());
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->discardDialog() != nullptr; }));
    EXPECT_TRUE(state().watches().momentWatchBuilderPresentation().has_value());

    const Uuid second = Uuid::random();
    state().watches().setMomentWatchBuilderPresentation(
        MomentWatchBuilderPresentation{second, MomentWatchBuilderMode::create(), std::string("interview")});
    // Waiting for visibility would pass at once on the old sheet; the request's id tells the two
    // apart. From here the sheet is looked up again each time, as the earlier pointer belongs to
    // the replaced one.
    ASSERT_TRUE(test::runEventsUntil([&] { return shownSheet() && shownSheet()->presentation().id == second; }));
    ASSERT_TRUE(test::runEventsUntil([&] { return shownSheet()->model()->draft().query == "interview"; }));
    // "First" was typed into the replaced sheet and must not carry over, nor may its open discard
    // question.
    EXPECT_TRUE(shownSheet()->model()->draft().name.empty());
    EXPECT_EQ(shownSheet()->discardDialog(), nullptr);
}

}  // namespace
}  // namespace tovrin
