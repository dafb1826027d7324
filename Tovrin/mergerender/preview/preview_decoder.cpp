/*
 * Decodes a playback plan ahead of the player: one worker thread fills a queue of pictures and a
 * queue of sound, and the playing thread drains them. Nothing is decoded until the first seek(),
 * which joins any running worker, resets the queues and counters, and starts a new one. The worker
 * sleeps while both queues are far enough ahead or complete, and is woken when pictures or sound
 * are taken. One mutex guards the queues and counters; the open readers have no lock, so other
 * threads touch them only while no worker runs.
 */
#include "Tovrin/mergerender/preview/preview_decoder.h"

#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/mergerender/detail/frame_source.h"
#include "Tovrin/mergerender/media_source_asset.h"
#include "Tovrin/mergerender/merge_audio_source.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tovrin {
namespace {

// Half a second ahead of what was taken.
constexpr std::int64_t kFramesAhead = PreviewDecoder::kFramesPerSecond / 2;
constexpr std::int64_t kSamplesAhead = PreviewDecoder::kSampleRate / 2;
constexpr std::int64_t kChunkFrames = 4096;

}  // namespace

PreparedPreviewSource preparePreviewSource(const std::string& url) {
    const auto asset = MediaSourceAsset::open(url);
    PreparedPreviewSource prepared;
    prepared.hasAudio = asset->audioStream() >= 0;
    prepared.hasVideo = asset->videoStream() >= 0;
    if (prepared.hasVideo) {
        ffmpeg::MediaInput input = asset->takeInput();
        const auto* parameters = input->streams[asset->videoStream()]->codecpar;
        // Negative sizes become 0, which PreviewFit::make turns into an empty rectangle, so the
        // segment shows black.
        prepared.naturalSize = {double(std::max(parameters->width, 0)), double(std::max(parameters->height, 0))};
        asset->returnInput(std::move(input));
        const auto [a, b, c, d] = asset->videoTransform();
        // The translation can stay 0 because PreviewFit::make moves the turned picture to the
        // origin anyway.
        prepared.preferredTransform = {a, b, c, d, 0, 0};
    }
    return prepared;
}

// The opened readers of the windows, kept while the worker moves through them.
struct PreviewDecoder::Sources {
    // One asset per URL, shared by the picture and sound readers and by all windows cut from the
    // same file.
    std::map<std::string, std::shared_ptr<MediaSourceAsset>> assets;
    // Index in m_plan.windows that the picture reader was opened for. The URL would not do as a
    // key, since two windows of one file have different source ranges.
    std::optional<std::size_t> pictureWindow;
    std::unique_ptr<detail::FrameSource> pictures;
    std::optional<std::size_t> soundWindow;
    std::unique_ptr<MergeAudioSource> sound;
    std::int64_t soundPosition = 0;  // next sample frame the source gives, in the preview

    std::shared_ptr<MediaSourceAsset> asset(const std::string& url) {
        auto& slot = assets[url];
        if (!slot) slot = MediaSourceAsset::open(url);
        return slot;
    }
    ~Sources() {
        if (pictures) pictures->close();
        if (sound) sound->close();
    }
};

PreviewDecoder::PreviewDecoder(PreviewPlaybackPlan plan, SequentialMergeRenderer::BlockingRun run)
    : m_plan(std::move(plan)), m_run(std::move(run)) {
    if (!m_run)
        m_run = [](std::stop_token stop, const std::function<void()>& body) {
            BlockingFrameworkWork::media().run(std::move(stop), body);
        };
    // Rounded up so that a started frame counts: 610 ticks at 20 per frame give 31 frames, the
    // last at tick 600.
    m_frameCount = (m_plan.duration + kTicksPerFrame - 1) / kTicksPerFrame;
    m_sampleCount = m_plan.duration * kSamplesPerTick;
    if (m_plan.showsPictures) m_black = makeBlackFrame(canvasPixels(m_plan.canvas.width), canvasPixels(m_plan.canvas.height));
}

PreviewDecoder::~PreviewDecoder() {
    stopWorker();
}

// The join must come before the reset, as the worker uses m_sources without a lock. The stop token
// also goes into each blocking read, so a worker inside m_run is asked to stop too.
void PreviewDecoder::stopWorker() {
    if (m_worker.joinable()) {
        m_worker.request_stop();
        m_wake.notify_all();
        m_worker.join();
    }
    m_sources.reset();
}

void PreviewDecoder::seek(double seconds) {
    stopWorker();
    const std::int64_t tick = std::clamp<std::int64_t>(PreviewTime::ticks(seconds), 0, m_plan.duration);
    {
        std::lock_guard lock(m_mutex);
        m_pictures.clear();
        m_sound.clear();
        // Pictures start at the first frame not before the position, sound at the exact tick.
        // Seeking to 0.05 s is tick 30, so frame 2 (tick 40) and sample 2400 come first.
        m_nextFrame = m_takenFrame = std::min((tick + kTicksPerFrame - 1) / kTicksPerFrame, m_frameCount);
        m_nextSample = m_takenSample = tick * kSamplesPerTick;
        m_silencedSamples = 0;
        m_failure = nullptr;
    }
    // Must be in place before the thread starts, because work() reads it at once.
    m_sources = std::make_unique<Sources>();
    m_worker = std::jthread([this](std::stop_token stop) { work(stop); });
}

