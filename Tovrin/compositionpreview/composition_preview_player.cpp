/*
 * Carries a merge preview from its segments to an installed playback, or to a message when that
 * fails. load() calls stop(), takes the new generation as its token and hands a shared Load to
 * prepareNext(), which sends one segment at a time to the worker and is called again on the main
 * thread with the result. Once all are prepared, install() builds and publishes the playback;
 * failures and cancellation go to endLoad() instead. Loads and ticks are checked against
 * m_generation, so stop() makes earlier work stale by replacing it.
 */
#include "Tovrin/compositionpreview/composition_preview_player.h"

#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/preview/preview_decoder.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tovrin {

// What one load carries from step to step.
struct CompositionPreviewPlayer::Load {
    CompositionPreview preview;
    bool autoplay = false;
    // The generation this load belongs to; once m_generation differs, the load may no longer
    // change the player's state.
    Uuid token;
    std::stop_source cancel;
    // Filled in segment order, so its size is also the index of the next segment to prepare.
    std::vector<PreparedPreviewSource> prepared;
    std::shared_ptr<SilentPreviewClock> clock;
};

CompositionPreviewPlayer::CompositionPreviewPlayer() : CompositionPreviewPlayer(Environment{}) {}

CompositionPreviewPlayer::CompositionPreviewPlayer(Environment environment) : m_environment(std::move(environment)) {
    if (!m_environment.prepare) m_environment.prepare = preparePreviewSource;
    if (!m_environment.makeSoundOutput) m_environment.makeSoundOutput = PreviewSoundOutput::makeDefault;
}

CompositionPreviewPlayer::~CompositionPreviewPlayer() {
    // Released without stop(): the player, the observer, the diagnostics and
    // the clock go; a load still on the worker finds nothing to report to.
    if (m_observer.get()) disconnect(m_observer.get().connection);
}

void CompositionPreviewPlayer::setVideoSink(QVideoSink* sink) {
    // Remembered as well as passed on, since a player installed later gets its sink from here.
    m_sink = sink;
    if (auto* playback = player()) playback->setVideoSink(sink);
}

std::stop_source CompositionPreviewPlayer::load(const CompositionPreview& preview, bool autoplay) {
    // Must come before the token is read: stop() replaces m_generation, and it also sets preparing
    // to false.
    stop();
    auto load = std::make_shared<Load>();
    load->preview = preview;
    load->autoplay = autoplay;
    load->token = m_generation;
    m_preparing.set(true);
    // With no segments nothing goes to the worker, so loadEnded is emitted before load() returns;
    // connect to it beforehand.
    if (preview.segments.empty()) {
        try {
            load->clock = SilentPreviewClock::create(preview.duration, m_environment.clockParent);
        } catch (...) {
            endLoad(load, std::current_exception());
            return load->cancel;
        }
    }
    prepareNext(load);
    return load->cancel;
}

void CompositionPreviewPlayer::prepareNext(std::shared_ptr<Load> load) {
    // A cancel request is noticed here, between segments; a prepare call already running is left
    // to finish first.
    if (load->cancel.stop_requested()) return endLoad(load, std::make_exception_ptr(CancellationError()));
    if (m_generation != load->token) {
        // Superseded: change nothing else.
        finishPreparing(load->token);
        emit loadEnded();
        return;
    }
    // With three segments, sizes 0, 1 and 2 each launch a task and size 3 installs.
    const std::size_t index = load->prepared.size();
    if (index == load->preview.segments.size()) return install(std::move(load));
    QPointer<CompositionPreviewPlayer> self(this);
    // Copied, like the prepare function, so that the worker can do its reading without reaching
    // into this object.
    const std::string url = load->preview.segments[index].url;
    auto prepare = m_environment.prepare;
    m_launcher.launch("merge-preview-prepare", [self, load, url, prepare](std::stop_token) {
        std::optional<PreparedPreviewSource> prepared;
        std::exception_ptr failure;
        try {
            prepared = prepare(url);
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted to the application object, so the result is handled on the main thread, where
        // self can be tested before use.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, load, prepared, failure] {
                if (!self) return;
                if (failure) return self->endLoad(load, failure);
                load->prepared.push_back(*prepared);
                self->prepareNext(load);
            },
            Qt::QueuedConnection);
    });
}

