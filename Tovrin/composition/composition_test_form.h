#pragma once
// The coded test form of a composition and of what is computed from it: a
// JSON view of the in-memory values for tovrin-dev and the tests. The
// composition itself is never persisted; nothing reads this form but tools
// and tests.
//
//   Json j = compositionTestJson(composition);
//   MediaComposition back = compositionFromTestJson(j);   // back == composition
//
// Keys are the field names. Enumerations are their case names; UUIDs are
// upper-case text; an absent optional is left out; a number that is not
// finite is the text "Infinity", "-Infinity" or "NaN" (so ranges that the
// schedule refuses can be written down). Content is {"kind": "interval" |
// "wholeFile" | "still", "start", "end"} (no range for a still);
// copyCounters is an object keyed by the opening ordinal in decimal.
// Pure; any thread.

#include "Tovrin/composition/composition_commands.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/composition/media_composition_editor.h"
#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/composition/pictured_merge_schedule.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <string>

namespace tovrin {

// The case names of the enumerations that have no raw value of their own.
inline constexpr json::EnumNames<MediaComposition::Output, 2> kCompositionOutputNames{{
    {MediaComposition::Output::separate, "separate"},
    {MediaComposition::Output::composed, "composed"},
}};
inline constexpr json::EnumNames<MediaComposition::TranscriptPolicy, 3> kCompositionTranscriptPolicyNames{{
    {MediaComposition::TranscriptPolicy::none, "none"},
    {MediaComposition::TranscriptPolicy::selectedSlices, "selectedSlices"},
    {MediaComposition::TranscriptPolicy::completeParents, "completeParents"},
}};
inline constexpr json::EnumNames<MediaComposition::ChapterPolicy, 2> kCompositionChapterPolicyNames{{
    {MediaComposition::ChapterPolicy::none, "none"},
    {MediaComposition::ChapterPolicy::wholeAudioFiles, "wholeAudioFiles"},
}};
inline constexpr json::EnumNames<MediaComposition::Strategy, 4> kCompositionStrategyNames{{
    {MediaComposition::Strategy::separate, "separate"},
    {MediaComposition::Strategy::sameSource, "sameSource"},
    {MediaComposition::Strategy::sequential, "sequential"},
    {MediaComposition::Strategy::pictured, "pictured"},
}};
inline constexpr json::EnumNames<MediaComposition::Content::Kind, 3> kCompositionContentKindNames{{
    {MediaComposition::Content::Kind::interval, "interval"},
    {MediaComposition::Content::Kind::wholeFile, "wholeFile"},
    {MediaComposition::Content::Kind::still, "still"},
}};

Json compositionTestJson(const MediaComposition& composition);
// Strict: a missing key, a wrong type, an unknown case name or a malformed
// UUID throws json::DecodingError; optional keys may be absent or null.
MediaComposition compositionFromTestJson(const Json& value);

// Every field, plus "framePlacements" (null when they do not fit 64 bits).
Json scheduleTestJson(const MediaComposition::Schedule& schedule);
// Every field, plus "spans".
Json picturedScheduleTestJson(const PicturedMergeSchedule& schedule);

// {"selected": [...], "anchor": ..., "focus": ...}; identifiers are texts.
Json selectionStateTestJson(const StickySelectionReducer::State<std::string>& state);
StickySelectionReducer::State<std::string> selectionStateFromTestJson(const Json& value);

Json sourceClipRangesTestJson(const SourceClipRanges& ranges);
// {"mediaURL", "ranges": [{"start", "end"}, ...]}.
SourceClipRanges sourceClipRangesFromTestJson(const Json& value);
// {"kind": "timed", "mediaURL", "start", "end", "wholeFile"} or {"kind": "still", "url"}.
Json compositionInputTestJson(const MediaComposition::Input& input);
// {"mode", "paddingSeconds", "writesSidecar", "stripsIdentifyingMetadata"}, as in a composition.
ClipExportOptions clipExportOptionsFromTestJson(const Json& value);
// As under a composition's "destination".
Json compositionDestinationTestJson(const CompositionDestination& destination);
// {"filePath", "startSeconds", "endSeconds", "fileDurationSeconds", "preservesExactBounds"}.
SelectedSearchMatch selectedSearchMatchFromTestJson(const Json& value);

Json occurrenceTestJson(const MediaComposition::Occurrence& occurrence);

// One editing command: an object with the case name as its only key.
//   {"move": {"id", "by"}}, {"moveOffsets": {"positions": [...], "to", "role"}},
//   {"remove": {"id"}}, {"setForceAsk": true}, {"moveSelection": {"ids": [...], "by"}},
//   {"duplicate": {"ids"}}, {"removeSelection": {"ids"}}, {"setBehavior": "inOrder"},
//   {"setOutputMedia": "video"}, {"setCanvas": "square"},
//   {"setImageDuration": {"ids", "seconds"}},
//   {"setRange": {"id", "range": {"start", "end"}, "sourceDuration"}},
//   {"sort": {"key", "reversed"?, "metadata"?}}, {"resetOrder": {}}, {"evenlyDistributeImages": {}}
// Throws json::DecodingError naming what is wrong.
MediaComposition::Command compositionCommandFromTestJson(const Json& value);
// {"<source id>": {"modifiedDate"?, "dateAdded"?}}, dates in seconds since 1970.
std::map<Uuid, MediaComposition::SortMetadata> sortMetadataFromTestJson(const Json& value);

// The review's view of an editor: occurrences, order and output choices,
// whether a destination is kept, the selection and the history depths.
Json editorTestJson(const MediaCompositionEditor& editor);

// A number, or the text of a non-finite one.
Json testNumber(double value);
double testNumberFrom(const Json& value, const char* key);

}  // namespace tovrin
