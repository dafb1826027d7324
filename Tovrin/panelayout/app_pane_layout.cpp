/*
 * Computes a complete pane layout from one window width, two visibility wishes and a preferred
 * inspector width. resolve first makes the inputs usable, then picks a tier, then decides for each
 * pane whether it takes room from the centre or floats over it. overlayPanes and contentOcclusion
 * only read the placements and widths that resolve stored, so they agree with each other.
 */
#include "Tovrin/panelayout/app_pane_layout.h"

#include <cmath>

namespace tovrin {

namespace {

// fmin/fmax prefer the number when one side is NaN; std::clamp would pass NaN on.
double clampPreferringNumber(double value, double low, double high) {
    // The inner fmax turns a NaN value into low before the upper limit applies, so NaN with 240
    // and 400 gives 240.
    return std::fmin(std::fmax(value, low), high);
}

double notNegative(double width) { return std::fmax(width, 0.0); }

}  // namespace

AppPaneLayout AppPaneLayout::resolve(bool libraryVisible, bool inspectorVisible, double availableWidth,
                                     double preferredInspectorWidth) {
    const bool usable = !std::isnan(availableWidth) && availableWidth >= 0;
    const double width = usable ? availableWidth : 0;
    // Half of what remains beyond 280, kept within 200 and 230: a width of 700 gives 210, 680 or
    // less gives 200, 740 or more gives 230.
    const double overlayWidth = clampPreferringNumber((width - 280) * 0.5, kMinimumOverlayWidth, kMaximumOverlayWidth);
    const double inlineInspectorWidth =
        clampPreferringNumber(preferredInspectorWidth, kMinimumInspectorWidth, kMaximumInspectorWidth);

    AppPaneLayout layout;
    // The thresholds are inclusive: 1160 is wide, 860 is compact and 859 is minimum.
    layout.tier = width >= kWideThreshold      ? AppPaneLayoutTier::wide
                  : width >= kCompactThreshold ? AppPaneLayoutTier::compact
                                               : AppPaneLayoutTier::minimum;

    if (layout.tier == AppPaneLayoutTier::minimum && libraryVisible) {
        layout.libraryPlacement = AppPanePlacement::overlay;
        layout.libraryWidth = overlayWidth;
        layout.inspectorPlacement = inspectorVisible ? AppPanePlacement::overlay : AppPanePlacement::hidden;
        layout.inspectorWidth = overlayWidth;
        layout.centerLayoutWidth = width;
        // Both overlays have the same width, so 700 with both panes leaves 700 - 210 - 210 = 280
        // exposed, while the centre is still laid out at 700.
        layout.exposedCenterWidth = width - overlayWidth - (inspectorVisible ? overlayWidth : 0);
    } else {
        layout.libraryPlacement = libraryVisible ? AppPanePlacement::inline_ : AppPanePlacement::hidden;
        layout.libraryWidth = libraryVisible ? kInlineLibraryWidth : overlayWidth;
        const double inlineLibrary = libraryVisible ? kInlineLibraryWidth : 0;
        // The minimum tier gets here only with the library hidden, so inlineLibrary is then 0. In
        // the compact tier, 1000 with both panes gives a centre of 770, of which 540 is exposed.
        if (inspectorVisible && layout.tier != AppPaneLayoutTier::wide) {
            layout.inspectorPlacement = AppPanePlacement::overlay;
            layout.inspectorWidth = overlayWidth;
            layout.centerLayoutWidth = width - inlineLibrary;
            layout.exposedCenterWidth = width - inlineLibrary - overlayWidth;
        } else {
            layout.inspectorPlacement = inspectorVisible ? AppPanePlacement::inline_ : AppPanePlacement::hidden;
            layout.inspectorWidth = inspectorVisible ? inlineInspectorWidth : overlayWidth;
            layout.centerLayoutWidth = width - inlineLibrary - (inspectorVisible ? inlineInspectorWidth : 0);
            // No overlay exists in this branch, so the whole centre is exposed.
            layout.exposedCenterWidth = layout.centerLayoutWidth;
        }
    }
    // Narrow windows can push the differences below zero: 300 with two 200 overlays gives -100,
    // stored as 0.
    layout.centerLayoutWidth = notNegative(layout.centerLayoutWidth);
    layout.exposedCenterWidth = notNegative(layout.exposedCenterWidth);
    return layout;
}

std::set<AppPane> AppPaneLayout::overlayPanes() const {
    std::set<AppPane> panes;
    if (libraryPlacement == AppPanePlacement::overlay) panes.insert(AppPane::library);
    if (inspectorPlacement == AppPanePlacement::overlay) panes.insert(AppPane::inspector);
    return panes;
}

AppPaneContentOcclusion AppPaneLayout::contentOcclusion() const {
    return {libraryPlacement == AppPanePlacement::overlay ? libraryWidth : 0,
            inspectorPlacement == AppPanePlacement::overlay ? inspectorWidth : 0};
}

}  // namespace tovrin
