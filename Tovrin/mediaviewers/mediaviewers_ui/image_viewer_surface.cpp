/*
 * Shows a picture, or a loading, unavailable, empty or cloud retrieval page in its place, on a
 * scrollable canvas, and turns zoom and pointer input into callbacks. State flows one way:
 * setState stores the whole state, chooses the visible page, feeds the picture view and ends in
 * layoutContent, which places everything from the stored geometry. Input changes no zoom or
 * rotation here; it only calls the functions in actions, whose owner answers with a new state. The
 * picture view keeps its own running angle, so that a rotation can be animated between two states.
 */
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_surface.h"

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_modifiers.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/content_unavailable_view.h"
#include "Tovrin/videoviewer/video_surface_decisions.h"
#include "Tovrin/videoviewer/videoviewer_ui/live_text_overlay_host_view.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_state_overlays.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace tovrin {

namespace {

// The scroll content: the checkerboard behind transparent pictures, from
// the top-left corner, the last row and column cut off.
class ImageCheckerCanvas final : public QWidget {
public:
    using QWidget::QWidget;
    // Takes effect at the next paint; setState changes it and relies on the update() at the end of
    // layoutContent.
    bool checkerboard = true;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!checkerboard) return;
        QPainter painter(this);
        const auto context = tovrinDesign(this);
        const QColor odd = appKitColor(TovrinColorRole::content, context);
        const QColor even = withOpacity(appKitColor(TovrinColorRole::accent, context), 0.08);
        const double side = kImageCheckerSquare;
        // The parity of row plus column picks the colour, so the top-left square, 0 + 0, is the
        // faint accent one and its neighbours are the content colour.
        for (int row = 0; row * side < height(); ++row)
            for (int column = 0; column * side < width(); ++column)
                painter.fillRect(QRectF(column * side, row * side, side, side), (row + column) % 2 ? odd : even);
    }
};

// Returns an angle equivalent to `to` that lies within half a turn of `from`, so it may leave 0 to
// 360. From 270 to 0 the difference is -270; adding 540 gives 270, less 180 is 90, so the result
// is 360 and the picture turns on by a quarter instead of back by three. The inner fmod keeps the
// sum positive for any input, which the outer one needs. An exact half turn comes out as -180.
double shorterWayTo(double from, double to) {
    const double delta = std::fmod(std::fmod(to - from, 360.0) + 540.0, 360.0) - 180.0;
    return from + delta;
}

}  // namespace

// ---- Picture

ImagePictureView::ImagePictureView(QWidget* parent) : QWidget(parent) {
    setAutomationIdentifier(this, InteractionID::Viewer::imageContent);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_liveText = new LiveTextOverlayHostView(this);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(ImageViewerSurface::kRotationMilliseconds);
    // Close to a spring of response 0.2 s and damping 0.85: quick, settling without overshoot.
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step only stores the angle and repaints; the widget's geometry stays as it is
    // during a turn.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toDouble();
        update();
    });
}

// Compares pointers, not pixels: a new picture must come as a new QImage object, or the cached
// pixmap stays. A null pointer or null image clears the pixmap, and then nothing is painted.
void ImagePictureView::setPicture(const std::shared_ptr<const QImage>& image) {
    if (image == m_image) return;
    m_image = image;
    // Converted once; every frame after draws the cached pixmap.
    m_pixmap = image && !image->isNull() ? QPixmap::fromImage(*image) : QPixmap();
    update();
}

void ImagePictureView::setImageFrame(QSizeF frame) {
    if (frame == m_imageFrame) return;
    m_imageFrame = frame;
    placeLiveText();
    update();
}

// Measures from the last target, not from the angle on screen, so quick repeated turns add up: a
// second quarter turn requested at 40 degrees goes on to 180. The target is not folded back into 0
// to 360; four quarter turns leave it at 360, which paints like 0.
void ImagePictureView::setRotation(std::int64_t degrees, bool animated) {
    const double target = shorterWayTo(m_targetAngle, double(degrees));
    // The same target during a running turn is not skipped: the turn then starts afresh from the
    // current angle or, unanimated, jumps to its end.
    if (target == m_targetAngle && !isAnimating()) return;
    m_targetAngle = target;
    // Stopped before the angle is set, or a running animation's next step would overwrite it.
    m_animation->stop();
    if (!animated || m_angle == target) {
        m_angle = target;
        update();
        return;
    }
    m_animation->setStartValue(m_angle);
    m_animation->setEndValue(target);
    m_animation->start();
}

