// The model's folder operations over the real coordinator, state and stores:
// switching transcription with the one-time permission question, enabling a
// new folder, the guards of the deletion, inventory and forget, the deletion
// result kept or cleared, incomplete deletions that keep a folder listed,
// the transcript search run again, and reconnection's refusals.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "tests/Tovrin/transcriptionsettings/transcription_admin_fixture.h"

#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include <QSettings>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Model = TranscriptionAdminModel;

// The tests start an operation on the model, wait for its future and compare three views: the rows
// the model shows, the capability records in the library itself, and the refresh generation, which
// tells whether a refresh was started.
class TranscriptionAdminFolderActionsTest : public test::TranscriptionAdminFixture {
protected:
    // Returns a copy of the row as of the last refresh that was applied, or none if the folder is
    // not listed. Paths are compared as text, so pass one from folder(), where links are resolved.
    std::optional<IntelligenceDirectoryAdminRow> rowAt(const fs::path& path) const {
        for (const auto& row : m_model->directories())
            if (row.path == path.string()) return row;
        return std::nullopt;
    }
    // Asks the library, not the model, so it shows the record even when no refresh followed. A
    // capability that was turned off still has its record; this tells whether one exists, not
    // whether it is on.
    bool hasCapabilityRow(const fs::path& path, const std::string& capability) const {
        bool found = false;
        m_services->library->read([&](Connection& c) {
            for (const auto& state : LibraryStore::capabilityStates(c, path.string()))
                if (state.capabilityID == capability) found = true;
        });
        return found;
    }
    // Looks for the key's presence, not its value.
    bool permissionFlagWritten() const {
        return m_state->defaults().contains(JobCompletionNotifier::kAuthorizationRequestedKey);
    }
};

TEST_F(TranscriptionAdminFolderActionsTest, TurningTranscriptionOnAsksForPermissionOnceAndRefreshes) {
    Model& model = makeModel();
    const fs::path a = folder("A");
    finish(model.setTranscriptionEnabled(a.string(), true));
    // No refresh is called here: the row is there because the switch itself ends with one.
    ASSERT_TRUE(rowAt(a));
    EXPECT_TRUE(rowAt(a)->transcriptionEnabled);
    EXPECT_EQ(m_poster->requests, 1);
    EXPECT_TRUE(permissionFlagWritten());

    // Off and on again, then a second folder: the question belongs to the application, not to a
    // folder or a switch, so the count stays at 1.
    finish(model.setTranscriptionEnabled(a.string(), false));
    EXPECT_FALSE(rowAt(a)->transcriptionEnabled);
    finish(model.setTranscriptionEnabled(a.string(), true));
    finish(model.enableIntelligence(folder("B"), true, false));
    EXPECT_EQ(m_poster->requests, 1) << "asked again";
    EXPECT_TRUE(rowAt(folder("B"))->transcriptionEnabled);
}

TEST_F(TranscriptionAdminFolderActionsTest, WithJobNotificationsOffNothingIsAskedOrWritten) {
    Model& model = makeModel();
    m_state->jobNotifications().setEnabled(false);
    finish(model.setTranscriptionEnabled(folder("A").string(), true));
    finish(model.enableIntelligence(folder("B"), true, true));
    EXPECT_EQ(m_poster->requests, 0);
    // The missing key shows that the one question has not been used up.
    EXPECT_FALSE(permissionFlagWritten());
    EXPECT_TRUE(rowAt(folder("A"))->transcriptionEnabled);
}

TEST_F(TranscriptionAdminFolderActionsTest, EnableIntelligenceTurnsOnWhatIsAskedAndAlwaysRefreshes) {
    Model& model = makeModel();
    // With both choices off no folder is registered, yet the refresh runs: the generation goes
    // from 0 to 1 and the list is loaded without A.
    finish(model.enableIntelligence(folder("A"), false, false));
    EXPECT_EQ(model.refreshGeneration(), 1);
    EXPECT_TRUE(model.hasLoaded());
    EXPECT_FALSE(rowAt(folder("A")));
    EXPECT_EQ(m_poster->requests, 0);

    // Visual search alone must not raise the question about notifications; that goes with
    // transcription.
    finish(model.enableIntelligence(folder("B"), false, true));
    ASSERT_TRUE(rowAt(folder("B")));
    EXPECT_TRUE(rowAt(folder("B"))->visualSearchEnabled);
    EXPECT_FALSE(rowAt(folder("B"))->transcriptionEnabled);
    EXPECT_EQ(m_poster->requests, 0);
}

