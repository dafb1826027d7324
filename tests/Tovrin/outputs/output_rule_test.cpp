// Output rule values: the raw texts the per-folder rule rows hold.
#include "Tovrin/outputs/output_rule.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Checks the value types behind the output rules: the conversion between enum values and their
// stored texts in both directions, the titles and symbols shown for them, and equality. The texts
// have to match exactly because they are what gets stored, so a renamed or loosely matched text
// would change how existing rows are read. Nothing here needs a service, a file or an event loop.
TEST(OutputRuleTest, RawTextsAreExactAndCaseSensitive) {
    const std::vector<std::pair<OutputType, std::string>> types = {{OutputType::snapshot, "snapshot"},
                                                                   {OutputType::clip, "clip"},
                                                                   {OutputType::mergedClip, "mergedClip"},
                                                                   {OutputType::transcriptExport, "transcriptExport"}};
    for (const auto& [type, raw] : types) {
        EXPECT_EQ(json::enumRaw(type, kOutputTypeNames), raw);
        EXPECT_EQ(json::enumFromRaw(raw, kOutputTypeNames), type);
    }
    const std::vector<std::pair<OutputRuleMode, std::string>> modes = {{OutputRuleMode::nextToSource, "nextToSource"},
                                                                       {OutputRuleMode::fixedFolder, "fixedFolder"},
                                                                       {OutputRuleMode::askEveryTime, "askEveryTime"}};
    for (const auto& [mode, raw] : modes) {
        EXPECT_EQ(json::enumRaw(mode, kOutputRuleModeNames), raw);
        EXPECT_EQ(json::enumFromRaw(raw, kOutputRuleModeNames), mode);
    }
    // Each text is tried against both tables. The first three are near misses of a type and the
    // last is a near miss of a mode. An unknown text gives no value, not a default one.
    for (const char* text : {"MergedClip", "mergedclip", "merged_clip", "", "someFutureMode", "FixedFolder"}) {
        EXPECT_FALSE(json::enumFromRaw(text, kOutputTypeNames)) << text;
        EXPECT_FALSE(json::enumFromRaw(text, kOutputRuleModeNames)) << text;
    }
}

TEST(OutputRuleTest, DestinationsAndRulesCompareEveryField) {
    // A fixed folder without a path is a value of its own, the state before a folder has been
    // chosen, and must not equal one with a path.
    EXPECT_NE((OutputRule{OutputRuleMode::fixedFolder, "/out"}), (OutputRule{OutputRuleMode::fixedFolder, std::nullopt}));
    EXPECT_NE(OutputDestination::folder("/out", "Saved next to the source"), OutputDestination::folder("/out"));
    // A folder with an empty path is still a folder and does not turn into the ask destination.
    EXPECT_NE(OutputDestination::folder(""), OutputDestination::ask());
    EXPECT_EQ(OutputDestinationError{}.message(), "Output destination settings are temporarily unavailable.");
}

TEST(OutputRuleTest, AllCasesKeepTheStoredOrderWithTheirTitlesAndSymbols) {
    struct Row {
        OutputType type;
        const char* raw;
        const char* title;
        const char* symbol;
    };
    const Row rows[] = {{OutputType::snapshot, "snapshot", "Snapshots", "camera"},
                        {OutputType::clip, "clip", "Moments", "scissors"},
                        {OutputType::mergedClip, "mergedClip", "Merged Moments", "rectangle.stack"},
                        {OutputType::transcriptExport, "transcriptExport", "Transcript Exports", "text.quote"}};
    // Has to stop the test on a mismatch, because the loop indexes kAllOutputTypes by the position
    // in this table.
    ASSERT_EQ(kAllOutputTypes.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // The position is checked as well as the content, so reordering the list fails here even
        // when all four types are still in it.
        EXPECT_EQ(kAllOutputTypes[i], rows[i].type) << i;
        EXPECT_EQ(rawValue(rows[i].type), rows[i].raw);
        EXPECT_EQ(outputTypeFromRaw(rows[i].raw), rows[i].type);
        EXPECT_EQ(title(rows[i].type), rows[i].title);
        EXPECT_EQ(symbol(rows[i].type), rows[i].symbol);
    }
    // These are titles for people and differ from the raw texts: fixedFolder is stored, "Fixed
    // folder" is shown.
    const std::pair<OutputRuleMode, const char*> modes[] = {{OutputRuleMode::nextToSource, "Next to source media"},
                                                            {OutputRuleMode::fixedFolder, "Fixed folder"},
                                                            {OutputRuleMode::askEveryTime, "Ask every time"}};
    ASSERT_EQ(kAllOutputRuleModes.size(), std::size(modes));
    for (std::size_t i = 0; i < std::size(modes); ++i) {
        EXPECT_EQ(kAllOutputRuleModes[i], modes[i].first) << i;
        EXPECT_EQ(title(modes[i].first), modes[i].second);
        // Goes from mode to text and back, so the two functions have to agree with each other. The
        // exact texts are pinned in the first test.
        EXPECT_EQ(outputRuleModeFromRaw(rawValue(modes[i].first)), modes[i].first);
    }
    // Case, plural, surrounding spaces and the empty text name nothing.
    for (const char* text : {"Snapshot", "snapshots", " clip", "clip ", "", "NextToSource", "fixedFolders", " askEveryTime"}) {
        // Each text goes through both parsers, so a near miss of a type must not be accepted as a
        // mode either.
        EXPECT_FALSE(outputTypeFromRaw(text)) << '"' << text << '"';
        EXPECT_FALSE(outputRuleModeFromRaw(text)) << '"' << text << '"';
    }
}

TEST(OutputRuleTest, AKeptFolderPathAndANoteMakeValuesDiffer) {
    // The path counts in equality even where the mode does not use it. Without that, dropping a
    // kept path would look like no change.
    EXPECT_NE((OutputRule{OutputRuleMode::nextToSource, "/kept"}), (OutputRule{OutputRuleMode::nextToSource, std::nullopt}));
    EXPECT_EQ(OutputDestination::folder("/out"), OutputDestination::folder("/out"));
    // An empty note is not the same as no note, so the two must not be merged when destinations
    // are compared.
    EXPECT_NE(OutputDestination::folder("/out"), OutputDestination::folder("/out", ""));
    EXPECT_EQ(OutputDestination::folder("/out", "n"), OutputDestination::folder("/out", "n"));
    EXPECT_NE(OutputDestination::folder("/out"), OutputDestination::ask());
}

}  // namespace
}  // namespace tovrin
