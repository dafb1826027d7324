#pragma once
// What the jobs centre shows of a Moment export before it starts: the
// composition the entry points build from selected Moments, the job's kind,
// title and one-line summary, and the first words of its failure message.
//
//   auto composition = momentExportComposition({{"/m/Talk.mov", {{2, 5}, {9, 12}}}}, CompositionOutput::separate,
//                                              options, false, std::nullopt);
//   auto job = describeMomentExport(composition, schedule);
//   job.magnitude;   // "2 Moments from 1 file · 00:06 · Original (lossless, for editing) · Per-source output rules"
//
// Pure; any thread (the composition's identifiers are new random ones).

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/jobs/background_activity.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// One source per distinct file (by standardised path) in first-seen order,
// one interval occurrence per Moment in input order, played in order, with
// the selected transcript slices and no chapters.
MediaComposition momentExportComposition(const std::vector<SourceClipRanges>& selections, CompositionOutput output,
                                         const ClipExportOptions& options, bool forceAsk,
                                         const std::optional<std::string>& query);

struct MomentExportNoun {
    std::string singular;
    std::string plural;
    friend bool operator==(const MomentExportNoun&, const MomentExportNoun&) = default;
};

// "entry"/"entries", "Moment"/"Moments", "audio file"/"audio files" or "video"/"videos".
MomentExportNoun momentExportNoun(const MediaComposition& composition);

struct MomentExportDescription {
    BackgroundActivityKind kind = BackgroundActivityKind::clipExport;
    std::string title;
    std::string magnitude;
    std::string failurePrefix;
    friend bool operator==(const MomentExportDescription&, const MomentExportDescription&) = default;
};

inline constexpr const char* kOriginalModeLabel = "Original (lossless, for editing)";
inline constexpr const char* kWebPlaybackModeLabel = "Web Playback \u00B7 Re-encode";

MomentExportDescription describeMomentExport(const MediaComposition& composition,
                                             const MediaComposition::Schedule& schedule);

}  // namespace tovrin
