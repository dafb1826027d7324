// The frame snapshot half of the video viewer model: "Save Snapshot" and
// "Copy Frame". Capture and encoding run on the snapshot launcher; every
// change of the model happens back on the main thread, and only while the
// save or copy still belongs to what is loaded.
#include "Tovrin/mediaviewers/video_viewer_state.h"

#include "Tovrin/core/failure_reporter.h"

#include <QCoreApplication>

#include <cmath>

namespace tovrin {

namespace {

constexpr const char* kNoVideoLoaded = "No video is loaded.";
constexpr const char* kSavedPrefix = "Saved ";
constexpr const char* kNoticeSeparator = " \u2014 ";
constexpr const char* kCopyFailed = "The current frame could not be copied.";
// Used only when the services bring no launcher of their own.
constexpr unsigned kSnapshotThreads = 2;

// Later on the main thread; the application object outlives every viewer.
void onMainThread(std::function<void()> call) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

}  // namespace

// The player's own time comes first, because m_currentTime moves only with ticks and shows a
// seek's target before the player has reached it.
double VideoViewerState::snapshotTime() const {
    const double playerTime = m_player ? m_player->currentTime() : NAN;
    return std::isfinite(playerTime) ? playerTime : m_currentTime.get();
}

TaskLauncher& VideoViewerState::snapshotLauncher() {
    if (!m_snapshotServices.launcher) m_snapshotServices.launcher = std::make_shared<TaskLauncher>(kSnapshotThreads);
    return *m_snapshotServices.launcher;
}

void VideoViewerState::setSnapshotStatus(std::optional<std::string> message, bool failed) {
    m_snapshotStatusMessage.set(std::move(message));
    m_lastSnapshotFailed.set(failed);
}

// Dropping the run is what makes finishSnapshot() turn away a result that is already queued.
// m_isSavingSnapshot is not touched, so openNewFile() and unload() clear it themselves.
void VideoViewerState::cancelSnapshot() {
    if (!m_snapshotRun) return;
    m_snapshotRun->task.cancel();
    m_snapshotRun.reset();
}

void VideoViewerState::saveSnapshot(std::optional<URL> folder, std::optional<URL> fileURL,
                                    std::optional<std::string> notice, std::function<void(const URL&)> onSaved) {
    if (m_isSavingSnapshot.get()) return;
    if (!m_loadedURL.get()) {
        setSnapshotStatus(std::string(kNoVideoLoaded));
        return;
    }
    // Taken before the worker starts, since playback may move on while the task waits for a
    // thread.
    const double seconds = snapshotTime();
    m_isSavingSnapshot.set(true);
    setSnapshotStatus(std::nullopt);

    // Saves and frame copies draw on one counter, so a number names a single task of either kind.
    const std::uint64_t number = ++m_snapshotRuns;
    SnapshotRun run{number, {}, std::move(notice), std::move(onSaved)};
    // Only values cross to the worker; the callbacks stay here.
    run.task = snapshotLauncher().launch(
        "VideoSnapshot", [self = QPointer<VideoViewerState>(this), number, source = *m_loadedURL.get(),
                          folder = std::move(folder), fileURL = std::move(fileURL), seconds](std::stop_token stop) {
            std::optional<URL> saved;
            std::optional<std::pair<std::string, std::optional<std::int64_t>>> cause;
            try {
                // A file the caller chose is used as it stands; otherwise the name is worked out
                // from the source and the folder, and the freeName mode is passed on.
                const URL destination = fileURL ? *fileURL : resolveSnapshotFileURL(source, folder);
                saved = writeSnapshot(source, destination, seconds,
                                      fileURL ? SnapshotDestination::chosenFile : SnapshotDestination::freeName, stop);
            } catch (const CancellationError&) {
                // Nothing is posted for a cancelled save, because the run it belonged to has
                // already been dropped.
                return;
            } catch (const SnapshotFailure& failure) {
                cause.emplace(failure.domain(), failure.code());
            } catch (const std::exception&) {
                // Other exceptions carry no code of their own, so the report gets a fixed domain
                // and an empty code.
                cause.emplace("SnapshotError", std::nullopt);
            }
            onMainThread([self, number, saved, cause] {
                if (self) self->finishSnapshot(number, saved, cause);
            });
        });
    // The worker may be done before this line, but its result is queued for the main thread and so
    // finds the run in place.
    m_snapshotRun = std::move(run);
}

void VideoViewerState::finishSnapshot(std::uint64_t number, const std::optional<URL>& saved,
                                      const std::optional<std::pair<std::string, std::optional<std::int64_t>>>& cause) {
    // A save that load or unload cancelled touches nothing.
    if (!m_snapshotRun || m_snapshotRun->number != number) return;
    // The run is taken out before the callback is called. The number test above matters when save
    // 3 was cancelled and save 4 is running: the late result of 3 must not end 4.
    SnapshotRun run = std::move(*m_snapshotRun);
    m_snapshotRun.reset();
    if (saved) {
        m_lastSnapshotURL.set(*saved);
        // A file named clip.png with the notice "Folder changed" gives "Saved clip.png — Folder
        // changed".
        std::string status = kSavedPrefix + saved->filename().string();
        if (run.notice) status += kNoticeSeparator + *run.notice;
        setSnapshotStatus(std::move(status));
        if (run.onSaved) run.onSaved(*saved);
        // Cleared only after onSaved, so a save started from within that callback returns at once.
        m_isSavingSnapshot.set(false);
        return;
    }
    TovrinDiagnosticContext::Values values;
    if (cause) {
        values.nativeErrorDomain = cause->first;
        values.nativeErrorCode = cause->second;
    }
    values.stage = TovrinDiagnosticStage::export_;
    const TovrinFailure failure(TovrinErrorCode::snapshotFailed, TovrinOperationID::snapshotExport,
                                {"Snapshot Failed", "The current video frame could not be saved.",
                                 "Choose another destination and try again."},
                                TovrinDiagnosticContext(values));
    // A reporter from the services takes the place of the global one, so a failure is reported
    // once.
    if (m_snapshotServices.report)
        m_snapshotServices.report(failure);
    else
        reportFailure(failure, TovrinErrorArea::media);
    setSnapshotStatus(failure.presentation.message + kCodeSeparator + rawValue(failure.code), true);
    m_isSavingSnapshot.set(false);
}

// Unlike a save, several copies may be under way together, each with its callback in m_frameCopies
// under its own number. With nothing loaded, done gets false before this returns.
void VideoViewerState::copyCurrentFrame(std::function<void(bool copied)> done) {
    if (!m_loadedURL.get()) {
        if (done) done(false);
        return;
    }
    const std::uint64_t number = ++m_snapshotRuns;
    m_frameCopies.emplace(number, std::move(done));
    snapshotLauncher().launch("VideoFrameCopy", [self = QPointer<VideoViewerState>(this), number, generation = m_loadGeneration,
                                                 source = *m_loadedURL.get(), seconds = snapshotTime()](std::stop_token stop) {
        std::optional<QImage> frame;
        try {
            // Each failure derived from std::exception leaves the frame empty, which the main
            // thread then treats as not copied.
            frame = captureVideoFrame(source, seconds, stop);
        } catch (const std::exception&) {
        }
        onMainThread([self, number, generation, frame = std::move(frame)] {
            if (!self) return;
            const auto pending = self->m_frameCopies.find(number);
            if (pending == self->m_frameCopies.end()) return;
            auto done = std::move(pending->second);
            // The entry is gone before done is called, so the callback may start another copy
            // without disturbing this one.
            self->m_frameCopies.erase(pending);
            bool copied = false;
            // A copy of a file no longer shown says nothing about the one that is.
            if (generation == self->m_loadGeneration) {
                if (!self->m_snapshotServices.clipboard) self->m_snapshotServices.clipboard = systemFrameClipboard();
                copied = frame && self->m_snapshotServices.clipboard->setImage(*frame);
                if (!copied) self->setSnapshotStatus(std::string(kCopyFailed), true);
            }
            // Called with false even when another file has been loaded since, so the caller still
            // gets an answer; only the status message is held back.
            if (done) done(copied);
        });
    });
}

}  // namespace tovrin