bool ImagePictureView::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

// Uses only its arguments, no member. The origin moves to the centre of bounds before rotating, so
// the picture turns about its middle; a 300 by 200 frame is then drawn from (-150, -100). The
// frame is the unrotated size, and bounds gives only the centre: it neither scales nor clips.
void ImagePictureView::paintPicture(QPainter& painter, const QPixmap& pixmap, QRectF bounds, QSizeF imageFrame,
                                    double angle) {
    if (pixmap.isNull() || imageFrame.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.translate(bounds.center());
    painter.rotate(angle);
    // Stretched to its frame, whatever the bitmap's own size.
    painter.drawPixmap(QRectF(-imageFrame.width() / 2, -imageFrame.height() / 2, imageFrame.width(), imageFrame.height()),
                       pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

void ImagePictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPicture(painter, m_pixmap, rect(), m_imageFrame, m_angle);
}

void ImagePictureView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLiveText();
}

// Centres the overlay on the unrotated frame and ignores the angle, which is why setState passes
// live text on only at rotation 0. It depends on both the widget's size and the frame, so a change
// of either calls it.
void ImagePictureView::placeLiveText() {
    const QSizeF frame = m_imageFrame;
    m_liveText->setGeometry(QRectF((width() - frame.width()) / 2, (height() - frame.height()) / 2, frame.width(),
                                   frame.height())
                                .toRect());
}

// ---- Surface

ImageViewerSurface::ImageViewerSurface(QWidget* parent) : QScrollArea(parent) {
    setAutomationIdentifier(this, InteractionID::Viewer::imageSurface);
    setFrameShape(QFrame::NoFrame);
    // The canvas keeps the size layoutContent gives it; scroll bars appear once that exceeds the
    // viewport.
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Moves without a pressed button reach only widgets that track the mouse, so the canvas and
    // the picture, which cover the viewport, need tracking as well.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    grabGesture(Qt::PinchGesture);

    auto* canvas = new ImageCheckerCanvas;
    m_canvas = canvas;
    m_canvas->setMouseTracking(true);
    m_picture = new ImagePictureView(m_canvas);
    m_picture->setMouseTracking(true);

    m_loading = new QWidget(m_canvas);
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setAlignment(Qt::AlignCenter);
    m_spinner = new ActivitySpinner(nullptr, 24);
    m_loadingLabel = new QLabel(QString::fromUtf8(ImageViewerTexts::loading));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(m_spinner, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    // Lets the pointer through to the canvas below while the loading page covers it.
    m_loading->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_unavailable = new ContentUnavailableView(m_canvas);
    m_cloud = new ViewerCloudRetrievalOverlay(m_canvas);
    // The callbacks look up actions when they fire, so actions may be filled in or replaced after
    // construction.
    m_cloud->onRetry = [this] {
        if (actions.retryRetrieval) actions.retryRetrieval();
    };
    m_cloud->onShowInFileManager = [this] {
        if (actions.showInFileManager) actions.showInFileManager();
    };
    setWidget(m_canvas);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Comes last because setState touches every child created above.
    setState(m_state);
}

ImageViewerSurface::~ImageViewerSurface() = default;

void ImageViewerSurface::setState(const ImageViewerSurfaceState& state) {
    // Must be worked out before m_state is overwritten. Only a rotation of the same image object
    // is animated; a different picture appears at its own angle at once.
    const bool animate = !m_firstState && !state.reduceMotion && state.image == m_state.image;
    m_firstState = false;
    m_state = state;
    static_cast<ImageCheckerCanvas*>(m_canvas)->checkerboard = !state.isImmersive;

    // setWidget made the canvas fill its own background, with the window colour it inherits from
    // this palette. That is what gives the black in play mode, when no checkerboard is drawn.
    QPalette surfacePalette = viewport()->palette();
    surfacePalette.setColor(QPalette::Window,
                            state.isImmersive ? QColor(Qt::black) : appKitColor(TovrinColorRole::content, tovrinDesign(this)));
    viewport()->setPalette(surfacePalette);
    viewport()->setAutoFillBackground(true);

    const auto content = state.content;
    m_picture->setVisible(content == ImageViewerContent::image);
    m_loading->setVisible(content == ImageViewerContent::loading);
    m_unavailable->setVisible(content == ImageViewerContent::unavailable || content == ImageViewerContent::empty);
    m_cloud->setVisible(content == ImageViewerContent::cloudRetrieval);

    // White on black in play mode, the accent colour on the checkerboard otherwise.
    const QColor tint = state.isImmersive ? QColor(Qt::white) : appKitColor(TovrinColorRole::accent, tovrinDesign(this));
    for (QWidget* widget : {static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_loadingLabel)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, tint);
        palette.setColor(QPalette::Text, tint);
        widget->setPalette(palette);
    }

    if (content == ImageViewerContent::unavailable)
        m_unavailable->present(QString::fromUtf8(ImageViewerTexts::unavailableTitle),
                               QString::fromUtf8(ImageViewerTexts::unavailableSymbol),
                               QString::fromStdString(state.errorMessage), {});
    else if (content == ImageViewerContent::empty)
        m_unavailable->present(QString::fromUtf8(ImageViewerTexts::noImageTitle),
                               QString::fromUtf8(ImageViewerTexts::noImageSymbol),
                               QString::fromUtf8(ImageViewerTexts::noImageDescription), {});
    if (content == ImageViewerContent::cloudRetrieval && state.retrieval)
        m_cloud->setContent(*state.retrieval, state.fileName, state.cloudPreview);

    // Any other page drops the picture, so the view does not keep the image alive while hidden.
    m_picture->setPicture(content == ImageViewerContent::image ? state.image : nullptr);
    m_picture->setImageFrame(state.geometry.imageFrame);
    m_picture->setRotation(state.rotationDegrees, animate);
    m_picture->liveTextHost()->apply(state.rotationDegrees == 0 ? state.liveText : nullptr);
    layoutContent();
}

// Places the children from the stored geometry alone. The canvas size is rounded up, so content
// 800.2 wide gets 801 pixels and no fraction is cut off. The picture widget takes the displayed
// size, centred within the inset area, while the bitmap inside it is drawn at the image frame's
// size. The other pages fill the inset area, whose size is held at zero when the content is
// smaller than both insets.
void ImageViewerSurface::layoutContent() {
    const auto& g = m_state.geometry;
    const QSize content(int(std::ceil(g.content.width())), int(std::ceil(g.content.height())));
    if (m_canvas->size() != content) m_canvas->resize(content);
    const double inset = kImageSurfaceInset;
    const QRectF stack(inset, inset, std::max(0.0, g.content.width() - 2 * inset),
                       std::max(0.0, g.content.height() - 2 * inset));
    const QRectF picture(stack.center().x() - g.displayed.width() / 2, stack.center().y() - g.displayed.height() / 2,
                         g.displayed.width(), g.displayed.height());
    m_picture->setGeometry(picture.toAlignedRect());
    for (QWidget* widget : {m_loading, static_cast<QWidget*>(m_unavailable), static_cast<QWidget*>(m_cloud)})
        widget->setGeometry(stack.toAlignedRect());
    m_canvas->update();
}

void ImageViewerSurface::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutContent();
}

