// The Search & Index panel offscreen over a real application state: first
// appearance, busy rows, the confirmations' roles, Cancel and dismissal,
// the status lines of refused and unavailable work, the caches, the
// compaction that cannot start, and refreshes during job changes.
#include "Tovrin/settings/settings_ui/search_index_settings_panel.h"

#include "Tovrin/database/database.h"
#include "Tovrin/embeddings/embeddings.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/settings/settings_ui/settings_error_banner.h"
#include "Tovrin/thumbnails/thumbnail_service.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_gate.h"
#include "tests/support/widget_harness.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <thread>

namespace tovrin {
namespace {

using test::runEventsUntil;
using Panel = SearchIndexSettingsPanel;
namespace ids = InteractionID::Settings;

// Fixture that builds a panel over its own application state in a temporary folder and can stop it
// at two points. refreshGate holds the model's statistics read, writerGate holds the transcript
// store's writer. A test closes a gate, looks at the panel in the middle of the work, then opens
// it. Neither gate is closed unless a test asks for it.
class SearchIndexSettingsPanelTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFixedFontAndLocale(); }
    // Both gates open before anything is destroyed: a read or the holder thread may still be
    // blocked in pass(), for instance after a failed ASSERT left the test early. The panel then
    // goes before the state, because it was built on a reference to it.
    ~SearchIndexSettingsPanelTest() override {
        refreshGate.open();
        releaseWriter();
        panel.reset();
        state.reset();
    }

    // A text embedding model is there unless a provider is given.
    void makePanel(test::AppStateServices::Options options = {}, std::shared_ptr<EmbeddingProviding> provider = nullptr) {
        // Everything the state stores lands under the test's own folder, so calling makePanel()
        // twice in one test reopens the same data with other services.
        services = std::make_unique<test::AppStateServices>(folder.path() / "support", folder.path() / "config", options);
        // The provider has to be in the inputs before makeState() builds the state from them. A
        // null argument means the table provider, so a test that wants no model must pass a
        // provider object that has none.
        services->inputs.embeddingProvider =
            provider ? std::move(provider)
                     : std::make_shared<TableEmbeddingProvider>("table-recipe-v1", std::map<std::string, std::vector<float>>{},
                                                                std::vector<float>{1, 0, 0});
        state = services->makeState();
        panel = std::make_unique<Panel>(*state);
        // The hook goes in through a callback because the panel has no model yet at this point;
        // model() is still null right after show().
        panel->setModelCreated([this](TranscriptionAdminModel& model) {
            model.setReadHook([this](TranscriptionAdminModel::Read read, std::int64_t) {
                // Other reads pass without being counted or held, so statisticsReads stands for
                // the number of refreshes that reached the statistics.
                if (read != TranscriptionAdminModel::Read::statistics) return;
                // Counted before the gate, so a test can wait for the read to arrive while the
                // gate still holds it.
                ++statisticsReads;
                refreshGate.pass();
            });
        });
        panel->resize(640, 720);
    }
    void showLoaded() {
        panel->show();
        // A fatal assertion in a helper ends the helper and not the test; the caller's next lines
        // still run after a failure here.
        ASSERT_TRUE(runEventsUntil([&] { return panel->probeText() == "loaded"; }));
    }
    QString tile(const char* identifier) { return test::find<QLabel>(panel.get(), identifier)->text(); }
    QPushButton* button(const char* identifier) { return test::find<QPushButton>(panel.get(), identifier); }
    // Clicks a row's button and hands back the alert the panel opens for it. The check is not
    // fatal and the result may be null, so callers assert on it before they use it.
    QMessageBox* openAlert(const char* identifier) {
        test::click(button(identifier));
        QMessageBox* alert = panel->confirmationAlert();
        EXPECT_TRUE(alert && alert->isVisible());
        return alert;
    }
    // Finds the confirming button by exclusion, as the first one without the reject role. That
    // covers the destructive rebuilds and the accepting compaction alike; null means the alert
    // offers nothing but a way out.
    QAbstractButton* confirmButton(QMessageBox* alert) {
        for (QAbstractButton* b : alert->buttons())
            if (alert->buttonRole(b) != QMessageBox::RejectRole) return b;
        return nullptr;
    }
    QString status() { return test::find<QLabel>(panel.get(), Panel::kStatusIdentifier)->text(); }

