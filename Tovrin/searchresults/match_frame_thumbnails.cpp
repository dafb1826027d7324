/*
 * Supplies the pictures of search matches, either in a tile widget or painted from a cache.
 * picture() answers from m_pictures or m_failed; otherwise start() enters a Load in m_loads and
 * asks for a video frame or a file thumbnail, the latter also standing in when a video yields no
 * frame. A load that finishes ends in settle(), which moves its key to m_pictures or m_failed and
 * emits arrived, and repaintRowsIn turns that signal into row repaints.
 */
#include "Tovrin/searchresults/match_frame_thumbnails.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/searchresults/model/match_row_text.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>
#include <filesystem>

namespace tovrin {

MediaKind matchMediaKind(const SearchMatch& match) {
    return classifyMediaKind(match.file.filePath, std::nullopt, false).kind;
}

MediaMomentThumbnailView::Content matchFrameTileContent(const SearchMatch& match, QSizeF displaySize) {
    MediaMomentThumbnailView::Content content;
    content.mediaURL = std::filesystem::path(match.file.filePath);
    content.mediaKind = matchMediaKind(match);
    content.seconds = matchPictureSeconds(match);
    content.displaySize = displaySize;
    content.identity = match.id();
    content.contentMode = MomentTileContentMode::fill;
    content.showsTileBackground = true;
    return content;
}

MatchFrameThumbnailView::MatchFrameThumbnailView(MatchFrameThumbnailService& frames, ThumbnailService* files,
                                                 const SearchMatch& match, QSizeF displaySize, QWidget* parent)
    : QWidget(parent),
      m_tile(new MediaMomentThumbnailView(frames, files, matchFrameTileContent(match, displaySize), this)) {
    // The fixed size follows the tile's hint, so it has to be set again whenever setMatch changes
    // the content.
    setFixedSize(m_tile->sizeHint());
}

void MatchFrameThumbnailView::setMatch(const SearchMatch& match, QSizeF displaySize) {
    m_tile->setContent(matchFrameTileContent(match, displaySize));
    setFixedSize(m_tile->sizeHint());
}

QSize MatchFrameThumbnailView::sizeHint() const { return m_tile->sizeHint(); }

// One picture being made, held in m_loads under its key. It owns the request and the waiter, so
// erasing the entry is what cancels the work.
struct MatchFrameThumbnails::Load {
    std::string id;
    QSize size;
    std::filesystem::path file;
    MediaKind kind = MediaKind::other;
    std::unique_ptr<MatchFrameThumbnailService::Request> frame;
    ThumbnailWaiter fileWaiter;
};

MatchFrameThumbnails::MatchFrameThumbnails(MatchFrameThumbnailService& frames, ThumbnailService* files,
                                           QObject* parent)
    : QObject(parent), m_frames(frames), m_files(files) {}

// The completions capture this, so outstanding loads are dropped before the object goes.
MatchFrameThumbnails::~MatchFrameThumbnails() { cancelAll(); }

// The size is rounded to whole points, so 63.6 by 40.2 gives "id|64x40", and sizes that round
// alike share one picture, one load and one failure.
QString MatchFrameThumbnails::key(const std::string& id, QSizeF size) {
    const QSize points = size.toSize();
    return QString::fromStdString(id) + QLatin1Char('|') + QString::number(points.width()) + QLatin1Char('x') +
           QString::number(points.height());
}

MatchFrameThumbnails::Picture MatchFrameThumbnails::picture(const SearchMatch& match, QSizeF size) {
    Picture answer;
    answer.kind = matchMediaKind(match);
    answer.symbol = momentTileSymbolName(answer.kind);
    // Audio, folders and other files have no picture to make.
    if (answer.kind != MediaKind::video && answer.kind != MediaKind::image && answer.kind != MediaKind::document)
        return answer;
    const std::string id = match.id();
    const QString k = key(id, size);
    // The cache owns the pixmap and may delete it on a later insert, so the answer takes a copy,
    // which shares the pixels.
    if (const QPixmap* held = m_pictures.object(k)) {
        answer.pixmap = *held;
        return answer;
    }
    if (m_failed.contains(k)) {
        answer.failed = true;
        return answer;
    }
    // Delegates ask on every paint; the check lets one key have a single load at a time.
    if (!m_loads.count(k)) start(match, size, k, answer.kind);
    // A cached frame may have answered at once.
    if (const QPixmap* held = m_pictures.object(k)) {
        answer.pixmap = *held;
        return answer;
    }
    answer.failed = m_failed.contains(k);
    answer.loading = m_loads.count(k) != 0;
    return answer;
}

void MatchFrameThumbnails::paint(QPainter& painter, const QRectF& rect, const SearchMatch& match, QSizeF size,
                                 const TovrinDesignContext& design, qreal devicePixelRatio) {
    const Picture shown = picture(match, size);
    paintMomentTile(painter, rect, shown.kind, shown.hasPicture() ? &shown.pixmap : nullptr,
                    MomentTileContentMode::fill, true, true, design, devicePixelRatio);
}

void MatchFrameThumbnails::start(const SearchMatch& match, QSizeF size, const QString& k, MediaKind kind) {
    auto load = std::make_unique<Load>();
    load->id = match.id();
    load->size = size.toSize();
    load->file = std::filesystem::path(match.file.filePath);
    load->kind = kind;
    Load& started = *load;
    // Entered before anything is asked for, because settle() and loadFileThumbnail() look the key
    // up and do nothing without it. The reference stays valid since only the owning pointer moves.
    m_loads.emplace(k, std::move(load));
    if (kind != MediaKind::video) return loadFileThumbnail(k);
    const double seconds = matchPictureSeconds(match);
    // A cached frame settles inside this call, which erases the load, so started must not be used
    // afterwards.
    if (auto cached = m_frames.cachedThumbnail(started.file, seconds, size)) return settle(k, cached->image);
    started.frame = m_frames.thumbnail(started.file, seconds, size,
                                       [this, k](const MatchFrameThumbnailService::Answer& answer) {
                                           if (answer.frame)
                                               settle(k, answer.frame->image);
                                           else
                                               loadFileThumbnail(k);
                                       });
}

void MatchFrameThumbnails::loadFileThumbnail(const QString& k) {
    const auto found = m_loads.find(k);
    if (found == m_loads.end()) return;
    Load& load = *found->second;
    // With no file service the null image marks the key as failed, and the kind's symbol is shown
    // from then on.
    if (!m_files) return settle(k, QImage());
    const FileItem item =
        FileItem::placeholder(load.file, load.file.filename().string(), false, load.kind, false, std::nullopt);
    // The completion runs later, on the event loop; dropping the waiter
    // (a cancelled load) drops it uncalled.
    load.fileWaiter = m_files->thumbnail(item, momentTileThumbnailBucket(QSizeF(load.size)),
                                         [this, k](std::optional<QImage> image) { settle(k, image.value_or(QImage())); });
}

void MatchFrameThumbnails::settle(const QString& k, const QImage& image) {
    const auto found = m_loads.find(k);
    if (found == m_loads.end()) return;
    // Identifier and size are copied out because the erase below destroys the load that holds
    // them.
    const QString id = QString::fromStdString(found->second->id);
    const QSize size = found->second->size;
    // Both services run a completion from a copy of it, so the request or
    // waiter calling it may go now.
    m_loads.erase(found);
    if (image.isNull())
        m_failed.insert(k);
    else
        m_pictures.insert(k, new QPixmap(QPixmap::fromImage(image)),
                          std::max<qsizetype>(1, qsizetype(image.sizeInBytes() / 1024)));
    // Emitted last, so a slot that calls picture() finds the final state.
    emit arrived(id, size);
}

void MatchFrameThumbnails::repaintRowsIn(QAbstractItemView* view, int role) {
    if (!view) return;
    const int identityRole = role < 0 ? KeyedItemModel::IdentityRole : role;
    connect(this, &MatchFrameThumbnails::arrived, view, [view, identityRole](const QString& id, QSize) {
        QAbstractItemModel* model = view->model();
        if (!model) return;
        const QRect shown = view->viewport()->rect();
        for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
            const QModelIndex index = model->index(row, 0);
            // The size of the arrival is not compared: each row showing this match is repainted,
            // and the scan goes on after a hit.
            if (model->data(index, identityRole).toString() != id) continue;
            const QRect rect = view->visualRect(index);
            // A row scrolled out of view has no visible rectangle in the viewport and needs no
            // update.
            if (rect.intersects(shown)) view->viewport()->update(rect);
        }
    });
}

// Works on the match identifier, so a kept match keeps its loads at every size. Finished pictures
// and failures are untouched.
void MatchFrameThumbnails::keepLoadsOnly(const std::set<std::string>& ids) {
    for (auto it = m_loads.begin(); it != m_loads.end();) {
        if (ids.count(it->second->id))
            ++it;
        else
            it = m_loads.erase(it);  // the request and waiter cancel as they go
    }
}

// Dropped loads never reach settle(), so they emit nothing and are not marked as failed; the next
// picture() starts them afresh.
void MatchFrameThumbnails::cancelAll() { m_loads.clear(); }

bool MatchFrameThumbnails::isLoading(const std::string& id, QSizeF size) const { return m_loads.count(key(id, size)); }

bool MatchFrameThumbnails::hasFailed(const std::string& id, QSizeF size) const {
    return m_failed.contains(key(id, size));
}

}  // namespace tovrin
