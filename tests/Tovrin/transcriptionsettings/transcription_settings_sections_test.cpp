// The Overview, Engine and Moment Watches sections' figures and texts as
// tables: the coverage rounding and its dash, the folder tile over both
// capabilities, the dashes before a load, the status table, Prepare's and
// Rescan All's enablement, the rescan title's number, the language labels,
// a watch's details line and the listed states.
#include "Tovrin/transcriptionsettings/transcription_settings_sections.h"

#include "Tovrin/files/file_item.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tovrin {
namespace {

using Statistics = TranscriptStore::TranscriptionStatistics;
using Freshness = MomentWatchFreshness;

// The coverage cases differ only in the two counts passed in, so the file count and duration stay
// fixed at 3 and 90.
Statistics statistics(std::int64_t segments, std::int64_t embeddings) {
    return {.fileCount = 3, .segmentCount = segments, .totalDurationSeconds = 90, .embeddingCount = embeddings};
}

// Coverage is embeddings over segments in percent. The dash covers a segment count of zero, a
// negative one and statistics that have not loaded, so there is never a division by zero to show.
TEST(TranscriptionSettingsSectionsTest, CoverageRoundsHalvesAwayFromZeroCapsAtHundredAndDashesWithoutSegments) {
    // The row with 1 embedding for 200 segments is the one that pins the rounding rule: 0.5 gives
    // 1% when halves go away from zero but 0% when they go to the even number. The other halves,
    // 99.5 and 87.5, come out as 100 and 88 under both rules. With 25 embeddings for 10 segments
    // the raw figure is 250, which the cap turns into 100%.
    struct Case {
        std::optional<Statistics> stats;
        const char* text;
    } cases[] = {
        {statistics(1000, 999), "100%"},  // 99.9
        {statistics(1000, 994), "99%"},   // 99.4
        {statistics(1000, 995), "100%"},  // 99.5: a half goes up
        {statistics(200, 1), "1%"},       // 0.5
        {statistics(1000, 4), "0%"},      // 0.4
        {statistics(8, 7), "88%"},        // 87.5
        {statistics(10, 25), "100%"},     // more embeddings than segments
        {statistics(10, 0), "0%"},
        {statistics(0, 0), "\u2013"},
        {statistics(-1, 5), "\u2013"},
        {std::nullopt, "\u2013"},
    };
    // Every row is asked a second time with the model flag off, so N/A has to win over the dash as
    // well as over a percentage.
    for (const auto& c : cases) {
        EXPECT_EQ(relatedSearchCoverageText(c.stats), c.text);
        // Without a text embedding model there is nothing to cover, whatever the index holds.
        EXPECT_EQ(relatedSearchCoverageText(c.stats, false), "N/A");
    }
}

// Builds a folder row from just what the tile looks at, plus availability, which should make no
// difference to the count.
IntelligenceDirectoryAdminRow row(const char* path, bool transcription, bool visual, bool available = true) {
    IntelligenceDirectoryAdminRow made;
    made.path = path;
    made.transcriptionEnabled = transcription;
    made.visualSearchEnabled = visual;
    // Availability is written only for an offline row; other rows keep the default of the struct.
    if (!available) made.availability = LibraryDirectoryAvailability::offline;
    return made;
}

TEST(TranscriptionSettingsSectionsTest, FolderTileCountsRowsWithEitherCapabilityAvailableOrNot) {
    EXPECT_EQ(intelligenceFolderCount({}), 0);
    // Rows a, b, c and e count, giving 4. Row c has both capabilities and still counts once, d has
    // neither and is left out, and e counts although it is offline.
    EXPECT_EQ(intelligenceFolderCount({row("/a", true, false), row("/b", false, true), row("/c", true, true),
                                       row("/d", false, false), row("/e", false, true, /*available=*/false)}),
              4);
}

// The arguments are the statistics, the folder rows, the transcript index size and the database
// size. Each of the two sizes is optional by itself, so a missing figure can be told from a zero
// one.
TEST(TranscriptionSettingsSectionsTest, FiguresAreDashesBeforeALoadAndPlainDigitsAfter) {
    const OverviewFigures before = overviewFigures(std::nullopt, {}, std::nullopt, std::nullopt);
    // The folder figure is "0" and not a dash because it is counted from the row list, which has
    // no unloaded state here; the six others depend on the optional inputs.
    EXPECT_EQ(before, (OverviewFigures{"0", "\u2013", "\u2013", "\u2013", "\u2013", "\u2013", "\u2013"}));

    // The counts are large enough for a thousands separator to show up if one were added. The
    // embeddings are just over half of the segments, 617284 of 1234567, which rounds to 50%.
    const Statistics loaded{.fileCount = 12345, .segmentCount = 1234567, .totalDurationSeconds = 3600,
                            .embeddingCount = 617284};
    const OverviewFigures after = overviewFigures(loaded, {row("/a", true, false)}, 4'200'000, 0);
    EXPECT_EQ(after.intelligenceFolders, "1");
    EXPECT_EQ(after.transcribedFiles, "12345");
    EXPECT_EQ(after.transcriptSegments, "1234567");
    EXPECT_EQ(after.relatedSearchCoverage, "50%");
    // Duration and sizes are compared with what the shared formatters return, so this test fixes
    // which formatter is used and leaves the wording of its output to the formatter's own tests.
    EXPECT_EQ(after.indexedDuration, TranscriptionAdminModel::durationText(3600));
    EXPECT_EQ(after.transcriptIndex, formatByteCount(4'200'000));
    EXPECT_EQ(after.intelligenceDatabases, formatByteCount(0));
    EXPECT_NE(after.intelligenceDatabases, "\u2013");  // zero bytes is a figure
}

// An installed state is an optional bool, and no value means it is not known yet. Unknown shares
// the symbol and both colours with not installed, so only the text, a dash, and the state name
// keep the two apart.
TEST(TranscriptionSettingsSectionsTest, StatusTableOverTheThreeStates) {
    struct Case {
        ModelInstallState state;
        const char* symbol;
        ModelStatusColour symbolColour;
        const char* text;
        ModelStatusColour textColour;
        const char* name;
    } cases[] = {
        {true, "checkmark.circle.fill", ModelStatusColour::success, "Installed", ModelStatusColour::primaryText, "installed"},
        {false, "arrow.down.circle", ModelStatusColour::secondaryText, "Not installed", ModelStatusColour::secondaryText,
         "not-installed"},
        {std::nullopt, "arrow.down.circle", ModelStatusColour::secondaryText, "\u2013", ModelStatusColour::secondaryText,
         "undetermined"},
    };
    // Symbol, text and name are C strings, so they need EXPECT_STREQ; EXPECT_EQ would compare the
    // pointers.
    for (const auto& c : cases) {
        const ModelStatusAppearance look = modelStatusAppearance(c.state);
        EXPECT_STREQ(look.symbol, c.symbol);
        EXPECT_EQ(look.symbolColour, c.symbolColour);
        EXPECT_STREQ(look.text, c.text);
        EXPECT_EQ(look.textColour, c.textColour);
        EXPECT_STREQ(modelInstallStateName(c.state), c.name);
    }
    // The model's title decides the noun inside the sentence, while the rest of the tooltip is the
    // same for both models.
    EXPECT_EQ(modelStatusTooltip(kSpeechModelTitle),
              "Shows whether the speech model required for on-device processing is installed");
    EXPECT_EQ(modelStatusTooltip(kEmbeddingModelTitle),
              "Shows whether the semantic embedding model required for on-device processing is installed");
}

// Only a known "installed" for both models turns the button off when nothing is running. An
// unknown speech or embedding status counts as something left to prepare.
TEST(TranscriptionSettingsSectionsTest, PrepareIsOffOnlyWhilePreparingOrWithBothModelsKnownInstalled) {
    using Asset = SpeechAnalyzerEngine::AssetStatus;
    // An empty optional means the speech status has not been determined, which is a different
    // input from a status that says the model is missing. Both leave Prepare enabled.
    const std::optional<Asset> none;
    const std::optional<Asset> installed = Asset{"en-US", true};
    const std::optional<Asset> missing = Asset{"de-DE", false};
    // The first two rows differ only in the embedding state: known installed gives off, unknown
    // gives on. In the last two rows there is work left, yet a running preparation still turns the
    // button off.
    struct Case {
        bool preparing;
        std::optional<Asset> speech;
        ModelInstallState embedding;
        bool enabled;
    } cases[] = {
        {false, installed, true, false},
        {false, installed, std::nullopt, true},
        {false, none, true, true},
        {false, missing, true, true},
        {false, installed, false, true},
        {false, none, std::nullopt, true},
        {true, none, std::nullopt, false},
        {true, missing, false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(prepareModelsEnabled(c.preparing, c.speech, c.embedding), c.enabled);
}

TEST(TranscriptionSettingsSectionsTest, RescanAllNeedsAFolderAndNoRunningRescanAndCountsFoldersInItsTitle) {
    // The first argument is the number of folders and the second tells whether a rescan is
    // running. Two folders do not help while one runs.
    EXPECT_FALSE(rescanAllEnabled(0, false));
    EXPECT_FALSE(rescanAllEnabled(2, true));
    EXPECT_TRUE(rescanAllEnabled(1, false));
    // Only a count of 1 takes the singular, and 12345 is written without a thousands separator.
    struct Case {
        std::int64_t count;
        const char* title;
    } cases[] = {
        {1, "Rescan all 1 transcription folder?"},
        {2, "Rescan all 2 transcription folders?"},
        {3, "Rescan all 3 transcription folders?"},
        {12345, "Rescan all 12345 transcription folders?"},
    };
    for (const auto& c : cases) EXPECT_EQ(rescanAllAlert(c.count).title, c.title);
    // The whole message is compared, so any change of wording has to be made here too. The number
    // appears in the title alone.
    EXPECT_EQ(rescanAllAlert(1).message,
              "Tovrin will check every enabled folder, reconnect saved transcripts, remove stale search entries, and "
              "queue missing or outdated audio and video transcripts. Large libraries can take substantial time and "
              "may start hours of on-device transcription and Related Search preparation. Media and saved "
              "transcripts are not deleted.");
}

TEST(TranscriptionSettingsSectionsTest, LanguageOptionsStartWithAutomaticAndNameEachIdentifier) {
    // A label is the display name followed by the identifier in brackets. Without a name the
    // identifier takes its place, which is why it appears twice in the second case.
    EXPECT_EQ(localeOptionLabel("en-US", "English (United States)"), "English (United States) (en-US)");
    EXPECT_EQ(localeOptionLabel("zz-QQ", std::nullopt), "zz-QQ (zz-QQ)");
    // ICU's data has English; a made-up language has no name.
    EXPECT_EQ(localeDisplayName("en-US").value_or(""), "English (United States)");
    // ICU answers an unknown language with the code itself, so that echo must become an empty
    // optional here; otherwise callers could not tell a real name from a missing one.
    EXPECT_EQ(localeDisplayName("qqz"), std::nullopt);
    EXPECT_EQ(localeDisplayName(""), std::nullopt);

    // The automatic entry is added in front of the identifiers, which keep the order they were
    // given in. Two identifiers therefore make three options.
    const auto options = localeOptions({"en-US", "qqz-QQ"});
    ASSERT_EQ(options.size(), 3U);
    EXPECT_EQ(options[0], (LocaleOption{"auto", "Automatic (system)"}));
    EXPECT_EQ(options[1], (LocaleOption{"en-US", "English (United States) (en-US)"}));
    EXPECT_EQ(options[2], (LocaleOption{"qqz-QQ", "qqz-QQ (qqz-QQ)"}));
    // The automatic entry is there even when no language is offered, so the list is never empty.
    EXPECT_EQ(localeOptions({}), (std::vector<LocaleOption>{{"auto", "Automatic (system)"}}));
}

// Makes a live state with the given number of folders. Without a moment count the summary stays
// unset, which is not the same as a summary with zero moments. The default id is drawn anew on
// each call.
MomentWatchLiveState watch(int scopes, std::optional<std::int64_t> moments, Freshness freshness,
                           Uuid id = Uuid::random()) {
    std::vector<MomentWatchScope> folders;
    for (int i = 0; i < scopes; ++i) folders.emplace_back("/media/f" + std::to_string(i));
    const auto now = std::chrono::system_clock::now();
    MomentWatchLiveState state(MomentWatchDefinition(id, "Talks", folders, TranscriptMomentRule(2, 1, "interview"),
                                                     MomentResultPolicy(2, 3, 1), now, now));
    // Only the moment count follows the argument; the segment and file counts are filler.
    if (moments) state.summary = MomentWatchExactSummary{.rawSegmentCount = 1, .momentCount = *moments, .fileCount = 1};
    state.freshness = std::move(freshness);
    return state;
}

// The line always has the folder count. The moment count joins it only when there is a summary,
// and a freshness text only when the watch is not current, so no separator is left dangling.
TEST(TranscriptionSettingsSectionsTest, DetailsLineOverScopesSummaryAndFreshness) {
    // Zero moments reads "0 Moments", while a missing summary drops the part altogether. For the
    // error state the line says "Needs attention" and leaves out the message and its code.
    struct Case {
        int scopes;
        std::optional<std::int64_t> moments;
        Freshness freshness;
        const char* line;
    } cases[] = {
        {1, 1, Freshness::current(), "1 folder \u00B7 1 Moment"},
        {2, std::nullopt, Freshness::stale(), "2 folders \u00B7 Update available"},
        {3, 0, Freshness::refreshing(), "3 folders \u00B7 0 Moments \u00B7 Refreshing"},
        {1, 12345, Freshness::rebuilding(), "1 folder \u00B7 12345 Moments \u00B7 Rebuilding"},
        {2, 4, Freshness::error("The Moment Watch could not be refreshed.\n\nCode: TVR-WAT-0003"),
         "2 folders \u00B7 4 Moments \u00B7 Needs attention"},
        {1, std::nullopt, Freshness::current(), "1 folder"},
    };
    for (const auto& c : cases) EXPECT_EQ(momentWatchDetailsLine(watch(c.scopes, c.moments, c.freshness)), c.line);
}

TEST(TranscriptionSettingsSectionsTest, ListedStatesFollowTheOrderAndSkipIdsWithoutALiveState) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), gone = Uuid::random();
    // The map sorts by random ids, so its own order has nothing to do with the c, a, b asked for
    // below.
    std::map<Uuid, MomentWatchLiveState> states;
    // The id is used both as the key and inside the definition, so the checks below can tell from
    // the definition which entry was returned.
    states.emplace(a, watch(1, 1, Freshness::current(), a));
    states.emplace(b, watch(1, 1, Freshness::current(), b));
    states.emplace(c, watch(1, 1, Freshness::current(), c));
    // The unknown id stands second and not last, so this also shows that a missing state is
    // skipped without ending the list.
    const auto listed = listedMomentWatchStates({c, gone, a, b}, states);
    ASSERT_EQ(listed.size(), 3U);
    EXPECT_EQ(listed[0]->definition.id(), c);
    EXPECT_EQ(listed[1]->definition.id(), a);
    EXPECT_EQ(listed[2]->definition.id(), b);
    // A state not in the order (an unsupported record has none) is not listed either.
    EXPECT_TRUE(listedMomentWatchStates({gone}, states).empty());
    // The order decides what is listed: with an empty order nothing appears, even though three
    // states exist.
    EXPECT_TRUE(listedMomentWatchStates({}, states).empty());
}

}  // namespace
}  // namespace tovrin