    // The transcript store's writer held by another thread, so writes wait.
    void holdWriter() {
        // The lambda below copies this shared pointer, so the store outlives the write even if the
        // state lets go of it first.
        std::shared_ptr<TranscriptStore> store = state->transcription().openStore();
        ASSERT_TRUE(store);
        // Closed before the thread starts; otherwise the write could run straight through and hold
        // nothing.
        writerGate.close();
        holder = std::thread([this, store] { store->writer()->write([this](Connection&) { writerGate.pass(); }); });
        // Returns once the thread is inside its write, so whatever the test starts next is certain
        // to find the writer taken.
        ASSERT_TRUE(writerGate.waitForArrivals(1));
    }
    void releaseWriter() {
        // The gate opens before the join, since joining a thread that still waits in pass() would
        // never return. The joinable() check allows a second call, which happens when a test has
        // released the writer and the destructor does so again.
        writerGate.open();
        if (holder.joinable()) holder.join();
    }

    // Members are destroyed from the bottom up, so the folder outlasts the services and the state
    // whose files lie in it.
    test::TempFolder folder;
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Panel> panel;
    test::TestGate refreshGate;
    test::TestGate writerGate;
    std::thread holder;
    // Atomic because the hook runs outside the test's thread: the test goes on handling events
    // while the read is blocked.
    std::atomic_int statisticsReads = 0;
};

TEST_F(SearchIndexSettingsPanelTest, FirstAppearanceShowsSearchThenEnDashesThenValues) {
    makePanel();
    // Holds the first statistics read, so the moment with the buttons shown but no figures lasts
    // long enough to be checked.
    refreshGate.close();
    panel->show();
    // Before the appearance task: the Search section alone.
    EXPECT_EQ(panel->model(), nullptr);
    EXPECT_FALSE(button(ids::compactTranscriptDatabase)->isVisible());
    EXPECT_TRUE(test::find(panel.get(), Panel::kSemanticSearchIdentifier)->isVisible());
    EXPECT_EQ(panel->probeText(), "loading");

    // The read has arrived and is stuck at the gate. The rows appear without waiting for it, while
    // the tiles still show dashes and the probe still says loading.
    ASSERT_TRUE(runEventsUntil([&] { return statisticsReads >= 1; }));
    ASSERT_TRUE(runEventsUntil([&] { return button(ids::compactTranscriptDatabase)->isVisible(); }));
    for (const char* identifier : {Panel::kSegmentsIdentifier, Panel::kCoverageIdentifier, Panel::kSizeIdentifier})
        EXPECT_EQ(tile(identifier), QStringLiteral("\u2013")) << identifier;
    EXPECT_EQ(panel->probeText(), "loading");

    refreshGate.open();
    ASSERT_TRUE(runEventsUntil([&] { return panel->probeText() == "loaded"; }));
    // Zero segments is a known figure and is shown as such, whereas coverage has nothing to divide
    // by and keeps its dash.
    EXPECT_EQ(tile(Panel::kSegmentsIdentifier), "0");
    EXPECT_EQ(tile(Panel::kCoverageIdentifier), QStringLiteral("\u2013"));  // no segments
    EXPECT_NE(tile(Panel::kSizeIdentifier), QStringLiteral("\u2013"));
}

