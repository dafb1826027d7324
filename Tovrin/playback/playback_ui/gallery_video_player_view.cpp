/*
 * Lays a click layer over a video surface, above a bar of controls for a player owned elsewhere.
 * The button and slider act on the player directly, while the player's signals all lead to
 * refreshControls(), which rereads the whole state instead of tracking what changed. setPlayer()
 * moves the video output and the signal connections from one player to the next; with no player
 * the controls are disabled.
 */
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/uikit/automation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <limits>

namespace tovrin {
namespace {

QString clockText(qint64 ms) { return QString::fromStdString(MomentCitation::timestamp(double(ms) / 1000.0)); }

}  // namespace

GalleryVideoPlayerView::GalleryVideoPlayerView(QWidget* parent) : QWidget(parent) {
    // The video widget loads Qt Multimedia's backend: FFmpeg's, unless one is named.
    preferFfmpegMediaBackend();
    setAutomationIdentifier(this, kGalleryPlayerID);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_stage = new QWidget(this);
    m_stage->setAttribute(Qt::WA_StyledBackground, true);
    m_stage->setStyleSheet(QStringLiteral("background: black;"));
    m_video = new QVideoWidget(m_stage);
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    m_picture = new QWidget(m_stage);
    setAutomationIdentifier(m_picture, kGalleryPlayerPictureID);
    // The layer gets no background of its own, since it lies over the picture only to take its
    // mouse events.
    m_picture->setAttribute(Qt::WA_NoSystemBackground, true);
    m_picture->setAttribute(Qt::WA_TranslucentBackground, true);
    m_picture->installEventFilter(this);
    // The video and the click layer are in no layout; this filter resizes them with the stage.
    m_stage->installEventFilter(this);
    m_picture->raise();
    layout->addWidget(m_stage, 1);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    m_playPause = new QToolButton(bar);
    m_playPause->setAutoRaise(true);
    setAutomationIdentifier(m_playPause, kGalleryPlayerPlayPauseID);
    connect(m_playPause, &QToolButton::clicked, this, [this] {
        // The pointer also turns null when the owner deletes the player, so it is tested at each
        // use.
        if (!m_player) return;
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    m_position = new QSlider(Qt::Horizontal, bar);
    setAutomationIdentifier(m_position, kGalleryPlayerPositionID);
    m_position->setAccessibleName(tr("Playback position"));
    m_position->setToolTip(tr("Drag to move through the video"));
    // sliderMoved comes from dragging. The setValue() in refreshControls() runs only while the
    // slider is not held, so normal progress does not seek the player.
    connect(m_position, &QSlider::sliderMoved, this, [this](int ms) {
        if (m_player) m_player->setPosition(ms);
    });
    m_time = new QLabel(bar);
    setAutomationIdentifier(m_time, kGalleryPlayerTimeID);
    row->addWidget(m_playPause);
    row->addWidget(m_position, 1);
    row->addWidget(m_time);
    layout->addWidget(bar);
    refreshControls();
}

GalleryVideoPlayerView::~GalleryVideoPlayerView() {
    // The output is taken back only if it is still this view's; another view may have claimed the
    // player since. It must happen here, before the base class deletes the video widget.
    if (m_player && m_player->videoOutput() == m_video) m_player->setVideoOutput(nullptr);
}

void GalleryVideoPlayerView::setPlayer(QMediaPlayer* player) {
    if (player == m_player) return;
    // Otherwise the old player would go on refreshing this view, and one set again later would be
    // connected twice.
    for (const auto& connection : m_connections) disconnect(connection);
    m_connections.clear();
    if (m_player && m_player->videoOutput() == m_video) m_player->setVideoOutput(nullptr);
    m_player = player;
    ++m_playerChanges;
    if (m_player) {
        m_player->setVideoOutput(m_video);
        m_connections << connect(m_player, &QMediaPlayer::positionChanged, this, [this] { refreshControls(); })
                      << connect(m_player, &QMediaPlayer::durationChanged, this, [this] { refreshControls(); })
                      << connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { refreshControls(); });
    }
    refreshControls();
}

void GalleryVideoPlayerView::refreshControls() {
    const bool has = m_player != nullptr;
    const bool playing = has && m_player->playbackState() == QMediaPlayer::PlayingState;
    m_playPause->setEnabled(has);
    m_playPause->setText(playing ? QStringLiteral("\u23F8") : QStringLiteral("\u25B6"));
    m_playPause->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    m_playPause->setToolTip(playing ? tr("Pause the video") : tr("Play the video"));
    const qint64 duration = has ? m_player->duration() : 0;
    const qint64 position = has ? m_player->position() : 0;
    m_position->setEnabled(has && duration > 0);
    // The slider counts milliseconds in an int, so the range stops at 2147483647, nearly 25 days.
    // It is set before the value because a slider clamps its value to the range: 5000 against an
    // old range of 0 to 0 would become 0.
    m_position->setRange(0, int(std::min<qint64>(duration, std::numeric_limits<int>::max())));
    // While the user holds the handle, playback must not pull it away.
    if (!m_position->isSliderDown()) m_position->setValue(int(std::min<qint64>(position, m_position->maximum())));
    m_time->setText(clockText(position) + QStringLiteral(" / ") + clockText(duration));
}

void GalleryVideoPlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_video->setGeometry(m_stage->rect());
    m_picture->setGeometry(m_stage->rect());
}

bool GalleryVideoPlayerView::eventFilter(QObject* watched, QEvent* event) {
    // The stage can change size when the view does not, for instance when the bar's height
    // changes.
    if (watched == m_stage && event->type() == QEvent::Resize) {
        m_video->setGeometry(m_stage->rect());
        m_picture->setGeometry(m_stage->rect());
    }
    if (watched != m_picture) return QWidget::eventFilter(watched, event);
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    // False lets the event go on to the picture widget, as for other buttons and events that are
    // not mouse events.
    if (!mouse || mouse->button() != Qt::LeftButton) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        if (onSingleClick) onSingleClick();
        // The press is consumed even when no action is set.
        return true;
    }
    // Qt delivers the second press of a double click as this type, not as another press, so
    // onSingleClick runs once before onDoubleClick, not twice.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (onDoubleClick) onDoubleClick();
        return true;
    }
    return false;
}

}  // namespace tovrin
