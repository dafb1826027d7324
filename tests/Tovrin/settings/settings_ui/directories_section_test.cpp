// Folder Intelligence offscreen over the real stores: a folder added through
// the chooser and the capability sheet, the same folder chosen twice, a
// cancelled chooser, each confirmation acting at most once, the delete
// confirmation moving sidecars to the Trash with the cleanup card following
// its cases in order, Dismiss, and leaving the settings window only for a
// folder that loaded.
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "tests/Tovrin/settings/settings_ui/settings_ui_fixture.h"

#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/settings/settings_ui/directories_section.h"
#include "Tovrin/settings/settings_ui/directory_row.h"
#include "Tovrin/settings/settings_ui/folder_intelligence_selection_sheet.h"
#include "Tovrin/settings/settings_ui/settings_confirmation_alert.h"
#include "Tovrin/settings/settings_ui/settings_error_banner.h"
#include "Tovrin/settings/settings_ui/transcript_cleanup_card.h"
#include "Tovrin/uikit/switch_toggle.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QAction>
#include <QPushButton>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Model = TranscriptionAdminModel;
using Case = TranscriptCleanupCase;

// Fixture that puts the section in a window of its own over the state and model of the base
// fixture. The helpers look at two levels: rowAt() asks the model, rowWidget() asks what the
// section has drawn. The second can lag behind the first, so tests wait for each separately.
class DirectoriesSectionTest : public test::SettingsUiFixture {
protected:
    // Must come first in a test, since the other helpers use the model and section made here. The
    // model is refreshed before the section is built on it, so the section starts from loaded
    // rows. The returned reference is good until the window goes.
    DirectoriesSection& makeSection() {
        makeReadyState();
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle("Settings");
        m_model = std::make_unique<Model>(m_state.get(), environment());
        finish(m_model->refresh());
        // The window is the parent and so owns the section; m_section only points to it.
        m_section = new DirectoriesSection(*m_state, *m_model, m_window.get());
        m_window->show();
        return *m_section;
    }
    ~DirectoriesSectionTest() override {
        // The section refers to the state and the model, which belong to the base fixture, so it
        // has to go before them, together with its window.
        m_window.reset();
    }
    std::optional<IntelligenceDirectoryAdminRow> rowAt(const fs::path& path) const {
        for (const auto& row : m_model->directories())
            if (row.path == path.string()) return row;
        return std::nullopt;
    }
    DirectoryRow* rowWidget(const fs::path& path) const {
        for (DirectoryRow* row : m_section->rows())
            if (row->row().path == path.string()) return row;
        return nullptr;
    }
    // A transcription folder with two media files, each with its sidecar, both indexed.
    fs::path transcribedFolder(const std::string& name) {
        const fs::path path = folder(name);
        finish(m_model->setTranscriptionEnabled(path.string(), true));
        for (const char* media : {"one.mov", "two.mov"}) {
            std::ofstream(path / media) << "media";
            // The sidecar keeps the full media name, extension included: one.mov gets
            // one.mov.transcript.json. The stream is a temporary and closes at the end of the
            // statement, so the file is complete before it is indexed.
            std::ofstream(path / (std::string(media) + ".transcript.json")) << "{}";
            indexTranscript(path, media, 2);
        }
        finish(m_model->refresh());
        return path;
    }
    // Counts rescans in any state, finished ones too, so a rescan that ends quickly is not missed.
    int countRescanJobs() const {
        int count = 0;
        for (const auto& record : m_state->backgroundActivities().records())
            if (record.kind == BackgroundActivityKind::rescan) ++count;
        return count;
    }

    std::unique_ptr<QWidget> m_window;
    DirectoriesSection* m_section = nullptr;
};