TEST_F(SearchIndexSettingsPanelTest, WithoutATextModelTheSwitchSaysWhereOneGoesAndCoverageDoesNotApply) {
    // The description names the folder where a model belongs, and that folder is looked up below
    // the user's data directory. Pointing it into the temporary folder makes the expected path
    // predictable.
    const test::ScopedEnvironment data("XDG_DATA_HOME", (folder.path() / "data").string());
    const auto description = [&] {
        return test::find<QLabel>(panel.get(), Panel::kSemanticSearchDescriptionIdentifier)->text().toStdString();
    };
    // The tooltip may sit on the label or on a widget around it, so the search climbs until it
    // finds one. With none up to the window the result is empty.
    const auto coverageHelp = [&] {
        QWidget* widget = test::find<QLabel>(panel.get(), Panel::kCoverageIdentifier);
        while (widget && widget->toolTip().isEmpty()) widget = widget->parentWidget();
        return widget ? widget->toolTip().toStdString() : std::string();
    };

    // A provider over a null model is a provider without a model. Passing nullptr itself would
    // bring in the table provider of makePanel().
    makePanel({}, std::make_shared<ContextualEmbeddingProvider>(nullptr));
    showLoaded();
    const std::string folderShown = "\u201c" + (folder.path() / "data" / "Tovrin" / "models" / "text-embedding").string() + "\u201d";
    EXPECT_TRUE(description().starts_with("Semantic search needs a text embedding model")) << description();
    EXPECT_NE(description().find(folderShown), std::string::npos) << description();
    EXPECT_EQ(tile(Panel::kCoverageIdentifier), "N/A");
    EXPECT_EQ(coverageHelp(), "Related results need a text embedding model, and none is installed");
    // Only the coverage changes: the other figures are the index's.
    EXPECT_EQ(tile(Panel::kSegmentsIdentifier), "0");
    EXPECT_EQ(panel->probeText(), "loaded") << "no error line";
    EXPECT_TRUE(services->jobs->records().empty()) << "nothing was prepared, nothing failed";

    // With a model the page is as it always was.
    panel.reset();
    state.reset();
    makePanel();
    showLoaded();
    EXPECT_EQ(description(), search_index_texts::kSemanticSearchDescription);
    EXPECT_EQ(tile(Panel::kCoverageIdentifier), QStringLiteral("\u2013"));
    EXPECT_EQ(coverageHelp(), kCoverageTile.help);
}

TEST_F(SearchIndexSettingsPanelTest, CompactIsNotDestructiveTheRebuildsAreAndCancelOrDismissalChangeNothing) {
    makePanel();
    showLoaded();
    struct Case {
        const char* identifier;
        MaintenanceConfirmation pending;
        const char* title;
        QMessageBox::ButtonRole role;
    };
    const Case cases[] = {
        {ids::rebuildEmbeddings, MaintenanceConfirmation::embeddings, "Rebuild Related Search?", QMessageBox::DestructiveRole},
        {ids::rebuildVisualSearch, MaintenanceConfirmation::visualSearch, "Rebuild every Visual Search embedding?",
         QMessageBox::DestructiveRole},
        {ids::rebuildTranscriptIndex, MaintenanceConfirmation::index, "Rebuild transcript search?",
         QMessageBox::DestructiveRole},
        {ids::compactTranscriptDatabase, MaintenanceConfirmation::compact, "Compact the transcript database now?",
         QMessageBox::AcceptRole},
    };
    // Later compared with the same count, so jobs recorded while the panel loaded don't matter.
    const std::size_t jobsBefore = state->backgroundActivities().records().size();
    for (const Case& c : cases) {
        // Four operations with two ways out make eight passes over one panel, so each opening also
        // shows that the one before left nothing pending.
        for (const bool dismiss : {false, true}) {
            SCOPED_TRACE(std::string(c.identifier) + (dismiss ? " dismissed" : " cancelled"));
            QMessageBox* alert = openAlert(c.identifier);
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(panel->pendingConfirmation(), c.pending);
            EXPECT_EQ(alert->text(), c.title);
            EXPECT_EQ(alert->informativeText(), QString::fromStdString(panel->confirmationMessage()));
            ASSERT_NE(confirmButton(alert), nullptr);
            EXPECT_EQ(alert->buttonRole(confirmButton(alert)), c.role);
            if (dismiss) alert->reject();
            else test::click(alert->button(QMessageBox::Cancel));
            ASSERT_TRUE(runEventsUntil([&] { return !alert->isVisible(); }));
            // Clearing the pending operation makes the alert fall back to its neutral title, which
            // is why the text below differs from c.title.
            EXPECT_EQ(panel->pendingConfirmation(), std::nullopt);
            // What an alert draws while it closes.
            EXPECT_EQ(alert->text(), "Confirm maintenance operation");
            EXPECT_EQ(panel->maintenanceMessage(), std::nullopt);
            EXPECT_EQ(panel->maintenanceErrorMessage(), std::nullopt);
        }
    }
    EXPECT_FALSE(test::find(panel.get(), Panel::kStatusIdentifier)->isVisible());
    EXPECT_EQ(state->backgroundActivities().records().size(), jobsBefore);
    EXPECT_FALSE(state->searchIndexMaintenance().isCompacting());
}

