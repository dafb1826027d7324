#pragma once
// The picture size of a merged output: the fixed canvases, the pictured
// automatic choice over the still images, or the largest probed source
// shrunk to fit 1920 × 1080 (never enlarged) with even sides. The preview,
// the merge renderers and clip export all size their frames with it.
//
//   compositionRenderSize(composition, schedule);   // {608, 1080} for one prepared 1080 × 1920 video
//
// Reads the sources' capabilities (absent ones are left out). Pure; any thread.

#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/composition/merge_source_summary.h"

namespace tovrin {

// The size for the largest source picture (each side's maximum over the
// sources; 0 for none): missing sides become 1920 and 1080, then the size
// is shrunk to fit 1920 × 1080, never enlarged, each side even (halves
// away from zero) and at least 2.
DisplaySize fittedRenderSize(DisplaySize largest);

DisplaySize compositionRenderSize(const MediaComposition& composition, const MediaComposition::Schedule& schedule);

}  // namespace tovrin