TEST_F(DirectoriesSectionTest, AFolderAddedWithTranscriptionAppearsAfterTheRefresh) {
    DirectoriesSection& section = makeSection();
    // isVisibleTo() asks whether the widget would show within the section, regardless of the
    // windows around it.
    EXPECT_TRUE(test::find(&section, "settings.transcription.folders.empty")->isVisibleTo(&section));
    const fs::path added = folder("Interviews");
    // The answer has to be in place before the click, because the chooser is consulted during it
    // and the sheet is already there on the next line.
    m_chooser->answers = {added};
    test::click(section.addFolderButton());
    ASSERT_TRUE(section.pendingAddition());
    FolderIntelligenceSelectionSheet* sheet = section.selectionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->directory(), added);
    EXPECT_FALSE(sheet->transcriptionToggle()->isChecked());
    EXPECT_FALSE(sheet->visualSearchToggle()->isChecked());
    // The button needs at least one capability; a folder with neither could not be enabled for
    // anything.
    EXPECT_FALSE(sheet->enableButton()->isEnabled()) << "nothing chosen yet";

    sheet->transcriptionToggle()->click();
    ASSERT_TRUE(sheet->enableButton()->isEnabled());
    sheet->enableButton()->click();
    EXPECT_FALSE(section.pendingAddition()) << "the sheet closes before the step";
    // Enabling goes on after the sheet has closed. The row reaches the model first and the widget
    // after that, hence two waits.
    ASSERT_TRUE(test::runEventsUntil([&] { return rowAt(added).has_value(); }));
    EXPECT_TRUE(rowAt(added)->transcriptionEnabled);
    EXPECT_FALSE(rowAt(added)->visualSearchEnabled);
    ASSERT_TRUE(test::runEventsUntil([&] { return rowWidget(added) != nullptr; }));
    EXPECT_TRUE(test::find(&section, "settings.transcription.folders.list")->isVisibleTo(&section));
    auto* probe = qobject_cast<Probe*>(findByIdentifier(&section, DirectoriesSection::kFoldersProbe));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->text(), "Interviews");

    // While saved folder intelligence is restored the rows wait behind the loading line.
    m_state->intelligence().setRestoringFolderIntelligence(true);
    EXPECT_TRUE(test::find(&section, "settings.transcription.folders.loading")->isVisibleTo(&section));
    EXPECT_FALSE(test::find(&section, "settings.transcription.folders.list")->isVisibleTo(&section));
    EXPECT_EQ(probe->text(), "");
    m_state->intelligence().setRestoringFolderIntelligence(false);
    EXPECT_TRUE(test::find(&section, "settings.transcription.folders.list")->isVisibleTo(&section));
}

TEST_F(DirectoriesSectionTest, ChoosingTheSameFolderTwicePresentsTheSheetTwice) {
    DirectoriesSection& section = makeSection();
    const fs::path chosen = folder("Interviews");
    m_chooser->answers = {chosen, chosen};
    section.addFolder();
    ASSERT_TRUE(section.pendingAddition());
    // Copied now, as the pending addition is gone once the sheet is cancelled. Each choice gets an
    // id of its own, so the same path chosen again still counts as a new request.
    const auto first = section.pendingAddition()->id;
    // A QPointer turns null when the sheet is deleted. A plain pointer could compare equal to a
    // second sheet that happened to get the same address.
    QPointer<FolderIntelligenceSelectionSheet> firstSheet = section.selectionSheet();
    firstSheet->cancelButton()->click();
    EXPECT_FALSE(section.pendingAddition());

    section.addFolder();
    ASSERT_TRUE(section.pendingAddition());
    EXPECT_NE(section.pendingAddition()->id, first);
    ASSERT_NE(section.selectionSheet(), nullptr);
    EXPECT_NE(section.selectionSheet(), firstSheet.data());
    EXPECT_TRUE(section.selectionSheet()->isVisible());
    // A window-manager close is a cancel: nothing is enabled.
    section.selectionSheet()->close();
    EXPECT_FALSE(section.pendingAddition());
    // Refreshed first, so a missing row means nothing was saved and not that the model was out of
    // date.
    finish(m_model->refresh());
    EXPECT_FALSE(rowAt(chosen));
}

