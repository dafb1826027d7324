#pragma once
// The counters of the folder search: how many searches were measured, how
// many candidates they looked at in all, and the last one's candidates,
// matches and time. Nothing depends on them; they are there to be read.
//
//   measurement.record(5000, 12, start, clock());   // 1 evaluation, 5000 candidates; answers the milliseconds

#include <chrono>
#include <cstdint>

namespace tovrin {

struct FolderSearchMeasurement {
    std::int64_t evaluations = 0;
    std::int64_t candidatesEvaluated = 0;
    std::int64_t lastCandidates = 0;
    std::int64_t lastMatches = 0;
    double lastMilliseconds = 0;

    // One more evaluation of candidates that gave matches, begun at start and
    // ended at end (the caller's clock); answers its milliseconds.
    double record(std::int64_t candidates, std::int64_t matches, std::chrono::steady_clock::time_point start,
                  std::chrono::steady_clock::time_point end) {
        return recordMeasured(candidates, matches, std::chrono::duration<double, std::milli>(end - start).count());
    }
    // The same for a search that measured itself (the background search).
    double recordMeasured(std::int64_t candidates, std::int64_t matches, double milliseconds) {
        evaluations += 1;
        candidatesEvaluated += candidates;
        lastCandidates = candidates;
        lastMatches = matches;
        lastMilliseconds = milliseconds;
        return lastMilliseconds;
    }
    friend bool operator==(const FolderSearchMeasurement&, const FolderSearchMeasurement&) = default;
};

}  // namespace tovrin
