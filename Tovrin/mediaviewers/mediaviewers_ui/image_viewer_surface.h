#pragma once
// The image viewer's scrolling surface ("viewer.image.surface"): a scroll
// area over a content frame of max(w, Dw) × max(h, Dh) plus 16 points on
// every side, centred, so panning a zoomed picture is scrolling. The frame
// carries the checkerboard (outside play mode) and the state content: the
// cloud panel, "Loading image…", the picture ("viewer.image.content",
// turned about its centre, animated unless motion is reduced),
// "Image Unavailable" with the model's message, or "No Image".
//
//   auto* surface = new ImageViewerSurface(parent);
//   surface->actions.setZoomScale = [&](double factor) { model.setZoomScale(factor * model.zoomScale()); };
//   surface->setState(state);
//
// Ctrl + wheel and a pinch zoom by a factor of the current scale; in play
// mode hover and clicks go to the play-mode callbacks. Main thread only.

#include "Tovrin/externalopen/viewer_retrieval_state.h"
#include "Tovrin/livetext/live_text_session.h"
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_decisions.h"

#include <QImage>
#include <QPixmap>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QMenu;
class QVariantAnimation;

namespace tovrin {

class ActivitySpinner;
class ContentUnavailableView;
class LiveTextOverlayHostView;
class ViewerCloudRetrievalOverlay;

struct ImageViewerSurfaceState {
    ImageViewerContent content = ImageViewerContent::empty;
    ImageViewerGeometry geometry;
    std::shared_ptr<const QImage> image;
    std::int64_t rotationDegrees = 0;
    bool isImmersive = false;
    bool reduceMotion = false;
    std::string errorMessage;
    std::optional<ViewerRetrievalState> retrieval;
    std::string fileName;
    QImage cloudPreview;
    LiveTextSession::Analysis liveText;
};

struct ImageViewerSurfaceActions {
    std::function<void(double factor)> magnify;
    std::function<QMenu*()> makeContextMenu;
    std::function<void(QPointF location)> pointerMoved;  // play mode only
    std::function<void()> pointerExited;
    std::function<void()> tapped;
    std::function<void()> retryRetrieval;
    std::function<void()> showInFileManager;
};

// The picture turned about its centre inside its rotated frame (Dw × Dh).
class ImagePictureView final : public QWidget {
    Q_OBJECT
public:
    explicit ImagePictureView(QWidget* parent = nullptr);

    void setPicture(const std::shared_ptr<const QImage>& image);
    bool hasPicture() const { return !m_pixmap.isNull(); }
    // The unrotated picture's frame inside this widget's (rotated) one.
    void setImageFrame(QSizeF frame);
    // Animated from the angle shown unless told not to; the shorter way round.
    void setRotation(std::int64_t degrees, bool animated);
    double shownAngle() const { return m_angle; }
    bool isAnimating() const;
    LiveTextOverlayHostView* liveTextHost() const { return m_liveText; }

    // One frame as the viewer paints it; the benchmark's subject too.
    static void paintPicture(QPainter& painter, const QPixmap& pixmap, QRectF bounds, QSizeF imageFrame, double angle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLiveText();

    std::shared_ptr<const QImage> m_image;
    QPixmap m_pixmap;
    QSizeF m_imageFrame;
    double m_angle = 0;
    double m_targetAngle = 0;
    QVariantAnimation* m_animation = nullptr;
    LiveTextOverlayHostView* m_liveText = nullptr;
};

class ImageViewerSurface final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kRotationMilliseconds = 200;

    explicit ImageViewerSurface(QWidget* parent = nullptr);
    ~ImageViewerSurface() override;

    ImageViewerSurfaceActions actions;

    void setState(const ImageViewerSurfaceState& state);
    const ImageViewerSurfaceState& state() const { return m_state; }

    QWidget* canvas() const { return m_canvas; }
    ImagePictureView* picture() const { return m_picture; }
    QWidget* loadingView() const { return m_loading; }
    ContentUnavailableView* unavailableView() const { return m_unavailable; }
    ViewerCloudRetrievalOverlay* cloudOverlay() const { return m_cloud; }
    ActivitySpinner* spinner() const { return m_spinner; }
    QLabel* loadingLabel() const { return m_loadingLabel; }
    QMenu* makeContextMenu();

protected:
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();

    ImageViewerSurfaceState m_state;
    QWidget* m_canvas = nullptr;
    ImagePictureView* m_picture = nullptr;
    QWidget* m_loading = nullptr;
    ActivitySpinner* m_spinner = nullptr;
    QLabel* m_loadingLabel = nullptr;
    ContentUnavailableView* m_unavailable = nullptr;
    ViewerCloudRetrievalOverlay* m_cloud = nullptr;
    bool m_firstState = true;
};

}  // namespace tovrin
