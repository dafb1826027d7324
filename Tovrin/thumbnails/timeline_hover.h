#pragma once
// Where the pointer rests over a timeline track: the media time under it,
// its x offset in the track and the track's width. The scrubber reports it;
// the hover preview reads it. Plain value; any thread.

namespace tovrin {

struct TimelineHover {
    double seconds = 0;     // media time under the pointer
    double x = 0;           // the pointer in the slider's coordinates
    double trackWidth = 0;  // the slider's width
    friend bool operator==(const TimelineHover&, const TimelineHover&) = default;
};

}  // namespace tovrin
