#pragma once
// Fixed titles of actions that several views offer. The ellipses are the
// single character U+2026.

namespace tovrin::TovrinActionTitles {

inline constexpr char rawDocument[] = "Raw";
inline constexpr char renderedDocument[] = "Rendered";
inline constexpr char rename[] = "Rename…";
inline constexpr char confirmRename[] = "Rename";
inline constexpr char tags[] = "Tags…";
inline constexpr char findVisuallySimilar[] = "Find Visually Similar";
inline constexpr char play[] = "Play";
inline constexpr char pause[] = "Pause";
inline constexpr char exportTranscript[] = "Export Transcript";
inline constexpr char copyQuote[] = "Copy Quote";

}  // namespace tovrin::TovrinActionTitles
