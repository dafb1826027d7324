/*
 * Opens and closes the video a viewer shows, follows its item until it is ready or has failed,
 * applies the requested start position and keeps resume positions. load() either reuses the file
 * already loaded or goes through openNewFile(), which wires up the player's signals and ends in
 * applyOpenRequest(); that waits for readiness and leads to applyInitialPosition(). Much of this
 * work arrives late through queued calls, so each load, seek and readiness wait has a number, and
 * a late call whose number is out of date does nothing. Positions reach the progress store only
 * while recording is armed, which keeps the time 0 of a fresh item from replacing a stored
 * position.
 */
#include "Tovrin/mediaviewers/video_viewer_state.h"

#include "Tovrin/playback/now_playing_coordinator.h"

#include <cmath>
#include <utility>

namespace tovrin {

namespace {

// Called before the memory is first used, since construct() reads it without a check.
void requireMemory(const std::shared_ptr<VisualViewerPresentationMemory>& memory) {
    if (!memory) throw std::invalid_argument("the video viewer needs its presentation memory");
}

// A missing store is replaced by a new one, so m_playbackProgress can be used without a null
// check.
std::shared_ptr<VideoPlaybackProgressStore> orDefaultStore(std::shared_ptr<VideoPlaybackProgressStore> store) {
    return store ? std::move(store) : std::make_shared<VideoPlaybackProgressStore>();
}

}  // namespace

const char* rawValue(VideoOpenIntentSource source) {
    switch (source) {
    case VideoOpenIntentSource::explicit_: return "explicit";
    case VideoOpenIntentSource::remembered: return "remembered";
    case VideoOpenIntentSource::beginning: return "beginning";
    case VideoOpenIntentSource::currentSession: return "currentSession";
    }
    // Reached only by a value outside the enumerators, which yields an empty name.
    return "";
}

const char* VideoViewerProperty::name(Id id) {
    switch (id) {
    case loadedURL: return "loadedURL";
    case pixelSize: return "pixelSize";
    case isPlaying: return "isPlaying";
    case currentTime: return "currentTime";
    case duration: return "duration";
    case playbackRate: return "playbackRate";
    case volume: return "volume";
    case isMuted: return "isMuted";
    case zoomScale: return "zoomScale";
    case fitScale: return "fitScale";
    case isZoomedToFit: return "isZoomedToFit";
    case contentOffset: return "contentOffset";
    case viewportSize: return "viewportSize";
    case errorMessage: return "errorMessage";
    case isShowingLoadingIndicator: return "isShowingLoadingIndicator";
    case isAwaitingReadiness: return "isAwaitingReadiness";
    case snapshotStatusMessage: return "snapshotStatusMessage";
    case isSavingSnapshot: return "isSavingSnapshot";
    case resolvedOpenIntent: return "resolvedOpenIntent";
    case isImmersive: return "isImmersive";
    case isPreviewingSelection: return "isPreviewingSelection";
    case isPlayingMoments: return "isPlayingMoments";
    case lastSnapshotURL: return "lastSnapshotURL";
    case lastSnapshotFailed: return "lastSnapshotFailed";
    }
    return "";
}

VideoViewerState::VideoViewerState(std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                                   std::shared_ptr<VideoPlaybackProgressStore> playbackProgress, MediaStackSetup setup,
                                   Services services, QObject* parent)
    : ObservableObject(parent),
      m_presentationMemory(std::move(presentationMemory)),
      m_playbackProgress(orDefaultStore(std::move(playbackProgress))) {
    requireMemory(m_presentationMemory);
    // Runs before construct(), and so before the default assets, timeline and timer are made.
    if (setup) setup();
    construct(std::move(services));
}

// Passes no services, so m_player stays null while the timeline, assets and timer still get their
// defaults. The methods shared with a working model therefore test only m_player.
VideoViewerState::VideoViewerState(Unavailable, std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                                   std::shared_ptr<VideoPlaybackProgressStore> playbackProgress, std::string reason)
    : m_presentationMemory(std::move(presentationMemory)),
      m_playbackProgress(orDefaultStore(std::move(playbackProgress))),
      m_unavailableReason(std::move(reason)) {
    requireMemory(m_presentationMemory);
    construct({});
}

// The player may be null; the asset source, timeline and timer are filled in when missing, which
// is why the rest of the class uses them unchecked. The snapshot launcher and clipboard are left
// as given and made on first use.
void VideoViewerState::construct(Services services) {
    m_player = std::move(services.player);
    m_sourceAssets = services.sourceAssets ? std::move(services.sourceAssets) : std::make_shared<VideoSourceAssets>();
    m_openTimeline = services.openTimeline ? std::move(services.openTimeline) : std::make_unique<VideoOpenTimeline>();
    m_loadingIndicatorTimer =
        services.loadingIndicatorTimer ? std::move(services.loadingIndicatorTimer) : makeEventLoopDelayTimer();
    m_snapshotServices = std::move(services.snapshots);
    m_isImmersive.set(m_presentationMemory->isImmersive());
}

// Signals are cut first, so that none reaches a model that is being taken apart. Frame copies are
// not cancelled here: a queued result that finds the model gone returns without calling its
// callback.
VideoViewerState::~VideoViewerState() {
    disconnectItemObservers();
    QObject::disconnect(m_timeObserverConnection);
    m_loadingIndicatorWait.request_stop();
    cancelSnapshot();
}

std::shared_ptr<VideoViewerState> VideoViewerState::unavailable(
    std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
    std::shared_ptr<VideoPlaybackProgressStore> playbackProgress, std::string reason) {
    // Held by a shared_ptr from the start, so weak_from_this() has an owner to find.
    return std::shared_ptr<VideoViewerState>(
        new VideoViewerState(Unavailable{}, std::move(presentationMemory), std::move(playbackProgress), std::move(reason)));
}

void VideoViewerState::later(std::function<void()> work) {
    // Queued on this object: it never runs once the model is gone, and never inside a setter.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// A QPointer is null both when there was no item and when the item has been destroyed, and hadItem
// tells the two apart. With no item at the start, the answer is true only while there is still
// none.
bool VideoViewerState::isCurrentItem(const QPointer<PlayerItem>& item, bool hadItem) const {
    PlayerItem* current = m_player ? m_player->currentItem() : nullptr;
    if (!hadItem) return current == nullptr;
    return item && item.data() == current;
}

void VideoViewerState::disconnectItemObservers() {
    QObject::disconnect(m_loadingStatusConnection);
    QObject::disconnect(m_playbackStatusConnection);
    QObject::disconnect(m_endOfPlaybackConnection);
    dropReadinessWait();
}

// Disconnecting does not take back a check that later() has already queued. Raising
// m_readinessWait does, as the check compares the number it was made with.
void VideoViewerState::dropReadinessWait() {
    QObject::disconnect(m_readyToPlayConnection);
    m_readyToPlayConnection = {};
    m_isWaitingForReadiness = false;
    ++m_readinessWait;
}

void VideoViewerState::activateNowPlaying() {
    if (!m_nowPlaying) return;
    // Only a model its owner shares can be followed (the coordinator holds it weakly).
    if (auto self = weak_from_this().lock()) m_nowPlaying->activate(self);
}

// MARK: load and unload

void VideoViewerState::load(const std::optional<FileItem>& item) {
    // No item, or one that is not a video, closes the current file.
    if (!item || item->mediaKind != MediaKind::video) {
        unload();
        return;
    }
    // The file is already open, so the player, position and recording state stay; only the zoom
    // and a pending open request are applied.
    if (m_loadedURL.get() == item->url) {
        applyRememberedZoom();
        applyOpenRequest(item->url, false);
        activateNowPlaying();
        return;
    }
    openNewFile(*item);
}

void VideoViewerState::openNewFile(const FileItem& item) {
    const URL url = item.url;
    // Has to come first: the identity, time and duration still belong to the old file, and its
    // position would be lost once they are replaced below.
    recordProgress(true);
    // The handlers made below carry this number, so work still queued for the old file is
    // recognised and dropped.
    const std::int64_t generation = ++m_loadGeneration;
    // The old seek's callback will be turned away by the new generation and so cannot clear this
    // itself. Left set, it would make handlePlaybackTick() ignore the new file's ticks.
    m_pendingTimelineSeek.reset();

    m_dimensionTaskGeneration.reset();
    cancelSnapshot();
    m_isSavingSnapshot.set(false);
    setSnapshotStatus(std::nullopt);

    QObject::disconnect(m_timeObserverConnection);
    QObject::disconnect(m_endOfPlaybackConnection);
    dropReadinessWait();
    QObject::disconnect(m_loadingStatusConnection);
    QObject::disconnect(m_playbackStatusConnection);

    // beginOrdinaryOpen() or setPendingSeek() may have started the timeline already, and starting
    // it again would lose the time since the request.
    if (!m_openTimeline->openID()) {
        if (m_pendingSeek)
            m_openTimeline->begin("timestamp", m_pendingSeek->autoplay);
        else
            m_openTimeline->begin("viewer", false);
    }
    m_openAdvanceOrigin.reset();

    m_currentAsset = m_sourceAssets->asset(url);
    PlayerItem* playerItem = m_player ? m_player->setSource(m_currentAsset) : nullptr;
    const QPointer<PlayerItem> observed(playerItem);

    // Made once and then pointed at each new item by observe().
    if (!m_playbackDiagnostics)
        m_playbackDiagnostics = std::make_unique<PlayerItemDiagnostics>(
            PlaybackFailureDiagnostic::Context::videoViewer,
            [self = QPointer<VideoViewerState>(this)](const PlaybackFailureDiagnostic& diagnostic) {
                if (self) self->handlePlaybackFailure(diagnostic);
            });
    m_playbackDiagnostics->observe(playerItem);

    // Follows the new generation number, because the delayed indicator compares against it.
    beginAwaitingReadiness();

    if (playerItem) {
        // Each handler goes through later(), so the model does not change in the middle of the
        // player's own signal; the generation is then tested when the work runs.
        m_loadingStatusConnection = connect(playerItem, &PlayerItem::statusChanged, this,
                                            [this, observed, generation] { later([=, this] { handleItemStatus(observed, generation); }); });
        // The initial value counts as a change too.
        later([=, this] { handleItemStatus(observed, generation); });
        m_playbackStatusConnection = connect(m_player.get(), &VideoPlayer::timeControlChanged, this,
                                             [this, generation](PlayerItem*) { later([=, this] { handleTimeControl(generation); }); });
        m_endOfPlaybackConnection = connect(m_player.get(), &VideoPlayer::itemEnded, this,
                                            [this, observed, generation](PlayerItem* ended) {
                                                // The end of another item is ignored here, before
                                                // anything is queued.
                                                if (ended != observed.data()) return;
                                                later([=, this] {
                                                    if (generation == m_loadGeneration) handlePlaybackEnded();
                                                });
                                            });
    }

    if (m_player) {
        // Volume and mute carry over from file to file, while the rate goes back to 1 below. Only
        // unload() resets them.
        m_player->setVolume(m_volume.get());
        m_player->setMuted(m_isMuted.get());
    }

    m_loadedURL.set(url);
    activateNowPlaying();

    m_loadedProgressIdentity = VideoPlaybackProgressStore::fileIdentity(url);
    m_lastRecordedWholeSecond.reset();
    // Stays off until the start position is settled. A tick near 0 would otherwise be recorded
    // over the stored position before the file has been moved there.
    m_isProgressRecordingArmed = false;

    // When the player knows the size already, the fit scale is computed below at once; otherwise
    // startDimensionTask() asks for it and corrects the zoom when the answer comes.
    m_pixelSize.set(m_player && playerItem ? m_player->itemPresentationSize() : std::nullopt);
    m_currentTime.set(0);
    const double itemDuration = m_player && playerItem ? m_player->itemDuration() : NAN;
    m_duration.set(isPositiveFinite(itemDuration) ? itemDuration : 0);
    m_playbackRate.set(1);
    m_zoomScale.set(1);
    m_fitScale.set(1);
    m_isZoomedToFit.set(true);
    m_contentOffset.set({});
    m_isPlaying.set(false);
    m_errorMessage.set(std::nullopt);
    m_resolvedOpenIntent.set(std::nullopt);

    if (m_player)
        m_timeObserverConnection = connect(
            m_player.get(), &VideoPlayer::tick, this,
            [this, generation](PlayerItem*, double seconds) {
                // A tick already queued is still delivered after its connection is cut, so one
                // from the previous file can arrive here.
                if (generation == m_loadGeneration) handlePlaybackTick(seconds);
            },
            Qt::QueuedConnection);

    if (m_pixelSize.get())
        updateFitScale();
    else
        startDimensionTask(generation);
    // Follows updateFitScale(), because a remembered fit copies m_fitScale.
    applyRememberedZoom();

    // Worked out before applyOpenRequest(), which clears both requests. With a request, recording
    // is armed when the first seek ends; without one nothing else would arm it, so it happens
    // here.
    const bool requested = (m_pendingSeek && m_pendingSeek->url == url) ||
                           (m_pendingOrdinaryOpen && m_pendingOrdinaryOpen->url == url);
    applyOpenRequest(url, true);
    if (!requested) m_isProgressRecordingArmed = true;
}

// Pending open requests are left alone, so one made for the next file outlives the closing of this
// one.
void VideoViewerState::unload() {
    m_openTimeline->finish("cancelled");
    QObject::disconnect(m_playbackStatusConnection);
    m_openAdvanceOrigin.reset();
    endAwaitingReadiness();
    QObject::disconnect(m_loadingStatusConnection);

    // Raising both numbers turns away the callbacks of loads and seeks still under way, among them
    // a first seek that would otherwise start playback.
    ++m_loadGeneration;
    m_pendingTimelineSeek.reset();
    ++m_seekGeneration;

    m_dimensionTaskGeneration.reset();
    cancelSnapshot();
    QObject::disconnect(m_endOfPlaybackConnection);
    dropReadinessWait();

    if (m_playbackDiagnostics) m_playbackDiagnostics->stopObserving();

    // Must precede setSource(nullptr) and the resets below: it reads the loaded identity and the
    // time, and may ask the player for the item's duration.
    recordProgress(true);
    if (m_player) {
        m_player->pause();
        m_player->setSource(nullptr);
    }
    m_currentAsset.reset();
    m_isPlaying.set(false);
    m_loadedURL.set(std::nullopt);

    if (m_nowPlaying) m_nowPlaying->deactivate(this);

    m_loadedProgressIdentity.reset();
    m_lastRecordedWholeSecond.reset();
    m_isProgressRecordingArmed = false;
    m_pixelSize.set(std::nullopt);

    m_currentTime.set(0);
    m_duration.set(0);
    m_playbackRate.set(1);
    // Goes through storeVolume(), so the player gets the default volume as well as the properties.
    storeVolume(PlaybackVolume{});

    m_zoomScale.set(1);
    m_fitScale.set(1);
    m_isZoomedToFit.set(true);
    m_contentOffset.set({});
    // The next video is fitted at scale 1 until setViewportSize() brings a new size.
    m_viewportSize.set({});

    m_errorMessage.set(std::nullopt);
    m_resolvedOpenIntent.set(std::nullopt);
    setSnapshotStatus(std::nullopt);
    m_isSavingSnapshot.set(false);
    m_isImmersive.set(false);
}

// MARK: readiness, status and failures

void VideoViewerState::beginAwaitingReadiness() {
    m_isAwaitingReadiness.set(true);
    m_isShowingLoadingIndicator.set(false);
    m_loadingIndicatorWait.request_stop();
    // A stop_source that has been asked to stop stays so, and each wait needs a fresh one.
    m_loadingIndicatorWait = std::stop_source();
    m_loadingIndicatorTimer->sleep(kLoadingIndicatorDelay, m_loadingIndicatorWait.get_token(),
                                   [self = QPointer<VideoViewerState>(this), generation = m_loadGeneration] {
                                       if (!self || generation != self->m_loadGeneration) return;
                                       // The indicator appears only if the item is still not ready
                                       // after the delay, so a quick open shows none.
                                       if (self->m_isAwaitingReadiness.get() && !self->m_errorMessage.get())
                                           self->m_isShowingLoadingIndicator.set(true);
                                   });
}

// Stopping the wait keeps a delayed indicator from coming up after the item is ready or has
// failed.
void VideoViewerState::endAwaitingReadiness() {
    m_isAwaitingReadiness.set(false);
    m_loadingIndicatorWait.request_stop();
    m_isShowingLoadingIndicator.set(false);
}

void VideoViewerState::handleItemStatus(const QPointer<PlayerItem>& item, std::int64_t generation) {
    // Passing this test also means that item and m_player are not null, so both are used without a
    // check below.
    if (generation != m_loadGeneration || !isCurrentItem(item, true)) return;
    const auto status = item->status();
    if (status == PlayerItem::Status::readyToPlay) {
        const double itemDuration = m_player->itemDuration();
        if (isPositiveFinite(itemDuration)) {
            // The item's own duration comes first. Only when it is unusable and none is known yet
            // is the asset asked, which takes a while.
            m_duration.set(itemDuration);
        } else if (m_duration.get() <= 0) {
            m_player->loadDuration(m_currentAsset,
                                   [self = QPointer<VideoViewerState>(this), generation](std::optional<double> seconds) {
                                       if (!self) return;
                                       self->later([self, generation, seconds] {
                                           if (!self || generation != self->m_loadGeneration) return;
                                           // A tick may have set the duration in the meantime, and
                                           // that value is kept.
                                           if (seconds && isPositiveFinite(*seconds) && self->m_duration.get() <= 0)
                                               self->m_duration.set(*seconds);
                                       });
                                   });
        }
        m_openTimeline->markReached(VideoOpenTimeline::Stage::ready);
    } else if (status == PlayerItem::Status::failed) {
        m_openTimeline->finish("failed");
    } else {
        // Neither ready nor failed: the wait and its indicator go on until a later status change.
        return;
    }
    endAwaitingReadiness();
}

void VideoViewerState::handleTimeControl(std::int64_t generation) {
    if (generation != m_loadGeneration || !m_player) return;
    // Covers a player that was not yet running when play() asked it.
    if (m_player->isTimeControlPlaying()) m_openTimeline->markReached(VideoOpenTimeline::Stage::playing);
}

void VideoViewerState::startDimensionTask(std::int64_t generation) {
    if (!m_player || !m_player->currentItem() || !m_currentAsset) return;
    // Marks the lookup that is wanted. Opening or closing a file clears it, so an answer for an
    // earlier file finds no match.
    m_dimensionTaskGeneration = generation;
    m_player->loadVideoTrack(
        m_currentAsset,
        [self = QPointer<VideoViewerState>(this), generation](std::optional<VideoPlayer::VideoTrackGeometry> track) {
            if (!self) return;
            self->later([self, generation, track] {
                if (!self || !track) return;
                if (self->m_dimensionTaskGeneration != generation || generation != self->m_loadGeneration) return;
                self->m_dimensionTaskGeneration.reset();
                // The displayed size: the stored size through the display matrix.
                const auto& t = track->transform;
                // For a picture stored as 1920 by 1080 and turned by a matrix with a 0, b 1, c -1
                // and d 0, this gives 1080 wide and 1920 high. The sign only shows the direction
                // of the turn, so it is dropped.
                const double w = std::fabs(track->naturalWidth * t.a + track->naturalHeight * t.c);
                const double h = std::fabs(track->naturalWidth * t.b + track->naturalHeight * t.d);
                // A size below one pixel would become 0 as an integer, so the size is left
                // unknown.
                if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) return;
                self->m_pixelSize.set(PixelSize{std::int64_t(w), std::int64_t(h)});
                self->updateFitScale();
                // The remembered zoom was applied before the size was known, so fit mode takes the
                // new scale now and other modes only have their offset limited.
                if (self->m_isZoomedToFit.get()) {
                    self->m_zoomScale.set(self->m_fitScale.get());
                    self->m_contentOffset.set({});
                } else {
                    self->clampContentOffset();
                }
            });
        });
}

void VideoViewerState::reactToError() {
    // Clearing the message is no error and changes nothing.
    if (!m_errorMessage.get()) return;
    // Nothing plays: neither playback nor play mode goes on.
    m_isPlaying.set(false);
    m_isImmersive.set(false);
    endAwaitingReadiness();
    m_openTimeline->finish("failed");
    if (const auto& url = m_loadedURL.get()) m_sourceAssets->discard(*url);
}

void VideoViewerState::handlePlaybackFailure(const PlaybackFailureDiagnostic& diagnostic) {
    const TovrinFailure failure = diagnostic.failure();
    m_errorMessage.set(failure.presentation.message + kCodeSeparator + rawValue(failure.code));
    m_isPlaying.set(false);
}

// MARK: open requests

void VideoViewerState::beginOrdinaryOpen(const URL& url, bool autoplay, const std::string& route) {
    // A timestamp request for the same file outranks this one, and a repeated ordinary open keeps
    // the first one's autoplay and its running timeline.
    if (m_pendingSeek && m_pendingSeek->url == url) return;
    if (m_pendingOrdinaryOpen && m_pendingOrdinaryOpen->url == url) return;
    m_openTimeline->begin(route, autoplay);
    m_pendingOrdinaryOpen = PendingOrdinaryOpen{url, autoplay};
}

// Asks for playback, but an open already pending for this file keeps its own autoplay setting.
void VideoViewerState::beginAutoplayOpen(const URL& url, const std::string& route) {
    if (m_pendingSeek && m_pendingSeek->url == url) return;
    if (m_pendingOrdinaryOpen && m_pendingOrdinaryOpen->url == url) return;
    beginOrdinaryOpen(url, true, route);
}

void VideoViewerState::setPendingSeek(std::optional<PendingSeek> request) {
    m_pendingSeek = std::move(request);
    // A new request starts the timing anew; clearing the request leaves the timeline as it is.
    if (m_pendingSeek) m_openTimeline->begin("timestamp", m_pendingSeek->autoplay);
}

void VideoViewerState::cancelPendingOpen() {
    m_openTimeline->finish("cancelled");
    m_openAdvanceOrigin.reset();
    dropReadinessWait();
    m_pendingSeek.reset();
    m_pendingOrdinaryOpen.reset();
    // The callback of a seek under way now returns early, so it can no longer start playback.
    // Since it will not clear the pending marker either, that is done here, and ticks are taken
    // again.
    ++m_seekGeneration;
    m_pendingTimelineSeek.reset();
}

void VideoViewerState::applyOpenRequest(const URL& url, bool isNewItem) {
    // Requests for a different file than the one just loaded are dropped, not kept for later.
    if (m_pendingSeek && m_pendingSeek->url != url) m_pendingSeek.reset();
    if (m_pendingOrdinaryOpen && m_pendingOrdinaryOpen->url != url) m_pendingOrdinaryOpen.reset();

    ResolvedVideoOpenIntent intent;
    std::string lateRoute;
    if (m_pendingSeek) {
        intent = {m_pendingSeek->seconds, m_pendingSeek->autoplay, VideoOpenIntentSource::explicit_};
        m_pendingSeek.reset();
        // The timestamp wins over an ordinary open of the same file, and both are used up so that
        // neither is applied twice.
        m_pendingOrdinaryOpen.reset();
        lateRoute = "timestamp";
    } else if (m_pendingOrdinaryOpen) {
        const bool autoplay = m_pendingOrdinaryOpen->autoplay;
        m_pendingOrdinaryOpen.reset();
        lateRoute = "browser";
        // A newly opened file starts at its stored position, or at 0 if there is none. One that
        // was already open stays where it is: loaded and standing at 40, it stays at 40 even if
        // the store says 95.
        if (isNewItem) {
            const auto position =
                m_loadedProgressIdentity ? m_playbackProgress->resumePosition(*m_loadedProgressIdentity) : std::nullopt;
            intent = position ? ResolvedVideoOpenIntent{*position, autoplay, VideoOpenIntentSource::remembered}
                              : ResolvedVideoOpenIntent{0, autoplay, VideoOpenIntentSource::beginning};
        } else {
            intent = {m_currentTime.get(), autoplay, VideoOpenIntentSource::currentSession};
        }
    } else {
        // Without a request the position and the play state stay as they are.
        return;
    }

    if (!m_openTimeline->openID()) m_openTimeline->begin(lateRoute, intent.autoplay);
    m_resolvedOpenIntent.set(intent);

    dropReadinessWait();
    PlayerItem* item = m_player ? m_player->currentItem() : nullptr;
    if (!item) return;
    // A ready item is moved at once; any other has to wait, as the seek is held back until the
    // status is known.
    if (item->status() == PlayerItem::Status::readyToPlay) {
        m_openTimeline->markReached(VideoOpenTimeline::Stage::ready);
        applyInitialPosition(intent.seconds, intent.autoplay);
        return;
    }
    const QPointer<PlayerItem> observed(item);
    // Both the signal and the call queued below run this check. The first to see a final status
    // drops the wait, which changes the number, so the start position is applied only once.
    const auto check = [this, observed, wait = m_readinessWait, seconds = intent.seconds, autoplay = intent.autoplay] {
        if (wait != m_readinessWait || !isCurrentItem(observed, true)) return;
        const auto status = observed->status();
        if (status == PlayerItem::Status::readyToPlay) {
            dropReadinessWait();
            applyInitialPosition(seconds, autoplay);
        } else if (status == PlayerItem::Status::failed) {
            dropReadinessWait();
        }
    };
    m_readyToPlayConnection = connect(item, &PlayerItem::statusChanged, this, [this, check] { later(check); });
    m_isWaitingForReadiness = true;
    // Looks at the status once without a signal, in case it has already reached its final value.
    later(check);
}

// With a duration of 60, picture data ending at 42.5 gives 42.5, while a stored end of 70 gives
// 60. An unknown duration counts as 0 and then gives way to the stored end, if the asset is loaded
// and has one.
double VideoViewerState::playableEnd() const {
    const double d = isPositiveFinite(m_duration.get()) ? m_duration.get() : 0;
    if (!m_currentAsset || !m_currentAsset->isLoaded()) return d;
    const auto& stored = m_currentAsset->facts().videoDataEndSeconds;
    return stored && (d == 0 || *stored < d) ? *stored : d;
}

// With a duration of 60, 75 becomes 60 and -3 becomes 0. With no duration and no stored end, 75
// stays 75.
double VideoViewerState::clampedToDuration(double seconds) const {
    const bool cutShort = m_currentAsset && m_currentAsset->isLoaded() && m_currentAsset->facts().videoDataEndSeconds;
    // An unknown length bounds nothing above, but a time is never below 0;
    // the pictures of a file cut short bound it where they end.
    const double upper = isPositiveFinite(m_duration.get()) || cutShort ? playableEnd() : std::max(seconds, 0.0);
    return std::min(std::max(seconds, 0.0), upper);
}

// Differs from seek() in that the target is not recorded, and in that playing or pausing waits
// until the seek has ended.
void VideoViewerState::applyInitialPosition(double seconds, bool autoplay) {
    endRangePreview();
    const double target = clampedToDuration(seconds);
    m_currentTime.set(target);
    const std::int64_t loadGeneration = m_loadGeneration;
    const std::int64_t seekGeneration = ++m_seekGeneration;
    m_pendingTimelineSeek = seekGeneration;
    PlayerItem* item = m_player ? m_player->currentItem() : nullptr;
    const QPointer<PlayerItem> captured(item);
    const bool hadItem = item != nullptr;
    m_isProgressRecordingArmed = false;
    if (!m_player) return;
    m_player->seek(target, true, [self = QPointer<VideoViewerState>(this), loadGeneration, seekGeneration, captured,
                                  hadItem, target, autoplay](bool finished) {
        if (!self) return;
        self->later([=] {
            if (!self || loadGeneration != self->m_loadGeneration || seekGeneration != self->m_seekGeneration) return;
            if (!self->isCurrentItem(captured, hadItem)) return;
            self->m_pendingTimelineSeek.reset();
            // Armed even when the seek did not finish, so that later positions are recorded; only
            // the time and the play state are then left alone.
            self->m_isProgressRecordingArmed = true;
            if (!finished) return;
            self->m_currentTime.set(target);
            if (autoplay) {
                self->play();
            } else {
                self->m_player->pause();
                self->m_isPlaying.set(false);
            }
        });
    });
}

// MARK: resume positions

void VideoViewerState::recordProgress(bool durable) {
    // The identity is looked up again if it could not be had when the file was opened.
    if (!m_loadedProgressIdentity && m_loadedURL.get())
        m_loadedProgressIdentity = VideoPlaybackProgressStore::fileIdentity(*m_loadedURL.get());
    double durationSeconds = m_duration.get();
    // Without a usable duration the player is asked once more, and the answer is kept in
    // m_duration for the other methods.
    if (!isPositiveFinite(durationSeconds) && m_player && m_player->currentItem()) {
        const double itemDuration = m_player->itemDuration();
        if (isPositiveFinite(itemDuration)) {
            m_duration.set(itemDuration);
            durationSeconds = itemDuration;
        }
    }
    if (m_isProgressRecordingArmed && m_loadedProgressIdentity)
        m_playbackProgress->recordPosition(*m_loadedProgressIdentity, std::chrono::system_clock::now(),
                                           m_currentTime.get(), durationSeconds);
    // A durable call flushes even when nothing was recorded, so positions noted earlier by ticks
    // are written out too.
    if (durable) m_playbackProgress->flush();
}

void VideoViewerState::recordProgressAtWholeSecond() {
    const double now = m_currentTime.get();
    if (!std::isfinite(now)) return;
    const auto whole = static_cast<std::int64_t>(std::floor(now));
    // Ticks at 12.1, 12.4 and 12.9 lead to one record, and the next comes at 13. Going back to 5
    // records again, since only equality with the last second is tested.
    if (m_lastRecordedWholeSecond == whole) return;
    m_lastRecordedWholeSecond = whole;
    recordProgress(false);
}

void VideoViewerState::prepareForTermination() {
    recordProgress(true);
    m_playbackProgress->flush();
}

}  // namespace tovrin