void CompositionPreviewPlayer::install(std::shared_ptr<Load> load) {
    // No suspension from the last check to here: a superseded load never installs.
    std::shared_ptr<PreviewPlayback> playback;
    try {
        auto plan = PreviewPlaybackPlan::make(load->preview, load->prepared,
                                              load->clock ? std::optional(load->clock->url().string()) : std::nullopt);
        auto output = m_environment.makeSoundOutput(PreviewPlayback::hasSound(plan));
        playback = std::make_shared<PreviewPlayback>(std::move(plan), std::move(output), m_environment.blockingRun);
    } catch (...) {
        return endLoad(load, std::current_exception());
    }
    playback->setVideoSink(m_sink);
    playback->setSteppedByTimer(m_environment.stepsByTimer);
    QPointer<CompositionPreviewPlayer> self(this);
    auto diagnostics = std::make_shared<PlayerItemDiagnostics>(
        PlaybackFailureDiagnostic::Context::mergeReview, [self](const PlaybackFailureDiagnostic& diagnostic) {
            if (self) self->handlePlaybackFailure(diagnostic);
        });
    diagnostics->observe(playback.get());
    m_diagnostics.set(diagnostics);
    m_player.set(playback);
    m_silentClock.set(load->clock);
    const Uuid token = load->token;
    // Each tick is posted on its own, carrying the token of its load.
    m_observer.set({connect(playback.get(), &PreviewPlayback::ticked, this, [self, token](double seconds) {
        QMetaObject::invokeMethod(
            self.data(), [self, seconds, token] {
                if (self) self->updateSeconds(seconds, token);
            },
            Qt::QueuedConnection);
    })});
    if (load->autoplay) playback->play();
    finishPreparing(token);
    emit loadEnded();
}

void CompositionPreviewPlayer::endLoad(const std::shared_ptr<Load>& load, std::exception_ptr failure) {
    bool cancelled = false;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (...) {
    }
    // A cancelled or superseded load shows no message and leaves the player alone, yet loadEnded
    // is still emitted for it.
    if (!cancelled && m_generation == load->token) {
        m_error.set(std::string(kUnavailableMessage));
        m_player.set(nullptr);
    }
    finishPreparing(load->token);
    emit loadEnded();
}

void CompositionPreviewPlayer::finishPreparing(const Uuid& token) {
    if (m_generation == token) m_preparing.set(false);
}

void CompositionPreviewPlayer::updateSeconds(double seconds, const Uuid& generation) {
    // Drops a tick that was queued before stop() or a newer load and arrives afterwards, which
    // would otherwise undo the reset to 0.
    if (m_generation == generation) m_seconds.set(seconds);
}

void CompositionPreviewPlayer::handlePlaybackFailure(const PlaybackFailureDiagnostic& diagnostic) {
    const auto failure = diagnostic.failure();
    m_error.set(failure.presentation.message + "\n\nCode: " + rawValue(failure.code));
    // The player stays installed, paused, beside the message.
    if (auto* playback = player()) playback->pause();
}

void CompositionPreviewPlayer::stop() {
    // Comes first, so that loads and queued ticks are already stale when the state below is
    // cleared.
    m_generation = Uuid::random();
    if (m_observer.get() && m_player.get()) disconnect(m_observer.get().connection);
    m_observer.set({});
    if (auto* playback = player()) playback->pause();
    if (m_player.get()) m_player.set(nullptr);
    m_silentClock.set(nullptr);
    if (auto diagnostics = m_diagnostics.get()) diagnostics->stopObserving();
    m_diagnostics.set(nullptr);
    m_seconds.set(0);
    m_preparing.set(false);
    m_error.set(std::nullopt);
}

}  // namespace tovrin
