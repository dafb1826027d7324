#pragma once
// The origin record of a merged output, made from its composition and the
// schedule it was rendered by: one entry per occurrence, in the current
// order, naming the source file as stored, its library identity when its
// transcript carries one, the range taken, where the piece sits in the output
// and how it is presented there.
//
//   auto origin = buildCompositionOrigin(composition, schedule, {{"/m/Talk.mov", talkTranscript}});
//   if (auto* record = std::get_if<CompositionOrigin>(&origin)) document.compositionOrigin = *record;
//
// Pure; any thread.

#include "Tovrin/composition/composition_origin.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/transcripts/transcript_document.h"

#include <map>
#include <string>
#include <variant>

namespace tovrin {

// transcripts: the transcripts of those sources that have one, keyed by the
// source URL exactly as the composition stores it.
//
// Fails with missingSource, producing nothing, when an occurrence names no
// source of the composition or the schedule did not place it. A still that a
// pictured schedule dropped (more images than frames) is no failure: its
// entry sits at the end of the output with length 0.
std::variant<CompositionOrigin, MediaComposition::ValidationError> buildCompositionOrigin(
    const MediaComposition& composition, const MediaComposition::Schedule& schedule,
    const std::map<std::string, TranscriptDocument>& transcripts);

}  // namespace tovrin
