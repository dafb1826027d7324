#pragma once
// The small picture that stands for one Moment (or one media file) in the
// search results, the Moment Watch results and the merge review. A video
// shows its frame at the Moment's time from the Moment-frame service, then
// falls back to the file's thumbnail, then to the video symbol; an image
// or document shows the file's thumbnail or its symbol; audio, folders and
// other files show their symbol. While a picture loads a video shows a
// spinner and the others their symbol.
//
//   MediaMomentThumbnailView::Content c{video, MediaKind::video, 12.5, QSizeF(120, 90), "moment-7"};
//   auto* tile = new MediaMomentThumbnailView(state.matchThumbnails(), &state.thumbnailService(), c, parent);
//   tile->setContent(next);        // another identity restarts the load
//
// The load starts when the tile is shown and is cancelled when it is hidden
// or its identity changes; a cancelled load never changes the picture.
// Main thread only.

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_context.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"
#include "Tovrin/thumbnails/thumbnail_service.h"

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

class ActivitySpinner;

// The file thumbnail size the tile asks for: up to 140 × 100 points
// galleryStrip, else up to 240 × 180 grid, else galleryPreview.
ThumbnailSizeBucket momentTileThumbnailBucket(QSizeF displaySize);
// min(0.4 × height, 30) points.
double momentTileSymbolPointSize(double displayHeight);

// How a tile fits its picture: whole (fit) or covering it (fill).
enum class MomentTileContentMode { fit = 1, fill };
// The colour role a kind tints its tile and symbol with.
TovrinColorRole momentTileKindRole(MediaKind kind);
// The symbol standing for a kind without a picture.
std::string_view momentTileSymbolName(MediaKind kind);
// The picture's rectangle in the tile, centred: whole (fit) or covering the
// tile (fill, the rest clipped by the tile).
QRectF momentTilePictureRect(QSizeF picture, const QRectF& tile, MomentTileContentMode mode);
// Paints a tile as the Moment tile does, so painted rows and cards look the
// same: the kind's tint (when tileBackground), then the picture clipped to
// the tile, else the kind's symbol unless symbol is false (a spinner instead).
void paintMomentTile(QPainter& painter, const QRectF& tile, MediaKind kind, const QImage* picture,
                     MomentTileContentMode mode, bool tileBackground, bool symbol, const TovrinDesignContext& design,
                     qreal devicePixelRatio);
void paintMomentTile(QPainter& painter, const QRectF& tile, MediaKind kind, const QPixmap* picture,
                     MomentTileContentMode mode, bool tileBackground, bool symbol, const TovrinDesignContext& design,
                     qreal devicePixelRatio);

class MediaMomentThumbnailView final : public QWidget {
    Q_OBJECT
public:
    using ContentMode = MomentTileContentMode;

    struct Content {
        std::filesystem::path mediaURL;
        MediaKind mediaKind = MediaKind::other;
        double seconds = 0;  // the frame's time (video only)
        QSizeF displaySize{120, 90};
        std::string identity;  // a change restarts loading
        ContentMode contentMode = ContentMode::fill;
        bool showsTileBackground = true;
    };

    // What the tile shows now.
    enum class Showing { image = 1, progress, symbol };

    // files may be null: no file thumbnails, symbols instead. Where the
    // service answers nothing (no thumbnail and no icon) the symbol shows.
    MediaMomentThumbnailView(MatchFrameThumbnailService& frames, ThumbnailService* files, Content content,
                             QWidget* parent = nullptr);
    ~MediaMomentThumbnailView() override;

    const Content& content() const { return m_content; }
    void setContent(Content content);

    const std::optional<QImage>& image() const { return m_image; }
    Showing showing() const;
    // The symbol shown, or would be shown when no picture is.
    std::string_view symbolName() const;
    bool isLoading() const { return m_loading; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void startLoad();
    void cancelLoad();
    void loadFileThumbnail(std::uint64_t generation);
    void finishLoad(std::uint64_t generation);
    void updateSpinner();

    MatchFrameThumbnailService& m_frames;
    ThumbnailService* m_files;
    Content m_content;
    std::optional<QImage> m_image;
    bool m_loading = false;
    bool m_exhausted = false;  // the last video load found neither a frame nor a file thumbnail
    bool m_loaded = false;     // a load of the current identity ran to its end
    std::uint64_t m_generation = 0;
    std::unique_ptr<MatchFrameThumbnailService::Request> m_frameRequest;
    ThumbnailWaiter m_fileWaiter;
    ActivitySpinner* m_spinner;
};

}  // namespace tovrin
