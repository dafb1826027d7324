#pragma once
// Image and audio viewers. For now: the image properties the viewers and the
// folder catalogue read from a picture's header, and its size as displayed.
//
//   auto props = readImageProperties(file);            // header only
//   std::optional<PixelSize> shown = orientedPixelSize(*props);

#include "Tovrin/files/image_properties.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