TEST_F(DirectoriesSectionTest, ACancelledChooserChangesNothing) {
    DirectoriesSection& section = makeSection();
    const std::string saved = monitor("Interviews", LibraryStore::kTranscriptionCapability);
    finish(m_model->refresh());
    // Taken after the explicit refresh. An equal number at the end shows that neither cancelled
    // chooser set off another.
    const auto generation = m_model->refreshGeneration();
    // One empty answer for adding and one for reconnecting.
    m_chooser->answers = {std::nullopt, std::nullopt};
    section.addFolder();
    section.reconnect(folder("Interviews").string());
    EXPECT_EQ(m_chooser->additions, 1);
    ASSERT_EQ(m_chooser->reconnectionStarts.size(), 1u);
    EXPECT_EQ(m_chooser->reconnectionStarts[0], folder("Interviews").parent_path()) << "starts in the parent folder";
    EXPECT_FALSE(section.pendingAddition());
    EXPECT_EQ(section.selectionSheet(), nullptr);
    // Backing out of the chooser is not a failed reconnection, so no message is left behind.
    EXPECT_FALSE(m_model->reauthorizationErrorMessage());
    EXPECT_EQ(m_model->refreshGeneration(), generation);
}

TEST_F(DirectoriesSectionTest, EachConfirmationActsAtMostOnce) {
    DirectoriesSection& section = makeSection();
    const fs::path a = transcribedFolder("Interviews");
    int deletions = 0, forgets = 0;
    // The model announces a change both when work begins and when it ends. Looking at the value as
    // well counts the beginnings only, so one deletion adds one and not two.
    QObject::connect(m_model.get(), &ObservableObject::changed, m_window.get(), [&](PropertyId id) {
        if (id == Model::isDeletingTranscriptsKey && m_model->isDeletingTranscripts()) ++deletions;
        if (id == Model::forgettingDirectoryIDKey && m_model->forgettingDirectoryID()) ++forgets;
    });
    // A copy, because the steps before the forget change the folder and the model's rows with it.
    const auto row = *rowAt(a);

    struct Step {
        const char* name;
        std::function<void()> request;
        SettingsConfirmationAlert* alert;
        std::function<bool()> pending;
    };
    // Rescan first: the deletion turns transcription off, and a rescan skips such a folder.
    const Step steps[] = {
        {"rescan", [&] { section.requestRescan(a.string()); }, section.rescanAlert(),
         [&] { return section.pendingRescanPath().has_value(); }},
        {"delete", [&] { section.requestTranscriptDeletion(a.string()); }, section.deleteAlert(),
         [&] { return section.pendingDeletion().has_value(); }},
        {"forget", [&] { section.requestForget(row); }, section.forgetAlert(),
         [&] { return section.pendingForget().has_value(); }},
    };
    // First round: each operation is requested twice and dismissed in two ways. The alert must
    // come back after a dismissal, so the same alert object serves all requests.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A window-manager close, then Escape: dismissals that act on nothing.
        step.request();
        // Awaited and not assumed: a deletion first has to find out what it would remove, and its
        // alert comes after that.
        ASSERT_TRUE(test::runEventsUntil([&] { return step.alert->isVisible(); }));
        step.alert->close();
        EXPECT_FALSE(step.pending());
        EXPECT_FALSE(step.alert->isVisible());
        step.request();
        ASSERT_TRUE(test::runEventsUntil([&] { return step.alert->isVisible(); }));
        QTest::keyClick(step.alert, Qt::Key_Escape);
        EXPECT_FALSE(step.pending());
    }
    // None of the three counts can be negative, so a sum of zero means that each is zero.
    EXPECT_EQ(deletions + forgets + countRescanJobs(), 0);

    // Second round, on the same alerts: now every request is confirmed.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.request();
        ASSERT_TRUE(test::runEventsUntil([&] { return step.alert->isVisible(); }));
        // A double click: the second lands on the button of a box that went.
        step.alert->confirmButton()->click();
        step.alert->confirmButton()->click();
        EXPECT_FALSE(step.pending());
        EXPECT_FALSE(step.alert->isVisible());
        // While it fades it shows its fallback title.
        EXPECT_TRUE(step.alert->text().endsWith("?"));
        EXPECT_TRUE(step.alert->informativeText().isEmpty());
        // The next step starts on a settled model. Without this wait the forget could meet a
        // deletion that is still running.
        ASSERT_TRUE(test::runEventsUntil([&] {
            return !m_model->isDeletingTranscripts() && !m_model->forgettingDirectoryID() && !m_model->isPreparingDeletion();
        }));
    }
    // Waits for the first rescan job; the exact comparison below then catches a second one from
    // the double click.
    ASSERT_TRUE(test::runEventsUntil([&] { return countRescanJobs() >= 1; }));
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(forgets, 1);
    EXPECT_EQ(countRescanJobs(), 1);
}