TEST_F(TranscriptionAdminFolderActionsTest, TheDeletionResultIsKeptOnlyWhenItFoundOrFailedSomething) {
    Model& model = makeModel();
    const fs::path a = folder("A");
    const fs::path empty = folder("Empty");
    finish(model.setTranscriptionEnabled(a.string(), true));
    // No sidecar exists on disk, so the index row is the one thing the deletion can find.
    indexTranscript(a, "one.mov", 2);

    finish(model.deleteTranscripts(a.string()));
    ASSERT_TRUE(model.lastDeletionResult());
    EXPECT_EQ(model.lastDeletionResult()->directoryPath, a.string());
    EXPECT_EQ(model.lastDeletionResult()->discoveredIndexRows, 1);
    EXPECT_TRUE(model.lastDeletionResult()->failures.empty());
    EXPECT_FALSE(model.isDeletingTranscripts());
    EXPECT_EQ(model.statistics()->fileCount, 0) << "the deletion ends with a refresh";

    // This folder has neither transcripts nor failures, so its empty result replaces the one kept
    // for A with none.
    finish(model.deleteTranscripts(empty.string()));
    EXPECT_EQ(model.lastDeletionResult(), std::nullopt);
    EXPECT_TRUE(model.incompleteDeletionPaths().empty());
}

TEST_F(TranscriptionAdminFolderActionsTest, AnIncompleteDeletionKeepsTheFolderListedUntilACleanOne) {
    Model& model = makeModel();
    const fs::path a = folder("A");
    finish(model.setTranscriptionEnabled(a.string(), true));
    indexTranscript(a, "one.mov", 1);
    // A move of media with sidecars holds the folder: the deletion fails.
    ASSERT_TRUE(m_services->transcription->tryBeginCompanionMutation(a.string(), a.string()));
    // The failure is reported in the result and not through the future, which finishes normally.
    finish(model.deleteTranscripts(a.string()));
    ASSERT_TRUE(model.lastDeletionResult());
    EXPECT_FALSE(model.lastDeletionResult()->failures.empty());
    EXPECT_EQ(model.incompleteDeletionPaths(), std::set<std::string>{a.string()});

    // Turned off, so removing it would drop the record; it stays, unrefreshed.
    finish(model.setTranscriptionEnabled(a.string(), false));
    // Taken after the switch, which refreshes by itself, so an unchanged number below means the
    // refused removal started no refresh.
    const auto generation = model.refreshGeneration();
    finish(model.removeFromList(a.string()));
    EXPECT_EQ(model.refreshGeneration(), generation);
    EXPECT_TRUE(hasCapabilityRow(a, LibraryStore::kTranscriptionCapability));
    // Through a link to it, too.
    fs::create_directory_symlink(a, m_root / "link-to-A");
    // As text, the link's path differs from the one in incompleteDeletionPaths, so the refusal has
    // to recognise the folder behind the link.
    finish(model.removeFromList((m_root / "link-to-A").string()));
    EXPECT_TRUE(hasCapabilityRow(a, LibraryStore::kTranscriptionCapability));

    // Ends the hold with the same pair of paths that began it; until then a deletion in this
    // folder would fail again.
    m_services->transcription->endCompanionMutationBarrier(a.string(), a.string());
    finish(model.deleteTranscripts(a.string()));
    // A deletion without failures takes the folder off the set, and that is what lets the removal
    // below go through.
    EXPECT_TRUE(model.incompleteDeletionPaths().empty());
    finish(model.removeFromList(a.string()));
    EXPECT_GT(model.refreshGeneration(), generation);
    EXPECT_FALSE(hasCapabilityRow(a, LibraryStore::kTranscriptionCapability));
}

