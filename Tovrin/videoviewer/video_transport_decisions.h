#pragma once
// What the video transport decides, as plain functions: the hover preview's
// thumbnail request and whether it is a new bucket, where the preview bubble
// sits, where a transcript match dot and its label sit, the next transcript
// scroll request, the speed label, the time readout and which of the four
// control rows puts the readout on the controls.
//
//   timelinePreviewRequest("/m/a.mov", 600, {30, 96, 960});  // 120 buckets, index 6
//   timelineHoverBubbleCentre(960, 12, 300);                  // {90, -62, above}
//   transcriptMatchDotX(400, 0, 60);                          // 8
//   playbackRateLabel(1.5f);                                  // "1.5x"
//   transportTimeReadout(65, 750);                            // "01:05 / 12:30"
//
// Pure; any thread.

#include "Tovrin/thumbnails/timeline_hover.h"
#include "Tovrin/thumbnails/timeline_thumbnail_request.h"
#include "Tovrin/transcripts/transcript_status.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

// ---- Hover preview

// The request for a hover over the loaded file: the duration when positive
// and finite, else 0; the hover's track width when finite, else 0; the
// bucket arithmetic of TimelineThumbnailRequest.
TimelineThumbnailRequest timelinePreviewRequest(const std::filesystem::path& url, double duration,
                                                const TimelineHover& hover);
// Same url, bucket count and bucket index: moving within it costs nothing.
bool isSameTimelineBucket(const TimelineThumbnailRequest& a, const TimelineThumbnailRequest& b);
bool isSameTimelineBucket(const std::optional<TimelineThumbnailRequest>& a, const TimelineThumbnailRequest& b);

inline constexpr double kTimelineBubbleHalfWidth = 90;
inline constexpr double kTimelineBubbleBelowOffset = 84;  // centre below the scrubber's top
inline constexpr double kTimelineBubbleAboveOffset = 62;  // centre above it
inline constexpr double kTimelineBubbleRoomAbove = 135;   // window space above the scrubber it needs
inline constexpr double kTimelineBubbleImageWidth = 160;
inline constexpr double kTimelineBubbleImageHeight = 90;

enum class TimelineBubblePlacement { above = 1, below };
const char* rawValue(TimelineBubblePlacement placement);

// The bubble's centre relative to the scrubber's top-leading corner: inside
// the track once it is at least 180 wide and never left of 90; below the
// scrubber when less than 135 of the window lies above it.
struct TimelineBubbleCentre {
    double x = 0;
    double y = 0;
    TimelineBubblePlacement placement = TimelineBubblePlacement::above;
    friend bool operator==(const TimelineBubbleCentre&, const TimelineBubbleCentre&) = default;
};
TimelineBubbleCentre timelineHoverBubbleCentre(double trackWidth, double hoverX, double topInWindow);

// ---- Transcript match marks

inline constexpr double kMatchLaneHeight = 14;
inline constexpr double kMatchDotInset = 8;  // from either end of the lane
inline constexpr double kMatchDotDiameter = 8;
inline constexpr double kHoveredMatchDotDiameter = 10;
inline constexpr double kMatchDotHitSize = 16;
inline constexpr double kMatchLabelWidth = 340;

// The dot's centre x on a lane W wide: W × S / max(D, 0.01), kept 8 from the
// start and, where the lane is wider than 16, 8 from the end.
double transcriptMatchDotX(double laneWidth, double seconds, double duration);
// "Transcript match at mm:ss: text".
std::string transcriptMatchAccessibleLabel(const TranscriptMatchMark& mark);

// The request after `previous` for seconds: its token plus 1 (1 for the
// first), so the panel scrolls even to the time it showed last.
TranscriptScrollRequest nextTranscriptScrollRequest(const std::optional<TranscriptScrollRequest>& previous,
                                                    double seconds);

// ---- Controls

inline constexpr std::array<float, 4> kPlaybackRates{0.5f, 1.0f, 1.5f, 2.0f};
inline constexpr double kVideoSkipSeconds = 5;

// A whole rate as an integer, any other as its shortest decimal, then "x".
std::string playbackRateLabel(float rate);
// MomentCitation's timestamps of the time and the duration, joined by " / ".
std::string transportTimeReadout(double currentTime, double duration);

// The four control rows, widest first.
struct TransportRowLayout {
    int spacing = 0;
    bool showsTitles = false;      // button titles and the speed picker; else icons and the speed menu
    int volumeSliderWidth = 0;
    bool timeOnControls = false;   // the readout ends the row; else it sits beside the timeline
};
inline constexpr std::array<TransportRowLayout, 4> kTransportRows{{
    {12, true, 140, true},
    {10, false, 100, true},
    {10, false, 80, false},
    {10, false, 48, false},
}};
// Whether the row at index puts the readout on the controls; true for an
// index out of range (nothing laid out yet).
bool transportTimeOnControls(int rowIndex);

// "Title (Shortcut)"; the title alone without a shortcut text.
std::string shortcutHelpText(const std::string& title, const std::string& shortcutText);

}  // namespace tovrin
