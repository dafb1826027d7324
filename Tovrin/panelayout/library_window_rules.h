#pragma once
// The library window's small rules as plain functions, so they are tested
// without a window: the fixed content size of the automation and demo
// modes, the immersive test, which side panes are wanted, the inspector's
// resize arithmetic and the title with its subtitle.
//
//   auto size = uiTestWindowContentSize(getenv("TOVRIN_UI_TEST_WINDOW_WIDTH"),
//                                       getenv("TOVRIN_UI_TEST_WINDOW_HEIGHT"), {1280, 760});
//   auto frame = centredWindowFrame({0, 0, 1280, 800}, 1280, 788);   // integral, centred
//   inspectorDragWidth(300, -100);                                   // 400: dragging left widens
//
// Pure values, any thread.

#include "Tovrin/browser/browser_vocabulary.h"

#include <optional>
#include <string>

namespace tovrin {

struct WindowContentSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const WindowContentSize&, const WindowContentSize&) = default;
};

struct WindowFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

inline constexpr WindowContentSize kLibraryWindowMinimumSize{720, 420};
inline constexpr WindowContentSize kUITestWindowRequestedSize{1280, 800};

// A size from the environment: the whole text must be a finite decimal or
// hexadecimal floating-point number, with no white space before it. Null,
// empty or anything else gives none.
std::optional<double> parseWindowDimension(const char* text);

// The automation and demo modes' content size: each requested dimension
// (else 1280 × 800) raised to the 720 × 420 minimum, then limited to what
// fits on the screen (`fitting`, the screen's content rectangle).
WindowContentSize uiTestWindowContentSize(const char* widthText, const char* heightText, WindowContentSize fitting);

// A frame of `width` × `height` centred on the visible rectangle, in whole
// pixels.
WindowFrame centredWindowFrame(const WindowFrame& visible, double width, double height);

// The video or image viewer is open in its immersive presentation.
bool isImmersiveViewerActive(ViewerMode mode, bool videoIsImmersive, bool imageIsImmersive);
// A side pane is wanted when the user shows it, except in immersive layout.
bool isSidePaneWanted(bool immersiveLayout, bool shownByUser);

inline constexpr double kInspectorAdjustmentStep = 20;
enum class InspectorAdjustment { increment = 1, decrement };

// A resize drag: the width the drag started from less its horizontal
// translation, clamped to 240…400 (a NaN translation keeps the start).
double inspectorDragWidth(double startWidth, double translation);
// The assistive technology's step: ±20 from the current width, clamped.
double inspectorAdjustedWidth(double currentWidth, InspectorAdjustment adjustment);
// What the handle reads aloud: the width truncated toward zero, " points".
std::string inspectorResizeValueText(double width);

// The window title shown: "Title — Subtitle" with a subtitle (an empty one
// too), else the title alone.
std::string libraryWindowTitleText(const std::string& title, const std::optional<std::string>& subtitle);

}  // namespace tovrin
