/*
 * Small stateless calculations that turn measurements and model values into positions, labels and
 * requests for the video transport. Results depend only on the arguments and on constants in the
 * header. The geometry functions clamp so that a very narrow track or lane still yields a usable
 * position, and the text functions delegate mm:ss formatting to MomentCitation.
 */
#include "Tovrin/videoviewer/video_transport_decisions.h"

#include "Tovrin/momentinterval/moment_interval.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tovrin {

TimelineThumbnailRequest timelinePreviewRequest(const std::filesystem::path& url, double duration,
                                                const TimelineHover& hover) {
    // The request's constructor zeroes a duration that is not positive and
    // finite and a width that is not finite.
    return TimelineThumbnailRequest(url, duration, hover.trackWidth, hover.seconds);
}

bool isSameTimelineBucket(const TimelineThumbnailRequest& a, const TimelineThumbnailRequest& b) {
    // Width and exact seconds are not compared, so two hovers a few pixels apart count as equal
    // while they fall in one bucket.
    return a.url == b.url && a.bucketCount == b.bucketCount && a.bucketIndex == b.bucketIndex;
}

bool isSameTimelineBucket(const std::optional<TimelineThumbnailRequest>& a, const TimelineThumbnailRequest& b) {
    // With no earlier request the answer is false, so the first hover counts as a new bucket.
    return a && isSameTimelineBucket(*a, b);
}

const char* rawValue(TimelineBubblePlacement placement) {
    switch (placement) {
    case TimelineBubblePlacement::above: return "above";
    case TimelineBubblePlacement::below: return "below";
    }
    // Reached only by a value outside the enumerators, such as 0, since they start at 1.
    return "";
}

TimelineBubbleCentre timelineHoverBubbleCentre(double trackWidth, double hoverX, double topInWindow) {
    const double h = kTimelineBubbleHalfWidth;
    // The upper bound is itself at least h. Width 960 and hover 950 give min(870, 950) = 870;
    // width 100 gives min(90, ...) = 90.
    const double x = std::min(std::max(trackWidth - h, h), std::max(hoverX, h));
    if (topInWindow < kTimelineBubbleRoomAbove) return {x, kTimelineBubbleBelowOffset, TimelineBubblePlacement::below};
    return {x, -kTimelineBubbleAboveOffset, TimelineBubblePlacement::above};
}

double transcriptMatchDotX(double laneWidth, double seconds, double duration) {
    // The floor of 0.01 avoids dividing by zero before a duration is known. Lane 400, 30 s of 60 s
    // gives 200.
    const double x = laneWidth * seconds / std::max(duration, 0.01);
    return std::min(std::max(x, kMatchDotInset), std::max(laneWidth - kMatchDotInset, kMatchDotInset));
}

std::string transcriptMatchAccessibleLabel(const TranscriptMatchMark& mark) {
    return "Transcript match at " + MomentCitation::timestamp(mark.seconds) + ": " + mark.text;
}

TranscriptScrollRequest nextTranscriptScrollRequest(const std::optional<TranscriptScrollRequest>& previous,
                                                    double seconds) {
    return {previous ? previous->token + 1 : 1, seconds};
}

std::string playbackRateLabel(float rate) {
    // The magnitude limit keeps the cast to long long in range; NaN, infinities and huge rates
    // take the to_chars path.
    if (std::isfinite(rate) && std::trunc(rate) == rate && std::fabs(rate) < 1e9f)
        return std::to_string(static_cast<long long>(rate)) + "x";
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, rate);
    // to_chars writes no terminator, so the string ends at result.ptr.
    return std::string(text, result.ptr) + "x";
}

std::string transportTimeReadout(double currentTime, double duration) {
    return MomentCitation::timestamp(currentTime) + " / " + MomentCitation::timestamp(duration);
}

bool transportTimeOnControls(int rowIndex) {
    // Tested before the cast, since a negative index would become a huge size_t.
    if (rowIndex < 0 || rowIndex >= static_cast<int>(kTransportRows.size())) return true;
    return kTransportRows[static_cast<std::size_t>(rowIndex)].timeOnControls;
}

std::string shortcutHelpText(const std::string& title, const std::string& shortcutText) {
    if (shortcutText.empty()) return title;
    return title + " (" + shortcutText + ")";
}

}  // namespace tovrin
