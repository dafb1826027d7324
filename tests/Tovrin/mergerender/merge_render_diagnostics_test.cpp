#include "Tovrin/mergerender/merge_render_diagnostics.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

using Diagnostics = SequentialMergeRenderer::Diagnostics;
using Stage = Diagnostics::Stage;

TEST(MergeRenderDiagnosticsTest, TimingsAddUpPerStageAndWindow) {
    Diagnostics diagnostics;
    diagnostics.add(Stage::fit, 3, 0.25);
    diagnostics.add(Stage::fit, 3, 0.5);
    diagnostics.add(Stage::fit, 4, 1);
    diagnostics.add(Stage::finish, -1, 2);
    diagnostics.record(Stage::open, 0, std::nullopt);  // no start: nothing
    diagnostics.record(Stage::audioRead, 1, Diagnostics::Clock::now());
    const auto entries = diagnostics.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.at("3:fit"), (Diagnostics::Entry{Stage::fit, 3, 0.75, 2}));
    EXPECT_EQ(entries.at("4:fit"), (Diagnostics::Entry{Stage::fit, 4, 1, 1}));
    EXPECT_EQ(entries.at("-1:finish"), (Diagnostics::Entry{Stage::finish, -1, 2, 1}));
    EXPECT_EQ(entries.at("1:audioRead").calls, 1);
    EXPECT_GE(entries.at("1:audioRead").seconds, 0);
}

TEST(MergeRenderDiagnosticsTest, EntriesCodeWithTheirFourKeys) {
    const std::vector<std::pair<Stage, const char*>> stages = {
        {Stage::open, "open"},         {Stage::decodeToStart, "decodeToStart"}, {Stage::decodeInRange, "decodeInRange"},
        {Stage::fit, "fit"},           {Stage::encodeSubmit, "encodeSubmit"},   {Stage::audioOpen, "audioOpen"},
        {Stage::audioRead, "audioRead"}, {Stage::audioSubmit, "audioSubmit"},   {Stage::writerWait, "writerWait"},
        {Stage::finish, "finish"},
    };
    for (const auto& [stage, raw] : stages) {
        const Diagnostics::Entry entry{stage, 7, 1.5, 3};
        const Json coded = mergeRenderDiagnosticsEntryJson(entry);
        EXPECT_EQ(coded, (Json{{"stage", raw}, {"window", 7}, {"seconds", 1.5}, {"calls", 3}}));
        EXPECT_EQ(mergeRenderDiagnosticsEntryFromJson(coded), entry);
        EXPECT_EQ(Diagnostics::key(stage, -1), std::string("-1:") + raw);
    }
    EXPECT_THROW(mergeRenderDiagnosticsEntryFromJson({{"stage", "Fit"}, {"window", 1}, {"seconds", 1}, {"calls", 1}}),
                 json::DecodingError);
    EXPECT_THROW(mergeRenderDiagnosticsEntryFromJson({{"stage", "fit"}, {"window", 1}, {"seconds", 1}}), json::DecodingError);
}

}  // namespace
}  // namespace tovrin::test
