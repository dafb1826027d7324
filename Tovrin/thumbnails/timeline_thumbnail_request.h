#pragma once
// One bucket of one video's timeline: the timeline is cut into evenly spaced
// buckets (both ends included), each shown by one frame, so a file has a
// bounded number of distinct timeline frames that can be cached ahead.
//
//   TimelineThumbnailRequest r("/media/a.mov", 60, 192, 30);  // 24 buckets
//   // r.bucketIndex == 12, r.bucketTime ≈ 31.304348
//
// The arithmetic is also part of the disk cache's keys, so it is done in
// exactly this order. Pure; any thread.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tovrin {

struct TimelineThumbnailRequest {
    std::filesystem::path url;
    double duration = 0;    // positive and finite, or 0
    double trackWidth = 0;  // finite, or 0
    std::int64_t bucketCount = 0;
    std::int64_t bucketIndex = 0;
    double bucketTime = 0;

    TimelineThumbnailRequest() = default;
    // The request for the pointer at seconds over a track of trackWidth points.
    TimelineThumbnailRequest(std::filesystem::path url, double duration, double trackWidth, double seconds);

    friend bool operator==(const TimelineThumbnailRequest&, const TimelineThumbnailRequest&) = default;
};

// Greater than 0 and neither infinite nor NaN.
bool isPositiveFinite(double value);

// One bucket per 8 points of track, rounded up, within 24…240; 0 unless both
// are positive and finite.
std::int64_t bucketCount(double duration, double trackWidth);
// The grid point nearest seconds (clamped to the duration; a time that is not
// positive and finite counts as 0), within 0…bucketCount − 1.
std::int64_t bucketIndex(std::int64_t bucketCount, double seconds, double duration);
// duration × k ÷ (bucketCount − 1), k clamped to the buckets.
double bucketTime(std::int64_t bucketIndex, std::int64_t bucketCount, double duration);

// Every bucket once, coarse to fine: both ends, the middle, then the
// midpoints of the longest gaps left, earlier gaps first.
std::vector<std::int64_t> warmingOrder(std::int64_t bucketCount);

}  // namespace tovrin
