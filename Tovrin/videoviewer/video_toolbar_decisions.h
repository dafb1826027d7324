#pragma once
// What the video viewer's toolbar shows, from the values it reads: the help
// titles of back and previous/next, the zoom percentage and slider range,
// whether the snapshot controls can act, and the snapshot status line.
// Shortcut suffixes are the widgets' (they render the key table).
//
//   VideoToolbarFacts facts{.hasReturnEntries = true, .zoomScale = 2.5, ...};
//   const VideoToolbarDecisions d = videoToolbarDecisions(facts);
//   d.zoomPercentage;   // "250%"
//
// Pure; any thread.

#include <optional>
#include <string>

namespace tovrin {

struct VideoToolbarFacts {
    bool hasReturnEntries = false;
    bool hasMomentPlaylist = false;
    bool hasSearchNavigation = false;
    bool canMoveToTrash = false;
    double zoomScale = 1;
    double fitScale = 1;
    bool hasLoadedFile = false;
    // The file shows as "Video Unavailable".
    bool isUnavailable = false;
    bool isSavingSnapshot = false;
    std::optional<std::string> snapshotStatusMessage;
    bool hasLastSnapshot = false;
    bool lastSnapshotFailed = false;

    bool operator==(const VideoToolbarFacts&) const = default;
};

// The status line beside the snapshot button (wide row only).
struct VideoSnapshotStatusLine {
    enum class Kind { none = 1, saving, message };
    Kind kind = Kind::none;
    std::string text;                                   // the message, or "Saving..."
    bool revealsFile = false;                           // enabled and underlined
    bool isFailure = false;  // drawn in the error colour, else the secondary text colour

    bool operator==(const VideoSnapshotStatusLine&) const = default;
};

struct VideoToolbarDecisions {
    std::string backTitle;      // "Back to Previous File" or "Back to Browser"
    std::string previousTitle;  // Moment, search match or video
    std::string nextTitle;
    std::string zoomPercentage;  // the integer part of scale × 100, then "%"
    double zoomMinimum = 0;
    double zoomMaximum = 0;
    bool snapshotEnabled = false;  // button and both menu items
    bool trashEnabled = false;
    bool playModeEnabled = false;  // off while the file shows as unavailable
    VideoSnapshotStatusLine status;
};

inline constexpr const char* kVideoSnapshotSavingText = "Saving...";

VideoToolbarDecisions videoToolbarDecisions(const VideoToolbarFacts& facts);

// "Wide", "medium", "compact": the three rows, widest first.
enum class VideoToolbarRow { wide = 0, medium, compact };
const char* videoToolbarRowName(VideoToolbarRow row);

}  // namespace tovrin
