#pragma once
// A Moment Watch with mixed sections for the results view's pictures and
// tests: a video with four Moments, an audio file with two, and a run of
// single-Moment sources (an image, a video); plus the inputs that show it.
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_results_view.h"

#include "tests/Tovrin/momentwatch/results/results_fixtures.h"

#include <string>
#include <vector>

namespace tovrin::test::results {

inline std::vector<MomentMatch> mixedMoments(int harbourMoments = 4) {
    std::vector<MomentMatch> out;
    for (int i = 0; i < harbourMoments; ++i)
        out.push_back(moment("/media/Interviews/harbour.mov", 10.0 + 20 * i, 16.0 + 20 * i, {i}));
    out.push_back(moment("/media/Interviews/radio.m4a", 5, 9.5, {20}));
    out.push_back(moment("/media/Interviews/radio.m4a", 30, 41, {21}));
    out.push_back(moment("/media/Stills/pier.jpg", 0, 0, {30}));
    out.push_back(moment("/media/Clips/walk.mov", 2, 7, {40}));
    return out;
}

inline MomentWatchResultsInputs resultsInputs(MomentWatchLiveState state) {
    MomentWatchResultsInputs inputs;
    inputs.state = std::move(state);
    return inputs;
}

}  // namespace tovrin::test::results
