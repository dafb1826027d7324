/*
 * Turns one time window of a file's sound track into a steady run of 48 kHz stereo samples. read
 * pulls chunks from nextChunk until its buffer holds enough; nextChunk takes decoded frames, has
 * configureResampler match the converter to them and places each result on the 48 kHz timeline.
 * The constructor seeks a little ahead of the window, and read cuts off what lies before its
 * start. One mutex, taken in read and close, covers the decoder, converter and buffer, so the
 * private methods expect it to be held.
 */
#include "Tovrin/mergerender/merge_audio_source.h"

#include "Tovrin/mergerender/detail/stream_decoder.h"
#include "Tovrin/mergerender/detail/window_time.h"
#include "Tovrin/mergerender/merge_render_errors.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

namespace tovrin {
namespace {

// Decoding starts this far before the window, so the decoder's first
// (incomplete) output lies wholly before the window and is dropped. Near the
// start of a file this reaches before the first packet, so the encoder's
// priming is decoded (and skipped) as on a first play.
constexpr double kPreRollSeconds = 0.25;

}  // namespace

MergeAudioSource::MergeAudioSource(std::shared_ptr<MediaSourceAsset> asset, ClipRange window)
    : m_fileName(clipExportFileName(asset->path())) {
    const detail::WindowTime time(window);
    m_startSample = time.startSample(kSampleRate);
    m_endSample = time.endSample(kSampleRate);
    m_nextPosition = m_startSample;
    const int stream = asset->audioStream();
    m_decoder = std::make_unique<detail::StreamDecoder>(std::move(asset), stream);
    m_decoder->seek(time.startSeconds() - kPreRollSeconds);
}

MergeAudioSource::~MergeAudioSource() {
    // A layout can own a heap-allocated channel map, which no destructor frees.
    av_channel_layout_uninit(&m_inLayout);
}

// Builds the converter for the first frame and again when rate, sample format or layout changes.
// Otherwise the current one must stay, as it still holds samples from earlier frames.
void MergeAudioSource::configureResampler(const AVFrame& frame) {
    AVChannelLayout in{};
    // With only a channel count known, the usual layout for that count is assumed: 2 becomes
    // stereo, and 0 is treated as mono.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels <= 0)
        av_channel_layout_default(&in, std::max(1, frame.ch_layout.nb_channels));
    else
        av_channel_layout_copy(&in, &frame.ch_layout);
    const bool same = m_resampler && m_inRate == frame.sample_rate && m_inFormat == frame.format &&
                      av_channel_layout_compare(&in, &m_inLayout) == 0;
    if (same) {
        av_channel_layout_uninit(&in);
        return;
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    const int rc = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kSampleRate, &in,
                                       static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    if (rc < 0 || swr_init(swr) < 0) {
        swr_free(&swr);
        av_channel_layout_uninit(&in);
        throw MediaReadError(m_fileName + ": the sound cannot be converted");
    }
    m_resampler.reset(swr);
    m_inRate = frame.sample_rate;
    m_inFormat = frame.format;
    av_channel_layout_uninit(&m_inLayout);
    // Ownership of the layout passes to the member here, so in is not released on this path.
    m_inLayout = in;
}

// Fills chunk with the next non-empty piece. Returns false when a piece starts at or after
// m_endSample, or when both the decoder and the converter are empty.
bool MergeAudioSource::nextChunk(Chunk& chunk) {
    chunk.samples.clear();
    chunk.timed = false;
    while (!m_flushed) {
        AVFrame* frame = m_decoder->next();
        if (!frame) {
            m_flushed = true;
            break;
        }
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0) continue;
        configureResampler(*frame);
        const std::int64_t pts = detail::StreamDecoder::presentationTime(frame);
        // The converter holds back some input; what comes out now began that much earlier.
        const std::int64_t delay = swr_get_delay(m_resampler.get(), kSampleRate);
        if (pts != AV_NOPTS_VALUE) {
            const double seconds = static_cast<double>(pts) * av_q2d(m_decoder->stream()->time_base);
            // A frame at 1.0 s with 16 samples held back gives 48000 - 16 = 47984.
            chunk.position = static_cast<std::int64_t>(std::llround(seconds * kSampleRate)) - delay;
            chunk.timed = true;
        } else {
            // Without a timestamp the chunk is taken to follow the previous one directly, and it
            // stays untimed, so read does not trim it.
            chunk.position = m_nextPosition;
        }
        // An upper bound that includes held-back samples; the buffer is cut to the real count
        // after converting.
        const int capacity = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
        chunk.samples.resize(static_cast<size_t>(std::max(capacity, 0)) * kChannels);
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(chunk.samples.data())};
        const int converted =
            swr_convert(m_resampler.get(), out, capacity, const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted < 0) throw MediaReadError(m_fileName + ": converting the sound failed: " + ffmpeg::errorText(converted), converted);
        chunk.samples.resize(static_cast<size_t>(converted) * kChannels);
        // The converter may keep a whole short input to itself; the next frame brings it out.
        if (converted == 0) continue;
        m_nextPosition = chunk.position + converted;
        if (chunk.position >= m_endSample) return false;  // past the window
        return true;
    }
    // The converter's last held-back samples.
    if (m_resampler) {
        const int capacity = swr_get_out_samples(m_resampler.get(), 0);
        if (capacity > 0) {
            chunk.samples.resize(static_cast<size_t>(capacity) * kChannels);
            std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(chunk.samples.data())};
            // A null input asks the converter for its remainder. It is then reset, so a further
            // call finds nothing and returns false.
            const int converted = swr_convert(m_resampler.get(), out, capacity, nullptr, 0);
            m_resampler.reset();
            if (converted > 0 && m_nextPosition < m_endSample) {
                chunk.samples.resize(static_cast<size_t>(converted) * kChannels);
                chunk.position = m_nextPosition;
                chunk.timed = true;
                m_nextPosition += converted;
                return true;
            }
        }
        m_resampler.reset();
    }
    return false;
}

