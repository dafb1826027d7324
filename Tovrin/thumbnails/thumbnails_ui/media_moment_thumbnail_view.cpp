#include "Tovrin/thumbnails/thumbnails_ui/media_moment_thumbnail_view.h"

#include "Tovrin/design/design_modifiers.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/uikit/activity_spinner.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace tovrin {
namespace detail {
QEvent::Type designContextChangeEvent();  // design_widgets.cpp
}  // namespace detail

namespace {

constexpr int kSpinnerSide = 16;  // the small control size

TovrinColorRole kindRole(MediaKind kind) {
    switch (kind) {
    case MediaKind::folder: return TovrinColorRole::accent;
    case MediaKind::image: return TovrinColorRole::mediaImage;
    case MediaKind::video: return TovrinColorRole::mediaVideo;
    case MediaKind::audio: return TovrinColorRole::mediaAudio;
    case MediaKind::document: return TovrinColorRole::mediaDocument;
    case MediaKind::other: break;
    }
    return TovrinColorRole::mediaOther;
}

std::string_view kindSymbol(MediaKind kind) {
    switch (kind) {
    case MediaKind::image: return "photo";
    case MediaKind::video: return "play.rectangle";
    case MediaKind::audio: return "waveform";
    default: return "doc";
    }
}

// The picture's rectangle in the tile: whole and centred (fit), or
// covering the tile and centred (fill; the tile clips the rest).
QRectF pictureRect(QSizeF picture, const QRectF& tile, MediaMomentThumbnailView::ContentMode mode) {
    if (picture.isEmpty()) return tile;
    picture.scale(tile.size(), mode == MediaMomentThumbnailView::ContentMode::fit ? Qt::KeepAspectRatio
                                                                                 : Qt::KeepAspectRatioByExpanding);
    return {tile.center().x() - picture.width() / 2, tile.center().y() - picture.height() / 2, picture.width(),
            picture.height()};
}

}  // namespace

ThumbnailSizeBucket momentTileThumbnailBucket(QSizeF displaySize) {
    const auto within = [displaySize](ThumbnailSizeBucket bucket) {
        const QSize points = thumbnailPointSize(bucket);
        return displaySize.width() <= points.width() && displaySize.height() <= points.height();
    };
    if (within(ThumbnailSizeBucket::galleryStrip)) return ThumbnailSizeBucket::galleryStrip;
    if (within(ThumbnailSizeBucket::grid)) return ThumbnailSizeBucket::grid;
    return ThumbnailSizeBucket::galleryPreview;
}

double momentTileSymbolPointSize(double displayHeight) { return std::min(0.4 * displayHeight, 30.0); }

MediaMomentThumbnailView::MediaMomentThumbnailView(MatchFrameThumbnailService& frames, ThumbnailService* files,
                                                   Content content, QWidget* parent)
    : QWidget(parent), m_frames(frames), m_files(files), m_content(std::move(content)),
      m_spinner(new ActivitySpinner(this, kSpinnerSide)) {
    setFixedSize(sizeHint());
    updateSpinner();
}

MediaMomentThumbnailView::~MediaMomentThumbnailView() { cancelLoad(); }

QSize MediaMomentThumbnailView::sizeHint() const {
    return {std::max(1, qCeil(m_content.displaySize.width())), std::max(1, qCeil(m_content.displaySize.height()))};
}

void MediaMomentThumbnailView::setContent(Content content) {
    const bool restart = content.identity != m_content.identity;
    m_content = std::move(content);
    setFixedSize(sizeHint());
    if (restart) {
        cancelLoad();
        m_loaded = false;
        if (isVisible()) startLoad();
    }
    updateSpinner();
    update();
}

MediaMomentThumbnailView::Showing MediaMomentThumbnailView::showing() const {
    if (m_image) return Showing::image;
    if (m_content.mediaKind == MediaKind::video && !m_exhausted) return Showing::progress;
    return Showing::symbol;
}

std::string_view MediaMomentThumbnailView::symbolName() const { return kindSymbol(m_content.mediaKind); }

void MediaMomentThumbnailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A load that ran to its end is kept; one cut short starts again.
    if (!m_loaded) startLoad();
}

void MediaMomentThumbnailView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    cancelLoad();
}

void MediaMomentThumbnailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

bool MediaMomentThumbnailView::event(QEvent* event) {
    if (event->type() == detail::designContextChangeEvent()) update();
    return QWidget::event(event);
}

void MediaMomentThumbnailView::startLoad() {
    cancelLoad();
    const std::uint64_t generation = m_generation;
    m_exhausted = false;
    switch (m_content.mediaKind) {
    case MediaKind::image:
    case MediaKind::document:
        m_image.reset();
        m_loading = true;
        loadFileThumbnail(generation);
        break;
    case MediaKind::video:
        if (auto cached = m_frames.cachedThumbnail(m_content.mediaURL, m_content.seconds, m_content.displaySize)) {
            m_image = std::move(cached->image);
            finishLoad(generation);
            break;
        }
        m_image.reset();
        m_loading = true;
        m_frameRequest = m_frames.thumbnail(
            m_content.mediaURL, m_content.seconds, m_content.displaySize,
            [this, generation](const MatchFrameThumbnailService::Answer& answer) {
                if (generation != m_generation) return;
                if (answer.frame) {
                    m_image = answer.frame->image;
                    finishLoad(generation);
                } else {
                    loadFileThumbnail(generation);
                }
            });
        break;
    case MediaKind::folder:
    case MediaKind::audio:
    case MediaKind::other:
        finishLoad(generation);
        break;
    }
    updateSpinner();
    update();
}

void MediaMomentThumbnailView::loadFileThumbnail(std::uint64_t generation) {
    const auto settle = [this, generation](const QImage& image) {
        if (generation != m_generation) return;
        if (!image.isNull())
            m_image = image;
        else if (m_content.mediaKind != MediaKind::video)
            m_image.reset();
        else
            m_exhausted = true;  // neither a frame nor a thumbnail: the symbol, not a spinner for ever
        finishLoad(generation);
    };
    if (!m_files) return settle(QImage());
    const FileItem item = FileItem::placeholder(m_content.mediaURL, m_content.mediaURL.filename().string(), false,
                                                m_content.mediaKind, false, std::nullopt);
    // The service answers once, later, with the thumbnail (or the file's
    // icon) or nothing; dropping the waiter drops the answer.
    m_fileWaiter = m_files->thumbnail(item, momentTileThumbnailBucket(m_content.displaySize),
                                      [settle](std::optional<QImage> image) { settle(image.value_or(QImage())); });
}

void MediaMomentThumbnailView::finishLoad(std::uint64_t generation) {
    if (generation != m_generation) return;
    m_loading = false;
    m_loaded = true;
    updateSpinner();
    update();
}

void MediaMomentThumbnailView::cancelLoad() {
    // Answers of the old generation are dropped even if one is on its way.
    ++m_generation;
    m_loading = false;
    m_frameRequest.reset();
    m_fileWaiter = ThumbnailWaiter();
}

void MediaMomentThumbnailView::updateSpinner() {
    const bool spinning = showing() == Showing::progress;
    m_spinner->setVisible(spinning);
    m_spinner->setSpinning(spinning);
}

void MediaMomentThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF tile(QPointF(0, 0), m_content.displaySize);
    painter.setClipRect(tile);
    const TovrinDesignContext context = tovrinDesign(this);
    const TovrinColorRole role = kindRole(m_content.mediaKind);
    if (m_content.showsTileBackground)
        fillShape(painter, TovrinShape::roundedRectangle(8), tile, withOpacity(appKitColor(role, context), 0.14));
    if (m_image) {
        painter.drawImage(pictureRect(m_image->size(), tile, m_content.contentMode), *m_image);
        return;
    }
    if (showing() != Showing::symbol) return;  // the spinner draws itself
    const double side = momentTileSymbolPointSize(m_content.displaySize.height());
    if (side <= 0) return;
    const QColor ink = TovrinForegroundModifier{context, role}.color();
    const QPixmap symbol =
        symbolPixmap(symbolName(), ink, QSize(qCeil(side), qCeil(side)), devicePixelRatioF());
    painter.drawPixmap(QRectF(tile.center().x() - side / 2, tile.center().y() - side / 2, side, side), symbol,
                       QRectF(symbol.rect()));
}

}  // namespace tovrin
