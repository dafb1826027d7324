#pragma once
// Probing the sources a composition uses before it is reviewed or rendered:
// each referenced source, once, one after another, gets its capabilities
// (tracks and upright picture size). Stills are sized from their image
// header; timed files by the shared merge-source summaries.
//
//   MediaComposition ready = prepareCompositionSources(composition, stop);
//   DisplaySize canvas = compositionRenderSize(ready, schedule);   // composition_render_size.h
//
// Runs on the calling thread; the default still probe runs on the shared
// "media" blocking work.

#include "Tovrin/composition/media_composition.h"
#include "Tovrin/composition/merge_source_summary.h"

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>

namespace tovrin {

using MergeMediaProbe = std::function<MergeSourceSummary(const std::string& url, std::stop_token stop)>;
using MergeStillProbe = std::function<std::pair<std::int64_t, std::int64_t>(const std::string& url, std::stop_token stop)>;

// MergeSourceSummaries::shared().summary.
MergeMediaProbe defaultMergeMediaProbe();
// stillImagePixelSize through BlockingFrameworkWork::media(), cancelled with stop.
MergeStillProbe defaultMergeStillProbe();

// The upright pixel size of a still image, both sides at least 1. Throws
// ClipExportFailure imageUnreadable (unreadable, or no usable size) or
// CompositionImageSource::Failure multipleImages. Blocks; any thread.
std::pair<std::int64_t, std::int64_t> stillImagePixelSize(const std::string& path);

// The composition with the capabilities of its referenced sources filled in
// (sources no occurrence uses keep theirs). Checks stop before each probe
// and after the last (CancellationError); a probe's error ends the call
// unchanged and nothing is applied.
MediaComposition prepareCompositionSources(const MediaComposition& composition, std::stop_token stop,
                                           const MergeMediaProbe& mediaProbe = defaultMergeMediaProbe(),
                                           const MergeStillProbe& stillProbe = defaultMergeStillProbe());

}  // namespace tovrin
