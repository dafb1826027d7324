#pragma once
// Transcripts cut from the sources of an export, clip ranges and selection
// spans of a transcript selection, and the base names of export outputs.

#include "Tovrin/transcriptclips/clip_export_naming.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"
