/*
 * Gets one video frame by running a decoder on a pool thread while the caller waits for its
 * result, a stop request or the time limit, whichever comes first. The two threads meet in a
 * shared Race record. Whatever the decoder throws is carried back to the caller and reduced to
 * cancellation or a generator error, and a frame is checked before it is returned.
 */
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QColorSpace>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace tovrin {
namespace {

// Decodes outlive a timed-out request, so they run on a pool of their own.
TaskLauncher& frameLauncher() {
    static TaskLauncher launcher(4);
    return launcher;
}

// What the frame task hands back.
struct Race {
    // Guards the fields below. Once done is true, exactly one of frame and failure is set.
    std::mutex mutex;
    std::condition_variable_any finished;
    bool done = false;
    std::optional<VisualThumbnailFrame> frame;
    std::exception_ptr failure;
};

// Cancellation stays cancellation, a generator error stays itself, anything
// else is cancellation when the caller stopped and frameUnavailable otherwise.
[[noreturn]] void rethrowMapped(std::exception_ptr failure, const std::stop_token& stop) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        throw;
    } catch (const VisualThumbnailGeneratorError&) {
        throw;
    } catch (...) {
        // A stopped decoder may fail with an ordinary error, so the stop state decides what that
        // error means.
        if (stop.stop_requested()) throw CancellationError();
        throw VisualThumbnailGeneratorError::frameUnavailable();
    }
}

}  // namespace

VisualThumbnailGenerator::VisualThumbnailGenerator() : VisualThumbnailGenerator(makeDefaultDecoder, kProductionTimeout) {}

VisualThumbnailGenerator::VisualThumbnailGenerator(DecoderFactory makeDecoder, std::chrono::milliseconds timeout)
    : makeDecoder(std::move(makeDecoder)), timeout(timeout) {}

std::shared_ptr<VisualThumbnailDecoding> VisualThumbnailGenerator::makeDefaultDecoder(const std::filesystem::path& file) {
    return std::make_shared<FfmpegVisualThumbnailDecoder>(file);
}

bool VisualThumbnailGenerator::isValid(const VisualThumbnailFrame& frame) {
    if (!std::isfinite(frame.timestampSeconds)) return false;
    const QImage& image = frame.image;
    // 1024 by 576 passes and 1025 by 576 does not; a null image has width 0 and fails here too.
    if (image.width() < 1 || image.height() < 1 || image.width() > 1024 || image.height() > 1024) return false;
    const QString name = image.colorSpace().description();
    return !name.contains(QLatin1String("extended"), Qt::CaseInsensitive);
}

VisualThumbnailFrame VisualThumbnailGenerator::frame(const std::filesystem::path& file, double atSeconds,
                                                     bool fallingBackToStart, std::stop_token stop) {
    std::optional<VisualThumbnailFrame> frame;
    try {
        checkCancellation(stop);
        const std::shared_ptr<VisualThumbnailDecoding> decoder = makeDecoder(file);
        // Shared ownership, because after a timeout the task still writes its result here when
        // this call has already returned.
        const auto race = std::make_shared<Race>();
        frameLauncher().launch("visual-thumbnail-frame", [decoder, race, atSeconds, fallingBackToStart,
                                                          stop](std::stop_token poolStop) {
            const std::stop_callback cancelOnShutdown(poolStop, [&decoder] { decoder->cancel(); });
            std::optional<VisualThumbnailFrame> result;
            std::exception_ptr failure;
            try {
                result = decoder->frame(atSeconds, fallingBackToStart, stop);
            } catch (...) {
                // Kept for the waiting caller, on whose thread it is thrown again.
                failure = std::current_exception();
            }
            // Locked only after the decode has ended, so the caller can wake at its deadline while
            // decoding goes on.
            std::lock_guard lock(race->mutex);
            race->frame = std::move(result);
            race->failure = failure;
            race->done = true;
            race->finished.notify_all();
        });

        // Counted from the launch, so time spent queued uses up the limit: with 30 s, a task that
        // waits 10 s for a thread has 20 s left to decode.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(race->mutex);
        // Returns the predicate's value, so a result that is ready right at the deadline still
        // counts; false means stopped or out of time.
        const bool done = race->finished.wait_until(lock, stop, deadline, [&race] { return race->done; });
        if (!done) {
            lock.unlock();
            decoder->cancel();  // the decode ends by itself; nobody waits for it
            // Both causes end the wait the same way, so a stop is tested first and wins over the
            // timeout.
            if (stop.stop_requested()) throw CancellationError();
            throw VisualThumbnailGeneratorError::timedOut();
        }
        if (race->failure) std::rethrow_exception(race->failure);
        frame = std::move(race->frame);
    } catch (...) {
        rethrowMapped(std::current_exception(), stop);
    }
    // A stop that came after the decode finished still discards the frame.
    checkCancellation(stop);
    if (!frame || !isValid(*frame)) throw VisualThumbnailGeneratorError::frameUnavailable();
    return std::move(*frame);
}

}  // namespace tovrin
