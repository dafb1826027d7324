#pragma once
// Lossless clip cuts: the packets of a source's first picture and first
// sound track copied, range after range, into one new file, without
// decoding. Each range starts at the picture keyframe at or before its
// start; the first range's lead-in is hidden by the container's edit list,
// so playback starts exactly at its start. Later ranges cannot each carry
// an edit of their own in these containers, so they are cut at that
// keyframe (exact with an intra-only source).
//
//   copyClipRanges("/m/talk.mov", {{2, 5}}, MediaFileType::mov, true, "/out/.tovrin-partial-1.mov", stop);
//
// Blocks; any thread.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/mergerender/media_file_type.h"

#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

// Throws, in this order: MediaReadError (the source is not media, has
// neither picture nor sound, or nothing of it lies in the ranges); ClipExportFailure unsupportedContainer (the
// file type cannot hold a track's codec as it is; nothing is written);
// MediaWriteError (the output exists or cannot be written); CancellationError.
// strip applies the worker's metadata rule (clip_export_worker.h).
void copyClipRanges(const std::string& sourcePath, const std::vector<ClipRange>& ranges, MediaFileType type,
                    bool stripsIdentifyingMetadata, const std::string& outputPath, std::stop_token stop);

}  // namespace tovrin
