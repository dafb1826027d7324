#pragma once
// Where the video play mode's floating controls may sit over the picture:
// the control bar's and the transcript panel's widths and the clamps of
// their drag offsets. Offsets are displacements from each panel's resting
// place (the bar centred 24 above the bottom edge, the panel 16 from the
// trailing edge and centred vertically), positive to the right and down.
//
//   const double inset = playModeTopInset(overlay.isNativeFullScreen());
//   drag.offset = clampPlayModeControlBarOffset(drag.offset, surface, drag.size, inset);
//
// Until a panel is measured (any size 0 or less) an offset passes unchanged.
// Pure functions; any thread.

#include <QSizeF>

namespace tovrin {

// How far the bar keeps from the top: 72 in native full screen, else 40.
double playModeTopInset(bool nativeFullScreen);
// The control cluster's top padding: 72 in native full screen, else 16.
double playModeClusterTopPadding(bool nativeFullScreen);

// max(0, min(W − 48, 520)).
double playModeControlBarWidth(double surfaceWidth);
// min(max(W − 24, 220), 320).
double playModeTranscriptPanelWidth(double surfaceWidth);
// max(240, min(520, H × 0.6)).
double playModeTranscriptPanelMaxHeight(double surfaceHeight);

// Sideways until 8 remain to either side edge; down by 16; up until the
// bar's top is topInset below the top edge (only down when there is no room).
QSizeF clampPlayModeControlBarOffset(QSizeF offset, QSizeF surface, QSizeF bar, double topInset);
// 8 further towards the trailing edge, towards the leading edge until 8
// remain; vertically until 8 remain at the top or bottom.
QSizeF clampPlayModeTranscriptPanelOffset(QSizeF offset, QSizeF surface, QSizeF panel);

}  // namespace tovrin
