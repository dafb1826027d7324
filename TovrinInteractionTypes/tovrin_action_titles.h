#pragma once
// Fixed titles of actions that several views offer, the Moment titles built
// from a count, and the title of a merge of what is selected. The ellipses
// are the single character U+2026.
//
//   mergeActionTitle("3 Moments", 2);   // "Merge 3 Moments with 2 Images"
//   exportMomentsTitle(3);              // "Export 3 Moments"

#include <cstdint>
#include <string>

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

namespace tovrin {

// "Merge " and the noun phrase; with one image or more, followed by " with ",
// the count and "Image" or "Images". A count below 1 adds nothing. Pure.
std::string mergeActionTitle(const std::string& nounPhrase, std::int64_t imageCount);

// The singular forms only for exactly 1; any other count (0 too) in decimal.
// "Export Moment", else "Export N Moments".
std::string exportMomentsTitle(std::int64_t count);
// "Merge…", else "Merge N Moments…".
std::string mergeMomentsTitle(std::int64_t count);
// "Remove Moment", else "Remove N Moments".
std::string removeMomentsTitle(std::int64_t count);

}  // namespace tovrin
