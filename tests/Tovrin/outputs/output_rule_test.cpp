// Output rule values: the raw texts the per-folder rule rows hold.
#include "Tovrin/outputs/output_rule.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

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
    for (const char* text : {"MergedClip", "mergedclip", "merged_clip", "", "someFutureMode", "FixedFolder"}) {
        EXPECT_FALSE(json::enumFromRaw(text, kOutputTypeNames)) << text;
        EXPECT_FALSE(json::enumFromRaw(text, kOutputRuleModeNames)) << text;
    }
}

TEST(OutputRuleTest, DestinationsAndRulesCompareEveryField) {
    EXPECT_NE((OutputRule{OutputRuleMode::fixedFolder, "/out"}), (OutputRule{OutputRuleMode::fixedFolder, std::nullopt}));
    EXPECT_NE(OutputDestination::folder("/out", "Saved next to the source"), OutputDestination::folder("/out"));
    EXPECT_NE(OutputDestination::folder(""), OutputDestination::ask());
    EXPECT_EQ(OutputDestinationError{}.message(), "Output destination settings are temporarily unavailable.");
}

}  // namespace
}  // namespace tovrin
