#pragma once
// The picture of one search match. MatchFrameThumbnailView is the Moment
// tile for a match (its file, kind, picture time and identity); the painted
// rows and cards draw the same picture through MatchFrameThumbnails, which
// keeps the pictures by match identifier and display size.
//
//   MatchFrameThumbnails pictures(state.matchThumbnails(), &state.thumbnailService());
//   pictures.repaintRowsIn(listView);                    // an answer repaints its match's rows only
//   pictures.paint(painter, rect, match, MatchFrameDisplaySize::row, design);  // in a delegate
//   pictures.keepLoadsOnly(visibleMatchIds);             // rows scrolled away stop loading
//
// A video asks the Moment-frame service, then the file's thumbnail; an image
// or a document its file thumbnail; audio, folders and other files show
// their kind's symbol. A picture that could not be made is remembered and
// not asked for again. Main thread only.

#include "Tovrin/design/design_context.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/searchresults/model/match_frames.h"
#include "Tovrin/thumbnails/thumbnails_ui/media_moment_thumbnail_view.h"
#include "Tovrin/transcriptsearch/search_result.h"

#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSize>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <QSet>

class QAbstractItemView;
class QPainter;

namespace tovrin {

// The kind a match's file is pictured as (by its path).
MediaKind matchMediaKind(const SearchMatch& match);

// The Moment tile's content for a match at a display size: the match's
// file and kind, its picture time, the match identifier as identity, fill,
// on the kind's tinted tile.
MediaMomentThumbnailView::Content matchFrameTileContent(const SearchMatch& match, QSizeF displaySize);

// The Moment tile of one match.
class MatchFrameThumbnailView final : public QWidget {
public:
    MatchFrameThumbnailView(MatchFrameThumbnailService& frames, ThumbnailService* files, const SearchMatch& match,
                            QSizeF displaySize, QWidget* parent = nullptr);
    void setMatch(const SearchMatch& match, QSizeF displaySize);
    MediaMomentThumbnailView* tile() const { return m_tile; }
    QSize sizeHint() const override;

private:
    MediaMomentThumbnailView* m_tile;
};

class MatchFrameThumbnails final : public QObject {
    Q_OBJECT
public:
    // What to draw for a match now: its picture once made, else the symbol
    // of its kind (while it loads, or when none could be made).
    struct Picture {
        QPixmap pixmap;  // null while there is none
        MediaKind kind = MediaKind::other;
        std::string_view symbol;
        bool loading = false;
        bool failed = false;
        bool hasPicture() const { return !pixmap.isNull(); }
    };

    // The pictures kept, in KiB of pixels (a row's is about 75, a card's
    // about 800); the least recently asked go first.
    static constexpr qsizetype kPictureCostLimitKiB = 96 * 1024;

    // files may be null: no file thumbnails, symbols instead.
    explicit MatchFrameThumbnails(MatchFrameThumbnailService& frames, ThumbnailService* files = nullptr,
                                  QObject* parent = nullptr);
    ~MatchFrameThumbnails() override;

    // The picture of match at size; starts its load when it has none, is
    // not loading and has not failed.
    Picture picture(const SearchMatch& match, QSizeF size);
    // Draws it as the Moment tile does into rect (tinted tile, the picture
    // covering it, else the symbol); starts the load like picture().
    void paint(QPainter& painter, const QRectF& rect, const SearchMatch& match, QSizeF size,
               const TovrinDesignContext& design, qreal devicePixelRatio = 1);

    // Repaints, on each arrival, the rows of view whose identity
    // (KeyedItemModel::IdentityRole, or role) is the arrived match; other
    // rows are left alone. Ends with the view.
    void repaintRowsIn(QAbstractItemView* view, int role = -1);

    // Cancels the loads of every match not in ids (the rows no longer
    // shown); their pictures come again when asked for.
    void keepLoadsOnly(const std::set<std::string>& ids);
    void cancelAll();

    bool isLoading(const std::string& id, QSizeF size) const;
    bool hasFailed(const std::string& id, QSizeF size) const;
    std::size_t loadCount() const { return m_loads.size(); }

signals:
    // A picture (or the knowledge that there is none) arrived for the match
    // with this identifier at this size.
    void arrived(const QString& id, QSize size);

private:
    struct Load;
    static QString key(const std::string& id, QSizeF size);
    void start(const SearchMatch& match, QSizeF size, const QString& key, MediaKind kind);
    void loadFileThumbnail(const QString& key);
    void settle(const QString& key, const QImage& image);

    MatchFrameThumbnailService& m_frames;
    ThumbnailService* m_files;
    QCache<QString, QPixmap> m_pictures{kPictureCostLimitKiB};
    QSet<QString> m_failed;
    std::map<QString, std::unique_ptr<Load>> m_loads;
};

}  // namespace tovrin
