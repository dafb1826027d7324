// The Background Intelligence panel as real widgets on the offscreen
// platform, clicked through its identifiers: over the in-memory service,
// a scripted one for the states Linux never reports, and the native one on
// a staged installation with its own autostart folder. Each state is kept as
// a picture in <build>/test-artefacts/background-intelligence-settings/.
#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle_ui/background_intelligence_settings_panel.h"

#include "Tovrin/design/design.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/uikit/switch_toggle.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include "scripted_background_service.h"
#include "tests/Tovrin/intelligenceruntime/agentlifecycle/background_intelligence_fixtures.h"
#include "tests/support/path_arrival.h"
#include "tests/support/recording_workspace.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/widget_harness.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
namespace Id = InteractionID::Settings;
namespace Messages = BackgroundIntelligenceMessages;
using Status = BackgroundIntelligenceServiceStatus;
using test::BackgroundServiceScript;

// Puts the panel in a window of its own and drives it through its widgets. A test calls show()
// first, because the other helpers reach through the window and panel pointers it sets.
class BackgroundIntelligencePanelTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the native fixture below inherits it.
    static void SetUpTestSuite() { test::useFixedFontAndLocale(); }

    // May be called again within one test. Assigning the new window destroys the old one together
    // with its panel and model, so each call starts afresh.
    void show(std::unique_ptr<BackgroundIntelligenceSettingsModel> model) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(560, 440);
        auto* column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        m_panel = new BackgroundIntelligenceSettingsPanel(std::move(model));
        // The layout makes the window the panel's parent, so the window deletes it. m_panel is a
        // borrowed pointer and must not be deleted by hand.
        column->addWidget(m_panel);
        m_window->show();
    }

    BackgroundIntelligenceSettingsModel& model() const { return m_panel->model(); }
    // Looked up by identifier on each call instead of being kept, so the result belongs to the
    // current window even after show() has replaced it.
    SwitchToggle* toggle() const { return test::find<SwitchToggle>(m_window.get(), Id::backgroundIntelligenceToggle); }
    QLabel* statusLabel() const { return test::find<QLabel>(m_window.get(), Id::backgroundIntelligenceStatus); }
    QLabel* messageLabel() const { return test::find<QLabel>(m_window.get(), Id::backgroundIntelligenceMessage); }
    QPushButton* openButton() const { return test::find<QPushButton>(m_window.get(), Id::openBackgroundSystemSettings); }

    // The explanation under the status, when one is shown: the card's one
    // other line.
    QString explanation() const {
        // Searches the direct children of the card that holds the status label, and passes over
        // the status itself, hidden labels and the fixed "Status" caption. Whatever visible label
        // is left is taken as the explanation, so another visible line in that card would be
        // picked up here too.
        for (auto* label : statusLabel()->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label != statusLabel() && label->isVisible() && label->text() != QStringLiteral("Status")) return label->text();
        // An empty string means that no explanation is shown, which is what the tests compare with
        // QString().
        return {};
    }

    // The status word with its colour role, and whether the switch is on and enabled.
    void expectShown(const char* when, const QString& word, TovrinColorRole color, bool on, bool enabled) {
        EXPECT_EQ(statusLabel()->text(), word) << when;
        // The active colour group is read by name, so the comparison does not depend on whether
        // the window has focus. The expected colour is resolved from the design of the same label.
        EXPECT_EQ(statusLabel()->palette().color(QPalette::Active, QPalette::WindowText),
                  appKitColor(color, tovrinDesign(statusLabel())))
            << when;
        EXPECT_EQ(toggle()->isChecked(), on) << when;
        EXPECT_EQ(toggle()->isEnabled(), enabled) << when;
    }
    // A null text means the message line must be hidden; its old text is then not looked at.
    void expectMessage(const char* when, const char* text) {
        EXPECT_EQ(messageLabel()->isVisible(), text != nullptr) << when;
        if (text) {
            EXPECT_EQ(messageLabel()->text(), QString::fromUtf8(text)) << when;
        }
    }

    // Clicks the switch and waits for the change it starts to end.
    void flip() {
        test::click(toggle());
        // If the click started no change, the wait returns at once. A failed assertion here ends
        // this helper, not the test that called it.
        ASSERT_TRUE(test::awaitIdle(model()));
    }

    // Saves the window as it looks now, named after the state: "ui-testing-off" becomes
    // ui-testing-off.png. A later run replaces the picture, and a picture that cannot be saved
    // counts as a failure.
    void keep(const std::string& state) {
        const fs::path folder = fs::path(TOVRIN_BINARY_DIR) / "test-artefacts" / "background-intelligence-settings";
        fs::create_directories(folder);
        EXPECT_TRUE(test::grabPng(m_window.get(), (folder / (state + ".png")).string())) << state;
    }

    std::unique_ptr<QWidget> m_window;
    // Null until show() has run, and pointing into the newest window after that.
    BackgroundIntelligenceSettingsPanel* m_panel = nullptr;
};

