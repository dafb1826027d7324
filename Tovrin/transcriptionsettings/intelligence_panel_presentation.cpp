/*
 * Turns the state of the settings into the texts, flags, menu entries and identifiers that a panel
 * shows, and keeps no state of its own. For a folder, directoryRowInputs copies what is needed
 * from the model and presentDirectoryRow combines it with one admin row. The other functions word
 * the recent activity list and the bulk retry alert. Two of them reach outside their arguments:
 * containsResolvedDirectory reads the file system and relativeIndexedText uses the default locale.
 */
#include "Tovrin/transcriptionsettings/intelligence_panel_presentation.h"

#include "Tovrin/transcriptionsettings/transcription_admin_model.h"

#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_folder_intelligence_vocabulary.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

std::string decimal(std::int64_t value) { return std::to_string(value); }

// A divider is an item with all fields at their defaults, so it carries no command of its own.
DirectoryRowMenuItem divider() { return {}; }

}  // namespace

// Takes the model's state once, so presentDirectoryRow works from plain values. The manual rescan
// flag does not come from the model and has to be supplied by the caller.
DirectoryRowInputs directoryRowInputs(const TranscriptionAdminModel& model, bool isManualRescanRunning) {
    DirectoryRowInputs inputs;
    inputs.isPreparingDeletion = model.isPreparingDeletion();
    inputs.isDeletingTranscripts = model.isDeletingTranscripts();
    inputs.forgettingDirectoryID = model.forgettingDirectoryID();
    inputs.incompleteDeletionPaths = model.incompleteDeletionPaths();
    inputs.isManualRescanRunning = isManualRescanRunning;
    return inputs;
}

const char* directoryRowCommandName(DirectoryRowCommand command) {
    switch (command) {
    case DirectoryRowCommand::reconnect: return "reconnect";
    case DirectoryRowCommand::rescan: return "rescan";
    case DirectoryRowCommand::deleteTranscripts: return "delete-transcripts";
    case DirectoryRowCommand::removeFromList: return "remove-from-list";
    case DirectoryRowCommand::forgetLibraryData: return "forget-library-data";
    }
    return "";
}

std::string directoryRowFolderName(const std::string& path) {
    // A trailing separator leaves the filename empty, so "/m/Interviews/" is cut to
    // "/m/Interviews" and gives "Interviews". The relative-path test ends the loop at "/", whose
    // parent is itself. An empty path has neither name nor root and is returned as it is.
    fs::path folder(path);
    while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    if (folder.has_filename()) return folder.filename().string();
    // Only the root is left: its name is the separator.
    return folder.has_root_directory() ? std::string("/") : path;
}

std::string directoryStateText(bool transcription, bool visualSearch) {
    if (transcription && visualSearch) return "Transcription + Visual Search";
    if (transcription) return "Transcription On";
    if (visualSearch) return "Visual Search On";
    return "Intelligence Off";
}

std::string capabilitySwitchHelp(std::string_view title, bool isOn) {
    return "Turn " + std::string(title) + (isOn ? " off" : " on") + " for this folder";
}

// Looks for the path both resolved and as written; the entries of the set are compared as they
// stand. An empty set answers without reading the disk.
bool containsResolvedDirectory(const std::set<std::string>& paths, const std::string& path) {
    if (paths.empty()) return false;
    std::error_code error;
    // weakly_canonical resolves the part that exists and normalizes the rest, so a folder that is
    // gone can still match. If it fails, the path is only normalized by its text.
    fs::path resolved = fs::weakly_canonical(fs::path(path), error);
    if (error) resolved = fs::path(path).lexically_normal();
    // Trailing separators are cut because "/m/a/" and "/m/a" differ as set keys; the size test
    // keeps the root "/" whole.
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return paths.count(text) > 0 || paths.count(path) > 0;
}

