#pragma once
// What the builder's "Moment Boundaries" and "Live Preview" sections show,
// as plain values of the draft, the boundary fields' validity and the
// preview state: which boundary rows and lines appear (tag rules keep their
// tagged bounds and take no merge gap) and the preview's texts.
//
//   auto boundaries = MomentWatchBoundarySection::of(draft, invalidFields);
//   boundaries.rows            -> {"Context before", "Context after", "Merge gap"}
//   auto preview = MomentWatchLivePreview::of(model.previewState(), !invalidFields.empty(), QLocale());
//   preview.countLine          -> "12 Moments from 30 matches in 4 files"
//
// Pure; any thread.

#include "Tovrin/momentwatch/builder/moment_watch_builder_draft.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_preview_state.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <QLocale>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

inline constexpr const char* kMomentWatchContextBeforeLabel = "Context before";
inline constexpr const char* kMomentWatchContextAfterLabel = "Context after";
inline constexpr const char* kMomentWatchMergeGapLabel = "Merge gap";

// The rule is a transcript query with a tag clause; a rule that does not
// compile is not.
bool momentWatchBoundariesInTagMode(std::string_view query);

struct MomentWatchBoundarySection {
    bool tagMode = false;
    std::vector<std::string> rows;  // the boundary rows' titles, in order
    // Outside tag mode: "Enter a number from 0 to 30 seconds in each
    // boundary field." while a field holds text that is no valid value.
    std::optional<std::string> invalidFieldsMessage;
    // Outside tag mode: the result policy's error while the three values form none.
    std::optional<std::string> policyErrorMessage;
    std::string explanation;

    // invalidPolicyFields: the titles of the rows whose text is not valid.
    static MomentWatchBoundarySection of(const MomentWatchBuilderDraft& draft,
                                         const std::set<std::string>& invalidPolicyFields);
};

struct MomentWatchLivePreview {
    // correction: a boundary field holds invalid text; result: a preview value.
    enum class Kind { correction = 1, result, failed, unavailable, waiting, loading };

    struct Sample {
        std::string title;                    // file name · start seconds (one fraction digit) + "s"
        std::optional<std::string> evidence;  // the first 300 characters of the first evidence's summary
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    static constexpr std::size_t kSampleCount = 3;
    static constexpr std::size_t kEvidenceCharacters = 300;

    Kind kind = Kind::waiting;
    std::string message;                     // every kind but result
    std::optional<std::string> noMatchLine;  // result with no Moment
    std::string countLine;                   // result: its counts in the locale's digits and grouping
    std::optional<std::string> coverageLine;  // result over a partial coverage; never localised
    std::vector<Sample> samples;             // result: the first three Moments

    static MomentWatchLivePreview of(const MomentWatchBuilderPreviewState& state, bool boundariesInvalid,
                                     const QLocale& locale);

    friend bool operator==(const MomentWatchLivePreview&, const MomentWatchLivePreview&) = default;
};

// "correction", "result", "failed", "unavailable", "waiting", "loading".
const char* momentWatchLivePreviewKindName(MomentWatchLivePreview::Kind kind);
// The first count characters (user-perceived characters, never split) of text.
std::string momentWatchTextPrefix(std::string_view text, std::size_t count);

Json encodeMomentWatchBoundarySection(const MomentWatchBoundarySection& section);
Json encodeMomentWatchLivePreview(const MomentWatchLivePreview& preview);

}  // namespace tovrin
