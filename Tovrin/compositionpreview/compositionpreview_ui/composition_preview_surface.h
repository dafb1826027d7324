#pragma once
// The picture surface of a merge preview: a plain widget that paints the
// player's latest picture (its own QVideoSink) fitted into its rectangle
// on black. It is never a native window, so whatever the panel lays over
// or beside it (the still overlay, the controls) is drawn as laid out,
// and it takes no keyboard.
//
//   CompositionPreviewSurface surface(&player);   // the player must outlive it
//   surface.setGeometry(box less its controls);
//
// Main thread only.

#include "Tovrin/compositionpreview/composition_preview_player.h"

#include <QImage>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

namespace tovrin {

class CompositionPreviewSurface : public QWidget {
    Q_OBJECT
public:
    explicit CompositionPreviewSurface(CompositionPreviewPlayer* player, QWidget* parent = nullptr);
    ~CompositionPreviewSurface() override;

    QVideoSink* videoSink() { return &m_sink; }
    // Whether a picture has come since the surface was made.
    bool hasPicture() const { return m_frame.isValid(); }
    // Where the picture is drawn: its size fitted into the surface, centred.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<CompositionPreviewPlayer> m_player;
    QVideoSink m_sink;
    QVideoFrame m_frame;
    // The frame converted once, when it is first painted.
    QImage m_image;
    bool m_converted = false;
};

}  // namespace tovrin