QMenu* ImageViewerSurface::makeContextMenu() { return actions.makeContextMenu ? actions.makeContextMenu() : nullptr; }

bool ImageViewerSurface::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is a change in scale, so 0.05 becomes the factor 1.05. A zero
            // step is swallowed without a call.
            if (gesture->value() != 0 && actions.magnify) actions.magnify(1 + gesture->value());
            return true;
        }
    }
    return QScrollArea::event(event);
}

bool ImageViewerSurface::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // With Control held the wheel event is consumed even when the factor is 1, so that zooming
        // never scrolls as well; without it the base class scrolls.
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            const double factor = wheelZoomFactor(wheel->angleDelta().y());
            if (factor != 1 && actions.magnify) actions.magnify(factor);
            return true;
        }
        break;
    }
    case QEvent::NativeGesture:
        // Gestures that arrive at the viewport take the same path as those sent to the surface
        // itself.
        return ImageViewerSurface::event(event);
    case QEvent::MouseMove:
        if (m_state.isImmersive && actions.pointerMoved)
            actions.pointerMoved(static_cast<QMouseEvent*>(event)->position());
        break;
    case QEvent::Leave:
        if (m_state.isImmersive && actions.pointerExited) actions.pointerExited();
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_state.isImmersive && mouse->button() == Qt::LeftButton && actions.tapped) actions.tapped();
        break;
    }
    case QEvent::ContextMenu: {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (QMenu* menu = makeContextMenu()) {
            // The menu is shown without blocking and deletes itself when closed, so
            // actions.makeContextMenu has to build a new one for each call.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(menuEvent->globalPos());
        }
        return true;
    }
    default:
        break;
    }
    return QScrollArea::viewportEvent(event);
}

}  // namespace tovrin
