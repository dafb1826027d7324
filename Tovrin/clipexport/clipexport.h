#pragma once
// The clip export values: options and modes, ranges and their normaliser,
// the request and output containers, the errors and failures, and the
// protected paths and clean-up order of an export. No FFmpeg.

#include "Tovrin/clipexport/clip_export_artifacts.h"
#include "Tovrin/clipexport/clip_export_failure.h"
#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/clipexport/clip_export_request.h"