TEST_F(SearchIndexSettingsPanelTest, ARunningCompactionDisablesOnlyItsOwnButton) {
    makePanel();
    showLoaded();
    // Taken before the confirmation: with a free writer the compaction could end before the
    // disabled button was ever seen.
    holdWriter();
    QMessageBox* alert = openAlert(ids::compactTranscriptDatabase);
    ASSERT_NE(alert, nullptr);
    test::click(confirmButton(alert));
    // The status line is set within the click itself; the button follows the running job and needs
    // the event loop.
    EXPECT_EQ(status(), "Database compaction started. Follow it in Jobs.");
    ASSERT_TRUE(runEventsUntil([&] { return !button(ids::compactTranscriptDatabase)->isEnabled(); }));
    for (const char* other : {ids::rebuildEmbeddings, ids::rebuildVisualSearch, ids::rebuildTranscriptIndex,
                              ids::clearImageCaches})
        EXPECT_TRUE(button(other)->isEnabled()) << other;
    const auto& job = state->backgroundActivities().activeRecords();
    // Read while the writer is still held, so the job cannot have left the active records.
    ASSERT_EQ(job.size(), 1u);
    EXPECT_EQ(job[0].title, "Compact Transcript Database");
    EXPECT_TRUE(job[0].magnitude.has_value());  // the size the tile shows
    releaseWriter();
    ASSERT_TRUE(runEventsUntil([&] { return button(ids::compactTranscriptDatabase)->isEnabled(); }));
}

TEST_F(SearchIndexSettingsPanelTest, ATranscriptRebuildWhileAnotherRunsEndsInTheErrorLine) {
    makePanel();
    showLoaded();
    holdWriter();
    // A rebuild started elsewhere, held in its deletion step.
    QFuture<void> elsewhere = state->transcription().rebuildTranscriptIndex();
    QMessageBox* alert = openAlert(ids::rebuildTranscriptIndex);
    ASSERT_NE(alert, nullptr);
    test::click(confirmButton(alert));
    // The refusal arrives while the writer is still held, so it doesn't wait for the running
    // rebuild.
    ASSERT_TRUE(runEventsUntil([&] { return panel->maintenanceErrorMessage().has_value(); }));
    EXPECT_EQ(status(), "Index rebuild failed: Transcript index maintenance is already running. Open Jobs to review "
                        "its progress.");
    EXPECT_FALSE(panel->isRebuildingIndex());
    EXPECT_TRUE(button(ids::rebuildTranscriptIndex)->isEnabled());
    releaseWriter();
    // Let the other rebuild finish before the fixture takes down the state it works on.
    ASSERT_TRUE(runEventsUntil([&] { return elsewhere.isFinished(); }));
}

TEST_F(SearchIndexSettingsPanelTest, WithoutAnImageServiceTheVisualRebuildStartsNothing) {
    test::AppStateServices::Options options;
    options.withVisualSearch = false;
    makePanel(options);
    showLoaded();
    const std::size_t jobsBefore = state->backgroundActivities().records().size();
    QMessageBox* alert = openAlert(ids::rebuildVisualSearch);
    ASSERT_NE(alert, nullptr);
    test::click(confirmButton(alert));
    EXPECT_EQ(status(), "Visual Search is unavailable in this build.");
    // With an error line on the page the probe reports its text in place of "loaded".
    EXPECT_EQ(panel->probeText(), "Visual Search is unavailable in this build.");
    EXPECT_EQ(state->backgroundActivities().records().size(), jobsBefore);
}

