#pragma once
// Transcripts cut from the sources of an export (segments clipped and
// renumbered, one origin entry per window) with the complete-transcript check
// of merged outputs, padded clip ranges and the selection spans of a
// transcript selection, and the base names of clip and merged outputs, kept
// within the file system's 255-byte name limit.

#include "Tovrin/transcriptclips/clip_export_naming.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"
