/*
 * Draws a media tile and runs the load that fills it. Showing the widget, or giving a visible one
 * a new identity, enters startLoad, which takes a picture from the frame service or the file
 * service, or settles without one; finishLoad then records the end and repaints. Each load carries
 * the value m_generation had at its start, and cancelLoad raises that counter, so a late answer
 * finds a mismatch and changes nothing. The painting helpers hold no widget state, so other code
 * can draw the same tile through paintMomentTile.
 */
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
#include <type_traits>

namespace tovrin {
namespace detail {
QEvent::Type designContextChangeEvent();  // design_widgets.cpp
}  // namespace detail

namespace {

constexpr int kSpinnerSide = 16;  // the small control size

}  // namespace

// Both sides must fit, and sizes are tried from small to large: 120 × 90 takes galleryStrip, while
// 120 × 110 is too tall for its 100 points and takes grid.
ThumbnailSizeBucket momentTileThumbnailBucket(QSizeF displaySize) {
    const auto within = [displaySize](ThumbnailSizeBucket bucket) {
        const QSize points = thumbnailPointSize(bucket);
        return displaySize.width() <= points.width() && displaySize.height() <= points.height();
    };
    if (within(ThumbnailSizeBucket::galleryStrip)) return ThumbnailSizeBucket::galleryStrip;
    if (within(ThumbnailSizeBucket::grid)) return ThumbnailSizeBucket::grid;
    return ThumbnailSizeBucket::galleryPreview;
}

// Grows with the tile up to a height of 75 points: 50 gives 20, while 90 would give 36 and is held
// at 30.
double momentTileSymbolPointSize(double displayHeight) { return std::min(0.4 * displayHeight, 30.0); }

TovrinColorRole momentTileKindRole(MediaKind kind) {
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

// Folders land in the default too and share the document symbol with other files, although
// momentTileKindRole gives them their own colour.
std::string_view momentTileSymbolName(MediaKind kind) {
    switch (kind) {
    case MediaKind::image: return "photo";
    case MediaKind::video: return "play.rectangle";
    case MediaKind::audio: return "waveform";
    default: return "doc";
    }
}

// The picture's shape is kept in both modes. A 1920 × 1080 picture in a 120 × 90 tile becomes 120
// × 67.5 at y 11.25 with fit, and 160 × 90 at x -20 with fill, where the painter's clip cuts the
// overhang. An empty picture has no ratio to keep and gets the whole tile.
QRectF momentTilePictureRect(QSizeF picture, const QRectF& tile, MomentTileContentMode mode) {
    if (picture.isEmpty()) return tile;
    picture.scale(tile.size(), mode == MomentTileContentMode::fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    return {tile.center().x() - picture.width() / 2, tile.center().y() - picture.height() / 2, picture.width(),
            picture.height()};
}

namespace {

template <typename Picture>
void paintTile(QPainter& painter, const QRectF& tile, MediaKind kind, const Picture* picture,
               MomentTileContentMode mode, bool tileBackground, bool symbol, const TovrinDesignContext& design,
               qreal devicePixelRatio) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Intersecting keeps a clip the caller has already set, so a row painted half out of view
    // stays inside it; restore undoes it.
    painter.setClipRect(tile, Qt::IntersectClip);
    const TovrinColorRole role = momentTileKindRole(kind);
    if (tileBackground)
        fillShape(painter, TovrinShape::roundedRectangle(8), tile, withOpacity(appKitColor(role, design), 0.14));
    if (picture && !picture->isNull()) {
        // Layout uses the logical size, the source rectangle raw pixels: a 240 × 180 picture with
        // ratio 2 is laid out as 120 × 90 yet read in full.
        const QSizeF size = QSizeF(picture->size()) / picture->devicePixelRatio();
        const QRectF source(QPointF(0, 0), QSizeF(picture->size()));
        if constexpr (std::is_same_v<Picture, QImage>)
            painter.drawImage(momentTilePictureRect(size, tile, mode), *picture, source);
        else
            painter.drawPixmap(momentTilePictureRect(size, tile, mode), *picture, source);
    } else if (symbol) {
        const double side = momentTileSymbolPointSize(tile.height());
        if (side > 0) {
            const QColor ink = TovrinForegroundModifier{design, role}.color();
            const QPixmap drawn = symbolPixmap(momentTileSymbolName(kind), ink, QSize(qCeil(side), qCeil(side)),
                                               devicePixelRatio);
            painter.drawPixmap(QRectF(tile.center().x() - side / 2, tile.center().y() - side / 2, side, side), drawn,
                               QRectF(drawn.rect()));
        }
    }
    painter.restore();
}

}  // namespace

void paintMomentTile(QPainter& painter, const QRectF& tile, MediaKind kind, const QImage* picture,
                     MomentTileContentMode mode, bool tileBackground, bool symbol, const TovrinDesignContext& design,
                     qreal devicePixelRatio) {
    paintTile(painter, tile, kind, picture, mode, tileBackground, symbol, design, devicePixelRatio);
}

void paintMomentTile(QPainter& painter, const QRectF& tile, MediaKind kind, const QPixmap* picture,
                     MomentTileContentMode mode, bool tileBackground, bool symbol, const TovrinDesignContext& design,
                     qreal devicePixelRatio) {
    paintTile(painter, tile, kind, picture, mode, tileBackground, symbol, design, devicePixelRatio);
}

MediaMomentThumbnailView::MediaMomentThumbnailView(MatchFrameThumbnailService& frames, ThumbnailService* files,
                                                   Content content, QWidget* parent)
    : QWidget(parent), m_frames(frames), m_files(files), m_content(std::move(content)),
      m_spinner(new ActivitySpinner(this, kSpinnerSide)) {
    setFixedSize(sizeHint());
    updateSpinner();
}

// The callbacks hold this, so the load is ended before the members go.
MediaMomentThumbnailView::~MediaMomentThumbnailView() { cancelLoad(); }

QSize MediaMomentThumbnailView::sizeHint() const {
    // Rounded up so that a fractional tile isn't cut off, and at least 1 × 1 for an empty size.
    return {std::max(1, qCeil(m_content.displaySize.width())), std::max(1, qCeil(m_content.displaySize.height()))};
}

void MediaMomentThumbnailView::setContent(Content content) {
    // Compared before m_content is replaced. Only the identity counts: a new size, time or mode
    // under the same identity is repainted with the picture already held. A hidden tile just loses
    // m_loaded, and showEvent starts the load later.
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

// A held picture wins over everything. A video without one counts as in progress even before its
// load starts, until m_exhausted is set; the other kinds never show the spinner.
MediaMomentThumbnailView::Showing MediaMomentThumbnailView::showing() const {
    if (m_image) return Showing::image;
    if (m_content.mediaKind == MediaKind::video && !m_exhausted) return Showing::progress;
    return Showing::symbol;
}

std::string_view MediaMomentThumbnailView::symbolName() const { return momentTileSymbolName(m_content.mediaKind); }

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
    // Colours are looked up while painting, so a repaint is enough to take on the new design.
    if (event->type() == detail::designContextChangeEvent()) update();
    return QWidget::event(event);
}

void MediaMomentThumbnailView::startLoad() {
    // Raises the generation first, so the number captured next belongs to this load alone.
    cancelLoad();
    const std::uint64_t generation = m_generation;
    m_exhausted = false;
    switch (m_content.mediaKind) {
    case MediaKind::image:
    case MediaKind::document:
        m_image.reset();
        // Set before the call, because without a file service loadFileThumbnail finishes at once
        // and clears it again.
        m_loading = true;
        loadFileThumbnail(generation);
        break;
    case MediaKind::video:
        // A cached frame ends the load within this call, with no request to wait for.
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
                // A missing frame isn't the end: the same generation goes on to the file's
                // thumbnail, and m_loading stays true meanwhile.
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
    // Captures the generation by value, so an answer for load 3 is dropped once hiding the tile
    // has made the counter 4.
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

// Leaves m_image and m_loaded alone, so a finished picture survives hiding and isn't loaded again.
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
    const QRectF tile(QPointF(0, 0), m_content.displaySize);
    // While a video loads the spinner draws itself over the bare tint.
    paintMomentTile(painter, tile, m_content.mediaKind, m_image ? &*m_image : nullptr, m_content.contentMode,
                    m_content.showsTileBackground, showing() == Showing::symbol, tovrinDesign(this),
                    devicePixelRatioF());
}

}  // namespace tovrin
