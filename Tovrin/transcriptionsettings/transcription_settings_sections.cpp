/*
 * Turns the model's figures and the states of speech models, languages and watches into the
 * strings, flags and lists that the settings sections show. The Overview path goes from a
 * TranscriptionAdminModel through overviewFigures, which formats each value on its own, so one
 * missing value leaves the other tiles intact. Absence is kept apart from zero or false
 * throughout: an empty optional becomes a dash, an "undetermined" or a fallback. Nothing is stored
 * between calls, so the functions can be called in any order.
 */
#include "Tovrin/transcriptionsettings/transcription_settings_sections.h"

#include "Tovrin/files/file_item.h"
#include "Tovrin/settings/search_index_settings.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"

#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tovrin {
namespace {

// Zero is a real figure and is formatted as a size; the dash stands for an absent value alone.
std::string byteCountOrDash(const std::optional<std::int64_t>& bytes) {
    return bytes ? formatByteCount(*bytes) : std::string(kMissingFigure);
}

}  // namespace

std::string relatedSearchCoverageText(const std::optional<TranscriptStore::TranscriptionStatistics>& statistics,
                                      bool semanticModelInstalled) {
    // This test comes first so that "N/A" wins even when the statistics are missing too.
    if (!semanticModelInstalled) return kNotApplicableFigure;
    // Also keeps the division below from a zero divisor.
    if (!statistics || statistics->segmentCount <= 0) return kMissingFigure;
    // 7 embeddings for 8 segments give 87.5, shown as "88%"; 9 for 8 would give 113 and is capped
    // to "100%". Rounding can reach 100 early: 999 of 1000 already reads "100%".
    const double share = static_cast<double>(statistics->embeddingCount) /
                         static_cast<double>(statistics->segmentCount) * 100.0;
    // std::round takes halves away from zero.
    const double percent = std::min(std::round(share), 100.0);
    // The cast drops the decimals that std::to_string prints for a double, such as "88.000000".
    return std::to_string(static_cast<std::int64_t>(percent)) + "%";
}

// A row with both features on counts once, because the test is a single "or" for each row.
std::int64_t intelligenceFolderCount(const std::vector<IntelligenceDirectoryAdminRow>& rows) {
    return std::count_if(rows.begin(), rows.end(),
                         [](const IntelligenceDirectoryAdminRow& row) { return row.transcriptionEnabled || row.visualSearchEnabled; });
}

// Takes plain values instead of a model, so the tiles can be worked out without one. The three
// figures drawn straight from the statistics share their absence: without statistics all show the
// dash, while the folder count still comes from the rows.
OverviewFigures overviewFigures(const std::optional<TranscriptStore::TranscriptionStatistics>& statistics,
                                const std::vector<IntelligenceDirectoryAdminRow>& rows,
                                const std::optional<std::int64_t>& databaseSizeBytes,
                                const std::optional<std::int64_t>& intelligenceStorageBytes,
                                bool semanticModelInstalled) {
    OverviewFigures figures;
    figures.intelligenceFolders = std::to_string(intelligenceFolderCount(rows));
    figures.transcribedFiles = statistics ? std::to_string(statistics->fileCount) : kMissingFigure;
    figures.indexedDuration =
        statistics ? TranscriptionAdminModel::durationText(statistics->totalDurationSeconds) : kMissingFigure;
    figures.relatedSearchCoverage = relatedSearchCoverageText(statistics, semanticModelInstalled);
    figures.transcriptSegments = statistics ? std::to_string(statistics->segmentCount) : kMissingFigure;
    figures.transcriptIndex = byteCountOrDash(databaseSizeBytes);
    figures.intelligenceDatabases = byteCountOrDash(intelligenceStorageBytes);
    return figures;
}

// Reads the fields of a live model, so unlike the overload above it is bound to the main thread,
// as the model is.
OverviewFigures overviewFigures(const TranscriptionAdminModel& model) {
    return overviewFigures(model.statistics(), model.directories(), model.databaseSizeBytes(),
                           model.intelligenceStorageBytes(), model.hasSemanticModel());
}

// "!state" asks whether the optional is empty, not whether it holds false, so it must be tested
// before the value is read. Undetermined and not installed share symbol and colours; the text
// alone tells them apart.
ModelStatusAppearance modelStatusAppearance(ModelInstallState state) {
    if (!state) return {"arrow.down.circle", ModelStatusColour::secondaryText, kMissingFigure, ModelStatusColour::secondaryText};
    if (*state) return {"checkmark.circle.fill", ModelStatusColour::success, "Installed", ModelStatusColour::primaryText};
    return {"arrow.down.circle", ModelStatusColour::secondaryText, "Not installed", ModelStatusColour::secondaryText};
}

const char* modelInstallStateName(ModelInstallState state) {
    if (!state) return "undetermined";
    return *state ? "installed" : "not-installed";
}

// The characters go through unsigned char because std::tolower is undefined for negative values,
// which the bytes of non-ASCII text can be where char is signed. "Speech model" is put into the
// sentence as "speech model".
std::string modelStatusTooltip(const std::string& title) {
    std::string lower = title;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "Shows whether the " + lower + " required for on-device processing is installed";
}

// Unknown counts as not installed: with no speech status, or an undetermined embedding state, the
// button stays enabled so that preparing can still be started.
bool prepareModelsEnabled(bool isPreparingModels, const std::optional<SpeechAnalyzerEngine::AssetStatus>& speechAsset,
                          ModelInstallState embeddingAssetsInstalled) {
    if (isPreparingModels) return false;
    const bool bothInstalled = speechAsset && speechAsset->installed && embeddingAssetsInstalled.value_or(false);
    return !bothInstalled;
}

