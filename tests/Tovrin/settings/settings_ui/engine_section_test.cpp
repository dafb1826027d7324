// The Engine card offscreen over a real speech engine reading a temporary
// model folder: the language options and the stored choice, the speech row
// reloading for a new language, the notification toggle reaching the
// notifier once per change, Rescan All off without folders and starting one
// job after its confirmation, and Prepare Models running its job and
// reloading the statuses when it ends.
#include "tests/Tovrin/settings/settings_ui/settings_ui_fixture.h"

#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/jobs/job_completion_notifier.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/settings/settings_ui/engine_section.h"
#include "Tovrin/settings/settings_ui/settings_confirmation_alert.h"
#include "Tovrin/uikit/switch_toggle.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Clicks an EngineSection's widgets, then checks its labels, the settings file and the activity
// records. speechModel writes model folders and comes before makeSection, so that the first
// refresh finds them; makeSection builds state, model, window and section in that order and
// returns once that refresh is done. Later reloads are awaited by number through settle, since the
// speech row changes after the click that caused it. The window belongs to this derived fixture,
// so it goes away before the base's state and model that the section works with.
class EngineSectionTest : public test::SettingsUiFixture {
protected:
    // A model folder entry: complete, or without its language model.
    void speechModel(const std::string& folder, bool complete) {
        const fs::path entry = m_models / folder;
        // The folder name appears twice: "en-us" gives models/en-us/en-us for the acoustic files,
        // with the dictionary and language model one level up. create_directories makes the
        // missing parents too, including the model root.
        fs::create_directories(entry / folder);
        for (const char* name : {"mdef", "feat.params", "means", "variances", "transition_matrices"})
            std::ofstream(entry / folder / name) << "model";
        std::ofstream(entry / ("cmudict-" + folder + ".dict")) << "hello HH AH L OW\n";
        // Without the .lm.bin file the language is still offered in the picker, but its speech row
        // reads "Not installed".
        if (complete) std::ofstream(entry / (folder + ".lm.bin")) << "lm";
    }
    EngineSection& makeSection() {
        makeReadyState();
        makeModel();
        SpeechAnalyzerEngine::Configuration engine;
        engine.modelRoot = m_models;
        // A fixed locale keeps the result independent of the machine's own. With an en-us model
        // present, "en_US.UTF-8" resolves to en-US.
        engine.currentLocale = [] { return std::string("en_US.UTF-8"); };
        m_window = std::make_unique<QWidget>();
        const auto& services = m_state->services();
        m_section = new EngineSection({services.jobNotifications(), services.searchIndexMaintenance(),
                                       services.transcription(), services.transcriptEmbeddings(), services.defaults()},
                                      std::move(engine), m_window.get());
        m_window->show();
        settle(1);
        return *m_section;
    }
    // Until the n-th refresh has all three fields.
    void settle(int refreshes) {
        // The count runs from the section's creation, so makeSection has used up 1 and the first
        // reload after it is 2. ASSERT_TRUE needs a function that returns void, so this wait could
        // not stand inside makeSection.
        ASSERT_TRUE(test::runEventsUntil([&] { return m_section->refreshesFinished() >= refreshes; }));
    }
    QString storedLocale() const {
        // Goes through the defaults file instead of asking the section, so a choice held just in
        // the widget would not pass. A missing key gives an empty string, which matches neither
        // expected value.
        QSettings file(QString::fromStdString(m_services->defaultsFile.string()), QSettings::IniFormat);
        return file.value(QString::fromUtf8(kTranscriptionLocalePreferenceKey)).toString();
    }
    int jobsTitled(const std::string& title) const {
        int count = 0;
        // The state of a record is not looked at, so running, finished and failed jobs count
        // alike.
        for (const auto& record : m_state->backgroundActivities().records())
            if (record.title == title) ++count;
        return count;
    }

    fs::path m_models = m_root / "models";
    std::unique_ptr<QWidget> m_window;
    EngineSection* m_section = nullptr;
};

TEST_F(EngineSectionTest, TheLanguageListFollowsTheEngineAndAChoiceIsStoredAndReloadsTheSpeechRow) {
    speechModel("en-us", true);
    speechModel("de-de", false);
    EngineSection& section = makeSection();
    QComboBox* picker = section.languagePicker();
    // Automatic plus the two folders; the incomplete de-de counts as well. It lands at index 1
    // although en-us was written first.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), "Automatic (system)");
    EXPECT_EQ(picker->itemData(0).toString(), "auto");
    EXPECT_EQ(picker->itemData(1).toString(), "de-DE");
    EXPECT_EQ(picker->itemText(2), "English (United States) (en-US)");
    EXPECT_EQ(picker->currentIndex(), 0);
    // Automatic follows the process's locale: en-US, installed.
    EXPECT_EQ(section.speechDetailText()->text(), "en-US");
    EXPECT_EQ(section.speechStatusText()->text(), "Installed");

    // Emitting the signal stands in for a user's pick and does not move currentIndex, so the
    // section has to use the index it is handed.
    picker->activated(1);
    EXPECT_EQ(storedLocale(), "de-DE");
    // The choice is stored by the time the signal returns, but the speech row needs the second
    // refresh before its texts can be compared.
    settle(2);
    EXPECT_EQ(section.speechDetailText()->text(), "de-DE");
    EXPECT_EQ(section.speechStatusText()->text(), "Not installed");
    EXPECT_TRUE(section.prepareButton()->isEnabled());

    picker->activated(0);
    // Going back to Automatic writes the word "auto"; the key is not removed.
    EXPECT_EQ(storedLocale(), "auto");
    settle(3);
    EXPECT_EQ(section.speechDetailText()->text(), "en-US");
}

