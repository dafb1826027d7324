/*
 * Defines the pane state's constructor and destructor out of line, with the player and diagnostics
 * headers included.
 */
#include "Tovrin/browsercontent/gallery_preview_pane_state.h"

#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/playback/player_item_diagnostics.h"

namespace tovrin {

GalleryPreviewPaneState::GalleryPreviewPaneState(QObject* parent) : ObservableObject(parent) {}

GalleryPreviewPaneState::~GalleryPreviewPaneState() = default;

}  // namespace tovrin