bool rescanAllEnabled(std::size_t enabledDirectoryCount, bool isManualRescanRunning) {
    return enabledDirectoryCount > 0 && !isManualRescanRunning;
}

// The singular is for exactly 1; every other count, 0 included, takes "folders".
SettingsAlertText rescanAllAlert(std::int64_t folderCount) {
    return {"Rescan all " + std::to_string(folderCount) + " transcription " + (folderCount == 1 ? "folder" : "folders") + "?",
            "Tovrin will check every enabled folder, reconnect saved transcripts, remove stale search entries, and "
            "queue missing or outdated audio and video transcripts. Large libraries can take substantial time and may "
            "start hours of on-device transcription and Related Search preparation. Media and saved transcripts are "
            "not deleted."};
}

// Works in three steps: convert the tag to an ICU locale ID, check that ICU knows the language,
// then fetch the full name. Failure at any step gives nothing, and localeOptionLabel then shows
// the identifier instead.
std::optional<std::string> localeDisplayName(const std::string& identifier) {
    UErrorCode status = U_ZERO_ERROR;
    char localeID[ULOC_FULLNAME_CAPACITY] = {};
    int32_t parsed = 0;
    // ICU stops at the first ill-formed subtag and keeps what came before, so a partly valid tag
    // passes with its valid start. The checks below refuse a tag of which nothing was read, and
    // one such as "und" that yields an empty ID.
    uloc_forLanguageTag(identifier.c_str(), localeID, sizeof localeID, &parsed, &status);
    if (U_FAILURE(status) || parsed == 0 || localeID[0] == '\0') return std::nullopt;
    // Without data for the language ICU echoes its code back: that is no name.
    status = U_ZERO_ERROR;
    UChar language[ULOC_FULLNAME_CAPACITY] = {};
    uloc_getDisplayLanguage(localeID, uloc_getDefault(), language, ULOC_FULLNAME_CAPACITY, &status);
    // The status is the answer wanted here; the language text itself is not used. The status was
    // reset before the call so that a warning from the tag conversion cannot be mistaken for this
    // one.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING) return std::nullopt;
    status = U_ZERO_ERROR;
    UChar name[256] = {};
    const int32_t length = uloc_getDisplayName(localeID, uloc_getDefault(), name, 256, &status);
    // A length of exactly 256 fills the buffer with no room for the terminator, which ICU reports
    // as a warning and not a failure, hence the separate length test.
    if (U_FAILURE(status) || length <= 0 || length >= 256) return std::nullopt;
    std::string text;
    icu::UnicodeString(name, length).toUTF8String(text);
    return text;
}

// "fr" with the name "French" gives "French (fr)"; an unnamed "xx" gives "xx (xx)".
std::string localeOptionLabel(const std::string& identifier, const std::optional<std::string>& displayName) {
    return displayName.value_or(identifier) + " (" + identifier + ")";
}

// The value keeps the identifier unchanged and the label is for display. An empty input still
// yields the automatic option, and repeated identifiers are repeated in the result.
std::vector<LocaleOption> localeOptions(const std::vector<std::string>& supportedIdentifiers) {
    std::vector<LocaleOption> options{{kAutomaticLocalePreference, kAutomaticLocaleLabel}};
    for (const std::string& identifier : supportedIdentifiers)
        options.push_back({identifier, localeOptionLabel(identifier, localeDisplayName(identifier))});
    return options;
}

// The pointers lead into the caller's map and are never null. They stay valid while their entries
// remain in it, so the list must not outlive the map or be used after an entry is erased. States
// whose id is not in orderedIDs are left out.
std::vector<const MomentWatchLiveState*> listedMomentWatchStates(const std::vector<Uuid>& orderedIDs,
                                                                 const std::map<Uuid, MomentWatchLiveState>& states) {
    std::vector<const MomentWatchLiveState*> listed;
    for (const Uuid& id : orderedIDs)
        if (const auto found = states.find(id); found != states.end()) listed.push_back(&found->second);
    return listed;
}

// Each optional part brings its own separator, so a missing part leaves no stray dot. One folder,
// a summary of 4 and current freshness give "1 folder · 4 Moments"; a summary with a zero count
// still adds its part.
std::string momentWatchDetailsLine(const MomentWatchLiveState& state) {
    std::string line = counted(static_cast<std::int64_t>(state.definition.scopes().size()), " folder");
    if (state.summary) line += " \u00B7 " + counted(state.summary->momentCount, " Moment");
    const char* freshness = nullptr;
    // A current watch leaves the pointer null and so adds no word. Without a default branch,
    // compilers can warn when a new kind is not handled here.
    switch (state.freshness.kind) {
    case MomentWatchFreshness::Kind::current: break;
    case MomentWatchFreshness::Kind::stale: freshness = "Update available"; break;
    case MomentWatchFreshness::Kind::refreshing: freshness = "Refreshing"; break;
    case MomentWatchFreshness::Kind::rebuilding: freshness = "Rebuilding"; break;
    // The message stays in the main window.
    case MomentWatchFreshness::Kind::error: freshness = "Needs attention"; break;
    }
    if (freshness) line += std::string(" \u00B7 ") + freshness;
    return line;
}

}  // namespace tovrin
