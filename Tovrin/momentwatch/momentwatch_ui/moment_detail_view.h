#pragma once
// The Moment detail of the gallery's preview: the media area (the gallery
// player when one was made for this Moment, else its still tile), the
// information column (kind, tags, text, time range, file, folder, the
// unavailable label, Open and Show Source side by side or stacked), and the
// caption that overlays the media in the narrow form.
//
//   auto* detail = new MomentDetailView(actions, &frames, &thumbnails);
//   detail->setWide(width >= MomentDetailView::kWideWidth);
//   detail->present({match, unavailable, gallery.playerFor(match.id())});
//
// Draws what it is given; the player is the caller's. Main thread only.

#include "Tovrin/momentwatch/moment_match.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>
#include <string>

class QLabel;
class QMediaPlayer;
class QPushButton;
class QStackedWidget;

namespace tovrin {

class ElidingLabel;
class FirstFittingRow;
class GalleryVideoPlayerView;
class MatchFrameThumbnailService;
class MomentTagChips;
class MediaMomentThumbnailView;
class ThumbnailService;

struct MomentDetailInputs {
    MomentMatch match;
    bool sourceUnavailable = false;
    QMediaPlayer* player = nullptr;  // made for this Moment, or none
};

struct MomentDetailActions {
    std::function<void(const MomentMatch&)> open;
    std::function<void(const std::string& mediaPath)> revealSource;
    std::function<void()> togglePlayback;
};

// "Open at <start>" for video and audio, else "Open".
QString openMomentLabel(const MomentMatch& match);
// "Moment" for video and audio, else the kind's name; and its symbol.
QString momentDetailKindTitle(const MomentMatch& match);
const char* momentDetailKindSymbol(const MomentMatch& match);
// "start – end · length" for video and audio; empty otherwise.
QString momentDetailTimeLine(const MomentMatch& match);
// The narrow caption's subtitle: "start – end · file" for video and audio,
// else the file name, or nothing for a tag Moment of an untranscribed file.
QString momentDetailCaptionSubtitle(const MomentMatch& match);

class MomentDetailView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kOpenIdentifier[] = "moment.detail.open";
    static constexpr int kWideWidth = 620;
    static constexpr QSize kTileSize{880, 495};

    MomentDetailView(MomentDetailActions actions, MatchFrameThumbnailService* frames, ThumbnailService* files,
                     QWidget* parent = nullptr);
    ~MomentDetailView() override;

    void present(MomentDetailInputs inputs);
    // The still's services from now on (none: the kind's symbol).
    void setThumbnails(MatchFrameThumbnailService* frames, ThumbnailService* files);
    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    const std::optional<MomentDetailInputs>& inputs() const { return m_inputs; }

    bool showsPlayer() const;
    GalleryVideoPlayerView* playerView() const { return m_playerView; }
    MediaMomentThumbnailView* tile() const { return m_tile; }
    QWidget* info() const { return m_info; }
    QWidget* caption() const { return m_caption; }
    MomentTagChips* tagChips() const { return m_tags; }
    FirstFittingRow* actionsRow() const { return m_actionsRow; }
    QLabel* kindLabel() const { return m_kind; }
    QLabel* timeLabel() const { return m_time; }
    ElidingLabel* fileLabel() const { return m_file; }
    QWidget* unavailableLabel() const { return m_unavailable; }
    QString text() const;
    QString captionTitle() const;
    QString captionSubtitle() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();
    void open();

    MomentDetailActions m_actions;
    std::optional<MomentDetailInputs> m_inputs;
    bool m_wide = true;
    QWidget* m_media;       // 16:9 box holding the pages
    QStackedWidget* m_pages;
    GalleryVideoPlayerView* m_playerView;
    MediaMomentThumbnailView* m_tile = nullptr;
    QWidget* m_symbolTile = nullptr;  // without a thumbnail service
    QWidget* m_info;
    QLabel* m_kindIcon;
    QLabel* m_kind;
    MomentTagChips* m_tags;
    QWidget* m_text;
    QLabel* m_time;
    ElidingLabel* m_file;
    ElidingLabel* m_folder;
    QWidget* m_unavailable;
    FirstFittingRow* m_actionsRow;
    std::vector<QPushButton*> m_openButtons;  // side by side, stacked
    QWidget* m_caption;
    MomentTagChips* m_captionTags;
    QWidget* m_captionTitle;
    QLabel* m_captionSubtitle;
};

}  // namespace tovrin
