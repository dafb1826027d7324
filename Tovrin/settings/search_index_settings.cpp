/*
 * Builds the wording the Search & Index settings panel displays from plain values the caller
 * passes in. SearchIndexFigures feeds both the tile functions and confirmationMessage, so a
 * missing figure turns into a dash or a neutral phrase and not into an error. A maintenance row
 * names the confirmation it asks for, and that same value then picks the title and button in
 * maintenanceAlert and the body in confirmationMessage, so the three have to be kept in step.
 * failureDescription stands apart and turns a caught exception into text.
 */
#include "Tovrin/settings/search_index_settings.h"
#include "TovrinInteractionTypes/count_phrase.h"

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/search/transcript_search_error.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

MaintenanceAlert maintenanceAlert(std::optional<MaintenanceConfirmation> pending) {
    if (!pending) return {"Confirm maintenance operation", "Continue", false};
    // There is no default label, so a compiler with switch warnings on can point out an enumerator
    // without a case. The return after the switch covers values outside the enumeration.
    switch (*pending) {
    case MaintenanceConfirmation::embeddings:
        return {"Rebuild Related Search?", "Rebuild Related Search", true};
    case MaintenanceConfirmation::index:
        return {"Rebuild transcript search?", "Rebuild Transcript Search", true};
    case MaintenanceConfirmation::compact:
        // Compaction is the one operation not marked destructive; the three rebuilds are.
        return {"Compact the transcript database now?", "Compact Database", false};
    case MaintenanceConfirmation::visualSearch:
        return {"Rebuild every Visual Search embedding?", "Delete and Rebuild Visual Search", true};
    }
    return {"Confirm maintenance operation", "Continue", false};
}

std::string segmentsTileValue(const SearchIndexFigures& figures) {
    // Only absent statistics give the dash. A known count of 0 is shown as "0".
    if (!figures.statistics) return kUnknownFigure;
    return std::to_string(figures.statistics->segmentCount);
}

std::string coverageTileValue(const SearchIndexFigures& figures) {
    // The model test comes first, so without a model the tile reads "N/A" even when statistics are
    // present.
    if (!figures.semanticModelInstalled) return kNotApplicableFigure;
    // A count below 1 would make the division below meaningless, so an empty index reads as
    // unknown and not as 0%.
    if (!figures.statistics || figures.statistics->segmentCount < 1) return kUnknownFigure;
    // Both counts are converted before dividing, since integer division would turn 2 of 3 into 0.
    // Here 2 of 3 gives 66.67 and "67%", and 1 of 8 gives 12.5 and "13%".
    const double share = static_cast<double>(figures.statistics->embeddingCount) /
                         static_cast<double>(figures.statistics->segmentCount) * 100.0;
    // The cap matters when there are more embeddings than segments: 5 for 4 segments is 125, shown
    // as "100%". Rounding also lets 199 of 200 (99.5) read "100%", so that text does not prove
    // full coverage.
    return std::to_string(std::min<long>(std::lround(share), 100)) + "%";
}

const char* coverageTileHelp(bool semanticModelInstalled) {
    return semanticModelInstalled ? kCoverageTile.help : kCoverageWithoutModelHelp;
}

std::string semanticSearchDescription(const std::optional<std::string>& missingModelFolder) {
    if (!missingModelFolder) return search_index_texts::kSemanticSearchDescription;
    return "Semantic search needs a text embedding model, and none is installed. To find related wording, put one "
           "in \u201c" +
           *missingModelFolder +
           "\u201d and restart Tovrin. Until then searches show exact keyword matches only.";
}

std::optional<std::string> databaseSizeText(const SearchIndexFigures& figures) {
    // A size counts only while the statistics model exists; with hasModel false it is dropped even
    // if it is set.
    if (!figures.hasModel || !figures.databaseSizeBytes) return std::nullopt;
    return formatByteCount(*figures.databaseSizeBytes);
}

std::string sizeOnDiskTileValue(const SearchIndexFigures& figures) {
    return databaseSizeText(figures).value_or(kUnknownFigure);
}

