// The clip export values: the range normaliser and the shown error texts.
#include "Tovrin/clipexport/clip_export_options.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

// A NaN makes each ordered comparison false, so it can slip through a plain check or upset a sort;
// the table has one as a start and one as an end.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Times are in seconds. A duration of 0 means that it is unknown, and then the upper end is not
// clamped.
struct NormalizeCase {
    const char* name;
    std::vector<ClipRange> ranges;
    double padding;
    double duration;
    std::vector<ClipRange> expected;
};

// Padding comes before joining: 10 to 12 and 12.4 to 15 with 0.5 become 9.5 to 12.5 and 11.9 to
// 15.5, which overlap and give 9.5 to 15.5. An inverted range 5 to 3 is first read as 5 to 5;
// padding by 1 makes it 4 to 6, while without padding it stays empty and drops.
TEST(NormalizedClipRangesTest, PadsClampsDropsAndJoins) {
    const std::vector<NormalizeCase> cases = {
        {"empty", {}, 0.5, 30, {}},
        {"sorted before joining", {{12, 15}, {10, 12.2}}, 0, 0, {{10, 15}}},
        {"padding joins neighbours", {{10, 12}, {12.4, 15}}, 0.5, 0, {{9.5, 15.5}}},
        {"a touching end joins", {{1, 2}, {2, 3}}, 0, 0, {{1, 3}}},
        {"a gap keeps both", {{1, 2}, {2.01, 3}}, 0, 0, {{1, 2}, {2.01, 3}}},
        {"a contained range keeps the longer end", {{1, 10}, {2, 3}}, 0, 0, {{1, 10}}},
        {"lower bound clamps to 0", {{0.2, 1}}, 0.5, 0, {{0, 1.5}}},
        {"upper bound clamps to the duration", {{25, 40}}, 0, 30, {{25, 30}}},
        {"no duration, no upper clamp", {{25, 40}}, 0, 0, {{25, 40}}},
        {"beyond the duration drops", {{31, 32}}, 0, 30, {}},
        {"an empty range drops", {{5, 5}}, 0, 0, {}},
        {"an inverted range uses its start as end", {{5, 3}}, 1, 0, {{4, 6}}},
        {"an inverted range without padding drops", {{5, 3}}, 0, 0, {}},
        {"a NaN start drops without disturbing the rest", {{kNaN, 4}, {1, 2}}, 0, 0, {{1, 2}}},
        {"a NaN end drops", {{1, kNaN}}, 0, 0, {}},
        {"an infinite end clamps to the duration", {{1, kInf}}, 0, 30, {{1, 30}}},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizedClipRanges(c.ranges, c.padding, c.duration), c.expected) << c.name;
}

TEST(NormalizedClipRangesTest, EqualStartsKeepTheirOrderSoTheFirstStartStays) {
    // Stable: of two ranges starting together the first given is kept and the second joined into it.
    const auto kept = normalizedClipRanges({{3, 4}, {1, 2}, {3, 8}}, 0, 0);
    // The range from 1 to 2 sorts to the front and the two that start at 3 become one, so two
    // remain. The assertion also guards the index 1 used next.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1], (ClipRange{3, 8}));
}

TEST(ClipExportErrorTest, DescriptionsNameTheFile) {
    // The apostrophes in these texts are the typographic U+2019, so a plain one in the product
    // text would fail the comparison.
    const std::vector<std::pair<ClipExportError, std::string>> cases = {
        {ClipExportError::imageUnreadable("p.heic"),
         "Tovrin couldn\u2019t read the image p.heic. Remove it from the merge and try again."},
        {ClipExportError::noAudio("Talk.mov"), "Talk.mov has no audio to merge."},
        {ClipExportError::noMedia("x.mp4"), "x.mp4 has no readable video or audio to merge."},
        {ClipExportError::sessionUnavailable(), "The Moment export session could not be created for this file."},
        {ClipExportError::unsupportedContainer(), "This file\u2019s format can\u2019t be written losslessly to its container."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);
}

TEST(ClipExportErrorTest, FileNameIsTheLastPathComponent) {
    // A slash at the end is ignored, and the root, which has no last component, gives itself. The
    // last path holds bytes that are not valid UTF-8; they must come back unchanged and not as
    // replacement characters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/m/clips/Talk.mov", "Talk.mov"}, {"/m/clips/Talk.mov/", "Talk.mov"}, {"Talk.mov", "Talk.mov"},
        {"/", "/"},                       {"/m/\xff\xfe.mov", "\xff\xfe.mov"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(clipExportFileName(path), name) << path;
}

}  // namespace
}  // namespace tovrin
