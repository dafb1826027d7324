#pragma once
// The viewer models: the image, video and audio viewer states, the
// presentation memory the image and video viewers share with the zoom
// commands both answer, the video playback progress store, the video open
// timeline, the reused video source assets, the image rotation stores and
// the upright estimate the image viewer asks; and the image properties the
// viewers and the folder catalogue read from a picture's header.
//
//   auto props = readImageProperties(file);            // header only
//   std::optional<PixelSize> shown = orientedPixelSize(*props);

#include "Tovrin/files/image_properties.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/image_rotation_store.h"
#include "Tovrin/mediaviewers/image_upright_estimating.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/video_open_timeline.h"
#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/mediaviewers/video_source_assets.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/mediaviewers/viewer_zooming.h"
#include "Tovrin/mediaviewers/visual_viewer_presentation_memory.h"
