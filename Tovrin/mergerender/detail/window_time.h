#pragma once
// The source time range of a timed window, kept at a timescale of 600,000
// as the readers compare it, and its bounds against decoded timestamps.

#include "Tovrin/clipexport/clip_export_options.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tovrin::detail {

class WindowTime {
public:
    static constexpr std::int64_t kTimescale = 600000;

    explicit WindowTime(ClipRange range)
        : m_start(std::llround(range.start * kTimescale)),
          m_end(m_start + std::llround(std::max(0.0, range.end - range.start) * kTimescale)) {}

    double startSeconds() const { return static_cast<double>(m_start) / kTimescale; }
    // The start in sample frames at rate, rounded half away from zero.
    std::int64_t startSample(int rate) const { return std::llround(startSeconds() * rate); }
    std::int64_t endSample(int rate) const { return std::llround(static_cast<double>(m_end) / kTimescale * rate); }

    // Exact comparisons of a timestamp in timeBase with the bounds.
    bool atOrBeforeStart(std::int64_t ts, AVRational timeBase) const {
        return av_compare_ts(ts, timeBase, m_start, AVRational{1, kTimescale}) <= 0;
    }
    bool beforeEnd(std::int64_t ts, AVRational timeBase) const {
        return av_compare_ts(ts, timeBase, m_end, AVRational{1, kTimescale}) < 0;
    }

private:
    std::int64_t m_start;
    std::int64_t m_end;
};

}  // namespace tovrin::detail