TEST_F(BackgroundIntelligencePanelTest, UnderUITestingTheSwitchShowsEachOutcome) {
    show(BackgroundIntelligenceSettingsModel::make({QStringLiteral("tovrin"), QStringLiteral("--ui-testing")}));
    // The identifier sits on the scroll area itself, so a lookup that finds some other kind of
    // widget fails here.
    EXPECT_NE(qobject_cast<QScrollArea*>(test::find(m_window.get(), Id::backgroundIntelligencePanel)), nullptr);
    EXPECT_EQ(toggle()->text(), QStringLiteral("Continue work after closing Tovrin’s windows"));
    EXPECT_EQ(openButton()->text(), QStringLiteral("Show Autostart Entry"));
    EXPECT_EQ(openButton()->accessibleName(), QStringLiteral("Show Autostart Entry"));
    EXPECT_EQ(openButton()->toolTip(),
              QStringLiteral("Tovrin’s background agent starts at login from this entry in your autostart folder."));
    expectShown("at first", QStringLiteral("Off"), TovrinColorRole::secondaryText, false, true);
    expectMessage("at first", nullptr);
    EXPECT_EQ(explanation(), QString());
    keep("ui-testing-off");

    // While the change runs the switch is disabled and still shows the old status.
    test::click(toggle());
    // Reached with a plain click rather than flip(), which would run the event loop until the
    // change was over and so miss this state.
    expectShown("changing", QStringLiteral("Off"), TovrinColorRole::secondaryText, false, false);
    ASSERT_TRUE(test::awaitIdle(model()));
    expectShown("turned on", QStringLiteral("On"), TovrinColorRole::success, true, true);
    expectMessage("turned on", Messages::turnedOn);
    keep("ui-testing-on");

    flip();
    expectShown("turned off", QStringLiteral("Off"), TovrinColorRole::secondaryText, false, true);
    expectMessage("turned off", Messages::turnedOff);
}

TEST_F(BackgroundIntelligencePanelTest, ApprovalIsExplainedAndTurningOffUnregisters) {
    auto script = std::make_shared<BackgroundServiceScript>();
    // Scripted before the panel appears: the registration succeeds, but leaves the item waiting
    // for approval.
    script->onRegister = {Status::requiresApproval, false};
    show(test::scriptedModel(script));
    flip();
    // Waiting for approval counts as on for the switch, and the switch stays enabled. That is why
    // the next flip asks for a removal and not for a second registration.
    expectShown("waiting", QStringLiteral("Needs Approval"), TovrinColorRole::warning, true, true);
    expectMessage("waiting", Messages::needsApproval);
    EXPECT_EQ(explanation(), QStringLiteral("Linux requires approval before Tovrin can work in the background."));
    test::click(openButton());
    // The button goes straight to the service and starts no change.
    EXPECT_EQ(script->opens, 1);
    keep("needs-approval");

    flip();
    // The default answer to a removal leaves the item off, so the warning and its explanation have
    // to disappear together.
    EXPECT_EQ(script->unregisters, 1);
    expectShown("off", QStringLiteral("Off"), TovrinColorRole::secondaryText, false, true);
    expectMessage("off", Messages::turnedOff);
    EXPECT_EQ(explanation(), QString());
}

TEST_F(BackgroundIntelligencePanelTest, UnavailableKeepsTheSwitchOffAndTheButtonWorking) {
    auto script = std::make_shared<BackgroundServiceScript>();
    // Set before the panel is made, so it is unavailable from its first showing.
    script->current = Status::unavailable;
    show(test::scriptedModel(script));
    expectShown("unavailable", QStringLiteral("Unavailable"), TovrinColorRole::secondaryText, false, false);
    EXPECT_EQ(explanation(), QStringLiteral("This copy of Tovrin does not contain a usable background service."));
    test::click(toggle());
    // The click lands on a disabled switch, so no request gets as far as the service.
    EXPECT_EQ(script->registers, 0);
    EXPECT_FALSE(model().isChanging());
    // The button does not follow the switch: it stays usable even when there is no service to turn
    // on.
    EXPECT_TRUE(openButton()->isEnabled());
    test::click(openButton());
    EXPECT_EQ(script->opens, 1);
    expectMessage("unavailable", nullptr);
    keep("unavailable");
}