DirectoryRowPresentation presentDirectoryRow(const IntelligenceDirectoryAdminRow& row,
                                             const DirectoryRowInputs& inputs) {
    namespace Ids = InteractionID::Settings;
    DirectoryRowPresentation shown;
    shown.folderName = directoryRowFolderName(row.path);
    // An unknown availability counts as not available here, which dims the row and changes its
    // path line and help.
    shown.available = row.availability == LibraryDirectoryAvailability::available;
    shown.needsReconnection = row.needsReconnection();
    shown.anyCapabilityOn = row.transcriptionEnabled || row.visualSearchEnabled;
    shown.opacity = shown.available ? 1.0 : 0.6;
    shown.stateText = directoryStateText(row.transcriptionEnabled, row.visualSearchEnabled);
    shown.pathLine = row.path + (shown.available ? "" : "  \u2022  not currently available");
    shown.openHelp = shown.available ? "Open this folder in Tovrin" : "This folder is not currently available";
    shown.openAccessibleName = "Open " + shown.folderName + " in Tovrin";
    shown.countsLine = decimal(row.retainedAssetCount) + " assets \u00B7 " + decimal(row.transcribedFileCount) +
                       " transcripts";
    shown.detailsLine = decimal(row.retainedVectorCount) + " vectors \u00B7 " + decimal(row.retainedWorkItemCount) +
                        " work records";
    shown.transcriptionHelp =
        capabilitySwitchHelp(TovrinFolderIntelligenceVocabulary::transcription, row.transcriptionEnabled);
    shown.visualSearchHelp =
        capabilitySwitchHelp(TovrinFolderIntelligenceVocabulary::visualSearch, row.visualSearchEnabled);
    shown.openIdentifier = Ids::openTranscriptionDirectory(shown.folderName);
    shown.transcriptionToggleIdentifier = Ids::transcriptionDirectoryToggle(shown.folderName);
    shown.visualSearchToggleIdentifier = Ids::visualSearchDirectoryToggle(shown.folderName);
    shown.menuIdentifier = Ids::transcriptionDirectoryMenu(shown.folderName);

    // Both flags concern the whole panel, so a deletion under way for one folder blocks deletion
    // and removal in every row.
    const bool deletionBusy = inputs.isPreparingDeletion || inputs.isDeletingTranscripts;
    if (shown.needsReconnection) {
        shown.menu.push_back({DirectoryRowCommand::reconnect, "Reconnect Folder\u2026", true, false,
                              "Choose the saved folder on the correct external volume", {}});
        shown.menu.push_back(divider());
    }
    // This entry is in the menu whatever the state, and its condition only decides whether it can
    // be used. A folder with Visual Search alone does not qualify, since transcription must be on.
    shown.menu.push_back({DirectoryRowCommand::rescan, "Rescan Folder",
                          row.transcriptionEnabled && shown.available && !inputs.isManualRescanRunning, false,
                          "Reconcile this folder against its media, transcript sidecars, and search index",
                          Ids::rescanTranscriptionDirectory(shown.folderName)});
    shown.menu.push_back(divider());
    // The condition leaves out transcriptionEnabled, so transcripts that remain after
    // transcription was turned off can still be deleted.
    shown.menu.push_back({DirectoryRowCommand::deleteTranscripts, "Turn Off and Delete Transcripts",
                          shown.available && !deletionBusy, true,
                          "Turn transcription off and trash this folder\u2019s transcripts", {}});
    // Left out altogether while a capability is on. A folder whose transcript deletion is
    // incomplete keeps the entry but cannot use it.
    if (!shown.anyCapabilityOn)
        shown.menu.push_back({DirectoryRowCommand::removeFromList, "Remove From List",
                              !deletionBusy && !containsResolvedDirectory(inputs.incompleteDeletionPaths, row.path),
                              false, "Forget this folder\u2019s opt-in history; transcripts and files are untouched",
                              {}});
    shown.menu.push_back(divider());
    // An identifier of any folder blocks this entry in every row, so one forget runs at a time.
    // Availability plays no part, so an offline folder can be forgotten too.
    shown.menu.push_back({DirectoryRowCommand::forgetLibraryData, "Forget Library Data\u2026",
                          !inputs.forgettingDirectoryID.has_value(), true,
                          "Remove this library\u2019s Tovrin-owned retained data without touching media or "
                          "transcript sidecars",
                          {}});
    return shown;
}

const char* recentActivityBlockName(RecentActivityBlock block) {
    switch (block) {
    case RecentActivityBlock::rows: return "rows";
    case RecentActivityBlock::hint: return "hint";
    case RecentActivityBlock::nothing: return "nothing";
    }
    return "";
}

