#pragma once
// The three thumbnail services of the browser and the viewers, as the
// application state makes them: thumbnails of browsed items, frame
// thumbnails of Moments, and the timeline scrubber's thumbnails.
//
//   ThumbnailService thumbnails(launcher, timers);       // thumbnail_service.h
//   MatchFrameThumbnailService frames;                   // match_frame_thumbnail_service.h
//   TimelineThumbnailService timeline;                   // timeline_thumbnail_service.h
//
// Main thread only.

#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"
#include "Tovrin/thumbnails/thumbnail_service.h"
#include "Tovrin/thumbnails/timeline_thumbnail_service.h"
