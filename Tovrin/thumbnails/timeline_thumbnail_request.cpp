/*
 * Maps a moment on a video's timeline to one of a limited set of evenly spaced frames, and lists
 * the order in which to prepare them. The constructor chains the functions: the count feeds the
 * index, and both feed the time. Unusable input becomes 0 at each step instead of failing.
 */
#include "Tovrin/thumbnails/timeline_thumbnail_request.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovrin {

bool isPositiveFinite(double value) { return value > 0 && std::isfinite(value); }

// Members initialise in declaration order, which must stay count, index, time, since each reads
// the ones before. The this-> picks the cleaned member over the raw parameter of the same name.
TimelineThumbnailRequest::TimelineThumbnailRequest(std::filesystem::path url, double duration, double trackWidth,
                                                   double seconds)
    : url(std::move(url)),
      duration(isPositiveFinite(duration) ? duration : 0),
      trackWidth(std::isfinite(trackWidth) ? trackWidth : 0),
      bucketCount(tovrin::bucketCount(this->duration, this->trackWidth)),
      bucketIndex(tovrin::bucketIndex(bucketCount, seconds, this->duration)),
      bucketTime(tovrin::bucketTime(bucketIndex, bucketCount, this->duration)) {}

std::int64_t bucketCount(double duration, double trackWidth) {
    if (!isPositiveFinite(duration) || !isPositiveFinite(trackWidth)) return 0;
    // Clamped while still a double, so a huge width cannot overflow the integer. A width of 960
    // gives 120; 100 gives 13, raised to 24.
    const double buckets = std::ceil(trackWidth / 8);
    return std::int64_t(std::clamp(buckets, 24.0, 240.0));
}

std::int64_t bucketIndex(std::int64_t bucketCount, double seconds, double duration) {
    if (!isPositiveFinite(duration) || bucketCount < 2) return 0;
    const double t = isPositiveFinite(seconds) ? std::min(seconds, duration) : 0;
    // 30 s of 60 over 24 buckets is 0.5 × 23 = 11.5, hence 12.
    const double raw = std::round(t / duration * double(bucketCount - 1));  // halves away from zero
    return std::clamp<std::int64_t>(std::int64_t(raw), 0, bucketCount - 1);
}

double bucketTime(std::int64_t bucketIndex, std::int64_t bucketCount, double duration) {
    if (!isPositiveFinite(duration) || bucketCount < 2) return 0;
    const std::int64_t k = std::clamp<std::int64_t>(bucketIndex, 0, bucketCount - 1);
    return duration * double(k) / double(bucketCount - 1);
}

std::vector<std::int64_t> warmingOrder(std::int64_t n) {
    if (n <= 0) return {};
    if (n == 1) return {0};
    std::vector<std::int64_t> order{0, n - 1};
    std::vector<bool> taken(std::size_t(n), false);
    taken[0] = taken[std::size_t(n - 1)] = true;
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps{{0, n - 1}};
    while (std::int64_t(order.size()) < n) {
        // For n = 6 the order is 0, 5, 2, then 3 from the longer gap 2 to 5, then 1 and 4. The
        // stable sort keeps equal gaps in the order they were added.
        std::stable_sort(gaps.begin(), gaps.end(),
                         [](const auto& a, const auto& b) { return a.second - a.first > b.second - b.first; });
        if (gaps.empty()) break;
        const auto [lo, hi] = gaps.front();
        gaps.erase(gaps.begin());
        const std::int64_t mid = (lo + hi) / 2;
        if (lo < mid && mid < hi) {
            if (!taken[std::size_t(mid)]) {
                taken[std::size_t(mid)] = true;
                order.push_back(mid);
            }
            gaps.emplace_back(lo, mid);
            gaps.emplace_back(mid, hi);
        }
    }
    return order;
}

}  // namespace tovrin
