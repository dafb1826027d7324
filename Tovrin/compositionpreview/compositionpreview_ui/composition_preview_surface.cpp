#include "Tovrin/compositionpreview/compositionpreview_ui/composition_preview_surface.h"

namespace tovrin {

CompositionPreviewSurface::CompositionPreviewSurface(CompositionPreviewPlayer* player, QWidget* parent)
    : QVideoWidget(parent), m_player(player) {
    setAspectRatioMode(Qt::KeepAspectRatio);
    if (m_player) m_player->setVideoSink(videoSink());
}

CompositionPreviewSurface::~CompositionPreviewSurface() {
    if (m_player) m_player->setVideoSink(nullptr);
}

}  // namespace tovrin