TEST_F(TranscriptionAdminFolderActionsTest, RemoveFromListDropsTheVisualSearchRecordToo) {
    Model& model = makeModel();
    const fs::path a = folder("A");
    finish(model.enableIntelligence(a, false, true));
    ASSERT_TRUE(hasCapabilityRow(a, LibraryStore::kVisualSearchCapability));
    finish(model.removeFromList(a.string()));
    EXPECT_FALSE(hasCapabilityRow(a, LibraryStore::kVisualSearchCapability));
    // The folder may stay listed or not after the removal; if it does, visual search must show as
    // off.
    if (const auto row = rowAt(a)) { EXPECT_FALSE(row->visualSearchEnabled); }
}

TEST_F(TranscriptionAdminFolderActionsTest, GuardsDropASecondRequestWhileTheFirstRuns) {
    Model& model = makeModel();
    const fs::path a = folder("A");
    finish(model.setTranscriptionEnabled(a.string(), true));
    // Put there so that its disappearance below proves the accepted deletion cleared it.
    model.setDeletionErrorMessage("shown before");

    // The flag is up as soon as the call returns. The checks down to finish(deleting) are made
    // before the test runs events again, while the first deletion still counts as running.
    const QFuture<void> deleting = model.deleteTranscripts(a.string());
    ASSERT_TRUE(model.isDeletingTranscripts());
    EXPECT_EQ(model.deletionErrorMessage(), std::nullopt) << "a deletion clears the shared error";
    // A new text, so the check below can tell a refused request, which leaves the message alone,
    // from an accepted one, which clears it.
    model.setDeletionErrorMessage("while deleting");
    const auto inventory = model.prepareTranscriptDeletion(a.string());
    // Checked before result(), which would block this thread if the future were not finished.
    ASSERT_TRUE(inventory.isFinished());
    EXPECT_EQ(inventory.result(), std::nullopt);
    EXPECT_FALSE(model.isPreparingDeletion());
    EXPECT_EQ(model.deletionErrorMessage(), "while deleting");
    EXPECT_TRUE(model.deleteTranscripts(a.string()).isFinished()) << "a second deletion started";
    finish(deleting);
    EXPECT_FALSE(model.isDeletingTranscripts());

    // An inventory of its own: one at a time, and it does not hold a deletion back.
    const auto first = model.prepareTranscriptDeletion(a.string());
    EXPECT_TRUE(model.isPreparingDeletion());
    const auto second = model.prepareTranscriptDeletion(a.string());
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(second.result(), std::nullopt);
    const QFuture<void> alongside = model.deleteTranscripts(a.string());
    EXPECT_TRUE(model.isDeletingTranscripts());
    finish(first);
    ASSERT_TRUE(first.result());
    EXPECT_EQ(first.result()->directoryPath, a.string());
    // Waits for the deletion as well, so that none is running when the fixture takes the model
    // down.
    finish(alongside);
}

TEST_F(TranscriptionAdminFolderActionsTest, AFailedInventorySaysWhy) {
    // Has to come before makeModel, which makes the state from the services as they are then.
    blockTranscriptStore();
    Model& model = makeModel();
    const auto inventory = model.prepareTranscriptDeletion(folder("A").string());
    finish(inventory);
    // The failure arrives as an empty result plus a message, not as an exception out of the
    // future.
    EXPECT_EQ(inventory.result(), std::nullopt);
    EXPECT_EQ(model.deletionErrorMessage(), TranscriptDeletionError::databaseUnavailable().description());
    // The guard must come down after a failure too, or no further inventory could start.
    EXPECT_FALSE(model.isPreparingDeletion());
}

TEST_F(TranscriptionAdminFolderActionsTest, TheTranscriptSearchRunsAgainOnlyForATypedTranscriptQuery) {
    struct Case {
        const char* name;
        SearchScope scope;
        const char* text;
        bool runs;
    };
    // Text of nothing but white space does not count as typed, while " budget " does despite its
    // spaces. The folder case shows that the text alone is not enough.
    const Case cases[] = {
        {"blank text", SearchScope::transcripts, " \t\n ", false},
        {"another scope", SearchScope::folder, "budget", false},
        {"typed query", SearchScope::transcripts, " budget ", true},
    };
    Model& model = makeModel();
    const fs::path a = folder("A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_state->search().setSearchScope(c.scope);
        m_state->search().setSearchText(c.text);
        // Read after scope and text are set, so a search that setting them may start is not taken
        // for the one the deletion starts.
        const auto searches = m_state->transcriptSearch().searchGeneration();
        finish(model.deleteTranscripts(a.string()));
        EXPECT_EQ(m_state->transcriptSearch().searchGeneration() > searches, c.runs);
    }
}