std::vector<std::int16_t> MergeAudioSource::read(int frames) {
    std::lock_guard lock(m_mutex);
    // Counts single values, not sample frames: 4096 frames are 8192 values. A negative request
    // counts as 0.
    const auto wanted = static_cast<size_t>(std::max(frames, 0)) * kChannels;
    Chunk chunk;
    while (m_buffered.size() < wanted && !m_finished) {
        if (!nextChunk(chunk)) {
            m_finished = true;
            break;
        }
        auto begin = chunk.samples.begin();
        // Decoder output from before the window's start is dropped.
        if (chunk.timed && chunk.position < m_startSample && m_buffered.empty()) {
            // For a window at 12.5 s the start is 600000. A chunk of 1024 frames at 599500 loses
            // 500 and keeps 524; one wholly before the start loses everything, so the buffer stays
            // empty and the next chunk is tested too.
            const std::int64_t drop = std::min<std::int64_t>(m_startSample - chunk.position,
                                                             static_cast<std::int64_t>(chunk.samples.size() / kChannels));
            begin += drop * kChannels;
        }
        m_buffered.insert(m_buffered.end(), begin, chunk.samples.end());
    }
    const size_t count = std::min(m_buffered.size(), wanted);
    std::vector<std::int16_t> out(m_buffered.begin(), m_buffered.begin() + static_cast<std::ptrdiff_t>(count));
    m_buffered.erase(m_buffered.begin(), m_buffered.begin() + static_cast<std::ptrdiff_t>(count));
    return out;
}

void MergeAudioSource::close() {
    std::lock_guard lock(m_mutex);
    // Keeps read from calling nextChunk, which would use the decoder released below.
    m_finished = true;
    m_decoder.reset();
    m_resampler.reset();
}

}  // namespace tovrin
