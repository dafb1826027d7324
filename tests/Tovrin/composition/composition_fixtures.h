/*
 * Builds compositions from short descriptions of ranges and stills, and reads them back in forms
 * that are easy to compare. timed() and still() make the inputs, and compose() passes them on with
 * the remaining choices fixed. scheduled() and refusal() both run the schedule and look at
 * opposite outcomes, while labels() shows the order of the occurrences.
 */
#pragma once
// Compositions built the way merge planning builds them, for the tests.
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tovrin::test {

using Composition = MediaComposition;
using Input = MediaComposition::Input;

inline Input timed(std::string path, double start, double end, bool whole = false) {
    return Input::timed({std::move(path), {start, end}}, whole);
}

inline Input still(std::string path) {
    return Input::still(std::move(path));
}

inline Composition compose(const std::vector<Input>& inputs, Composition::Output output = Composition::Output::composed,
                           ClipExportOptions options = {},
                           Composition::TranscriptPolicy transcript = Composition::TranscriptPolicy::selectedSlices) {
    return Composition(inputs, output, options, false, std::nullopt, transcript, Composition::ChapterPolicy::none);
}

inline Composition::Schedule scheduled(const Composition& composition) {
    auto result = composition.schedule();
    if (auto* failure = std::get_if<Composition::ScheduleFailure>(&result)) {
        // Records the failure without ending the test, and the caller gets an empty schedule. A
        // test that goes on to index placements should check their number first.
        ADD_FAILURE() << "refused: " << failure->caseName();
        return {};
    }
    return std::get<Composition::Schedule>(result);
}

// The case name of the refusal, or "scheduled".
inline std::string refusal(const Composition& composition) {
    auto result = composition.schedule();
    if (auto* failure = std::get_if<Composition::ScheduleFailure>(&result)) return failure->caseName();
    return "scheduled";
}

// Each occurrence as "URL@start" (0 for a still), with "+n" for copy n.
inline std::vector<std::string> labels(const Composition& composition) {
    std::vector<std::string> result;
    for (const auto& o : composition.occurrences) {
        std::ostringstream label;
        const auto* source = composition.source(o);
        // An occurrence whose source is gone is shown as "?", so labels() also works on such a
        // composition.
        label << (source ? source->url : "?") << '@' << (o.content.timeRange() ? o.content.range.start : 0.0);
        // An original has copy ordinal 0 and gets no suffix: copy 2 of a range from 10 reads
        // "/m/x.m4a@10+2".
        if (o.copyOrdinal) label << '+' << o.copyOrdinal;
        result.push_back(label.str());
    }
    return result;
}

inline MergeSourceSummary probed(bool hasVideo, bool hasAudio) {
    return {hasVideo, hasAudio, hasVideo ? DisplaySize{1920, 1080} : DisplaySize{}};
}

}  // namespace tovrin::test
