/*
 * Sizes come from fixed limits on the surface, and no state is kept between calls. Both clamps
 * hand an unmeasured offset back as it came, then turn the room around the panel's resting place
 * into the lowest and highest offset for each axis. That room never goes below 0, because
 * std::clamp needs its lower bound to be no greater than its upper one.
 */
#include "Tovrin/videoviewer/video_play_mode_layout.h"

#include <algorithm>

namespace tovrin {

namespace {

constexpr double kBarBottomPadding = 24;
constexpr double kBarDownTravel = 16;
constexpr double kEdgeMargin = 8;

bool measured(QSizeF surface, QSizeF panel) {
    return surface.width() > 0 && surface.height() > 0 && panel.width() > 0 && panel.height() > 0;
}

}  // namespace

double playModeTopInset(bool nativeFullScreen) { return nativeFullScreen ? 72 : 40; }

double playModeClusterTopPadding(bool nativeFullScreen) { return nativeFullScreen ? 72 : 16; }

double playModeControlBarWidth(double surfaceWidth) { return std::max(0.0, std::min(surfaceWidth - 48, 520.0)); }

double playModeTranscriptPanelWidth(double surfaceWidth) { return std::min(std::max(surfaceWidth - 24, 220.0), 320.0); }

double playModeTranscriptPanelMaxHeight(double surfaceHeight) {
    return std::max(240.0, std::min(520.0, surfaceHeight * 0.6));
}

QSizeF clampPlayModeControlBarOffset(QSizeF offset, QSizeF surface, QSizeF bar, double topInset) {
    if (!measured(surface, bar)) return offset;
    const double maxX = std::max(0.0, (surface.width() - bar.width()) / 2 - kEdgeMargin);
    // Room above the resting bar: a surface 540 high, a bar of 60 and an inset of 40 give 540 - 24
    // - 60 - 40 = 416.
    const double up = surface.height() - kBarBottomPadding - bar.height() - std::max(topInset, kEdgeMargin);
    const double minY = up > 0 ? -up : 0;
    return {std::clamp(offset.width(), -maxX, maxX), std::clamp(offset.height(), minY, kBarDownTravel)};
}

QSizeF clampPlayModeTranscriptPanelOffset(QSizeF offset, QSizeF surface, QSizeF panel) {
    if (!measured(surface, panel)) return offset;
    // 24 is the resting gap of 16 plus the 8 that must remain at the leading edge.
    const double leading = std::max(0.0, surface.width() - panel.width() - 24);
    const double m = std::max(0.0, (surface.height() - panel.height()) / 2 - kEdgeMargin);
    return {std::clamp(offset.width(), -leading, kEdgeMargin), std::clamp(offset.height(), -m, m)};
}

}  // namespace tovrin
