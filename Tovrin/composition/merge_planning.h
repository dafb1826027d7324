#pragma once
// From what the user picked to a merge waiting for review: the ordered
// composition inputs, what kind of merge they make, the composition with the
// defaults of that kind, and the texts the review shows.
//
//   auto inputs = mergeSelectionInputs(ranges, stills, order, wholeFiles);
//   PendingMergeReview review(inputs, options, query, false, classifySupercutIntent(inputs));
//   review.title();                 // "Merge 3 Moments with 2 Images"
//   review.combinedOutputName();    // "Combined Videos [3 videos]", or nothing
//
// Pure functions of their arguments, apart from the identifiers a review
// draws; any thread. Nothing here is persisted.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/composition/merge_selection.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// The inputs of the picked ranges, whole files and stills. Files are told
// apart by their standardised path: a whole file replaces the ranges of its
// file, a still replaces everything of its path. Files come in the order of
// `order`, then the ranges', whole files' and stills' own order; each file's
// inputs stay together.
std::vector<MediaComposition::Input> mergeSelectionInputs(const std::vector<SourceClipRanges>& clipRanges,
                                                          const std::vector<std::string>& stills,
                                                          const std::vector<std::string>& order,
                                                          const std::vector<SupercutWindow>& wholeFiles);

// What a selection means as a whole.
enum class SupercutIntent {
    // Some input is part of a file (or there is none).
    selectedMoments = 1,
    completeVideos,
    completeAudio,
    // Whole files and images: at least one image and one video or audio file.
    completeSoundtrack,
    completeMedia,
};

inline constexpr json::EnumNames<SupercutIntent, 5> kSupercutIntentNames{{
    {SupercutIntent::selectedMoments, "selectedMoments"},
    {SupercutIntent::completeVideos, "completeVideos"},
    {SupercutIntent::completeAudio, "completeAudio"},
    {SupercutIntent::completeSoundtrack, "completeSoundtrack"},
    {SupercutIntent::completeMedia, "completeMedia"},
}};

// The first rule that applies, every file's kind taken from its extension alone.
SupercutIntent classifySupercutIntent(const std::vector<MediaComposition::Input>& inputs);

// A merge waiting for the user's review. The review sheet edits
// `composition`; the title and name are always those of its current value.
class PendingMergeReview {
public:
    // A new id and a composed composition of the inputs with the intent's
    // transcript and chapter policies. Never fails: no inputs give an empty
    // composition, which the schedule refuses.
    PendingMergeReview(const std::vector<MediaComposition::Input>& inputs, const ClipExportOptions& options,
                       std::optional<std::string> query, bool forceAsk, SupercutIntent intent);

    const Uuid& id() const { return m_id; }
    SupercutIntent intent() const { return m_intent; }

    // The default base name of the merged file; nothing for selected Moments
    // and soundtracks.
    std::optional<std::string> combinedOutputName() const;
    std::string title() const;
    // Some timed window of the composition is a video file.
    bool includesVideo() const;
    // A merge of whole files in which some piece is now a range.
    bool isTrimmedCompleteMerge() const;

    MediaComposition composition;

private:
    Uuid m_id;
    SupercutIntent m_intent;
};

}  // namespace tovrin
