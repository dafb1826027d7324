/*
 * Shows the playback controls and keeps them equal to the player that the selected item routes to.
 * User input goes out through methods that look up the route at each call and forward to the audio
 * or the video state. Changes come back as signals from the session and both players, which
 * scheduleSync gathers into a single sync that rewrites the widgets from one reading. The
 * m_syncing flag separates the two directions, so a slider moved by sync does not seek. The
 * players are held by shared ownership, the session only through a pointer that is checked before
 * use.
 */
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_transport.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/design/typography_role.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/viewerchrome/transport_labels.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_tag_range_control.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_volume_control.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tovrin {

// Takes one snapshot from a single player, so the values belong together. Every route other than
// audio is read from the video state.
QuickViewerTransportReading readQuickViewerTransport(const QuickViewerSession& session,
                                                     const QuickViewerOwnedViewers& viewers) {
    QuickViewerTransportReading reading;
    reading.route = routeQuickViewerTransport(session.selectedItem());
    if (reading.route == QuickViewerTransportRoute::audio) {
        const AudioViewerState& audio = viewers.audio();
        reading.currentTime = audio.currentTime();
        reading.duration = audio.duration();
        reading.isPlaying = audio.isPlaying();
        reading.isMuted = audio.isMuted();
        reading.volume = audio.volume();
    } else {
        const VideoViewerState& video = viewers.video();
        reading.currentTime = video.currentTime();
        reading.duration = video.duration();
        reading.isPlaying = video.isPlaying();
        reading.isMuted = video.isMuted();
        reading.volume = video.volume();
    }
    return reading;
}

QuickViewerTransport::QuickViewerTransport(QuickViewerSession& session, std::shared_ptr<QuickViewerOwnedViewers> viewers,
                                           AppStateAreas* appState, QWidget* parent)
    : QWidget(parent), m_session(&session), m_viewers(std::move(viewers)) {
    setAutomationIdentifier(this, InteractionID::QuickViewer::transport);
    tovrinMaterialBackground(this, TovrinMaterialRole::raisedCard, TovrinShape::rectangle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* scrubber = new QVBoxLayout;
    scrubber->setSpacing(1);
    // The tag lane needs the application's state and is not built without it; later code tests
    // m_tagLane before each use.
    if (appState) {
        m_tagLane = new ViewerTagRangeControl(appState->tags(), appState->services().userTags(), this);
        m_tagLane->setOnSeek([this](double seconds) { seek(seconds); });
        // Never the application's ranges: those are the library window's file's.
        m_tagLane->setExplicitRanges(std::vector<ViewerTagRange>{});
        scrubber->addWidget(m_tagLane);
    }
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setAccessibleName(QStringLiteral("Playback Position"));
    // The slider holds integers, so seconds are multiplied by kSliderScale on the way in and
    // divided by it on the way out. This range is for a duration of 0 and lasts until the first
    // sync.
    m_slider->setRange(0, static_cast<int>(quickViewerSliderUpperBound(0) * kSliderScale));
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // valueChanged fires for the user's moves and for setValue in sync alike. Without the flag
        // each time update from the player would be sent back to it as a seek to the rounded
        // position.
        if (!m_syncing) seek(static_cast<double>(value) / kSliderScale);
    });
    scrubber->addWidget(m_slider);
    layout->addLayout(scrubber);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    m_current = new QLabel(this);
    tovrinFont(m_current, TovrinTypographyRole::numericReadout);
    m_duration = new QLabel(this);
    tovrinFont(m_duration, TovrinTypographyRole::numericReadout);
    m_skipBack = new QToolButton(this);
    m_skipBack->setAutoRaise(true);
    m_skipBack->setAccessibleName(QStringLiteral("Skip Back"));
    connect(m_skipBack, &QToolButton::clicked, this, [this] { skip(-1); });
    m_playPause = new QPushButton(this);
    setAutomationIdentifier(m_playPause, InteractionID::QuickViewer::playPause);
    connect(m_playPause, &QPushButton::clicked, this, &QuickViewerTransport::togglePlayback);
    m_skipForward = new QToolButton(this);
    m_skipForward->setAutoRaise(true);
    m_skipForward->setAccessibleName(QStringLiteral("Skip Forward"));
    connect(m_skipForward, &QToolButton::clicked, this, [this] { skip(1); });
    // The callbacks only forward to the player; the control gets its displayed values back through
    // sync.
    m_volume = new ViewerVolumeControl(
        1, false, 92, [this] { toggleMute(); }, [this](float volume) { setVolume(volume); }, this);
    controls->addWidget(m_current);
    controls->addStretch(1);
    controls->addSpacing(8);
    controls->addWidget(m_skipBack);
    controls->addWidget(m_playPause);
    controls->addWidget(m_skipForward);
    controls->addSpacing(8);
    controls->addStretch(1);
    controls->addWidget(m_volume);
    controls->addWidget(m_duration);
    layout->addLayout(controls);

    connect(&session, &ObservableObject::changed, this, &QuickViewerTransport::scheduleSync);
    // Both players are watched, since a new selection can change the route at any time. m_viewers
    // is used because the viewers parameter was moved from and is null by now.
    connect(&m_viewers->audio(), &AudioViewerState::changed, this, &QuickViewerTransport::scheduleSync);
    connect(&m_viewers->video(), &ObservableObject::changed, this, &QuickViewerTransport::scheduleSync);
    sync();
}

