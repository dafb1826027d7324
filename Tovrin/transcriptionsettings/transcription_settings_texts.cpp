/*
 * Builds the wording for deleting transcripts, rescanning a folder and forgetting library data:
 * the confirmation before, the state during and the summary after. The cleanup state is chosen in
 * one place, transcriptCleanupCase, from a snapshot of flags, and that case is then turned into a
 * name or a display text. Counts go through counted and paths through folderDisplayName, so a
 * change to either shows in many messages. The functions change neither the model nor any files.
 */
#include "Tovrin/transcriptionsettings/transcription_settings_texts.h"
#include "TovrinInteractionTypes/count_phrase.h"

#include "Tovrin/transcriptionsettings/transcription_admin_model.h"

#include <set>

namespace tovrin {
// Nothing is put between number and noun, so the noun must bring its own leading space, as in "
// folder". The plural just adds "s", which rules out nouns such as "entry";
// transcriptDeletionSummary spells that one itself.
std::string counted(std::int64_t count, const char* noun) {
    const std::string one = noun;
    const std::string many = one + "s";
    return std::to_string(count) + std::string(countedNoun(count, one, many));
}

std::string folderDisplayName(const std::string& path) {
    // A path ending in a slash has no filename, so "/media/Films/" is first cut back to
    // "/media/Films" and gives "Films". The loop also ends at a root, which has no relative part
    // left to remove.
    std::filesystem::path folder(path);
    while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    const std::string name = folder.filename().string();
    // For "/" no name is left, so the path itself is shown rather than empty quotes.
    return name.empty() ? path : name;
}

// Counts the union of both sources, since a file can have index rows, a sidecar or both. Indexed a
// and b with sidecars for b and c make 3, not 4. The set is a copy, so the inventory stays as it
// was.
std::int64_t transcriptDeletionFileCount(const TranscriptDeletionInventory& inventory) {
    std::set<std::string> files = inventory.indexedMediaPaths;
    for (const auto& [media, sidecar] : inventory.sidecarsByMediaPath) files.insert(media);
    return static_cast<std::int64_t>(files.size());
}

SettingsAlertText transcriptDeletionAlert(const TranscriptDeletionInventory& inventory) {
    SettingsAlertText text;
    text.title = "Turn off transcription and delete " + counted(transcriptDeletionFileCount(inventory), " transcript") +
                 " for \u201C" + folderDisplayName(inventory.directoryPath) + "\u201D?";
    text.message =
        "Transcription turns off for this folder and its transcript files move to the Trash. Restoring them from the "
        "Trash re-links everything automatically, with no re-transcription.";
    // The two optional sentences start with their own space, so either can follow the fixed text
    // alone or after the other.
    if (inventory.hasActiveTranscription)
        text.message += " The active transcription will finish engine cleanup but its result will not be saved.";
    if (inventory.queuedCount >= 1)
        text.message += " " + counted(inventory.queuedCount, " queued file") + " will be cancelled.";
    return text;
}

SettingsAlertText folderRescanAlert(const std::string& path) {
    return {"Rescan \u201C" + folderDisplayName(path) + "\u201D?",
            "Tovrin will check every file in this folder, reconnect saved transcripts, remove stale search entries, and "
            "queue missing or outdated audio and video transcripts. Large folders can start substantial on-device "
            "transcription and Related Search preparation. Media and saved transcripts are not deleted."};
}

// The counts are those stored in the row, so they are as recent as the refresh that produced it.
SettingsAlertText libraryDataForgetAlert(const IntelligenceDirectoryAdminRow& row) {
    return {"Forget library data for \u201C" + folderDisplayName(row.path) + "\u201D?",
            "This removes Tovrin\u2019s retained library record, " + counted(row.retainedAssetCount, " asset reference") +
                ", " + counted(row.retainedVectorCount, " visual vector") +
                ", derived transcript search rows, and unfinished intelligence work. Media and .transcript.json "
                "sidecars are not deleted. Re-adding the folder starts a new authorization and may rebuild derived "
                "data."};
}

// These are fixed identifiers, separate from the display wording of transcriptCleanupText. The
// return after the switch covers a value outside the listed cases.
const char* transcriptCleanupCaseName(TranscriptCleanupCase cleanupCase) {
    switch (cleanupCase) {
    case TranscriptCleanupCase::none: return "none";
    case TranscriptCleanupCase::forgetting: return "forgetting";
    case TranscriptCleanupCase::checking: return "checking";
    case TranscriptCleanupCase::deleting: return "deleting";
    case TranscriptCleanupCase::couldNotStart: return "could-not-start";
    case TranscriptCleanupCase::complete: return "complete";
    case TranscriptCleanupCase::incomplete: return "incomplete";
    }
    return "none";
}

// The order is the priority. Running work comes before outcomes, so a result left from an earlier
// deletion does not hide a new one: with isDeletingTranscripts set and an old result present, the
// case is deleting. An error likewise outranks an old result, until it is dismissed.
TranscriptCleanupCase transcriptCleanupCase(const TranscriptCleanupInputs& inputs) {
    if (inputs.isForgetting) return TranscriptCleanupCase::forgetting;
    if (inputs.isPreparingDeletion) return TranscriptCleanupCase::checking;
    if (inputs.isDeletingTranscripts) return TranscriptCleanupCase::deleting;
    if (inputs.hasDeletionError) return TranscriptCleanupCase::couldNotStart;
    if (inputs.lastDeletionResult)
        return inputs.lastDeletionResult->failures.empty() ? TranscriptCleanupCase::complete
                                                           : TranscriptCleanupCase::incomplete;
    return TranscriptCleanupCase::none;
}

TranscriptCleanupCase transcriptCleanupCase(const TranscriptionAdminModel& model) {
    const auto& result = model.lastDeletionResult();
    // The inputs are filled by position, so this order must match the struct's fields; swapping
    // two of the flags would still compile. The result is passed as a pointer into the model, used
    // during this call, with null for none.
    return transcriptCleanupCase({model.forgettingDirectoryID().has_value(), model.isPreparingDeletion(),
                                  model.isDeletingTranscripts(), model.deletionErrorMessage().has_value(),
                                  result ? &*result : nullptr});
}

std::string transcriptCleanupText(TranscriptCleanupCase cleanupCase) {
    switch (cleanupCase) {
    case TranscriptCleanupCase::none: return {};
    case TranscriptCleanupCase::forgetting: return "Removing retained library data\u2026";
    case TranscriptCleanupCase::checking: return "Checking transcript files\u2026";
    case TranscriptCleanupCase::deleting: return "Moving transcript files to Trash and verifying search cleanup\u2026";
    case TranscriptCleanupCase::couldNotStart: return "Transcript cleanup could not start";
    case TranscriptCleanupCase::complete: return "Transcript cleanup complete";
    case TranscriptCleanupCase::incomplete: return "Transcript cleanup incomplete";
    }
    return {};
}

// The moved and removed counts are reported even when there were failures, since part of the work
// may be done. With 3 sidecars, 12 rows and 2 failures it reads "Moved 3 transcript files to Trash
// and removed 12 search entries. 2 issues still need attention; media files were not changed."
std::string transcriptDeletionSummary(const TranscriptDirectoryDeletionResult& result) {
    const auto failures = static_cast<std::int64_t>(result.failures.size());
    std::string text = "Moved " + counted(result.trashedSidecars, " transcript file") + " to Trash and removed " +
                       std::to_string(result.removedIndexRows) + " search entr" +
                       (result.removedIndexRows == 1 ? "y" : "ies");
    if (failures == 0) return text + ".";
    return text + ". " + counted(failures, " issue") + " still need attention; media files were not changed.";
}

const char* transcriptDeletionStageLabel(TranscriptDeletionFailure::Stage stage) {
    using Stage = TranscriptDeletionFailure::Stage;
    switch (stage) {
    case Stage::configuration: return "Folder settings";
    case Stage::discovery: return "Discovery";
    case Stage::trash: return "Move to Trash";
    case Stage::index: return "Search index";
    case Stage::verification: return "Verification";
    case Stage::cancellation: return "Cancelled";
    }
    return "";
}

// folderDisplayName serves for files as well, as it takes the last path component. A trash failure
// on "/media/clip.mov" starts with "Move to Trash: clip.mov. " and the failure's message follows
// unchanged.
std::string transcriptDeletionIssueLine(const TranscriptDeletionFailure& failure) {
    return std::string(transcriptDeletionStageLabel(failure.stage)) + ": " + folderDisplayName(failure.path) + ". " +
           failure.message;
}

std::string unresolvedIssuesTitle(std::int64_t count) { return counted(count, " unresolved issue"); }

}  // namespace tovrin
