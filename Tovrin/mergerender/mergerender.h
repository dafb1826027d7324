#pragma once
// Merge rendering: still images checked and decoded upright, merge sources
// probed and summarised, compositions prepared, and the sequential merge
// renderer with its stage timings, and the pictured merge writer (stills
// over a soundtrack). The FFmpeg adapters that other renderers
// and exporters share (the writer, the fit onto a canvas, the window sound
// source and the opened source file) have headers of their own:
// media_writer.h, frame_fit.h, merge_audio_source.h, media_source_asset.h.

#include "Tovrin/mergerender/composition_image_source.h"
#include "Tovrin/mergerender/composition_source_preparation.h"
#include "Tovrin/mergerender/media_file_type.h"
#include "Tovrin/mergerender/merge_render_diagnostics.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/merge_source_summaries.h"
#include "Tovrin/mergerender/pictured_merge_writer.h"
#include "Tovrin/mergerender/sequential_merge_renderer.h"