TEST_F(TranscriptionAdminFolderActionsTest, ForgettingRunsOnceAtATimeAndAFailureSaysWhyWithoutRefreshing) {
    Model& model = makeModel();
    const std::string a = monitor("A", LibraryStore::kTranscriptionCapability);
    const std::string b = monitor("B", LibraryStore::kTranscriptionCapability);
    addAssets(a, folder("A"), 2);
    // Loads both rows and takes the generation to 1, the base for the count of 2 below.
    finish(model.refresh());
    ASSERT_EQ(model.directories().size(), 2u);

    // One slot holds the id of the folder being forgotten. While it is taken, a request for
    // another folder and one for the same folder both return a finished future and leave the slot
    // as it was.
    const QFuture<void> forgetting = model.forgetLibraryData(a);
    EXPECT_EQ(model.forgettingDirectoryID(), a);
    EXPECT_TRUE(model.forgetLibraryData(b).isFinished());
    EXPECT_TRUE(model.forgetLibraryData(a).isFinished());
    EXPECT_EQ(model.forgettingDirectoryID(), a);
    finish(forgetting);
    EXPECT_EQ(model.forgettingDirectoryID(), std::nullopt);
    EXPECT_EQ(model.deletionErrorMessage(), std::nullopt);
    EXPECT_EQ(count(libraryFile(), "SELECT count(*) FROM asset_locations WHERE directory_id = ?1", {a}), 0);
    // One refresh by the test and one after the forgetting; the two refused requests added none.
    EXPECT_EQ(model.refreshGeneration(), 2);
    for (const auto& row : model.directories()) EXPECT_EQ(row.retainedAssetCount, 0);

    // Without a library store the state cannot forget; its reason is shown, no refresh follows.
    makeServices({.withLibrary = false});
    Model& alone = makeModel();
    finish(alone.forgetLibraryData("some-folder"));
    EXPECT_EQ(alone.deletionErrorMessage(), m_state->desktop().lastErrorMessage());
    // Without this, the comparison above would also hold if neither side had a message.
    EXPECT_TRUE(alone.deletionErrorMessage());
    EXPECT_EQ(alone.forgettingDirectoryID(), std::nullopt);
    // This model was never refreshed, so 0 shows that the failed forgetting did not refresh it
    // either.
    EXPECT_EQ(alone.refreshGeneration(), 0);
}

TEST_F(TranscriptionAdminFolderActionsTest, ReconnectionRefusesAFolderWithoutIdentityAndShowsTheStatesReason) {
    const std::string saved = folder("A").string();
    monitor("A", LibraryStore::kTranscriptionCapability);
    // No volume holds the chosen folder: no identity evidence.
    m_volumes = std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{});
    Model& model = makeModel();
    finish(model.reauthorizeIntelligenceFolder(saved, folder("Moved")));
    EXPECT_EQ(model.reauthorizationErrorMessage(), "Linux did not provide stable volume identity for this folder.");
    EXPECT_EQ(model.refreshGeneration(), 0);

    // With identity, a folder the state does not know: its message.
    m_volumes = test::volumeAt(m_root.path());
    // Passes the new volumes to the state's inputs and empties the library, so neither folder has
    // a record any more.
    makeServices({});
    Model& again = makeModel();
    // The saved path is put together by hand because folder() would create it.
    finish(again.reauthorizeIntelligenceFolder((m_root / "Library" / "Unknown").string(), folder("Moved")));
    ASSERT_TRUE(again.reauthorizationErrorMessage());
    // The state's own reason comes first; the model's general message stands in when the state has
    // none.
    EXPECT_EQ(again.reauthorizationErrorMessage(),
              m_state->desktop().lastErrorMessage().value_or(Model::kReconnectFailedMessage));
    EXPECT_EQ(again.refreshGeneration(), 0);
}

}  // namespace
}  // namespace tovrin
