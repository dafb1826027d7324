// The Output settings panel and the inspector's output card offscreen: the
// panel's rows follow the app rules (chooser, kept paths, dividers), the
// card follows the folder's rules and reloads after successful changes only,
// and a change in one shows in the other.
#include "Tovrin/outputs/outputs_ui/output_inspector_card.h"
#include "Tovrin/outputs/outputs_ui/output_settings_panel.h"

#include "Tovrin/design/design.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/uikit/switch_toggle.h"

#include "tests/support/event_wait.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

// Drives the settings panel and the inspector's card as real widgets on one
// OutputDestinationService, without putting them on the screen. Input goes in through combo boxes,
// menus and clicks, and a fake chooser stands in for the folder dialog. The panel shows app rules
// and is checked right after a change. The card also needs the folder's rules, which arrive
// asynchronously, so its checks wait for the model to finish loading. The store wrapper can make
// writes of one type fail, and the failures the card reports are collected by the fixture.
TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_outputs_ui_tests")

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Answers the queued folders in turn (none: a cancel) and records each message.
class FakeChooser final : public DirectoryChoosing {
public:
    std::deque<std::optional<fs::path>> answers;
    std::vector<std::string> messages;

    std::optional<fs::path> chooseMoveDestination(const std::vector<fs::path>&) override { return std::nullopt; }
    std::optional<fs::path> chooseAccessRestoration(const std::optional<fs::path>&) override { return std::nullopt; }
    std::optional<fs::path> chooseOutputFolder(const std::string& message) override {
        // Recorded before the answer is looked up, so a cancelled dialog counts as an opened one
        // in the tests.
        messages.push_back(message);
        // An empty queue acts as a cancel, so a test that wants one simply queues nothing. A
        // queued folder is used up by one call.
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// The real store; writes of one type fail while failType is set.
class SometimesFailingStore final : public OutputRuleStoring {
public:
    explicit SometimesFailingStore(const fs::path& db) : store(std::make_shared<TranscriptStore>(db)) {}
    std::shared_ptr<TranscriptStore> store;
    // While this is empty it equals no type text, so all writes go through to the database.
    std::optional<std::string> failType;

    void saveOutputRule(const std::string& d, const std::string& t, const std::string& m,
                        const std::optional<std::string>& p) override {
        // The check comes before the forwarding call, so a failed write leaves the database as it
        // was.
        if (failType == t) throw std::runtime_error("disk I/O error");
        store->saveOutputRule(d, t, m, p);
    }
    void deleteOutputRule(const std::string& d, const std::string& t) override {
        if (failType == t) throw std::runtime_error("disk I/O error");
        store->deleteOutputRule(d, t);
    }
    // Clearing a folder names no type, so failType has no effect on it.
    void deleteOutputRules(const std::string& d) override { store->deleteOutputRules(d); }
    std::vector<OutputRuleRow> outputRules(const std::string& d) const override { return store->outputRules(d); }
};

// The chooser, the store and the failure list belong to the fixture, and the services and widgets
// are locals of the tests. The widgets are therefore destroyed before the objects they refer to.
class OutputSettingsWidgetsTest : public ::testing::Test {
protected:
    OutputSettingsWidgetsTest() {
        test::useFixedFontAndLocale();
        fs::create_directories(m_folder);
    }

    // Services made by one test share the same INI file and store. Without a store the provider
    // returns null, so app rules still work while folder rules are unavailable.
    std::unique_ptr<OutputDestinationService> service(bool withStore = true) {
        std::shared_ptr<OutputRuleStoring> store;
        if (withStore) store = m_store;
        return std::make_unique<OutputDestinationService>(
            m_launcher,
            std::make_shared<QSettings>(QString::fromStdString((m_root / "prefs.conf").string()), QSettings::IniFormat),
            [store] { return store; });
    }
    std::unique_ptr<OutputInspectorCard> card(OutputDestinationService& outputs) {
        auto made = std::make_unique<OutputInspectorCard>(outputs, m_chooser, m_folder.string(),
                                                          [this](const TovrinFailure& f) { m_failures.push_back(f); });
        // The widget has to be shown, since isVisible is false for the children of a hidden
        // parent. This attribute lets it count as shown without a window appearing.
        made->setAttribute(Qt::WA_DontShowOnScreen);
        made->resize(300, 220);
        made->show();
        // The first load is asynchronous. Waiting here means that a card returned to a test has
        // its rows filled and one completed load behind it.
        EXPECT_TRUE(test::runEventsUntil([&] { return made->model().isLoaded(); }));
        return made;
    }
    // Unlike the card, this needs no wait: the app rules are already held by the service when the
    // panel is built.
    std::unique_ptr<OutputSettingsPanel> panel(OutputDestinationService& outputs) {
        auto made = std::make_unique<OutputSettingsPanel>(outputs, m_chooser);
        made->setAttribute(Qt::WA_DontShowOnScreen);
        made->resize(720, 640);
        made->show();
        return made;
    }
    static QComboBox* picker(QWidget* root, const char* raw) {
        return test::find<QComboBox>(root, QStringLiteral("settings.output.row.") + raw + ".picker");
    }
    static void choose(QComboBox* picker, OutputRuleMode mode) {
        const int index = picker->findData(static_cast<int>(mode));
        // Changing the index from code does not emit activated, which Qt keeps for a user's
        // choice, so both steps are needed to act out a selection.
        picker->setCurrentIndex(index);
        emit picker->activated(index);  // as a user's choice
    }
    // The card's rows as "raw=line[badge]".
    static std::vector<std::string> cardRows(const OutputInspectorCard& c) {
        std::vector<std::string> rows;
        for (const auto& row : c.model().rows())
            rows.push_back(std::string(rawValue(row.type)) + "=" + row.line + "[" + row.badge + "]");
        return rows;
    }
    static void trigger(OutputInspectorCard& c, OutputType type, const char* item) {
        // The row is found from the enum's number minus one, so clip with the value 2 is row 1.
        // This relies on the values starting at one and the card keeping its rows in that order.
        QMenu* menu = c.rowViews().at(static_cast<std::size_t>(static_cast<int>(type) - 1)).menu;
        // Items are matched by the text on display, and the trigger works without opening the
        // menu. The text is read as UTF-8 because some items end in an ellipsis character.
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromUtf8(item)) return action->trigger();
        ADD_FAILURE() << "no menu item " << item;
    }

    test::TempFolder m_root;
    // This and the store below are built from m_root, so they have to stay declared after it:
    // members are initialised in the order of declaration.
    fs::path m_folder = m_root / "Media";
    TaskLauncher m_launcher{2};
    std::shared_ptr<SometimesFailingStore> m_store = std::make_shared<SometimesFailingStore>(m_root / "transcripts.sqlite");
    FakeChooser m_chooser;
    std::vector<TovrinFailure> m_failures;
};

TEST_F(OutputSettingsWidgetsTest, ThePanelStartsNextToSourceWithThreeDividersForFourRows) {
    auto outputs = service();
    auto view = panel(*outputs);
    ASSERT_EQ(view->rows().size(), 4u);
    for (auto* row : view->rows()) {
        EXPECT_EQ(row->picker()->currentText(), "Next to source media");
        // The panel itself is shown at this point, so false here means that the row hides its
        // second line and not that a parent is hidden.
        EXPECT_FALSE(row->secondLine()->isVisible());
        EXPECT_FALSE(row->chooseButton()->isVisible());
        EXPECT_EQ(row->picker()->width(), 190);
    }
    // Row 1 is clip. The tooltip names the type in its display wording, "moments", and not by its
    // raw text.
    EXPECT_EQ(view->rows()[1]->picker()->toolTip(), "Save new moments in the same folder as their source media");
    EXPECT_FALSE(view->revealToggle()->isChecked());
    // Dividers stand only between rows, so four rows need three, with none after the last.
    EXPECT_EQ(view->findChildren<QWidget*>(QString::fromLatin1(OutputSettingsPanel::kDividerName)).size(), 3);
    EXPECT_EQ(view->probeText().toStdString(),
              "snapshot=Next to source media/clip=Next to source media/mergedClip=Next to source media/"
              "transcriptExport=Next to source media");
}

TEST_F(OutputSettingsWidgetsTest, FixedFolderAsksAtOnceOnlyWithoutAPathAndSwitchingAwayKeepsIt) {
    auto outputs = service();
    auto view = panel(*outputs);
    QComboBox* clip = picker(view.get(), "clip");

    // No path yet: the chooser opens at once; cancelling leaves "No folder chosen" and Choose….
    choose(clip, OutputRuleMode::fixedFolder);
    // Nothing was queued, so this single message is a dialog that opened and was cancelled.
    ASSERT_EQ(m_chooser.messages.size(), 1u);
    EXPECT_EQ(m_chooser.messages[0], "Choose the folder where moments are saved.");
    auto* row = view->rows()[1];
    EXPECT_EQ(row->secondLine()->text(), "No folder chosen");
    EXPECT_TRUE(row->secondLine()->isVisible());
    EXPECT_TRUE(row->chooseButton()->isVisible());
    EXPECT_EQ(row->chooseButton()->toolTip(), "Choose the fixed folder where new moments will be saved");
    // Cancelling does not take the mode back: the rule is stored as fixed folder with no path,
    // which is the state the "No folder chosen" line describes.
    EXPECT_EQ(outputs->appRules().at(OutputType::clip), (OutputRule{OutputRuleMode::fixedFolder, std::nullopt}));

    // Choose… with a folder.
    m_chooser.answers.push_back(fs::path("/Exports/Clips"));
    // The button opens the chooser a second time, now with a folder queued, and the row shows the
    // answer without any waiting.
    test::click(row->chooseButton());
    EXPECT_EQ(row->secondLine()->text(), "/Exports/Clips");

    // Away to ask: line and button hide, the path stays stored.
    choose(clip, OutputRuleMode::askEveryTime);
    EXPECT_FALSE(row->secondLine()->isVisible());
    EXPECT_FALSE(row->chooseButton()->isVisible());
    EXPECT_EQ(clip->toolTip(), "Show a save dialog whenever new moments are created");
    // The path stays part of the rule although asking every time does not use it, which is what
    // allows the switch back below to skip the chooser.
    EXPECT_EQ(outputs->appRules().at(OutputType::clip), (OutputRule{OutputRuleMode::askEveryTime, "/Exports/Clips"}));

    // Back to fixed: the kept folder shows again, no chooser.
    choose(clip, OutputRuleMode::fixedFolder);
    EXPECT_EQ(m_chooser.messages.size(), 2u);  // the cancel and Choose… only
    EXPECT_EQ(row->secondLine()->text(), "/Exports/Clips");

    // A long path stays one line, shortened in the middle.
    const std::string longPath = "/srv/" + std::string(300, 'a') + "/end";
    outputs->setAppRule(OutputRuleMode::fixedFolder, longPath, OutputType::clip);
    // Lets pending layout and paint work finish first, because the shortened text depends on the
    // width the line ends up with.
    QApplication::processEvents();
    // The shown text is what fits on the line. With 300 letters in the middle the path is too long
    // for it, and both its start and its end have to stay readable.
    const QString shown = row->secondLine()->shownText();
    EXPECT_TRUE(shown.startsWith("/srv/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/end")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_EQ(row->secondLine()->lineLimit(), 1);

    // The toggle writes the service.
    test::click(view->revealToggle());
    EXPECT_TRUE(outputs->revealAfterSaving());
}

TEST_F(OutputSettingsWidgetsTest, ACardShowsCustomAndDefaultRowsAndFollowsChangesMadeElsewhere) {
    auto outputs = service();
    // Set before the card is made, so its first row starts out different from the other three and
    // proves that the app rule is used as the default.
    outputs->setAppRule(OutputRuleMode::askEveryTime, std::nullopt, OutputType::snapshot);
    auto inspector = card(*outputs);
    auto settings = panel(*outputs);
    EXPECT_FALSE(inspector->clearRulesButton()->isVisible());
    // The card writes "Next to Source Media" where the panel writes "Next to source media". The
    // two wordings are separate and must not be swapped in these expectations.
    EXPECT_EQ(cardRows(*inspector),
              (std::vector<std::string>{"snapshot=Ask every time[App default]", "clip=Next to Source Media[App default]",
                                        "mergedClip=Next to Source Media[App default]",
                                        "transcriptExport=Next to Source Media[App default]"}));

    // The panel changes an app rule: the card's default row follows.
    choose(picker(settings.get(), "snapshot"), OutputRuleMode::nextToSource);
    // An app rule change starts a new load in the card, so its rows are read only once the model
    // reports itself loaded again.
    EXPECT_TRUE(test::runEventsUntil([&] { return inspector->model().isLoaded(); }));
    EXPECT_EQ(cardRows(*inspector)[0], "snapshot=Next to Source Media[App default]");

    // A change made elsewhere (tools, the automation) shows in the panel at once.
    outputs->setAppRule(OutputRuleMode::fixedFolder, "/Elsewhere", OutputType::mergedClip);
    // The panel is checked without running the event loop: it has to follow the service's signal
    // directly.
    EXPECT_EQ(picker(settings.get(), "mergedClip")->currentText(), "Fixed folder");
    EXPECT_EQ(settings->rows()[2]->secondLine()->text(), "/Elsewhere");
    EXPECT_TRUE(test::runEventsUntil([&] { return inspector->model().isLoaded(); }));
    EXPECT_EQ(cardRows(*inspector)[2], "mergedClip=/Elsewhere[App default]");
    // Returns mergedClip to its first state, since the probe text further down expects it to be
    // next to source again.
    outputs->setAppRule(OutputRuleMode::nextToSource, std::nullopt, OutputType::mergedClip);

    // A folder rule made elsewhere (another card of the same folder) reloads this card.
    auto other = card(*outputs);
    // The folder lies under the home directory on purpose, so that the row can be checked for the
    // short "~/Exports" form.
    m_chooser.answers.push_back(fs::path(QDir::homePath().toStdString()) / "Exports");
    trigger(*other, OutputType::clip, "Custom Folder\u2026");
    EXPECT_EQ(m_chooser.messages.back(), "Choose where moments from this folder are saved.");
    // Being loaded is not enough here, as the first card may still be in its old loaded state
    // while the other card's write is under way. The clear button's condition turns true only once
    // the new rule has arrived.
    EXPECT_TRUE(test::runEventsUntil([&] { return inspector->model().isLoaded() && inspector->model().showsClearRules(); }));
    EXPECT_EQ(cardRows(*inspector)[1], "clip=~/Exports[Custom]");
    EXPECT_TRUE(inspector->clearRulesButton()->isVisible());
    EXPECT_EQ(inspector->probeText().toStdString(),
              "snapshot=Next to Source Media/clip=~/Exports/mergedClip=Next to Source Media/"
              "transcriptExport=Next to Source Media");
    // Row 2 is mergedClip, so the tooltip speaks of merged moments.
    const QToolButton* menu = inspector->rowViews()[2].menuButton;
    EXPECT_EQ(menu->accessibleName(), "Output Location");
    EXPECT_EQ(menu->toolTip(), "Change where merged moments from this folder are saved");

    // Clear Rules: every badge reads App default again and the button goes.
    test::click(inspector->clearRulesButton());
    // Both conditions are needed again: the old rows also count as loaded until the clearing is
    // stored and the card has read the folder afresh.
    EXPECT_TRUE(test::runEventsUntil([&] { return inspector->model().isLoaded() && !inspector->model().showsClearRules(); }));
    for (const auto& row : inspector->model().rows()) EXPECT_EQ(row.badge, "App default");
    EXPECT_FALSE(inspector->clearRulesButton()->isVisible());
    EXPECT_TRUE(m_failures.empty());
}

TEST_F(OutputSettingsWidgetsTest, TheCardReloadsAfterSuccessesOnlyAndSetAllStopsAtTheFirstFailure) {
    auto outputs = service();
    auto inspector = card(*outputs);
    // The one load is the initial one that the card helper waited for, and it is the base for the
    // counts below.
    EXPECT_EQ(inspector->model().completedLoads(), 1);

    // A cancelled chooser changes and reports nothing.
    trigger(*inspector, OutputType::snapshot, "Set All Types to This Folder\u2026");
    EXPECT_EQ(m_chooser.messages.back(), "Choose where all output from this folder is saved.");
    QApplication::processEvents();
    // Still zero: the cancel reached the chooser, as its message shows, but no write followed.
    EXPECT_EQ(outputs->directoryRulesRevision(), 0u);

    // A failing change: reported, no new revision, no reload.
    m_store->failType = "clip";
    trigger(*inspector, OutputType::clip, "Next to Source Media");
    // Waits for the report itself, because a failed change gives no new revision or load to wait
    // for.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_failures.size() == 1; }));
    EXPECT_EQ(outputs->directoryRulesRevision(), 0u);
    // The card reloads when the revision moves, and a failed write does not move it, so the count
    // stays at the initial load.
    EXPECT_EQ(inspector->model().completedLoads(), 1);
    EXPECT_EQ(m_failures[0].presentation.title, "Output Settings Unavailable");
    // The user gets a general sentence with a code. The store's own text, "disk I/O error", does
    // not appear in it.
    EXPECT_EQ(m_failures[0].errorDescription(),
              "Tovrin could not update the output settings for this folder.\n\nCode: TVR-EXP-0001");
    EXPECT_EQ(std::string(rawValue(m_failures[0].operation)), "export.destination");

    // Set All Types… failing on mergedClip keeps snapshot and clip, leaves transcriptExport.
    m_store->failType = "mergedClip";
    m_chooser.answers.push_back(fs::path("/Exports/All"));
    // The item is picked from snapshot's menu but applies to all four types, in the order of the
    // rows.
    trigger(*inspector, OutputType::snapshot, "Set All Types to This Folder\u2026");
    ASSERT_TRUE(test::runEventsUntil([&] { return m_failures.size() == 2; }));
    EXPECT_TRUE(test::runEventsUntil([&] { return inspector->model().isLoaded(); }));
    // Snapshot and clip were stored, one revision each. mergedClip threw, and transcriptExport was
    // not tried, so the revision goes from 0 to 2 and not to 3.
    EXPECT_EQ(outputs->directoryRulesRevision(), 2u);
    // The types written before the failure keep their new folder: nothing is rolled back, and the
    // card shows the mixed state as it is.
    EXPECT_EQ(cardRows(*inspector),
              (std::vector<std::string>{"snapshot=/Exports/All[Custom]", "clip=/Exports/All[Custom]",
                                        "mergedClip=Next to Source Media[App default]",
                                        "transcriptExport=Next to Source Media[App default]"}));
}

TEST_F(OutputSettingsWidgetsTest, WithoutAStoreTheCardShowsTheDefaultsAndReportsOncePerLoad) {
    auto outputs = service(/*withStore=*/false);
    // A fixed folder without a path is set so that the card's default row has to show its "No
    // folder chosen" text.
    outputs->setAppRule(OutputRuleMode::fixedFolder, std::nullopt, OutputType::transcriptExport);
    auto inspector = card(*outputs);
    // The card helper has already waited for the load, so the report of the missing store is in.
    // The load still counts as finished and the rows fall back to the app rules.
    EXPECT_EQ(m_failures.size(), 1u);
    EXPECT_EQ(cardRows(*inspector).back(), "transcriptExport=No folder chosen[App default]");
    EXPECT_FALSE(inspector->clearRulesButton()->isVisible());
    // A new revision (an app rule changed) is one more load and one more report.
    outputs->setAppRule(OutputRuleMode::askEveryTime, std::nullopt, OutputType::transcriptExport);
    // Waits for the second load by its count, since isLoaded could still be true from the first. A
    // load that failed to read the folder rules is counted too.
    ASSERT_TRUE(test::runEventsUntil([&] { return inspector->model().completedLoads() == 2; }));
    EXPECT_EQ(m_failures.size(), 2u);
    EXPECT_EQ(cardRows(*inspector).back(), "transcriptExport=Ask every time[App default]");
}

}  // namespace
}  // namespace tovrin
