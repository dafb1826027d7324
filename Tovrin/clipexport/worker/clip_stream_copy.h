#pragma once
// Lossless clip cuts: the packets of a source's first picture and first
// sound track copied, range after range, into one new file, without
// decoding, so that every frame shows the source frame at its time and the
// tracks last the sum of the ranges. A range's start moves to the nearest
// frame; its length stays. The picture is one continuous track presented by
// one edit: the first range is copied from the keyframe at or before its
// start and the last one through the forward references of its last frame,
// the edit hiding what lies outside. Where ranges meet, whole groups of
// pictures are copied and the frames of a group a range holds only part of
// are re-encoded (H.264, the source's settings, parameter sets of their
// own next to the source's), which an intra-only source never needs. The
// sound is copied packet by packet, each range's starting where its start
// falls nearest: within half a packet of the picture, without drift.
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
// neither picture nor sound, nothing of it lies in the ranges, or ranges
// meet inside groups of pictures that cannot be re-encoded to match: another
// codec, open groups, interlaced or reordered further than declared; the
// worker then re-encodes the whole); ClipExportFailure unsupportedContainer
// (the file type cannot hold a track's codec as it is; nothing is written);
// MediaWriteError (the output exists or cannot be written); CancellationError.
// strip applies the worker's metadata rule (clip_export_worker.h).
void copyClipRanges(const std::string& sourcePath, const std::vector<ClipRange>& ranges, MediaFileType type,
                    bool stripsIdentifyingMetadata, const std::string& outputPath, std::stop_token stop);

}  // namespace tovrin
