#pragma once
// The merge composition and what is decided before anything renders: the
// composition with its sources, occurrences, output choices and destination
// record (media_composition.h), its editor with undo and redo and the merge
// review's commands (media_composition_editor.h, composition_commands.h),
// exact 1/600 s media time (media_time.h), the pictured merge schedule and the
// validated schedule (pictured_merge_schedule.h, composition_schedule.h),
// merge planning: the inputs of a selection, its intent, the review's title
// and default name, and the whole-file merge checks of listed items
// (merge_planning.h, merge_item_inputs.h), the shared selection values and
// sticky click reducer (merge_selection.h), and the origin record a merged
// output keeps in its transcript sidecar, which this header gathers. The JSON
// test form of a composition, commands included, is composition_test_form.h.

#include "Tovrin/composition/composition_origin.h"