namespace {

// The caller's between text carries its own spaces: 1200 with " indexed " gives "1200 indexed "
// followed by the noun countedNoun picks.
std::string counted(std::int64_t count, const char* between, const char* one, const char* many) {
    return std::to_string(count) + between + std::string(countedNoun(count, one, many));
}

std::string segmentPhrase(const SearchIndexFigures& figures) {
    // Without a usable count the phrase still fits the sentences of confirmationMessage, which
    // place it right after "for".
    if (!figures.hasModel || !figures.statistics) return "every indexed segment";
    return counted(figures.statistics->segmentCount, " indexed ", "segment", "segments");
}

std::string folderPhrase(std::int64_t count) { return counted(count, " enabled ", "folder", "folders"); }

}  // namespace

std::string confirmationMessage(std::optional<MaintenanceConfirmation> pending, const SearchIndexFigures& figures) {
    if (!pending) return "Review the operation before continuing.";
    switch (*pending) {
    case MaintenanceConfirmation::embeddings:
        return "This recreates Related results for " + segmentPhrase(figures) +
               ". Keyword search keeps working, but Related results may be incomplete during the on-device rebuild. "
               "Large libraries can take substantial time and processing power. Media and transcripts are unchanged.";
    case MaintenanceConfirmation::index:
        return "This recreates transcript search for " + segmentPhrase(figures) + " by scanning " +
               folderPhrase(figures.transcriptionFolderCount) +
               ". Search may be incomplete while it runs. Large libraries can take substantial time and processing "
               "power. Media and transcripts are unchanged.";
    case MaintenanceConfirmation::compact:
        return "This rewrites the entire " + databaseSizeText(figures).value_or("an unknown size") +
               " transcript search database to reclaim unused space. It may take time and require temporary disk "
               "space; avoid quitting Tovrin until it finishes. Transcripts, search results, and media are retained.";
    case MaintenanceConfirmation::visualSearch:
        return "This recreates Visual Search data by reanalyzing supported images and representative video "
               "thumbnails in " +
               folderPhrase(figures.visualSearchFolderCount) +
               ". Visual Search may be incomplete while it runs. Large libraries can take substantial time and "
               "processing power. Media, transcripts, and transcript search are unchanged.";
    }
    return "Review the operation before continuing.";
}

const std::array<MaintenanceRowText, 5>& maintenanceRows() {
    namespace id = InteractionID::Settings;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Each confirmation belongs to one row; clearCaches has none and therefore runs
    // without asking.
    static const std::array<MaintenanceRowText, 5> rows{{
        {MaintenanceRow::rebuildEmbeddings, "Rebuild Related Search",
         "Recreate the data used to find related transcript wording. You can monitor or cancel the rebuild in Jobs "
         "after closing Settings.",
         "Rebuild", id::rebuildEmbeddings, MaintenanceConfirmation::embeddings},
        {MaintenanceRow::rebuildVisualSearch, "Rebuild Visual Search",
         "Recreate Visual Search data for supported images and video thumbnails in every enabled folder. Progress "
         "remains available in Jobs after Settings closes.",
         "Rebuild", id::rebuildVisualSearch, MaintenanceConfirmation::visualSearch},
        {MaintenanceRow::rebuildTranscriptIndex, "Rebuild Transcript Search",
         "Rebuild transcript search from the transcript files stored beside your media. Your transcripts and media "
         "are never changed.",
         "Rebuild", id::rebuildTranscriptIndex, MaintenanceConfirmation::index},
        {MaintenanceRow::compact, "Compact Database",
         "Reclaim disk space after large deletions. Progress remains available in Jobs after Settings closes.",
         "Compact", id::compactTranscriptDatabase, MaintenanceConfirmation::compact},
        {MaintenanceRow::clearCaches, "Clear Image Caches",
         "Drop cached browser thumbnails, search match frames, and timeline previews. They regenerate on demand.",
         "Clear", id::clearImageCaches, std::nullopt},
    }};
    return rows;
}

std::string failureDescription(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so no error gives an empty text
    // before the try block.
    if (!error) return {};
    try {
        // Rethrowing is how the stored exception's type is recovered. Handlers are tried in order,
        // so the two specific types must stay above std::exception, which would otherwise take any
        // of them derived from it.
        std::rethrow_exception(error);
    } catch (const TranscriptSearchError& searchError) {
        return TranscriptSearchError::description(searchError.kind());
    } catch (const TovrinFailure& failure) {
        return failure.errorDescription();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

}  // namespace tovrin
