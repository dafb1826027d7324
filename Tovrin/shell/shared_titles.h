#pragma once
// Titles that the Moment, merge and export menus build from a count, and the
// name the delimited-text viewer gives a table's delimiter. Counts are plain
// decimal integers; pure, any thread.
//
//   exportMomentsTitle(3);                   // "Export 3 Moments"
//   mergeMomentsTitle(1);                    // "Merge…"
//   showSavedFilesInFileManagerTitle(2);          // "Show 2 saved files in File Manager"
//   mergeWithImagesTitle("3 Moments", 1);    // "Merge 3 Moments with 1 Image"
//   delimiterDisplayName("\t");              // "Tab"

#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tovrin {

// exportMomentsTitle, mergeMomentsTitle and removeMomentsTitle come with the
// vocabulary's titles above, where the tag menus reach them too.
// "Show 1 saved file in File Manager", else "Show N saved files in File Manager".
std::string showSavedFilesInFileManagerTitle(std::int64_t count);

// "Merge " and the title (unchanged); with one image or more, " with ", the
// count and "Image" or "Images". The vocabulary's merge title is the one rule.
inline std::string mergeWithImagesTitle(const std::string& title, std::int64_t imageCount) {
    return mergeActionTitle(title, imageCount);
}

// The whole string compared: a tab is "Tab", ";" "Semicolon", "|" "Pipe",
// anything else (a comma, nothing, several characters) "Comma".
std::string delimiterDisplayName(std::string_view delimiter);

}  // namespace tovrin