TEST_F(DirectoriesSectionTest, MoveToTrashTrashesTheSidecarsAndTheCardFollowsItsCases) {
    DirectoriesSection& section = makeSection();
    const fs::path a = transcribedFolder("Interviews");
    std::vector<Case> shown;
    // Connected before the action is triggered, or the first case, checking, would be missed.
    QObject::connect(&section, &DirectoriesSection::cleanupCaseShown, m_window.get(), [&](Case c) { shown.push_back(c); });

    ASSERT_TRUE(test::runEventsUntil([&] { return rowWidget(a) != nullptr; }));
    rowWidget(a)->deleteTranscriptsAction()->trigger();
    // The request becomes pending only after the folder has been examined, since the question
    // names the number of transcripts.
    ASSERT_TRUE(test::runEventsUntil([&] { return section.pendingDeletion().has_value(); }));
    EXPECT_EQ(transcriptDeletionFileCount(*section.pendingDeletion()), 2);
    ASSERT_TRUE(section.deleteAlert()->isVisible());
    EXPECT_EQ(section.deleteAlert()->text(), "Turn off transcription and delete 2 transcripts for \u201CInterviews\u201D?");
    section.deleteAlert()->confirmButton()->click();
    // The result alone is not enough: the deletion also has to have ended, so that the card has
    // reached its last case.
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return m_model->lastDeletionResult().has_value() && !m_model->isDeletingTranscripts(); }));

    // The card shows checking while the files are counted and none while the confirmation is open.
    // Deleting and complete follow the confirmation. The list also shows that no case is repeated
    // or skipped.
    EXPECT_EQ(shown, (std::vector<Case>{Case::checking, Case::none, Case::deleting, Case::complete}));
    EXPECT_FALSE(fs::exists(a / "one.mov.transcript.json"));
    EXPECT_FALSE(fs::exists(a / "two.mov.transcript.json"));
    EXPECT_TRUE(fs::exists(a / "one.mov")) << "media stays";
    // The home trash of the freedesktop layout, where trashed files lie in "files" below the data
    // directory, here the test's own. Finding them there tells a move from a plain deletion.
    const fs::path trash = m_root / "data" / "Trash" / "files";
    EXPECT_TRUE(fs::exists(trash / "one.mov.transcript.json"));
    EXPECT_TRUE(fs::exists(trash / "two.mov.transcript.json"));
    auto* text = qobject_cast<QLabel*>(test::find(section.cleanupCard(), "settings.transcription.cleanup.text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Moved 2 transcript files to Trash and removed 2 search entries.");
    EXPECT_NE(findByIdentifier(&section, InteractionID::Settings::transcriptDeletionResult), nullptr);
}

