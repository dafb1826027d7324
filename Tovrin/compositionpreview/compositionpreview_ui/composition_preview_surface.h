#pragma once
// The picture surface of a merge preview: a QVideoWidget fed by the
// player's pictures. The merge review sheet embeds it; it draws nothing
// of its own (stills are drawn over it by the sheet).
//
//   CompositionPreviewSurface surface(&player);   // the player must outlive it

#include "Tovrin/compositionpreview/composition_preview_player.h"

#include <QVideoWidget>

namespace tovrin {

class CompositionPreviewSurface : public QVideoWidget {
    Q_OBJECT
public:
    explicit CompositionPreviewSurface(CompositionPreviewPlayer* player, QWidget* parent = nullptr);
    ~CompositionPreviewSurface() override;

private:
    QPointer<CompositionPreviewPlayer> m_player;
};

}  // namespace tovrin
