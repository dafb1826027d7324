#pragma once
// The transcript an exported clip or merged output inherits from the
// transcripts of its sources, the check that a merged output may inherit a
// complete one, and the clip ranges and lane spans of a transcript selection.
//
//   auto doc = TranscriptClipSlicer::inheritedTranscript(windows, "/out/Talk [00.10-00.20].mp4", options);
//   auto check = TranscriptClipSlicer::completeSupercutInheritance(windows, output, options);
//   if (auto* reason = std::get_if<std::string>(&check.value)) showNote(*reason);
//   auto ranges = TranscriptClipSlicer::rangesForSegments(doc.segments, {2, 3}, 0.5, 120);
//
// Pure functions of their arguments (apart from the creation date and the
// new asset ID of an inherited transcript); any thread. Nothing fails.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/sidecarwindow/supercut_sidecar_window.h"
#include "Tovrin/transcripts/transcript_document.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

// One span of a transcript selection drawn on the viewer's lane.
struct ClipSelectionSpan {
    ClipRange range;
    std::string text;  // at most 280 user-perceived characters

    friend bool operator==(const ClipSelectionSpan&, const ClipSelectionSpan&) = default;
};

namespace TranscriptClipSlicer {

inline constexpr std::size_t kSelectionSpanTextCharacters = 280;

// The outcome of the complete-transcript check: the document a merged output
// inherits, or the sentence that says why it inherits none.
struct CompleteSupercutInheritance {
    std::variant<TranscriptDocument, std::string> value;

    static CompleteSupercutInheritance document(TranscriptDocument document) { return {std::move(document)}; }
    static CompleteSupercutInheritance unavailable(std::string reason) { return {std::move(reason)}; }

    const TranscriptDocument* inheritedDocument() const { return std::get_if<TranscriptDocument>(&value); }
    const std::string* unavailableReason() const { return std::get_if<std::string>(&value); }

    friend bool operator==(const CompleteSupercutInheritance&, const CompleteSupercutInheritance&) = default;
};

// The sentences of the check, in the order it applies them.
std::string missingTranscriptsReason(std::size_t windowsWithoutTranscript);
inline constexpr const char* kIncompleteTranscriptReason =
    "No inherited transcript was created because a source transcript does not cover the complete merged range.";
inline constexpr const char* kIncompatibleLanguagesReason =
    "No inherited transcript was created because the source transcript languages are incompatible.";

// The windows in output order; the segments each window's range overlaps,
// clipped to it and placed on the output's time line, renumbered from 0 over
// the whole output; one origin entry per window, with or without a
// transcript; the options' mode and padding and the query as origin context.
TranscriptDocument inheritedTranscript(const std::vector<SupercutSidecarWindow>& windows, const std::string& outputPath,
                                       const ClipExportOptions& options,
                                       const std::optional<std::string>& query = std::nullopt);

// For a merged output that inherits only complete transcripts: every window
// has one, each is complete and reaches (within a second) the end of its
// window, and their languages agree ("und" and case aside). The first check
// that fails gives the reason.
CompleteSupercutInheritance completeSupercutInheritance(const std::vector<SupercutSidecarWindow>& windows,
                                                        const std::string& outputPath, const ClipExportOptions& options);

// The padding rule of every clip range: sorted, padded, clamped to the media
// (a duration of 0 or less clamps nothing at the end), empty ranges dropped,
// touching or overlapping ranges joined. The same function as the export's
// range normaliser.
inline constexpr auto& paddedRanges = normalizedClipRanges;

// The selected segments (by index, in transcript order) as padded ranges.
std::vector<ClipRange> rangesForSegments(const std::vector<TranscriptSegment>& segments,
                                         const std::set<std::int64_t>& selectedIndexes, double paddingSeconds,
                                         double mediaDurationSeconds);

// One span per padded range with the text of the selected segments inside
// it; nothing for fewer than two selected segments.
std::vector<ClipSelectionSpan> selectionSpans(const std::vector<TranscriptSegment>& segments,
                                              const std::set<std::int64_t>& selectedIndexes, double paddingSeconds,
                                              double mediaDurationSeconds);

}  // namespace TranscriptClipSlicer
}  // namespace tovrin