// The route is looked up when the call is made, so a seek after a change of selection reaches the
// new item's player.
void QuickViewerTransport::seek(double seconds) {
    if (!m_session) return;
    if (routeQuickViewerTransport(m_session->selectedItem()) == QuickViewerTransportRoute::audio)
        m_viewers->audio().seek(seconds);
    else
        m_viewers->video().seek(seconds);
}

// The buttons pass -1 or 1, which gives the interval its sign: at 25 seconds with an interval of
// 10 the targets are 15 and 35.
void QuickViewerTransport::skip(int direction) {
    if (!m_session) return;
    const auto reading = readQuickViewerTransport(*m_session, *m_viewers);
    // The player clamps to 0 … duration.
    seek(reading.currentTime + direction * quickViewerSkipSeconds(reading.route));
}

void QuickViewerTransport::toggleMute() {
    if (!m_session) return;
    // Inverts the player's own flag and not the one on display, which can lag until the next sync.
    if (routeQuickViewerTransport(m_session->selectedItem()) == QuickViewerTransportRoute::audio)
        m_viewers->audio().setMuted(!m_viewers->audio().isMuted());
    else
        m_viewers->video().setMuted(!m_viewers->video().isMuted());
}

void QuickViewerTransport::setVolume(float volume) {
    if (!m_session) return;
    if (routeQuickViewerTransport(m_session->selectedItem()) == QuickViewerTransportRoute::audio)
        m_viewers->audio().setVolume(volume);
    else
        m_viewers->video().setVolume(volume);
}

// Replaces the empty list set in the constructor. Without a tag lane the ranges are dropped.
void QuickViewerTransport::setTagRanges(std::vector<ViewerTagRange> ranges) {
    if (m_tagLane) m_tagLane->setExplicitRanges(std::move(ranges));
}

void QuickViewerTransport::togglePlayback() {
    if (!m_session) return;
    if (routeQuickViewerTransport(m_session->selectedItem()) == QuickViewerTransportRoute::audio) {
        AudioViewerState& audio = m_viewers->audio();
        // Cleared before isPlaying is read, so the choice between pause and play rests on the
        // state left after the clearing.
        audio.clearRangePreview();
        if (audio.isPlaying()) audio.pause();
        else audio.play();
    } else {
        m_viewers->video().togglePlayback();
    }
    // Reported for both routes, and for pausing as well as starting.
    m_session->reportPlaybackActivity();
}

// Joins a burst of signals into one update: if the session and both players change in the same
// turn of the event loop, the first sets the timer and the other two return. With this as the
// timer's context, a destroyed widget gets no late call.
void QuickViewerTransport::scheduleSync() {
    if (m_syncScheduled) return;
    m_syncScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before sync runs, so a change signalled during it schedules another pass and is
        // not lost.
        m_syncScheduled = false;
        sync();
    });
}

void QuickViewerTransport::sync() {
    if (!m_session) return;
    const auto reading = readQuickViewerTransport(*m_session, *m_viewers);
    const double interval = quickViewerSkipSeconds(reading.route);
    const TovrinDesignContext context = tovrinDesign(this);
    const QColor ink = appKitColor(TovrinColorRole::primaryText, context);
    // The flag must cover both calls below, because setRange can also emit valueChanged when a
    // shorter item forces the old value down to the new maximum.
    m_syncing = true;
    // The range goes first, since setValue clips to the current one: a position of 90 seconds
    // would stick at 60 if the last item's bound of 60 still held.
    m_slider->setRange(0, static_cast<int>(std::lround(quickViewerSliderUpperBound(reading.duration) * kSliderScale)));
    m_slider->setValue(static_cast<int>(std::lround(std::max(0.0, reading.currentTime) * kSliderScale)));
    m_syncing = false;
    m_current->setText(QString::fromStdString(MomentCitation::timestamp(reading.currentTime)));
    m_duration->setText(QString::fromStdString(MomentCitation::timestamp(reading.duration)));
    // The interval depends on the route, so symbols and help texts are renewed with each sync and
    // follow a switch between audio and video.
    m_skipBackSymbol = skipBackSymbolName(interval);
    m_skipBack->setIcon(symbolIcon(m_skipBackSymbol, ink));
    m_skipBack->setToolTip(skipBackHelpText(interval));
    m_skipForward->setIcon(symbolIcon(skipForwardSymbolName(interval), ink));
    m_skipForward->setToolTip(skipForwardHelpText(interval));
    m_playPause->setText(reading.isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"));
    m_playPause->setIcon(symbolIcon(reading.isPlaying ? "pause.fill" : "play.fill", ink));
    m_volume->setValues(reading.volume, reading.isMuted);
    if (m_tagLane) {
        const auto item = m_session->selectedItem();
        // With nothing selected the lane is given no file, so it does not keep the last item's.
        m_tagLane->setMediaURL(item ? std::optional<std::filesystem::path>(item->url) : std::nullopt);
        m_tagLane->setCurrentTime(reading.currentTime);
        m_tagLane->setDuration(reading.duration);
    }
}

}  // namespace tovrin