TEST_F(BackgroundIntelligencePanelTest, ASecondFlipDuringAChangeIsIgnoredAndShowingAgainRereadsTheStatus) {
    auto script = std::make_shared<BackgroundServiceScript>();
    // Without holding, the answer would already be there when the second click arrives, and the
    // test would say less about a change in progress.
    script->holds = true;
    show(test::scriptedModel(script));
    // Plain clicks, since flip() would wait for an end that cannot come before answerHeld(). The
    // first starts the change and disables the switch, and the second then finds it disabled.
    test::click(toggle());
    test::click(toggle());
    EXPECT_EQ(script->registers, 1);
    EXPECT_TRUE(model().isChanging());
    keep("changing");
    script->answerHeld();
    ASSERT_TRUE(test::awaitIdle(model()));
    // Counted again once the change is over: the second click was dropped, not kept for later.
    EXPECT_EQ(script->registers + script->unregisters, 1);
    expectMessage("after one change", Messages::turnedOn);

    // Changed elsewhere (the user's autostart settings): seen the next time the panel shows.
    script->current = Status::off;
    // The service already says off, but nothing has read it again, so the label still shows the
    // old status. Hiding and showing the panel is what triggers the new reading.
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("On"));
    m_panel->hide();
    m_panel->show();
    expectShown("shown again", QStringLiteral("Off"), TovrinColorRole::secondaryText, false, true);
    expectMessage("shown again", Messages::turnedOn);  // the message stays until the next change
}

// Every text the panel can show, in each status and after each outcome,
// names this platform's things only.
TEST_F(BackgroundIntelligencePanelTest, NoShownTextNamesAnotherPlatform) {
    // The search is case-sensitive and finds parts of words: "Macintosh" would be caught by "Mac",
    // while a lower-case "mac" inside an identifier would not.
    const QStringList foreign = {QStringLiteral("Mac"), QStringLiteral("Finder"), QStringLiteral("⌘"),
                                 QStringLiteral("System Settings"), QStringLiteral("Login Items"),
                                 QStringLiteral("Extensions"), QStringLiteral("Background Activity")};
    QStringList shown;
    // The messages are added by hand because this test starts no change, so the panel itself would
    // not show them.
    for (const char* message : {Messages::turnedOn, Messages::needsApproval, Messages::couldNotTurnOn,
                                Messages::turnedOff, Messages::couldNotTurnOff})
        shown << QString::fromUtf8(message);
    auto script = std::make_shared<BackgroundServiceScript>();
    show(test::scriptedModel(script));
    for (const Status status : {Status::off, Status::on, Status::requiresApproval, Status::unavailable}) {
        // Each status is set behind the model's back and then read by showing the panel again, the
        // same way a change made elsewhere is noticed.
        script->current = status;
        m_panel->hide();
        m_panel->show();
        for (auto* widget : m_window->findChildren<QWidget*>()) {
            // A hidden widget may hold text from another state; its text is collected in the round
            // in which it is visible.
            if (!widget->isVisible()) continue;
            // Many widgets have neither of these. The empty strings do no harm, since they contain
            // none of the words.
            shown << widget->toolTip() << widget->accessibleName();
            if (auto* label = qobject_cast<QLabel*>(widget)) shown << label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) shown << button->text();
        }
    }
    for (const QString& text : shown)
        for (const QString& word : foreign) EXPECT_FALSE(text.contains(word)) << text.toStdString();
}

using test::RecordingWorkspace;

// Runs the panel over real files. The order of the members matters: the temporary folder comes
// first because the environment, the installation and the entry path are all built from it.
class NativeBackgroundIntelligencePanelTest : public BackgroundIntelligencePanelTest {
protected:
    test::TempFolder root;
    // Moves the configuration folder under the temporary one, so registering writes there and not
    // into the autostart folder of whoever runs the tests.
    test::ScopedEnvironment config{"XDG_CONFIG_HOME", (root / "config").string()};
    test::BackgroundInstallation installation{root / "prefix"};
    fs::path entry = root / "config/autostart/com.tovrin.mac.intelligence-agent.desktop";
    // Shared with the installation, so the test can read afterwards what the button asked the
    // desktop to show or open.
    std::shared_ptr<RecordingWorkspace> desktop = std::make_shared<RecordingWorkspace>();

    // Without the UI testing argument the native service is chosen, and its bundle check runs
    // here. Whatever the check should find has to be staged before this call.
    void showNative() {
        show(BackgroundIntelligenceSettingsModel::make({QStringLiteral("tovrin")}, [this] {
            return NativeBackgroundIntelligenceService::Installation::at(installation.prefix(), desktop);
        }));
    }
    static QUrl fileURL(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }
};

