/*
 * Checks how a window width, two visibility flags and a preferred inspector width resolve into a
 * tier, two pane placements and four widths. One table feeds two tests: the first compares the
 * resolved fields with the row, the second derives from the same row which panes float and how
 * much of the centre they cover. A row added to the table is therefore tested both ways. A last
 * test covers the text forms of the enums and needs no layout.
 */
#include "Tovrin/panelayout/app_pane_layout.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace tovrin {
namespace {

using Tier = AppPaneLayoutTier;
using Place = AppPanePlacement;

// NaN compares false with everything, so a plain range check lets it through. The rows using it
// expect a width of 0 for the window and the lower limit of 240 for the inspector.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity is ordered, unlike NaN, so it lands on a limit: 400 as a preferred width, and 0 when
// minus infinity is the window width.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One row: the four inputs of resolve() and the layout they must give. Rows are filled by
// position, so a change in the order of fields here or in AppPaneLayout changes what the numbers
// mean.
struct Case {
    const char* name;
    bool library, inspector;
    // The width is that of the whole window. The preferred width counts only for an inline
    // inspector, where it is held within 240 and 400; an overlay ignores it, as in the compact row
    // that prefers 360 and gets 230.
    double width, preferred;
    // Widths are expected for hidden panes too: a hidden inspector in a 1400 window still reports
    // 230, although it takes nothing from the centre.
    AppPaneLayout expected;
};

// {tier, library, inspector, libraryWidth, inspectorWidth, centre, exposed}
const Case kCases[] = {
    // The tier boundaries.
    {"1160 is wide", true, true, 1160, 500, {Tier::wide, Place::inline_, Place::inline_, 230, 400, 530, 530}},
    {"1159.9 is compact", false, false, 1159.9, 300,
     {Tier::compact, Place::hidden, Place::hidden, 230, 230, 1159.9, 1159.9}},
    {"860 is compact", true, false, 860, 300, {Tier::compact, Place::inline_, Place::hidden, 230, 230, 630, 630}},
    {"859.9 is minimum", false, false, 859.9, 300,
     {Tier::minimum, Place::hidden, Place::hidden, 230, 230, 859.9, 859.9}},
    // Wide: both visibility pairs, the preferred width below, inside and above the clamp.
    {"wide, both, preferred below", true, true, 1400, 100,
     {Tier::wide, Place::inline_, Place::inline_, 230, 240, 930, 930}},
    {"wide, both, preferred inside", true, true, 1400, 333,
     {Tier::wide, Place::inline_, Place::inline_, 230, 333, 837, 837}},
    {"wide, library only", true, false, 1400, 333, {Tier::wide, Place::inline_, Place::hidden, 230, 230, 1170, 1170}},
    {"wide, inspector only", false, true, 1400, 333, {Tier::wide, Place::hidden, Place::inline_, 230, 333, 1067, 1067}},
    {"wide, neither", false, false, 1400, 333, {Tier::wide, Place::hidden, Place::hidden, 230, 230, 1400, 1400}},
    // Compact: the inspector floats at the overlay width; hidden, it is like wide.
    {"compact, both", true, true, 1000, 360, {Tier::compact, Place::inline_, Place::overlay, 230, 230, 770, 540}},
    {"compact, library only", true, false, 1000, 360,
     {Tier::compact, Place::inline_, Place::hidden, 230, 230, 770, 770}},
    {"compact, inspector only", false, true, 1000, 360,
     {Tier::compact, Place::hidden, Place::overlay, 230, 230, 1000, 770}},
    {"compact, neither", false, false, 1000, 360, {Tier::compact, Place::hidden, Place::hidden, 230, 230, 1000, 1000}},
    // Minimum: the library floats too, at (W − 280) × 0.5.
    {"minimum, library only", true, false, 700, 300,
     {Tier::minimum, Place::overlay, Place::hidden, 210, 210, 700, 490}},
    {"minimum, both", true, true, 700, 300, {Tier::minimum, Place::overlay, Place::overlay, 210, 210, 700, 280}},
    {"minimum, inspector only", false, true, 700, 300,
     {Tier::minimum, Place::hidden, Place::overlay, 210, 210, 700, 490}},
    {"minimum, neither", false, false, 700, 300, {Tier::minimum, Place::hidden, Place::hidden, 210, 210, 700, 700}},
    {"overlays narrowest at 400", true, true, 400, 300,
     {Tier::minimum, Place::overlay, Place::overlay, 200, 200, 400, 0}},
    {"exposed is never negative", true, true, 300, 300,
     {Tier::minimum, Place::overlay, Place::overlay, 200, 200, 300, 0}},
    // Widths that are no width.
    {"negative width", true, true, -50, 300, {Tier::minimum, Place::overlay, Place::overlay, 200, 200, 0, 0}},
    {"NaN width", true, false, kNaN, 300, {Tier::minimum, Place::overlay, Place::hidden, 200, 200, 0, 0}},
    {"NaN width, inspector only", false, true, kNaN, 300,
     {Tier::minimum, Place::hidden, Place::overlay, 200, 200, 0, 0}},
    {"minus infinity", false, false, -kInfinity, 300, {Tier::minimum, Place::hidden, Place::hidden, 200, 200, 0, 0}},
    {"NaN preferred width is the narrowest", true, true, 1400, kNaN,
     {Tier::wide, Place::inline_, Place::inline_, 230, 240, 930, 930}},
    {"infinite preferred width is the widest", false, true, 1400, kInfinity,
     {Tier::wide, Place::hidden, Place::inline_, 230, 400, 1000, 1000}},
};

// An inline pane shrinks the centre and an overlay only its exposed part. At 1400 with both panes
// inline, 1400 − 230 − 333 leaves 837 for both numbers; at 1000 the inspector floats, so the
// centre is 770 and the exposed part 540.
TEST(AppPaneLayout, ResolvesEveryTierVisibilityAndWidth) {
    for (const Case& c : kCases) {
        // The checks share one line of code for the whole table, so a failure needs the row's name
        // to be traced.
        SCOPED_TRACE(c.name);
        const AppPaneLayout layout = AppPaneLayout::resolve(c.library, c.inspector, c.width, c.preferred);
        EXPECT_EQ(layout.tier, c.expected.tier);
        EXPECT_EQ(layout.libraryPlacement, c.expected.libraryPlacement);
        EXPECT_EQ(layout.inspectorPlacement, c.expected.inspectorPlacement);
        EXPECT_DOUBLE_EQ(layout.libraryWidth, c.expected.libraryWidth);
        EXPECT_DOUBLE_EQ(layout.inspectorWidth, c.expected.inspectorWidth);
        EXPECT_DOUBLE_EQ(layout.centerLayoutWidth, c.expected.centerLayoutWidth);
        EXPECT_DOUBLE_EQ(layout.exposedCenterWidth, c.expected.exposedCenterWidth);
        // These two bounds hold whatever the row says, so a mistaken expectation can't hide a
        // breach. At 300 two overlays of 200 would leave −100, which must come out as 0.
        EXPECT_GE(layout.exposedCenterWidth, 0);
        EXPECT_LE(layout.exposedCenterWidth, layout.centerLayoutWidth);
    }
}

// The expected overlays come from the table and not from the resolved layout, so overlayPanes()
// isn't checked against its own source.
TEST(AppPaneLayout, OverlaysAndOcclusionFollowThePlacements) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const AppPaneLayout layout = AppPaneLayout::resolve(c.library, c.inspector, c.width, c.preferred);
        std::set<AppPane> overlays;
        if (c.expected.libraryPlacement == Place::overlay) overlays.insert(AppPane::library);
        if (c.expected.inspectorPlacement == Place::overlay) overlays.insert(AppPane::inspector);
        EXPECT_EQ(layout.overlayPanes(), overlays);
        const AppPaneContentOcclusion occlusion = layout.contentOcclusion();
        // Only a floating pane occludes. An inline library has a width of 230 and still gives a
        // leading occlusion of 0, because the centre was already narrowed for it.
        EXPECT_DOUBLE_EQ(occlusion.leading, overlays.contains(AppPane::library) ? c.expected.libraryWidth : 0);
        EXPECT_DOUBLE_EQ(occlusion.trailing, overlays.contains(AppPane::inspector) ? c.expected.inspectorWidth : 0);
        // In the wide tier panes are inline or hidden, so a row that expected an overlay there
        // would fail here as well.
        if (layout.tier == Tier::wide) {
            EXPECT_TRUE(overlays.empty());
        }
        // What the overlays cover is what the centre loses to them.
        EXPECT_DOUBLE_EQ(layout.exposedCenterWidth,
                         std::fmax(layout.centerLayoutWidth - occlusion.leading - occlusion.trailing, 0.0));
    }
}

// These strings are the serialized form, so renaming one breaks the reading of JSON written with
// the old text.
TEST(AppPaneLayout, TierAndPlacementCodeAsTheirRawValues) {
    // The enumerator ends in an underscore because inline is a C++ keyword; the text has none.
    EXPECT_EQ(nlohmann::json(AppPanePlacement::inline_), "inline");
    EXPECT_EQ(nlohmann::json("overlay").get<AppPanePlacement>(), AppPanePlacement::overlay);
    EXPECT_EQ(nlohmann::json(AppPaneLayoutTier::minimum), "minimum");
    EXPECT_EQ(nlohmann::json("compact").get<AppPaneLayoutTier>(), AppPaneLayoutTier::compact);
    // Matching is case-sensitive, and an unknown text throws instead of falling back to some
    // default placement.
    EXPECT_THROW(nlohmann::json("Inline").get<AppPanePlacement>(), nlohmann::json::exception);
    EXPECT_EQ(rawValue(AppPane::inspector), "inspector");
}

}  // namespace
}  // namespace tovrin