TEST_F(EngineSectionTest, WithoutAResolvableLocaleBothRowsStayUndeterminedOrNotInstalled) {
    EngineSection& section = makeSection();  // no model at all
    EXPECT_EQ(section.languagePicker()->count(), 1);
    // The locale is still en_US here, but with no model there is nothing to resolve it to, so the
    // asset is nullopt and both texts show a dash.
    EXPECT_EQ(section.speechAsset(), std::nullopt);
    EXPECT_EQ(section.speechDetailText()->text(), "\u2013");
    EXPECT_EQ(section.speechStatusText()->text(), "\u2013");
    // The fixture's provider has no model.
    EXPECT_EQ(section.embeddingAssetsInstalled(), std::optional<bool>(false));
    EXPECT_EQ(section.embeddingStatusText()->text(), "Not installed");
    EXPECT_TRUE(section.prepareButton()->isEnabled());
}

TEST_F(EngineSectionTest, TheNotificationToggleCallsTheNotifierOncePerChange) {
    EngineSection& section = makeSection();
    JobCompletionNotifier& notifier = m_state->jobNotifications();
    // Sets a known start before the spy exists, so this change is not in the counts below.
    notifier.setEnabled(false);
    EXPECT_FALSE(section.notificationToggle()->isChecked());
    QSignalSpy changes(&notifier, &JobCompletionNotifier::enabledChanged);
    section.notificationToggle()->click();
    EXPECT_TRUE(notifier.isEnabled());
    // A switch that wrote back to the notifier while following it would push this count past 1.
    EXPECT_EQ(changes.count(), 1);
    section.notificationToggle()->click();
    EXPECT_FALSE(notifier.isEnabled());
    EXPECT_EQ(changes.count(), 2);
    // Turned on from elsewhere, the switch follows.
    notifier.setEnabled(true);
    EXPECT_TRUE(section.notificationToggle()->isChecked());
}

TEST_F(EngineSectionTest, RescanAllIsOffWithoutFoldersAndItsConfirmationStartsOneJob) {
    EngineSection& section = makeSection();
    EXPECT_FALSE(section.rescanButton()->isEnabled());
    EXPECT_EQ(section.rescanButton()->text(), "Rescan All Folders");

    finish(m_model->setTranscriptionEnabled(folder("Interviews").string(), true));
    // The button follows the folder list through the event loop, so it may still be off when the
    // enabling call has finished.
    ASSERT_TRUE(test::runEventsUntil([&] { return section.rescanButton()->isEnabled(); }));

    // Cancel starts nothing.
    section.rescanButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return section.rescanAlert()->isVisible(); }));
    EXPECT_EQ(section.rescanAlert()->text(), "Rescan all 1 transcription folder?");
    EXPECT_TRUE(section.isConfirmingRescan());
    section.rescanAlert()->cancelButton()->click();
    EXPECT_FALSE(section.isConfirmingRescan());
    EXPECT_EQ(jobsTitled("Rescan Transcription Folders"), 0);

    section.rescanButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return section.rescanAlert()->isVisible(); }));
    section.rescanAlert()->confirmButton()->click();
    // The second press comes after the alert has already accepted one; the count of 1 below shows
    // that it starts no further job.
    section.rescanAlert()->confirmButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return jobsTitled("Rescan Transcription Folders") >= 1; }));
    // Two waits are needed: the running flag is also false before the job begins, so it says
    // "ended" only once a record has appeared.
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_state->transcription().isManualRescanRunning(); }));
    EXPECT_EQ(jobsTitled("Rescan Transcription Folders"), 1);
    EXPECT_TRUE(section.rescanButton()->isEnabled());
}

TEST_F(EngineSectionTest, PrepareModelsRunsItsJobAndTheStatusesReloadWhenItEnds) {
    speechModel("en-us", true);
    EngineSection& section = makeSection();
    const int before = section.refreshesStarted();
    section.prepareButton()->click();
    EXPECT_TRUE(m_state->searchIndexMaintenance().isPreparingModels());
    EXPECT_EQ(section.prepareButton()->text(), "Preparing\u2026");
    EXPECT_FALSE(section.prepareButton()->isEnabled());
    // A second press while it runs starts nothing.
    m_state->searchIndexMaintenance().prepareOnDeviceModels();
    // The second request above goes straight to the service, because a click on the disabled
    // button would not reach it and would prove nothing about the service's own guard.
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_state->searchIndexMaintenance().isPreparingModels(); }));
    EXPECT_EQ(jobsTitled("Prepare On-Device Models"), 1);
    // One reload for the whole job, at its end: the refused second request adds none, and neither
    // does the start.
    EXPECT_EQ(section.refreshesStarted(), before + 1);
    EXPECT_EQ(section.prepareButton()->text(), "Prepare Models");
    // The fixture has no embedding model: the job fails with its texts.
    for (const auto& record : m_state->backgroundActivities().records()) {
        // The count of 1 checked above makes sure that one record gets past this line, so the
        // expectations below do run.
        if (record.title != "Prepare On-Device Models") continue;
        EXPECT_EQ(record.state, BackgroundActivityState::failed);
        EXPECT_EQ(record.message, std::optional<std::string>("The speech or semantic-search model could not be prepared."));
    }
}

}  // namespace
}  // namespace tovrin