TEST_F(NativeBackgroundIntelligencePanelTest, TurningOnWritesTheEntryAndStartsTheAgentTurningOffRemovesIt) {
    const fs::path started = root / "agent-started";
    installation.stageAgent(started);
    const std::string bytes = installation.stageTemplate();
    showNative();
    expectShown("at first", QStringLiteral("Off"), TovrinColorRole::secondaryText, false, true);

    flip();
    EXPECT_TRUE(fs::exists(entry));
    // The agent is a process of its own and may leave its mark after the model has gone idle, so
    // the file is waited for rather than merely looked up.
    EXPECT_TRUE(test::waitForPath(started)) << "the agent was not started";
    expectShown("on", QStringLiteral("On"), TovrinColorRole::success, true, true);
    expectMessage("on", Messages::turnedOn);
    keep("native-on");
    // On: the entry the desktop starts the agent from, selected in the file manager.
    test::click(openButton());
    // One request, holding one file: the outer list is the calls, the inner one the files selected
    // by that call.
    EXPECT_EQ(desktop->shown, (std::vector<std::vector<QUrl>>{{fileURL(entry)}}));
    EXPECT_TRUE(desktop->opened.empty());

    flip();
    EXPECT_FALSE(fs::exists(entry));
    expectShown("off", QStringLiteral("Off"), TovrinColorRole::secondaryText, false, true);
    expectMessage("off", Messages::turnedOff);
    // Off: no entry to show, so the folder it goes into.
    test::click(openButton());
    // Still the one call from before, so the second click took the other route and opened a
    // folder.
    EXPECT_EQ(desktop->shown.size(), 1u);
    EXPECT_EQ(desktop->opened, std::vector<QUrl>{fileURL(entry.parent_path())});
}

TEST_F(NativeBackgroundIntelligencePanelTest, AFailedRegistrationSaysSoAndShowsTheStatusReadAfterIt) {
    // Agent and template are both in place, so the status is Off and not Unavailable, and the
    // failure can come from nothing but the registration.
    installation.stageAgent();
    installation.stageTemplate();
    struct Case {
        const char* name;
        const char* picture;
        // Marks a case that relies on file permissions, which the superuser is not bound by.
        bool stopsOnlyOthersThanTheSuperuser;
        // Puts the obstacle in place once the loop has cleared the autostart path, so one case
        // does not inherit the obstacle of another.
        std::function<void()> spoil;
    };
    const fs::path autostart = entry.parent_path();
    const Case cases[] = {
        {"a read-only autostart folder", "native-failed-read-only", true,
         [&] {
             // Mode 0500 lets the owner list and enter the folder but not create anything in it,
             // so the entry cannot be written.
             fs::create_directories(autostart);
             fs::permissions(autostart, fs::perms(0500));
         }},
        {"a file in place of the autostart folder", "native-failed", false, [&] { test::writeFile(autostart, "a file"); }},
    };
    for (const auto& c : cases) {
        if (c.stopsOnlyOthersThanTheSuperuser && ::geteuid() == 0) continue;  // permissions do not stop root
        std::error_code ignored;
        // Gives the owner full rights again before the removal. In the first round there is
        // nothing at this path yet, and the error code takes that failure in place of an
        // exception.
        fs::permissions(autostart, fs::perms::owner_all, ignored);
        fs::remove_all(autostart);
        c.spoil();
        showNative();
        flip();
        expectMessage(c.name, Messages::couldNotTurnOn);
        // No entry was written, so the status read afterwards is Off, and the switch is enabled
        // again for another try.
        expectShown(c.name, QStringLiteral("Off"), TovrinColorRole::secondaryText, false, true);
        EXPECT_FALSE(model().isChanging()) << c.name;
        keep(c.picture);
    }
    std::error_code ignored;
    // The same for whatever the last case left, before the temporary folder is removed.
    fs::permissions(autostart, fs::perms::owner_all, ignored);
}

TEST_F(NativeBackgroundIntelligencePanelTest, AnInstallationWithoutAUsableAgentIsUnavailable) {
    installation.stageTemplate();
    // The entry alone would count as turned on. The panel still says Unavailable, because a failed
    // bundle check outweighs what the login item reports.
    test::writeFile(entry, "[Desktop Entry]\nType=Application\nExec=/bin/true\n");  // on as far as the desktop goes
    showNative();
    expectShown("no agent", QStringLiteral("Unavailable"), TovrinColorRole::secondaryText, false, false);
    EXPECT_EQ(explanation(), QStringLiteral("This copy of Tovrin does not contain a usable background service."));
    // Staging the agent now changes nothing for this panel.
    installation.stageAgent();
    // Showing the panel again reads the status again but does not repeat the bundle check, which
    // was made once with the service.
    m_panel->hide();
    m_panel->show();
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("Unavailable"));
}

}  // namespace
}  // namespace tovrin