// Existing rows win over everything, even before loading has finished. The hint needs a finished
// load and no work active or pending; an empty list that is still loading, or has work waiting,
// shows nothing.
RecentActivityBlock recentActivityBlock(bool hasRecentTranscripts, bool hasLoaded, bool hasActivePath,
                                        bool hasPendingRequests) {
    if (hasRecentTranscripts) return RecentActivityBlock::rows;
    if (hasLoaded && !hasActivePath && !hasPendingRequests) return RecentActivityBlock::hint;
    return RecentActivityBlock::nothing;
}

std::string recentFileName(const std::string& path) {
    // A path that ends in a separator has an empty filename; the whole path is then shown instead
    // of a blank.
    const std::string name = fs::path(path).filename().string();
    return name.empty() ? path : name;
}

std::string recentTranscriptSummary(const TranscriptStore::RecentTranscriptRow& row) {
    return row.language + " \u00B7 " + TranscriptionAdminModel::durationText(row.durationSeconds) + " \u00B7 " +
           decimal(row.segmentCount) + " seg";
}

std::string relativeIndexedText(SystemTime indexedAt, SystemTime now) {
    using namespace std::chrono;
    // Negative for a time in the past; the sign is kept for the formatter, while the unit is
    // chosen by the magnitude.
    const double seconds = duration_cast<duration<double>>(indexedAt - now).count();
    const double magnitude = std::fabs(seconds);
    // The largest unit that the difference fills at least once.
    struct Step {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // The order must stay from largest to smallest, because the loop takes the first step that
    // fits. Months count as 30 days and years as 365, so 360 days ago is 12 months, not a year.
    static constexpr Step kSteps[] = {{365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH},
                                      {7.0 * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
                                      {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE}};
    double offset = 0;
    // Seconds also mark that no step fitted, which the test after the loop relies on.
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Step& step : kSteps)
        if (magnitude >= step.seconds) {
            unit = step.unit;
            // Truncation goes toward zero, so only full units count: 90 minutes ago is -5400 /
            // 3600 = -1.5, which becomes -1 hour.
            offset = std::trunc(seconds / step.seconds);
            break;
        }
    if (unit == UDAT_REL_UNIT_SECOND) offset = std::trunc(seconds);

    // ICU calls do nothing when handed a status that already holds a failure, so it has to start
    // as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    // The null number format makes ICU use the locale's default one. The formatter is built on
    // each call and so follows a changed default locale.
    icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_FOR_STANDALONE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    // format prefers words to numbers where the locale has them: in English, -1 day gives
    // "yesterday" rather than "1 day ago".
    formatter.format(offset, unit, text, status);
    if (U_FAILURE(status)) return {};
    // toUTF8String appends to the string, so it starts empty.
    std::string out;
    text.toUTF8String(out);
    return out;
}

const char* bulkTranscriptionActionRawValue(BulkTranscriptionAction action) {
    switch (action) {
    case BulkTranscriptionAction::retryFailures: return "retryFailures";
    }
    return "";
}

// The inverse of bulkTranscriptionActionRawValue: the two spellings must stay equal, or a stored
// name no longer leads back to its action. Unknown text gives nothing.
std::optional<BulkTranscriptionAction> bulkTranscriptionActionFromRaw(std::string_view raw) {
    if (raw == "retryFailures") return BulkTranscriptionAction::retryFailures;
    return std::nullopt;
}

SettingsAlertText bulkRetryAlert(std::optional<BulkTranscriptionAction> pending, int retryableCount) {
    if (!pending) return {kBulkRetryFallbackTitle, "Review the operation before continuing."};
    // Only a count of 1 takes the singular: 1 gives "Retry 1 failed file?", while 0 and 3 give
    // "files".
    return {"Retry " + std::to_string(retryableCount) + " failed " + (retryableCount == 1 ? "file" : "files") + "?",
            "Every failed file in an enabled folder will be queued for another transcription attempt, one at a time. "
            "Large or difficult files can take substantial time and processing power. Files marked No Audio are not "
            "retried. Existing media and saved transcripts are not deleted."};
}

// Tests the same optional as bulkRetryAlert, so title and button fall back to their neutral
// wording together.
std::string bulkRetryConfirmTitle(std::optional<BulkTranscriptionAction> pending) {
    return pending ? kRetryAllFailedTitle : "Continue";
}

}  // namespace tovrin
