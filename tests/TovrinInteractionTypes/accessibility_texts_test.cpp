/*
 * Compares the short texts that describe selection, find results, zoom and merging with exact
 * expected strings. Each test runs a small table through a function that depends only on its
 * arguments, so rows can be added or reordered freely. A change of wording, spacing or punctuation
 * in the texts has to be repeated here.
 */
#include "TovrinInteractionTypes/interaction_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tovrin {
namespace {

TEST(AccessibilityState, SelectedAlwaysComesFirst) {
    struct Case {
        bool selected;
        bool focused;
        const char* value;
    };
    // The separator appears only when both parts are present, and neither flag gives an empty
    // string rather than a placeholder.
    for (const Case& c : {Case{false, false, ""}, Case{true, false, "Selected"}, Case{false, true, "Focused"},
                          Case{true, true, "Selected, Focused"}})
        EXPECT_EQ(TovrinAccessibilityState::value(c.selected, c.focused), c.value) << c.selected << c.focused;
}

TEST(TranscriptFindStatus, Texts) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        bool settled;
        std::int64_t position;
        std::int64_t count;
        const char* text;
    };
    // Positions count from zero and are shown from one, so position 2 of 3 reads "3 of 3". An
    // unsettled search gives no text even with matches, and a count of zero wins over the
    // position. The last row needs 2^63, which does not fit in int64, so the increment must not be
    // done in signed 64-bit arithmetic.
    const std::vector<Case> cases = {
        {false, 0, 3, ""},
        {false, 0, 0, ""},
        {true, 0, 0, "No matches"},
        {true, 5, 0, "No matches"},
        {true, 0, 3, "1 of 3"},
        {true, 2, 3, "3 of 3"},
        {true, 9, 12, "10 of 12"},
        {true, kMax, kMax, "9223372036854775808 of 9223372036854775807"},
    };
    for (const auto& c : cases) EXPECT_EQ(TranscriptFindStatus::text(c.settled, c.position, c.count), c.text) << c.position;
}

TEST(ViewerZoomAccessibility, Descriptions) {
    using ViewerZoomAccessibility::Media;
    EXPECT_EQ(ViewerZoomAccessibility::fitPrefix(Media::image), "Image zoom, Fit, ");
    EXPECT_EQ(ViewerZoomAccessibility::fitPrefix(Media::video), "Video zoom, Fit, ");
    struct Case {
        Media media;
        bool fit;
        std::int64_t percentage;
        const char* text;
    };
    // Percentages are printed as given: -5 and 100000 are neither clamped nor grouped.
    const std::vector<Case> cases = {
        {Media::video, true, 100, "Video zoom, Fit, 100%"},
        {Media::image, false, 250, "Image zoom, Custom, 250%"},
        {Media::video, false, 0, "Video zoom, Custom, 0%"},
        {Media::image, true, 12, "Image zoom, Fit, 12%"},
        {Media::image, false, -5, "Image zoom, Custom, -5%"},
        {Media::video, false, 100000, "Video zoom, Custom, 100000%"},
    };
    for (const auto& c : cases) {
        const auto text = ViewerZoomAccessibility::description(c.media, c.fit, c.percentage);
        EXPECT_EQ(text, c.text);
        if (c.fit) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test that ties description to fitPrefix.
            EXPECT_EQ(text.rfind(ViewerZoomAccessibility::fitPrefix(c.media), 0), 0u);
        }
    }
}

TEST(ViewerZoomAccessibility, MediaFromExactRawValue) {
    using ViewerZoomAccessibility::Media;
    EXPECT_EQ(ViewerZoomAccessibility::mediaFromRawValue("Image"), Media::image);
    EXPECT_EQ(ViewerZoomAccessibility::mediaFromRawValue("Video"), Media::video);
    // Only the exact capitalised spelling is accepted; other input gives an empty optional, not a
    // default.
    for (const char* raw : {"image", "video", "IMAGE", "", "Audio"})
        EXPECT_FALSE(ViewerZoomAccessibility::mediaFromRawValue(raw).has_value()) << raw;
    EXPECT_EQ(ViewerZoomAccessibility::rawValue(Media::video), "Video");
}

TEST(MergeActionTitle, ImagesFollowThePhraseFromOneUp) {
    struct Case {
        const char* phrase;
        std::int64_t images;
        const char* title;
    };
    // Zero or negative image counts drop the "with" part, and 1 selects the singular. The phrase
    // is inserted untouched, so an empty one leaves two spaces after "Merge".
    const std::vector<Case> cases = {
        {"3 Moments", 0, "Merge 3 Moments"},
        {"3 Moments", -4, "Merge 3 Moments"},
        {"1 Moment", 1, "Merge 1 Moment with 1 Image"},
        {"2 Sound Sources", 2, "Merge 2 Sound Sources with 2 Images"},
        {"", 12345, "Merge  with 12345 Images"},
    };
    for (const auto& c : cases) EXPECT_EQ(mergeActionTitle(c.phrase, c.images), c.title) << c.images;
}

}  // namespace
}  // namespace tovrin
