// The Intelligence panel's folder rows, recent activity and bulk retry as
// tables: availability × capabilities × identity for the row's texts,
// warning and menu; the menu's enabled states under the model's flags; the
// plural-free counts; switch help; the root folder's name and identifiers;
// the recent block's choice; the summary across the hour; the retry
// confirmation's texts and fall-backs; the action's raw value.
#include "Tovrin/transcriptionsettings/intelligence_panel_presentation.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <chrono>
#include <filesystem>

namespace tovrin {
namespace {

using A = LibraryDirectoryAvailability;
using Command = DirectoryRowCommand;

// Fills the fields that the menu and warning tests vary and leaves the rest, the counts among
// them, at their defaults. An empty availability stands for a folder whose state is not known. The
// default path ends in "Interviews", the name that the text and accessibility expectations below
// rely on, so changing it breaks them too.
IntelligenceDirectoryAdminRow row(bool transcription, bool visualSearch, std::optional<A> availability,
                                  bool stableIdentity = false, std::string path = "/media/Interviews") {
    IntelligenceDirectoryAdminRow made;
    made.path = std::move(path);
    made.transcriptionEnabled = transcription;
    made.visualSearchEnabled = visualSearch;
    made.availability = availability;
    made.hasStableFilesystemIdentity = stableIdentity;
    return made;
}

// The menu's commands in order, "-" for a divider.
std::string menuShape(const DirectoryRowPresentation& shown) {
    std::string out;
    for (const auto& item : shown.menu) {
        // The blank goes in before the second and later items, so the result has none at either
        // end and can be compared whole with a table entry such as "reconnect - rescan".
        if (!out.empty()) out += " ";
        // The divider test comes first because a divider has no command, and dereferencing an
        // empty optional is undefined.
        out += item.isDivider() ? "-" : directoryRowCommandName(*item.command);
    }
    return out;
}

// Returns a reference into the presentation's own menu, so the presentation must outlive it; the
// callers keep theirs in a named local. A divider's empty command compares unequal to every
// command, so the search passes over dividers without a separate test.
const DirectoryRowMenuItem& item(const DirectoryRowPresentation& shown, Command command) {
    for (const auto& each : shown.menu)
        if (each.command == command) return each;
    // There is no item to refer to, so the lookup throws. GoogleTest turns the exception into a
    // failure of the running test that names the command, where a bad reference would give
    // undefined behaviour.
    throw std::runtime_error(std::string("no menu item ") + directoryRowCommandName(command));
}

TEST(IntelligencePanelPresentationTest, RowFollowsAvailabilityCapabilitiesAndIdentity) {
    // The warning needs at least one capability on and a folder that is not available. A stable
    // identity removes it for a missing folder but not for an offline one: missing with true
    // expects no warning, offline with true expects one. An unknown availability expects the same
    // as a denied one.
    struct Case {
        bool transcription, visualSearch;
        std::optional<A> availability;
        bool stable;
        const char* state;
        bool available, warning;
        const char* menu;
    } cases[] = {
        {true, true, A::available, false, "Transcription + Visual Search", true, false,
         "rescan - delete-transcripts - forget-library-data"},
        {true, false, A::offline, true, "Transcription On", false, true,
         "reconnect - rescan - delete-transcripts - forget-library-data"},
        {false, true, A::missing, true, "Visual Search On", false, false,
         "rescan - delete-transcripts - forget-library-data"},
        {false, true, A::missing, false, "Visual Search On", false, true,
         "reconnect - rescan - delete-transcripts - forget-library-data"},
        {true, false, A::denied, false, "Transcription On", false, true,
         "reconnect - rescan - delete-transcripts - forget-library-data"},
        {true, false, std::nullopt, false, "Transcription On", false, true,
         "reconnect - rescan - delete-transcripts - forget-library-data"},
        // Both off: never a reconnection, and Remove From List instead.
        {false, false, A::offline, false, "Intelligence Off", false, false,
         "rescan - delete-transcripts remove-from-list - forget-library-data"},
        {false, false, A::available, false, "Intelligence Off", true, false,
         "rescan - delete-transcripts remove-from-list - forget-library-data"},
    };
    for (const auto& c : cases) {
        // The label is not unique: the offline, denied and unknown transcription cases all read
        // "Transcription On not available warning", so a failure there has to be told apart by its
        // position in the table.
        SCOPED_TRACE(c.state + std::string(c.available ? " available" : " not available") +
                     (c.warning ? " warning" : ""));
        // The empty inputs set no busy flag and list no incomplete deletion, so the enabled states
        // checked below come from the row alone.
        const auto shown = presentDirectoryRow(row(c.transcription, c.visualSearch, c.availability, c.stable), {});
        EXPECT_EQ(shown.stateText, c.state);
        EXPECT_EQ(shown.available, c.available);
        EXPECT_EQ(shown.needsReconnection, c.warning);
        EXPECT_EQ(menuShape(shown), c.menu);
        EXPECT_DOUBLE_EQ(shown.opacity, c.available ? 1.0 : 0.6);
        EXPECT_EQ(shown.pathLine, c.available ? "/media/Interviews" : "/media/Interviews  \u2022  not currently available");
        EXPECT_EQ(shown.openHelp, c.available ? "Open this folder in Tovrin" : "This folder is not currently available");
        EXPECT_EQ(shown.anyCapabilityOn, c.transcription || c.visualSearch);
        // Unavailable folders cannot be rescanned or cleaned; the first menu item follows the warning.
        EXPECT_EQ(item(shown, Command::deleteTranscripts).enabled, c.available);
        // Both conditions matter. The offline folder with transcription on cannot be rescanned,
        // and neither can the available folder with both capabilities off.
        EXPECT_EQ(item(shown, Command::rescan).enabled, c.available && c.transcription);
        // Compares two truths, so it fails both when a warning lacks its leading reconnect item
        // and when reconnect leads without a warning. The lookups above have already thrown if the
        // menu is empty, so front() has an element here.
        EXPECT_EQ(shown.menu.front().command == Command::reconnect, c.warning);
    }
}

TEST(IntelligencePanelPresentationTest, MenuEnabledStatesFollowTheModelsFlags) {
    // Each case after "idle" sets one input and leaves the others at their defaults, so a changed
    // column can be traced to that input. An incomplete deletion blocks removal from the list but
    // leaves transcript deletion enabled, whereas a deletion being prepared or running blocks
    // both.
    struct Case {
        const char* what;
        // Forgetting is blocked even when the id in progress belongs to another folder, while an
        // incomplete deletion counts only when its path is this row's folder.
        DirectoryRowInputs inputs;
        bool rescan, remove, remove_present, del, forget;
    } cases[] = {
        {"idle", {}, true, true, true, true, true},
        {"preparing deletion", {.isPreparingDeletion = true}, true, false, true, false, true},
        {"deleting", {.isDeletingTranscripts = true}, true, false, true, false, true},
        {"forgetting another folder", {.forgettingDirectoryID = "other"}, true, true, true, true, false},
        {"manual rescan running", {.isManualRescanRunning = true}, false, true, true, true, true},
        {"deletion incomplete here", {.incompleteDeletionPaths = {"/media/Interviews"}}, true, false, true, true, true},
        {"deletion incomplete elsewhere", {.incompleteDeletionPaths = {"/media/Other"}}, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Transcription off and Visual Search off gives Remove From List; rescan needs transcription on.
        const auto off = presentDirectoryRow(row(false, false, A::available), c.inputs);
        EXPECT_EQ(item(off, Command::removeFromList).enabled, c.remove);
        EXPECT_FALSE(item(off, Command::rescan).enabled) << "transcription is off";
        // A second row is needed because no single row shows everything: removal is offered with
        // both capabilities off, and a rescan can be enabled only with transcription on.
        const auto on = presentDirectoryRow(row(true, false, A::available), c.inputs);
        EXPECT_EQ(item(on, Command::rescan).enabled, c.rescan);
        EXPECT_EQ(item(on, Command::deleteTranscripts).enabled, c.del);
        EXPECT_EQ(item(on, Command::forgetLibraryData).enabled, c.forget);
    }
}

TEST(IntelligencePanelPresentationTest, IncompleteDeletionMatchesTheFolderWithLinksResolved) {
    test::TempFolder root;
    const auto real = std::filesystem::path(root.path()) / "real";
    std::filesystem::create_directories(real);
    std::filesystem::create_directory_symlink(real, std::filesystem::path(root.path()) / "link");
    // canonical() fails on a path that does not exist, so the folder is created first. It also
    // resolves any link in the temporary folder's own path, which keeps the listed path fully
    // resolved on systems where that location is itself a link.
    const std::string resolved = std::filesystem::canonical(real).string();
    DirectoryRowInputs inputs{.incompleteDeletionPaths = {resolved}};
    // The row carries the link's path, which differs as text from the listed one. A plain string
    // comparison would leave removal enabled and fail the next check.
    const auto shown = presentDirectoryRow(row(false, false, A::available, false, (root.path() / "link").string()), inputs);
    EXPECT_FALSE(item(shown, Command::removeFromList).enabled);
    // A trailing slash changes the text but not the folder, so it must still match.
    EXPECT_TRUE(containsResolvedDirectory({resolved}, resolved + "/"));
    // Nothing was created under this name, so the check also covers a path that cannot be fully
    // resolved: the answer is false, not an exception.
    EXPECT_FALSE(containsResolvedDirectory({resolved}, (root.path() / "elsewhere").string()));
}

TEST(IntelligencePanelPresentationTest, CountsKeepTheirWordsAndTextsAndIdentifiersAreExact) {
    // The words stay plural for one, giving "1 assets", and digits are not grouped, so 12345 has
    // no separator. The middle dot is part of the exact text.
    struct Case {
        std::int64_t assets, transcripts, vectors, work;
        const char* counts;
        const char* details;
    } cases[] = {
        {0, 0, 0, 0, "0 assets \u00B7 0 transcripts", "0 vectors \u00B7 0 work records"},
        {1, 1, 1, 1, "1 assets \u00B7 1 transcripts", "1 vectors \u00B7 1 work records"},
        {12345, 2, 1000000, 7, "12345 assets \u00B7 2 transcripts", "1000000 vectors \u00B7 7 work records"},
    };
    for (const auto& c : cases) {
        auto r = row(true, false, A::available);
        r.retainedAssetCount = c.assets;
        r.transcribedFileCount = c.transcripts;
        r.retainedVectorCount = c.vectors;
        r.retainedWorkItemCount = c.work;
        const auto shown = presentDirectoryRow(r, {});
        EXPECT_EQ(shown.countsLine, c.counts);
        EXPECT_EQ(shown.detailsLine, c.details);
    }
    // Transcription is on and Visual Search off, so one row covers both directions of the switch
    // help: "Turn ... off" for the first and "Turn ... on" for the second.
    const auto shown = presentDirectoryRow(row(true, false, A::available), {});
    EXPECT_EQ(shown.transcriptionHelp, "Turn Transcription off for this folder");
    EXPECT_EQ(shown.visualSearchHelp, "Turn Visual Search on for this folder");
    EXPECT_EQ(shown.openAccessibleName, "Open Interviews in Tovrin");
    EXPECT_EQ(item(shown, Command::rescan).help,
              "Reconcile this folder against its media, transcript sidecars, and search index");
    EXPECT_EQ(item(shown, Command::deleteTranscripts).help, "Turn transcription off and trash this folder\u2019s transcripts");
    // The title ends in the single ellipsis character, not three full stops, and the comparison is
    // exact.
    EXPECT_EQ(item(shown, Command::forgetLibraryData).title, "Forget Library Data\u2026");
    EXPECT_TRUE(item(shown, Command::forgetLibraryData).destructive);
    EXPECT_TRUE(item(shown, Command::deleteTranscripts).destructive);
}

TEST(IntelligencePanelPresentationTest, TheRootAndSameNamedFoldersEndTheirIdentifiersWithTheName) {
    // The root has no last component to show and falls back to "/". A trailing slash is dropped
    // before the name is taken, so "/media/Interviews/" gives "Interviews" and not an empty name.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"/", "/"}, {"/media/Interviews/", "Interviews"}, {"/other/Interviews", "Interviews"}};
    for (const auto& c : cases) {
        const auto shown = presentDirectoryRow(row(true, true, A::available, false, c.path), {});
        const std::string name = c.name;
        EXPECT_EQ(shown.folderName, name);
        // The identifiers hold the folder's name and not its path, so /media/Interviews and
        // /other/Interviews get equal ones. Code that looks rows up by identifier cannot tell such
        // folders apart.
        EXPECT_EQ(shown.openIdentifier, "settings.transcription.directory-open." + name);
        EXPECT_EQ(shown.transcriptionToggleIdentifier, "settings.transcription.directory-toggle." + name);
        // This switch has the "settings.intelligence." prefix while its neighbours have
        // "settings.transcription.", so the prefix cannot be shared between them.
        EXPECT_EQ(shown.visualSearchToggleIdentifier, "settings.intelligence.visual-search-toggle." + name);
        EXPECT_EQ(shown.menuIdentifier, "settings.transcription.directory-menu." + name);
        EXPECT_EQ(item(shown, Command::rescan).identifier, "settings.transcription.directory-rescan." + name);
    }
}

TEST(IntelligencePanelPresentationTest, RecentBlockIsRowsHintOrNothing) {
    struct Case {
        // Existing rows win over everything else: the first case expects them although nothing is
        // loaded and work is active and pending. The hint needs a finished load with no active and
        // no pending work; changing any one of the three gives nothing.
        bool recent, loaded, active, pending;
        RecentActivityBlock block;
    } cases[] = {
        {true, false, true, true, RecentActivityBlock::rows},
        {false, true, false, false, RecentActivityBlock::hint},
        {false, false, false, false, RecentActivityBlock::nothing},
        {false, true, true, false, RecentActivityBlock::nothing},
        {false, true, false, true, RecentActivityBlock::nothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recentActivityBlock(c.recent, c.loaded, c.active, c.pending), c.block)
            << c.recent << c.loaded << c.active << c.pending;
}

TEST(IntelligencePanelPresentationTest, SummaryAndFileNames) {
    struct Case {
        // The expected text calls durationText itself, so this table pins how the summary is put
        // together and not how a duration is written. A negative length is treated as zero: -3
        // must read the same as 0.
        double seconds;
        std::int64_t segments;
        std::string summary;
    } cases[] = {
        {3599, 1, "en-US \u00B7 " + TranscriptionAdminModel::durationText(3599) + " \u00B7 1 seg"},
        {3600, 1000, "en-US \u00B7 " + TranscriptionAdminModel::durationText(3600) + " \u00B7 1000 seg"},
        {-3, 0, "en-US \u00B7 " + TranscriptionAdminModel::durationText(0) + " \u00B7 0 seg"},
    };
    for (const auto& c : cases) {
        TranscriptStore::RecentTranscriptRow r{"/m/a.mov", "/m", "en-US", c.seconds, c.segments, {}};
        EXPECT_EQ(recentTranscriptSummary(r), c.summary);
    }
    // Makes sure the two sides of the hour differ; if they were written alike, the first two cases
    // could not show which length was used.
    EXPECT_NE(TranscriptionAdminModel::durationText(3599), TranscriptionAdminModel::durationText(3600));
    // Only the folders are cut away; the inner dot and the extension stay.
    EXPECT_EQ(recentFileName("/m/sub/clip.final.mov"), "clip.final.mov");
}

TEST(IntelligencePanelPresentationTest, RelativeDatesAreNamedWithWideUnits) {
    // The default locale belongs to the whole process, so it is saved here and put back at the end
    // for the tests that run later in the same binary.
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    using namespace std::chrono;
    // The same instant is used to work out the past date and passed as the reference, so a slow
    // run cannot shift "5 minutes ago" to another value.
    const SystemTime now = system_clock::now();
    struct Case {
        SystemTime::duration ago;
        const char* text;
    } cases[] = {
        {hours(2), "2 hours ago"}, {hours(24), "yesterday"}, {minutes(5), "5 minutes ago"}, {days(14), "2 weeks ago"},
    };
    // Uses EXPECT and not ASSERT: a fatal check would return from the test before the saved locale
    // is restored.
    for (const auto& c : cases) EXPECT_EQ(relativeIndexedText(now - c.ago, now), c.text);
    icu::Locale::setDefault(saved, status);
}

TEST(IntelligencePanelPresentationTest, RetryConfirmationTextsAndFallbacks) {
    struct Case {
        // Unlike the row's counts, this title does inflect: 1 gives "file", while 0 and 2 give
        // "files".
        int count;
        const char* title;
    } cases[] = {{1, "Retry 1 failed file?"}, {2, "Retry 2 failed files?"}, {0, "Retry 0 failed files?"}};
    for (const auto& c : cases) {
        const auto alert = bulkRetryAlert(BulkTranscriptionAction::retryFailures, c.count);
        EXPECT_EQ(alert.title, c.title);
        EXPECT_EQ(alert.message,
                  "Every failed file in an enabled folder will be queued for another transcription attempt, one at a "
                  "time. Large or difficult files can take substantial time and processing power. Files marked No "
                  "Audio are not retried. Existing media and saved transcripts are not deleted.");
    }
    // Without an action the count has no effect: 5 appears in neither text.
    const auto closing = bulkRetryAlert(std::nullopt, 5);
    EXPECT_EQ(closing.title, "Confirm queue operation");
    EXPECT_EQ(closing.message, "Review the operation before continuing.");
    EXPECT_EQ(bulkRetryConfirmTitle(BulkTranscriptionAction::retryFailures), "Retry All Failed");
    EXPECT_EQ(bulkRetryConfirmTitle(std::nullopt), "Continue");
    // The raw value is a C string, so STREQ compares the characters; EXPECT_EQ would compare two
    // addresses.
    EXPECT_STREQ(bulkTranscriptionActionRawValue(BulkTranscriptionAction::retryFailures), "retryFailures");
    EXPECT_EQ(bulkTranscriptionActionFromRaw("retryFailures"), BulkTranscriptionAction::retryFailures);
    // Reading back needs the exact text: an empty string, other capitals, a trailing blank and a
    // mere prefix all give no action.
    for (const char* other : {"", "retryfailures", "retryFailures ", "retry"})
        EXPECT_FALSE(bulkTranscriptionActionFromRaw(other).has_value()) << other;
}

}  // namespace
}  // namespace tovrin
