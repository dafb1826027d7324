#pragma once
// The talk every transcript panel shot shows: seven rows of a harbour walk,
// two of them naming the harbour, one the quay.
#include "Tovrin/transcripts/transcript_document.h"

#include <vector>

namespace tovrin {

inline const std::vector<TranscriptSegment>& harbourWalkShotRows() {
    static const std::vector<TranscriptSegment> rows = {
        {0, 0.5, 3.5, std::nullopt, "Good morning, and thanks for joining the harbour walk."},
        {1, 4.2, 4.1, std::nullopt, "We start at the old customs house by the quay."},
        {2, 8.6, 3.9, std::nullopt, "The budget for the new footbridge was agreed last spring."},
        {3, 12.8, 5.0, std::nullopt, "From here you can see the cranes of the container port."},
        {4, 18.1, 3.2, std::nullopt, "Mind the steps on the way down."},
        {5, 21.6, 4.4, std::nullopt, "The lighthouse was rebuilt in nineteen ninety-two."},
        {6, 26.3, 3.0, std::nullopt, "Questions about the harbour, anyone?"},
    };
    return rows;
}

}  // namespace tovrin