TEST_F(SearchIndexSettingsPanelTest, ClearingTheCachesReplacesAnEarlierErrorAndMovesTheThumbnailGeneration) {
    test::AppStateServices::Options options;
    options.withVisualSearch = false;
    makePanel(options);
    showLoaded();
    QMessageBox* alert = openAlert(ids::rebuildVisualSearch);
    ASSERT_NE(alert, nullptr);
    test::click(confirmButton(alert));
    // Nothing is awaited here: without the service the refusal is known before the click returns.
    ASSERT_TRUE(panel->maintenanceErrorMessage().has_value());
    // Taken after the error and just before the click, so an increase belongs to the clearing. The
    // button acts at once, with no confirmation between.
    const std::int64_t generation = state->thumbnailService().cacheGeneration();
    test::click(button(ids::clearImageCaches));
    EXPECT_GT(state->thumbnailService().cacheGeneration(), generation);
    EXPECT_EQ(status(), "Image caches cleared.");
    EXPECT_TRUE(panel->maintenanceErrorMessage().has_value());  // left as it was, shown behind the success
}

TEST_F(SearchIndexSettingsPanelTest, ACompactionThatCannotStartSaysWhy) {
    // A transcript database that cannot be opened: a folder in its place.
    test::AppStateServices::Options options;
    options.transcriptsFile = folder.path() / "blocked.sqlite";
    // SQLite cannot open a directory as a database file. It must exist before makePanel(), or the
    // state could create a proper database at that path.
    std::filesystem::create_directories(*options.transcriptsFile);
    makePanel(options);
    // The panel still reaches "loaded" with no usable store; the failed opening is told by the
    // banner instead.
    showLoaded();
    EXPECT_TRUE(test::find(panel.get(), SettingsErrorBanner::kIdentifier)->isVisible());
    QMessageBox* alert = openAlert(ids::compactTranscriptDatabase);
    ASSERT_NE(alert, nullptr);
    test::click(confirmButton(alert));
    EXPECT_EQ(panel->maintenanceMessage(), std::nullopt);
    EXPECT_EQ(status().toStdString(),
              std::string("Database compaction could not start: ") +
                  "The transcript index is unavailable and could not be opened for compaction.\n\nCode: TVR-IDX-0001");
    // An attempt that never got going still leaves a failed job among the settled ones.
    const auto settled = state->backgroundActivities().settledRecords();
    ASSERT_FALSE(settled.empty());
    EXPECT_EQ(settled.front().state, BackgroundActivityState::failed);
}

TEST_F(SearchIndexSettingsPanelTest, JobChangesDuringARefreshStartNoSecondOne) {
    makePanel();
    refreshGate.close();
    panel->show();
    // The first refresh is now inside its read and stays there while the jobs below change.
    ASSERT_TRUE(runEventsUntil([&] { return statisticsReads >= 1; }));
    auto& jobs = state->backgroundActivities();
    for (int i = 0; i < 3; ++i) {
        const Uuid job = Uuid::random();
        jobs.start(job, BackgroundActivityKind::rescan, "Rescan", std::nullopt, std::nullopt,
                   std::chrono::system_clock::now());
        jobs.finish(job, BackgroundActivityState::succeeded, std::nullopt, std::nullopt, std::nullopt, {},
                    std::chrono::system_clock::now());
    }
    // Delivers the queued change notices while the refresh is still held. If the gate opened
    // first, they could arrive after it and rightly ask for another.
    QCoreApplication::processEvents();
    refreshGate.open();
    ASSERT_TRUE(runEventsUntil([&] { return panel->probeText() == "loaded"; }));
    EXPECT_EQ(statisticsReads, 1);

    // Afterwards a change asks for one more.
    jobs.clearSettled();
    // Two conditions, because a count of two alone could be seen while a third refresh was already
    // scheduled.
    ASSERT_TRUE(runEventsUntil([&] { return statisticsReads == 2 && !panel->model()->isRefreshScheduled(); }));
}

}  // namespace
}  // namespace tovrin