// Pops every picture up to the asked frame and keeps the last one popped. That one goes back to
// the front, so asking again gives the same picture and the queue stays non-empty, which work()
// relies on to recognise a fresh start.
std::optional<PreviewDecoder::Picture> PreviewDecoder::picture(std::int64_t frame) {
    std::lock_guard lock(m_mutex);
    std::optional<Picture> found;
    while (!m_pictures.empty() && m_pictures.front().frame <= frame) {
        found = std::move(m_pictures.front());
        m_pictures.pop_front();
    }
    if (found) {
        // Keep it for a later ask of the same frame.
        m_pictures.push_front(*found);
        // Asking for an earlier frame does not pull the decoding limit back. Asking far ahead
        // raises it, but the worker still decodes each frame in between.
        m_takenFrame = std::max(m_takenFrame, frame);
        m_wake.notify_all();
    }
    return found;
}

std::size_t PreviewDecoder::readSound(std::int16_t* out, std::size_t frames) {
    std::lock_guard lock(m_mutex);
    const std::size_t available = std::min(frames, m_sound.size() / kChannels);
    std::copy_n(m_sound.begin(), available * kChannels, out);
    m_sound.erase(m_sound.begin(), m_sound.begin() + std::ptrdiff_t(available * kChannels));
    m_takenSample += std::int64_t(available);
    if (available) m_wake.notify_all();
    return available;
}

void PreviewDecoder::readSoundOrSilence(std::int16_t* out, std::size_t frames) {
    const std::size_t got = readSound(out, frames);
    std::fill(out + got * kChannels, out + frames * kChannels, std::int16_t(0));
    std::lock_guard lock(m_mutex);
    // The silent part counts as taken, keeping the position in step with the clock, and is also
    // remembered so that decodeOneChunk can drop the same amount of late sound.
    m_silencedSamples += std::int64_t(frames - got);
    m_takenSample += std::int64_t(frames - got);
    m_wake.notify_all();
}

bool PreviewDecoder::soundFinished() {
    std::lock_guard lock(m_mutex);
    return m_takenSample >= m_sampleCount;
}

std::exception_ptr PreviewDecoder::failure() {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

bool PreviewDecoder::waitForPicture(std::int64_t frame, std::chrono::milliseconds bound) {
    std::unique_lock lock(m_mutex);
    // A failure ends the wait early, but the result depends on the position alone: a picture
    // decoded before the failure still gives true.
    m_decoded.wait_for(lock, bound, [&] { return m_nextFrame > frame || m_failure; });
    return m_nextFrame > frame;
}

bool PreviewDecoder::waitForSound(std::int64_t sample, std::chrono::milliseconds bound) {
    std::unique_lock lock(m_mutex);
    // The bound is exclusive, unlike the frame above: 4096 is reached once samples 0 to 4095 are
    // decoded.
    m_decoded.wait_for(lock, bound, [&] { return m_nextSample >= sample || m_failure; });
    return m_nextSample >= sample;
}

void PreviewDecoder::work(std::stop_token stop) {
    try {
        while (!stop.stop_requested()) {
            // -1 means nothing is due. Each pass decodes at most one picture and one chunk, so
            // neither kind starves the other, and does so outside the lock so that the player is
            // not held up.
            std::int64_t frame = -1;
            std::int64_t sample = -1;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, stop, [&] {
                    const bool pictures = m_plan.showsPictures && m_nextFrame < m_frameCount &&
                                          m_nextFrame < m_takenFrame + kFramesAhead;
                    const bool sound = m_nextSample < m_sampleCount && m_nextSample < m_takenSample + kSamplesAhead;
                    return pictures || sound;
                });
                if (stop.stop_requested()) return;
                // The wait ends when either kind is due, so each is tested again on its own.
                if (m_plan.showsPictures && m_nextFrame < m_frameCount && m_nextFrame < m_takenFrame + kFramesAhead)
                    frame = m_nextFrame;
                if (m_nextSample < m_sampleCount && m_nextSample < m_takenSample + kSamplesAhead) sample = m_nextSample;
            }
            // Sound first, as a gap in it is heard and a late picture barely
            // seen; but the first picture of a start or seek before any sound.
            bool pictureFirst = false;
            {
                std::lock_guard lock(m_mutex);
                pictureFirst = frame >= 0 && m_pictures.empty();
            }
            if (pictureFirst) decodeOnePicture(stop, frame);
            if (sample >= 0) decodeOneChunk(stop, sample);
            if (frame >= 0 && !pictureFirst) decodeOnePicture(stop, frame);
        }
    } catch (const CancellationError&) {
    } catch (...) {
        // A cancelled read ends the worker without a failure. Any other exception is kept for
        // failure() and wakes the waiting calls; decoding resumes only with the next seek().
        std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
        m_decoded.notify_all();
    }
}

