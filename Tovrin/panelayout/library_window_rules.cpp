/*
 * Holds the arithmetic and text rules of the library window as stateless functions. Window sizes
 * go from text through parseWindowDimension into uiTestWindowContentSize, which replaces unusable
 * text by the default dimension. Both inspector resize functions end in the same clamp, so
 * dragging and stepping share one range.
 */
#include "Tovrin/panelayout/library_window_rules.h"

#include "Tovrin/panelayout/app_pane_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tovrin {

namespace {

double clampInspectorWidth(double width) {
    return std::clamp(width, AppPaneLayout::kMinimumInspectorWidth, AppPaneLayout::kMaximumInspectorWidth);
}

}  // namespace

std::optional<double> parseWindowDimension(const char* text) {
    if (text == nullptr) return std::nullopt;
    const char* first = text;
    const char* end = text + std::strlen(text);
    // from_chars takes no white space, no '+', no "0x" and no locale.
    bool negative = false;
    // The sign is consumed here because from_chars would refuse '+', and a minus must also work in
    // front of "0x".
    if (first != end && (*first == '+' || *first == '-')) negative = *first++ == '-';
    auto format = std::chars_format::general;
    // A bare "0x" is too short for this branch; it is parsed as decimal 0, stops at the 'x' and is
    // refused below.
    if (end - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        format = std::chars_format::hex;
        first += 2;
    }
    // from_chars accepts a minus itself, so without this check "+-5" and "0x-5" would pass as
    // numbers.
    if (first == end || *first == '+' || *first == '-') return std::nullopt;
    double value = 0;
    const auto [stop, error] = std::from_chars(first, end, value, format);
    // The stop check refuses trailing text such as "1280px"; isfinite refuses "inf" and "nan",
    // which from_chars can parse.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

WindowContentSize uiTestWindowContentSize(const char* widthText, const char* heightText, WindowContentSize fitting) {
    const double width = parseWindowDimension(widthText).value_or(kUITestWindowRequestedSize.width);
    const double height = parseWindowDimension(heightText).value_or(kUITestWindowRequestedSize.height);
    // The screen limit is applied last and wins over the minimum: a fitting width of 700 gives
    // 700, not 720.
    return {std::min(fitting.width, std::max(width, kLibraryWindowMinimumSize.width)),
            std::min(fitting.height, std::max(height, kLibraryWindowMinimumSize.height))};
}

WindowFrame centredWindowFrame(const WindowFrame& visible, double width, double height) {
    const double midX = visible.x + visible.width * 0.5;
    const double midY = visible.y + visible.height * 0.5;
    // Rounding the corner down and the size up keeps whole pixels: 1281 centred on a 1280 visible
    // width from 0 starts at -0.5, so x is -1.
    return {static_cast<int>(std::floor(midX - width * 0.5)), static_cast<int>(std::floor(midY - height * 0.5)),
            static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

bool isImmersiveViewerActive(ViewerMode mode, bool videoIsImmersive, bool imageIsImmersive) {
    return (mode == ViewerMode::video && videoIsImmersive) || (mode == ViewerMode::image && imageIsImmersive);
}

bool isSidePaneWanted(bool immersiveLayout, bool shownByUser) { return !immersiveLayout && shownByUser; }

double inspectorDragWidth(double startWidth, double translation) {
    // std::clamp would let NaN through, so it counts as no movement.
    if (std::isnan(translation)) translation = 0;
    return clampInspectorWidth(startWidth - translation);
}

double inspectorAdjustedWidth(double currentWidth, InspectorAdjustment adjustment) {
    const double step = adjustment == InspectorAdjustment::increment ? kInspectorAdjustmentStep : -kInspectorAdjustmentStep;
    // Steps stop at the limits: 390 plus 20 gives 400.
    return clampInspectorWidth(currentWidth + step);
}

std::string inspectorResizeValueText(double width) {
    // Converting a non-finite double to an integer is undefined, so it reads as 0; 359.9 reads as
    // 359.
    const auto points = std::isfinite(width) ? static_cast<long long>(std::trunc(width)) : 0LL;
    return std::to_string(points) + " points";
}

std::string libraryWindowTitleText(const std::string& title, const std::optional<std::string>& subtitle) {
    if (!subtitle) return title;
    return title + " \u2014 " + *subtitle;
}

}  // namespace tovrin
