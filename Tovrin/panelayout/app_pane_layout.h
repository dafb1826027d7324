#pragma once
// Where the library window's side panes go: from the window's width, which
// panes the user wants and the inspector's preferred width, each pane's width
// and whether it stands inline beside the centre or floats over it, and how
// much of the centre stays uncovered. Pure values, any thread.
//
//   const auto layout = AppPaneLayout::resolve(true, true, 1000, 360);
//   layout.tier;                  // compact
//   layout.inspectorPlacement;    // overlay, 230 wide
//   layout.overlayPanes();        // {inspector}
//   layout.contentOcclusion();    // {0, 230}: keep the viewer's controls clear of it
//
// The window-width tier here (1160 / 860) is not the application state's
// paneLayoutTier, which follows the centre's width; both use the one
// AppPaneLayoutTier.

#include "Tovrin/core/escape_key_policy.h"
#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
#include <set>
#include <utility>

namespace tovrin {

// The side panes are the overlays Escape dismisses: one enumeration for both.
using AppPane = EscapeKeyOverlayPane;

enum class AppPaneLayoutTier { wide = 1, compact, minimum };

// `inline_` is "inline": the word is taken in C++.
enum class AppPanePlacement { hidden = 1, inline_, overlay };

template <>
struct ChoiceEnumerationTraits<AppPane> {
    static constexpr std::array<std::pair<AppPane, const char*>, 2> names{{
        {AppPane::library, "library"},
        {AppPane::inspector, "inspector"},
    }};
};

template <>
struct ChoiceEnumerationTraits<AppPaneLayoutTier> {
    static constexpr std::array<std::pair<AppPaneLayoutTier, const char*>, 3> names{{
        {AppPaneLayoutTier::wide, "wide"},
        {AppPaneLayoutTier::compact, "compact"},
        {AppPaneLayoutTier::minimum, "minimum"},
    }};
};

template <>
struct ChoiceEnumerationTraits<AppPanePlacement> {
    static constexpr std::array<std::pair<AppPanePlacement, const char*>, 3> names{{
        {AppPanePlacement::hidden, "hidden"},
        {AppPanePlacement::inline_, "inline"},
        {AppPanePlacement::overlay, "overlay"},
    }};
};

// The widths (logical pixels) that overlay panes cover on each side of the
// centre content.
struct AppPaneContentOcclusion {
    double leading = 0;
    double trailing = 0;

    friend bool operator==(const AppPaneContentOcclusion&, const AppPaneContentOcclusion&) = default;
};

struct AppPaneLayout {
    static constexpr double kWideThreshold = 1160;
    static constexpr double kCompactThreshold = 860;
    static constexpr double kInlineLibraryWidth = 230;
    static constexpr double kMinimumOverlayWidth = 200;
    static constexpr double kMaximumOverlayWidth = 230;
    static constexpr double kMinimumInspectorWidth = 240;
    static constexpr double kMaximumInspectorWidth = 400;

    AppPaneLayoutTier tier = AppPaneLayoutTier::wide;
    AppPanePlacement libraryPlacement = AppPanePlacement::hidden;
    AppPanePlacement inspectorPlacement = AppPanePlacement::hidden;
    // A hidden pane keeps the width it would have as an overlay, so it can
    // slide in at that width.
    double libraryWidth = 0;
    double inspectorWidth = 0;
    // The window's width less the inline panes; never negative.
    double centerLayoutWidth = 0;
    // The part of the centre no overlay covers; never negative.
    double exposedCenterWidth = 0;

    // Any width is accepted: a negative or NaN available width counts as 0
    // (minimum tier), and a NaN preferred width becomes the inspector's
    // narrowest, 240.
    static AppPaneLayout resolve(bool libraryVisible, bool inspectorVisible, double availableWidth,
                                 double preferredInspectorWidth);

    // The panes placed as overlays; empty when neither is.
    std::set<AppPane> overlayPanes() const;
    // Each overlay pane's width on its side, 0 on a side whose pane is inline or hidden.
    AppPaneContentOcclusion contentOcclusion() const;

    friend bool operator==(const AppPaneLayout&, const AppPaneLayout&) = default;
};

}  // namespace tovrin