bool PreviewDecoder::decodeOnePicture(std::stop_token stop, std::int64_t frame) {
    const std::int64_t tick = frame * kTicksPerFrame;
    const auto* window = m_plan.windowAt(tick);
    Picture picture{frame, m_black, std::nullopt};
    if (window && window->segment && window->hasVideo) {
        const auto index = std::size_t(window - m_plan.windows.data());
        auto& sources = *m_sources;
        // A reader serves one window and is reopened when playback enters another; within a window
        // it moves forward frame by frame.
        if (sources.pictureWindow != index) {
            if (sources.pictures) sources.pictures->close();
            sources.pictures.reset();
            m_run(stop, [&] {
                sources.pictures = std::make_unique<detail::FrameSource>(sources.asset(window->url), window->sourceRange,
                                                                         m_plan.canvas, nullptr, std::int64_t(index));
            });
            sources.pictureWindow = index;
        }
        // For a window that starts at tick 600 and shows its file from 2.0 s, frame 45 is tick
        // 900, so the file is read at 2.5 s.
        const double sourceTime = window->sourceRange.start + PreviewTime::seconds(tick - window->start);
        if (auto image = sources.pictures->frame(sourceTime, m_run, stop)) {
            const AVFrame& fitted = image->render();
            // The clone is a new reference to the same pixel buffers, not a copy of them, and can
            // outlive the reader's own image.
            AVFrame* copy = av_frame_clone(&fitted);
            if (!copy) throw MediaReadError("out of memory");
            picture.image = shareFrame(copy);
            picture.segment = window->segment;
        }
    }
    std::lock_guard lock(m_mutex);
    // Checked under the lock so that a picture finished after a stop request is not queued.
    if (stop.stop_requested()) return false;
    m_pictures.push_back(std::move(picture));
    m_nextFrame = frame + 1;
    m_decoded.notify_all();
    return true;
}

bool PreviewDecoder::decodeOneChunk(std::stop_token stop, std::int64_t sample) {
    const std::int64_t tick = sample / kSamplesPerTick;
    const auto* window = m_plan.windowAt(tick);
    const std::int64_t windowEnd = window ? std::min(window->end * kSamplesPerTick, m_sampleCount) : m_sampleCount;
    // A chunk stops at its window's end, so it has a single source. At sample 47000 in a window
    // ending at tick 600 (sample 48000) it holds 1000 sample frames instead of 4096. The lower
    // bound of 1 keeps the position moving.
    const std::int64_t count = std::max<std::int64_t>(1, std::min(kChunkFrames, windowEnd - sample));
    std::vector<std::int16_t> chunk(std::size_t(count * kChannels), 0);
    if (window && window->hasAudio) {
        const auto index = std::size_t(window - m_plan.windows.data());
        auto& sources = *m_sources;
        const std::int64_t windowStart = window->start * kSamplesPerTick;
        // The reader only runs forward, so it is reopened for another window or whenever its
        // position differs from the sample wanted.
        if (sources.soundWindow != index || sources.soundPosition != sample) {
            if (sources.sound) sources.sound->close();
            sources.sound.reset();
            // Enter the window where playback stands.
            const double skipped = double(sample - windowStart) / kSampleRate;
            m_run(stop, [&] {
                sources.sound = std::make_unique<MergeAudioSource>(
                    sources.asset(window->url),
                    ClipRange{window->sourceRange.start + skipped, window->sourceRange.end});
            });
            sources.soundWindow = index;
            sources.soundPosition = sample;
        }
        std::vector<std::int16_t> read;
        m_run(stop, [&] { read = sources.sound->read(int(count)); });
        // A track that ends before its window leaves the rest silent.
        std::copy_n(read.begin(), std::min(read.size(), chunk.size()), chunk.begin());
        // Advances by the full count even after a short read, as the missing part was filled with
        // zeros.
        sources.soundPosition = sample + count;
    }
    std::lock_guard lock(m_mutex);
    if (stop.stop_requested()) return false;
    // Late sound pays off the silence already played: if 1024 sample frames were asked for and 600
    // were there, the next chunk of 4096 loses its first 424 and queues 3672. Silence longer than
    // a chunk carries over to the next.
    const std::int64_t dropped = std::min(m_silencedSamples, count);
    m_silencedSamples -= dropped;
    m_sound.insert(m_sound.end(), chunk.begin() + std::ptrdiff_t(dropped * kChannels), chunk.end());
    // Counts the dropped part too, since this is a position in the preview and not an amount
    // queued.
    m_nextSample = sample + count;
    m_decoded.notify_all();
    return true;
}

}  // namespace tovrin