TEST_F(DirectoriesSectionTest, DismissClearsBothTheErrorAndTheResultAndTheReconnectionStripItsMessage) {
    DirectoriesSection& section = makeSection();
    // The result is put into the model by hand, so the card can be checked for a failed cleanup
    // without making the Trash fail.
    TranscriptDirectoryDeletionResult result;
    result.directoryPath = folder("Interviews").string();
    // The failure holds a full path, while the issue line shows just the file name, introduced by
    // the words for its stage.
    result.failures.push_back({TranscriptDeletionFailure::Stage::trash, result.directoryPath + "/a.mov.transcript.json",
                               "The Trash could not be reached."});
    m_model->setLastDeletionResult(result);
    EXPECT_EQ(section.cleanupCard()->shownCase(), Case::incomplete);
    EXPECT_NE(findByIdentifier(section.cleanupCard(), "settings.transcription.cleanup.retry"), nullptr);
    auto* issue = qobject_cast<QLabel*>(findByIdentifier(section.cleanupCard(), "settings.transcription.cleanup.issue.0"));
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->text(), "Move to Trash: a.mov.transcript.json. The Trash could not be reached.");
    // Both are set now and the error wins: the card goes from incomplete to couldNotStart, with
    // the older result still behind it.
    m_model->setDeletionErrorMessage("The transcript index is unavailable.");
    EXPECT_EQ(section.cleanupCard()->shownCase(), Case::couldNotStart);

    // One click has to clear both. With only the error gone the card would fall back to the result
    // and show incomplete again.
    test::click(section.cleanupCard(), "settings.transcription.cleanup.dismiss");
    EXPECT_FALSE(m_model->deletionErrorMessage());
    EXPECT_FALSE(m_model->lastDeletionResult()) << "an older result would come back";
    EXPECT_EQ(section.cleanupCard()->shownCase(), Case::none);
    EXPECT_TRUE(section.cleanupCard()->isHidden());

    // The reconnection strip is a failure of its own, dismissed at once.
    EXPECT_TRUE(section.reconnectionBanner()->isHidden());
    // Shown in its own banner and not in the cleanup card, whose case stays none. Dismissing the
    // banner clears the message in the model, and the banner hides because of that.
    m_model->setReauthorizationErrorMessage(std::string(Model::kReconnectFailedMessage));
    ASSERT_FALSE(section.reconnectionBanner()->isHidden());
    EXPECT_EQ(section.reconnectionBanner()->message(), Model::kReconnectFailedMessage);
    EXPECT_EQ(section.cleanupCard()->shownCase(), Case::none);
    section.reconnectionBanner()->button()->click();
    EXPECT_FALSE(m_model->reauthorizationErrorMessage());
    EXPECT_TRUE(section.reconnectionBanner()->isHidden());
}

TEST_F(DirectoriesSectionTest, OpeningARowsFolderLeavesTheSettingsOnlyWhenItLoaded) {
    DirectoriesSection& section = makeSection();
    // A second top-level window, there to show that opening a folder closes the settings window
    // and leaves others alone.
    QWidget library;
    library.setWindowTitle("Library");
    library.show();
    // Nothing creates this folder, so loading it fails.
    const fs::path missing = m_root / "Library" / "Gone";
    const QFuture<void> failed = section.openInTovrin(missing.string());
    // The future finishes for a failed load too; the outcome is read from the window and not from
    // the future.
    ASSERT_TRUE(test::runEventsUntil([&] { return failed.isFinished(); }));
    EXPECT_TRUE(m_window->isVisible()) << "a folder that did not load keeps the settings open";

    // The same window is used again, which also shows that the failed attempt didn't stop a later
    // one from working.
    const QFuture<void> loaded = section.openInTovrin(folder("Interviews").string());
    ASSERT_TRUE(test::runEventsUntil([&] { return loaded.isFinished(); }));
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_state->locationsDestination().currentFolder(), folder("Interviews"));
    EXPECT_TRUE(library.isVisible());
}

}  // namespace
}  // namespace tovrin
