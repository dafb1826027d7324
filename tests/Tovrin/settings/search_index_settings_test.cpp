// The Search & Index panel's texts without a window: tile values with their
// rounding and unknown figures, the four confirmations and the fall-back,
// the message phrases, the rows and the failure descriptions.
#include "Tovrin/settings/search_index_settings.h"

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/search/transcript_search_error.h"

#include <gtest/gtest.h>

#include <set>

namespace tovrin {
namespace {

// Builds figures whose statistics are known. Segments and embedded segments are the two counts the
// texts depend on here; size and folder counts stay at their defaults until a test sets them.
SearchIndexFigures withStatistics(std::int64_t segments, std::int64_t embedded) {
    SearchIndexFigures figures;
    figures.hasModel = true;
    figures.statistics = TranscriptStore::TranscriptionStatistics{1, segments, 0, embedded};
    return figures;
}

TEST(SearchIndexSettingsTexts, TilesRoundCoverageHalfAwayFromZeroAndShowEnDashesForUnknownFigures) {
    struct Case {
        std::optional<std::pair<std::int64_t, std::int64_t>> counts;  // segments, embedded
        const char* segments;
        const char* coverage;
    };
    // Coverage is embedded divided by segments in whole percent. 2 of 3 is 66.7 and gives 67%; 1
    // of 200 is exactly 0.5 and gives 1%; 1 of 201 is just under 0.5 and gives 0%. 5 of 3 would be
    // 167% and is held at 100%. With 0 segments there is no ratio, hence the dash.
    const Case cases[] = {
        {std::nullopt, "\u2013", "\u2013"},
        {std::pair{0, 0}, "0", "\u2013"},
        {std::pair{3, 2}, "3", "67%"},
        {std::pair{200, 1}, "200", "1%"},  // 0.5 goes up
        {std::pair{201, 1}, "201", "0%"},
        {std::pair{3, 5}, "3", "100%"},
        {std::pair{1234567, 1234567}, "1234567", "100%"},  // no grouping
    };
    for (const Case& c : cases) {
        // No counts means default figures with no statistics at all, which is different from
        // statistics that say zero.
        const SearchIndexFigures figures = c.counts ? withStatistics(c.counts->first, c.counts->second) : SearchIndexFigures{};
        SCOPED_TRACE(c.segments);
        EXPECT_EQ(segmentsTileValue(figures), c.segments);
        EXPECT_EQ(coverageTileValue(figures), c.coverage);
        // The same figures with the semantic model taken away. Coverage then reads "N/A" in every
        // case, also where it was a dash before, while the segment count stays as it was.
        SearchIndexFigures withoutModel = figures;
        withoutModel.semanticModelInstalled = false;
        EXPECT_EQ(segmentsTileValue(withoutModel), c.segments);
        EXPECT_EQ(coverageTileValue(withoutModel), "N/A");
    }
    SearchIndexFigures sized = withStatistics(1, 1);
    // The size is a figure apart from the statistics, so it can be unknown while the segments are
    // known. The tile then shows a dash, but databaseSizeText() returns nothing and leaves the
    // wording to its caller.
    EXPECT_EQ(sizeOnDiskTileValue(sized), "\u2013");
    EXPECT_EQ(databaseSizeText(sized), std::nullopt);
    sized.databaseSizeBytes = 4'200'000;
    // Compared with formatByteCount() and not a literal, so this checks which formatter is used
    // and not how it writes units.
    EXPECT_EQ(sizeOnDiskTileValue(sized), formatByteCount(4'200'000));
    EXPECT_EQ(databaseSizeText(sized), formatByteCount(4'200'000));
}

TEST(SearchIndexSettingsTexts, ConfirmationsNameWhatTheyTouch) {
    using C = MaintenanceConfirmation;
    // The two sets differ in what changes the wording: one segment and one folder for the
    // singular, zero segments and three folders for the plural, and a size that is unknown in the
    // first and known in the second.
    SearchIndexFigures one = withStatistics(1, 0);
    one.transcriptionFolderCount = 1;
    one.visualSearchFolderCount = 1;
    SearchIndexFigures none = withStatistics(0, 0);
    none.transcriptionFolderCount = 3;
    none.databaseSizeBytes = 2'000'000;
    // Neither this nor modelWithoutFigures has a segment count, with and without a model. Both
    // must give "every indexed segment" and not a made-up zero.
    const SearchIndexFigures noModel;
    SearchIndexFigures modelWithoutFigures;
    modelWithoutFigures.hasModel = true;

    struct Case {
        C confirmation;
        // A reference, so the figures have to be named variables that live as long as the table.
        const SearchIndexFigures& figures;
        std::string beginning;
    };
    const Case cases[] = {
        {C::embeddings, one, "This recreates Related results for 1 indexed segment. Keyword search keeps working"},
        {C::embeddings, none, "This recreates Related results for 0 indexed segments. "},
        {C::embeddings, noModel, "This recreates Related results for every indexed segment. "},
        {C::embeddings, modelWithoutFigures, "This recreates Related results for every indexed segment. "},
        {C::index, one, "This recreates transcript search for 1 indexed segment by scanning 1 enabled folder. Search"},
        {C::index, none, "This recreates transcript search for 0 indexed segments by scanning 3 enabled folders. "},
        {C::compact, one, "This rewrites the entire an unknown size transcript search database to reclaim unused"},
        {C::compact, none, "This rewrites the entire " + formatByteCount(2'000'000) + " transcript search database"},
        {C::visualSearch, one,
         "This recreates Visual Search data by reanalyzing supported images and representative video thumbnails in "
         "1 enabled folder. Visual Search may be incomplete"},
        {C::visualSearch, noModel, "This recreates Visual Search data by reanalyzing supported images and "
                                   "representative video thumbnails in 0 enabled folders. "},
    };
    for (const Case& c : cases) {
        // Only the beginning is compared, the part that varies with the figures. The full message
        // on failure shows the rest.
        const std::string message = confirmationMessage(c.confirmation, c.figures);
        EXPECT_EQ(message.substr(0, c.beginning.size()), c.beginning) << message;
    }
    // One message is checked to its end, since the table above would miss a change in the closing
    // sentences.
    EXPECT_EQ(confirmationMessage(C::compact, none),
              "This rewrites the entire " + formatByteCount(2'000'000) +
                  " transcript search database to reclaim unused space. It may take time and require temporary disk "
                  "space; avoid quitting Tovrin until it finishes. Transcripts, search results, and media are "
                  "retained.");
    EXPECT_EQ(confirmationMessage(std::nullopt, one), "Review the operation before continuing.");
}

TEST(SearchIndexSettingsTexts, OnlyTheRebuildsAreDestructive) {
    using C = MaintenanceConfirmation;
    // The members are the title, the confirming button's label and whether the operation is
    // destructive. That flag is true for the three rebuilds and false for compaction and the
    // fall-back.
    EXPECT_EQ(maintenanceAlert(C::embeddings), (MaintenanceAlert{"Rebuild Related Search?", "Rebuild Related Search", true}));
    EXPECT_EQ(maintenanceAlert(C::index), (MaintenanceAlert{"Rebuild transcript search?", "Rebuild Transcript Search", true}));
    EXPECT_EQ(maintenanceAlert(C::compact),
              (MaintenanceAlert{"Compact the transcript database now?", "Compact Database", false}));
    EXPECT_EQ(maintenanceAlert(C::visualSearch),
              (MaintenanceAlert{"Rebuild every Visual Search embedding?", "Delete and Rebuild Visual Search", true}));
    EXPECT_EQ(maintenanceAlert(std::nullopt), (MaintenanceAlert{"Confirm maintenance operation", "Continue", false}));
    EXPECT_EQ(std::string(rawValue(C::visualSearch)), "visualSearch");
}

TEST(SearchIndexSettingsTexts, RowsAskForTheirOwnConfirmationAndCachesAskForNone) {
    std::set<std::string> identifiers;
    // A set compares the identifiers without their order; the positions used below are checked by
    // their content.
    for (const auto& row : maintenanceRows()) identifiers.insert(row.identifier);
    EXPECT_EQ(identifiers, (std::set<std::string>{"settings.search-index.rebuild-embeddings",
                                                  "settings.search-index.rebuild-visual-search",
                                                  "settings.search-index.rebuild-transcript-index",
                                                  "settings.search-index.compact-database",
                                                  "settings.search-index.clear-image-caches"}));
    // Positions count from zero, so 3 is the compaction row and 4 the caches row. The latter asks
    // for nothing, and its button acts directly.
    EXPECT_EQ(maintenanceRows()[3].asks, MaintenanceConfirmation::compact);
    EXPECT_EQ(std::string(maintenanceRows()[3].button), "Compact");
    EXPECT_EQ(maintenanceRows()[4].asks, std::nullopt);
}

TEST(SearchIndexSettingsTexts, FailureDescriptionsComeFromTheFailingPart) {
    // Exceptions are wrapped by hand because the function takes an exception pointer, the form in
    // which a failure leaves background work.
    EXPECT_EQ(failureDescription(std::make_exception_ptr(
                  TranscriptSearchError(TranscriptSearchError::Kind::maintenanceInProgress))),
              "Transcript index maintenance is already running. Open Jobs to review its progress.");
    // The description is built from the message and the code. The title given here, "Title", must
    // not turn up in it.
    const TovrinFailure failure(TovrinErrorCode::indexOpenFailed, TovrinOperationID::indexOpen,
                                {"Title", "The index is gone.", std::nullopt});
    EXPECT_EQ(failureDescription(std::make_exception_ptr(failure)), "The index is gone.\n\nCode: TVR-IDX-0001");
    // An ordinary standard exception has no code to add, so its what() text is passed on
    // unchanged.
    EXPECT_EQ(failureDescription(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
}

}  // namespace
}  // namespace tovrin
