// FfmpegVisualThumbnailDecoder: the frame nearest a time, display-oriented,
// fitted within its maximum size as shown (1024 x 1024 for Visual Search) and in
// standard dynamic range; and the same decode on a file kept open between
// frames (FfmpegOpenedVideoFile).

#include "Tovrin/files/ffmpeg_media.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QColorSpace>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace tovrin {
namespace detail {

// One opened video track: the demuxer, the track and its decoder.
struct OpenedVideo {
    // The members are destroyed in reverse order, so the decoder goes before the demuxer. The
    // stream pointer belongs to the demuxer and is valid only as long as input is.
    ffmpeg::MediaInput input;
    int index = -1;
    AVStream* stream = nullptr;
    std::unique_ptr<AVCodecContext, ffmpeg::CodecContextDeleter> decoder;
    bool atStart = true;  // nothing read since it was opened
    // The time of the last frame the decoder handed out, once one was.
    std::optional<double> lastSeenSeconds;
};

// A later time this little ahead of the last frame seen is read on to
// rather than sought: the seek would go back to a key frame at or before
// the frames already decoded.
constexpr double kReadOnSeconds = 2.0;

}  // namespace detail

namespace {

using detail::OpenedVideo;

using ffmpeg::CodecContextDeleter;
using ffmpeg::FrameDeleter;
using ffmpeg::PacketDeleter;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

// Why an attempt gave no frame; the generator reports frameUnavailable.
struct FrameDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What can stop one call. Both pointers are borrowed and must outlive the call; stop is read
// without a null check, so it must be set.
struct Interruption {
    const std::atomic<bool>* cancelled;  // may be null
    const std::stop_token* stop;
    bool requested() const { return (cancelled && cancelled->load()) || stop->stop_requested(); }
};

// FFmpeg polls this while it blocks on input, and a nonzero answer makes that operation fail with
// an ordinary error code. Code that sees a failed read therefore asks requested() again to tell a
// cancellation from the end of the file.
int interruptWhenRequested(void* opaque) { return static_cast<const Interruption*>(opaque)->requested() ? 1 : 0; }

struct GraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct ScalerDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// SMPTE 2084 is PQ and ARIB STD-B67 is HLG. Every other transfer, an unspecified one included,
// counts as standard range and skips tone mapping.
bool isHighDynamicRange(AVColorTransferCharacteristic transfer) {
    return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

// PQ or HLG to BT.709 SDR: linear light, BT.709 primaries, a Hable curve.
Frame toneMapped(const AVFrame* frame) {
    // The graph owns the filter contexts created in it, so in and out below are plain pointers
    // that go with it on every path, a throw included.
    std::unique_ptr<AVFilterGraph, GraphDeleter> graph(avfilter_graph_alloc());
    if (!graph) throw FrameDecodeError("no filter graph");
    graph->nb_threads = 1;
    char source[256];
    // A single frame passes through and its time is kept by the caller, so the time base here is
    // only a placeholder the buffer source requires.
    std::snprintf(source, sizeof source, "video_size=%dx%d:pix_fmt=%d:time_base=1/1:pixel_aspect=1/1", frame->width,
                  frame->height, frame->format);
    AVFilterContext* in = nullptr;
    AVFilterContext* out = nullptr;
    if (avfilter_graph_create_filter(&in, avfilter_get_by_name("buffer"), "in", source, nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&out, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph.get()) < 0)
        throw FrameDecodeError("no tone-mapping filters");
    // The names are seen from the chain's neighbours: outputs is the open end of the source, which
    // feeds the chain, and inputs is the open end of the sink, which the chain feeds.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = in;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = out;
    // The order matters: the curve works on linear light, so the frame first becomes linear 32-bit
    // float RGB, then changes primaries, then is compressed, and only at the end is encoded again
    // as limited-range BT.709.
    const char* chain =
        "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
        "zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
    int rc = avfilter_graph_parse_ptr(graph.get(), chain, &inputs, &outputs, nullptr);
    // Parsing may leave entries in either list, so both are freed before the result is looked at,
    // on success and on failure.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (rc >= 0) rc = avfilter_graph_config(graph.get(), nullptr);
    if (rc < 0) throw FrameDecodeError("tone mapping unavailable: " + ffmpeg::errorText(rc));
    // The clone is a new reference to the same pixels. The buffer source takes over the reference
    // it is given, which would otherwise empty the caller's frame. The null frame then marks the
    // end, so no filter waits for a second picture.
    Frame copy(av_frame_clone(frame));
    if (!copy || av_buffersrc_add_frame(in, copy.get()) < 0 || av_buffersrc_add_frame(in, nullptr) < 0)
        throw FrameDecodeError("tone mapping failed");
    Frame mapped(av_frame_alloc());
    if (!mapped || av_buffersink_get_frame(out, mapped.get()) < 0) throw FrameDecodeError("tone mapping failed");
    return mapped;
}

// Clockwise quarter turns that show the frame upright.
int displayRotation(const AVStream* stream) {
    // The display matrix is side data of nine 32-bit integers. A track without one is shown as
    // stored.
    const auto* matrix =
        reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    // FFmpeg reports counterclockwise degrees, and NaN for a matrix that has no rotation. The sign
    // is flipped and the result wrapped to 0..3: 90 gives -1 and so 3 turns, -90 gives 1, and 180
    // gives 2. Angles between quarters go to the nearest one.
    const double counterclockwise = av_display_rotation_get(matrix);
    if (!std::isfinite(counterclockwise)) return 0;
    const long quarter = std::lround(-counterclockwise / 90.0);
    return int(((quarter % 4) + 4) % 4);
}

// Scales and converts to RGB in one pass, then turns the small picture, which is why the maximum
// is transposed for odd turns. A 1920 x 1080 frame with one turn and a 1024 x 1024 maximum scales
// by 0.533 to 1024 x 576 and comes out as 576 x 1024. The 1.0 in the minimum keeps small frames
// from being enlarged.
QImage toImage(const AVFrame* frame, AVRational sampleAspect, int quarterTurns, QSize maximum) {
    // The display size: square pixels, then fitted within the maximum as
    // displayed (turned a quarter, the frame's width is the shown height).
    double width = frame->width;
    // Pixels that are not square widen or narrow the frame: 1440 stored columns at 4:3 count as
    // 1920. An unknown aspect has a zero term and leaves the width alone.
    if (sampleAspect.num > 0 && sampleAspect.den > 0) width *= av_q2d(sampleAspect);
    const double height = frame->height;
    const QSize box = quarterTurns % 2 ? maximum.transposed() : maximum;
    const double scale = std::min({1.0, double(box.width()) / width, double(box.height()) / height});
    // The clamp keeps a very thin frame at one pixel at least: 5000 x 1 within 1024 scales by
    // 0.2048, and its height would round to 0.
    const int outWidth = std::clamp(int(std::lround(width * scale)), 1, std::max(box.width(), 1));
    const int outHeight = std::clamp(int(std::lround(height * scale)), 1, std::max(box.height(), 1));

    std::unique_ptr<SwsContext, ScalerDeleter> scaler(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                                                      outWidth, outHeight, AV_PIX_FMT_RGB24,
                                                                      SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler) throw FrameDecodeError("no scaler for this pixel format");
    // Unspecified matrices: BT.709 for HD and up, BT.601 below, as players do.
    int matrixSpace = frame->colorspace;
    if (matrixSpace == AVCOL_SPC_UNSPECIFIED || matrixSpace == AVCOL_SPC_RGB)
        matrixSpace = frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    int* table = nullptr;
    int* outTable = nullptr;
    int inRange = 0;
    int outRange = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    // The current settings are read first so that brightness, contrast, saturation and the output
    // table stay as they are; only the source matrix and the ranges change. A full range the
    // scaler has already set for the source is kept, and the RGB output is full range. A negative
    // result means the conversion has no such settings, and its defaults stand.
    if (sws_getColorspaceDetails(scaler.get(), &table, &inRange, &outTable, &outRange, &brightness, &contrast, &saturation) >= 0)
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(matrixSpace), fullRange || inRange, outTable, 1,
                                 brightness, contrast, saturation);

    QImage image(outWidth, outHeight, QImage::Format_RGB888);
    if (image.isNull()) throw FrameDecodeError("out of memory");
    // RGB is packed, so only the first plane is used. QImage pads each row to four bytes, so the
    // stride must come from the image: 10 pixels are 30 bytes in a row of 32.
    std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != outHeight)
        throw FrameDecodeError("scaling failed");
    // Qt's y axis points down, so a positive angle turns clockwise, as displayRotation counts. The
    // colour space is set last, on whichever image is returned.
    if (quarterTurns != 0) image = image.transformed(QTransform().rotate(90.0 * quarterTurns));
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

// Points the input's interrupt callback at one call's interruption while
// the call runs.
class InterruptScope {
public:
    // The interruption is kept by address, so it must outlive this scope.
    InterruptScope(AVFormatContext* input, const Interruption& interruption) : m_input(input) {
        m_input->interrupt_callback = {interruptWhenRequested, const_cast<Interruption*>(&interruption)};
    }
    // An input that stays open between calls must not keep a pointer to the finished call's local
    // interruption.
    ~InterruptScope() { m_input->interrupt_callback = {nullptr, nullptr}; }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    AVFormatContext* m_input;
};

// Picks the best video track and opens a decoder for it. The track fields are filled in only once
// everything has succeeded; any throw before that releases the input and the decoder.
std::unique_ptr<OpenedVideo> openVideo(const std::filesystem::path& file, const Interruption& interruption) {
    if (interruption.requested()) throw CancellationError();
    auto video = std::make_unique<OpenedVideo>();
    video->input = ffmpeg::openMediaInput(file);
    if (!video->input) throw FrameDecodeError("not a media file FFmpeg can open");
    const InterruptScope interrupts(video->input.get(), interruption);
    AVFormatContext* input = video->input.get();

    int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0 && (input->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) index = -1;  // cover art
    if (index < 0) throw FrameDecodeError("no video track");
    AVStream* stream = input->streams[index];
    // Some containers give no picture size or pixel format in their header, so packets are probed
    // then, and only then. FFmpeg queues the packets it probes, so the first read still begins at
    // the start.
    if (stream->codecpar->width <= 0 || stream->codecpar->format < 0) avformat_find_stream_info(input, nullptr);
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) throw FrameDecodeError("no decoder for the video track");
    std::unique_ptr<AVCodecContext, CodecContextDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        throw FrameDecodeError("the video track cannot be decoded");
    // The thread count takes effect only if it is set before the decoder is opened.
    decoder->thread_count = 2;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) throw FrameDecodeError("the video track cannot be decoded");
    video->index = index;
    video->stream = stream;
    video->decoder = std::move(decoder);
    return video;
}

// shownAt: instead of the nearest frame within the tolerance, the frame on
// screen at atSeconds (the last one that starts at or before it; the first
// frame before the first timestamp, the last one past the end).
VisualThumbnailFrame decodeNearest(OpenedVideo& video, double atSeconds, QSize maximum, double tolerance,
                                   const Interruption& interruption, bool shownAt = false) {
    // The work runs in four steps: position the demuxer, decode forward while holding the best
    // frame so far, tone map if needed, and convert. The negated comparison in the next check also
    // turns away NaN, which fails every comparison.
    if (interruption.requested()) throw CancellationError();
    // Beyond any timestamp (and beyond what converts to one).
    if (!(std::fabs(atSeconds) < 1e12)) throw FrameDecodeError("no frame at that time");
    const InterruptScope interrupts(video.input.get(), interruption);
    AVFormatContext* input = video.input.get();
    AVStream* stream = video.stream;
    const int index = video.index;
    AVCodecContext* decoder = video.decoder.get();

    const AVRational timeBase = stream->time_base;
    // Times are counted from the track's own start, so 0 seconds is its beginning even when its
    // first timestamp is not zero.
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const double earliest = atSeconds - tolerance;
    const double latest = atSeconds + tolerance;
    // With a tolerance of 0.5 and the last frame seen at 10.0, a request for 11.5 starts at 11.0
    // and reads on. One for 12.5 starts at 12.0, not under 2 seconds ahead, and seeks. One for
    // 10.3 starts at 9.8 and seeks too, because frames in its window have already gone by.
    const bool readOn = !shownAt && !video.atStart && video.lastSeenSeconds && earliest > *video.lastSeenSeconds &&
                        earliest - *video.lastSeenSeconds < detail::kReadOnSeconds;
    // A fresh input whose window reaches back to the start is already in place. Otherwise the seek
    // goes to a key frame at or before the window, since decoding can begin only there. At a time
    // base of 1/90000, 2.5 seconds becomes 225000 ticks past the start. The flush after a seek
    // drops frames of the old position and lets a drained decoder take packets again.
    if (!readOn && (earliest > 0 || !video.atStart)) {
        const std::int64_t target =
            earliest > 0 ? start + av_rescale_q(std::llround(earliest * AV_TIME_BASE), AV_TIME_BASE_Q, timeBase) : start;
        // A failed seek of a fresh input leaves the reader at the start,
        // which still finds the frame; a used one is somewhere else.
        if (av_seek_frame(input, index, target, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(decoder);
        else if (!video.atStart)
            throw FrameDecodeError("the file cannot seek back");
    }
    // Both are changed before anything is read, so a throw halfway leaves a state that makes the
    // next call seek instead of trusting an unknown position.
    video.atStart = false;
    video.lastSeenSeconds.reset();  // set again when this read ends where it can be read on

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    Frame decoded(av_frame_alloc());
    Frame nearest(av_frame_alloc());
    if (!packet || !decoded || !nearest) throw FrameDecodeError("out of memory");
    bool found = false;
    double nearestSeconds = 0;
    std::optional<double> lastSeen;
    bool flushing = false;
    bool finished = false;
    // Each round sends one packet and then takes every frame the decoder has ready, as one packet
    // may yield none or several.
    while (!finished) {
        if (interruption.requested()) throw CancellationError();
        if (!flushing) {
            const int rc = av_read_frame(input, packet.get());
            // The end of the file and a read error are handled alike: the null packet makes the
            // decoder hand out the frames it still holds back for reordering. An interrupted read
            // also lands here, so cancellation is checked first.
            if (rc < 0) {
                if (interruption.requested()) throw CancellationError();
                flushing = true;
                avcodec_send_packet(decoder, nullptr);
            } else {
                const bool ours = packet->stream_index == index;
                if (ours) avcodec_send_packet(decoder, packet.get());  // a damaged packet is skipped
                av_packet_unref(packet.get());
                if (!ours) continue;
            }
        }
        for (;;) {
            const int rc = avcodec_receive_frame(decoder, decoded.get());
            // The decoder wants another packet; other negative codes end the search.
            if (rc == AVERROR(EAGAIN)) break;
            if (rc < 0) {
                finished = true;  // drained
                break;
            }
            const std::int64_t pts = decoded->best_effort_timestamp;
            // A frame without a timestamp cannot be placed in time and is passed over.
            if (pts != AV_NOPTS_VALUE) {
                const double seconds = double(pts - start) * av_q2d(timeBase);
                lastSeen = seconds;
                if (shownAt) {
                    // For 5.0 with frames at 4.96 and 5.04, the first is held and the second ends
                    // the search, so 4.96 is returned. The first frame is taken whatever its time,
                    // which covers requests before it; past the end, the last one held remains
                    // when the decoder is drained.
                    if (found && seconds > atSeconds) {
                        finished = true;
                    } else {
                        av_frame_unref(nearest.get());
                        av_frame_move_ref(nearest.get(), decoded.get());
                        found = true;
                        nearestSeconds = seconds;
                        if (seconds >= atSeconds) finished = true;
                    }
                } else if (seconds > latest) {
                    finished = true;
                } else if (seconds >= earliest && (!found || std::fabs(seconds - atSeconds) < std::fabs(nearestSeconds - atSeconds))) {
                    // Moving the reference copies no pixels but needs an empty target, hence the
                    // unref. For 5.0 with a tolerance of 0.5, 4.3 is ignored, 4.9 is held, and
                    // 5.08 replaces it and ends the search. On an exact tie the earlier frame
                    // stays.
                    av_frame_unref(nearest.get());
                    av_frame_move_ref(nearest.get(), decoded.get());
                    found = true;
                    nearestSeconds = seconds;
                    if (seconds >= atSeconds) finished = true;  // later frames are only farther
                }
            }
            av_frame_unref(decoded.get());
            if (finished) break;
        }
    }
    if (!found) throw FrameDecodeError("no frame within the tolerance of the requested time");
    if (!flushing) video.lastSeenSeconds = lastSeen;  // a drained decoder cannot read on

    // Declared outside the branch because picture points into it until the image has been made.
    Frame standard;
    const AVFrame* picture = nearest.get();
    if (isHighDynamicRange(picture->color_trc)) {
        standard = toneMapped(picture);
        picture = standard.get();
        if (isHighDynamicRange(picture->color_trc)) throw FrameDecodeError("the frame is still in high dynamic range");
    }
    const AVRational aspect = av_guess_sample_aspect_ratio(input, stream, const_cast<AVFrame*>(picture));
    return {toImage(picture, aspect, displayRotation(stream), maximum), nearestSeconds};
}

}  // namespace

// Each side is at least 1, and a tolerance that is negative, infinite or NaN becomes 0, which
// accepts only a frame exactly at the requested time.
FfmpegVisualThumbnailDecoder::FfmpegVisualThumbnailDecoder(std::filesystem::path file, QSize maximumPixelSize,
                                                           double toleranceSeconds)
    : m_file(std::move(file)),
      m_maximumPixelSize(std::max(1, maximumPixelSize.width()), std::max(1, maximumPixelSize.height())),
      m_toleranceSeconds(std::isfinite(toleranceSeconds) && toleranceSeconds > 0 ? toleranceSeconds : 0) {}

FfmpegVisualThumbnailDecoder::~FfmpegVisualThumbnailDecoder() = default;

// Any failure but a cancellation can lead to a second attempt at time 0, if the caller allows it.
// If that fails too, its error is the one thrown.
VisualThumbnailFrame FfmpegVisualThumbnailDecoder::frame(double atSeconds, bool fallingBackToStart, std::stop_token stop) {
    checkCancellation(stop);
    try {
        return attempt(atSeconds, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        if (!fallingBackToStart) throw;
        // The first failure may itself come from an interrupted read, so a cancelled request must
        // not begin a second decode.
        if (m_cancelled.load() || stop.stop_requested()) throw CancellationError();
        return attempt(0, stop);
    }
}

// Every attempt opens the file again, so the fallback does not depend on where the failed attempt
// left the reader.
VisualThumbnailFrame FfmpegVisualThumbnailDecoder::attempt(double atSeconds, const std::stop_token& stop) {
    const Interruption interruption{&m_cancelled, &stop};
    const std::unique_ptr<OpenedVideo> video = openVideo(m_file, interruption);
    return decodeNearest(*video, atSeconds, m_maximumPixelSize, m_toleranceSeconds, interruption);
}

struct FfmpegOpenedVideoFile::State {
    std::unique_ptr<OpenedVideo> video;
};

std::unique_ptr<FfmpegOpenedVideoFile> FfmpegOpenedVideoFile::open(const std::filesystem::path& file, std::stop_token stop) {
    // There is no cancel flag here, only the stop token. This interruption ends with the call;
    // later calls on the opened file bring their own.
    const Interruption interruption{nullptr, &stop};
    auto state = std::make_unique<State>();
    state->video = openVideo(file, interruption);
    return std::unique_ptr<FfmpegOpenedVideoFile>(new FfmpegOpenedVideoFile(std::move(state)));
}

FfmpegOpenedVideoFile::FfmpegOpenedVideoFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// Defined here because destroying the state needs its complete type.
FfmpegOpenedVideoFile::~FfmpegOpenedVideoFile() = default;

// Uses the one demuxer and decoder kept in the state and moves their position, so calls on the
// same object must not overlap. Times requested in ascending order, close together, save seeks.
VisualThumbnailFrame FfmpegOpenedVideoFile::frame(double atSeconds, QSize maximumPixelSize, std::stop_token stop) {
    const Interruption interruption{nullptr, &stop};
    return decodeNearest(*m_state->video, atSeconds, maximumPixelSize, FfmpegVisualThumbnailDecoder::kToleranceSeconds,
                         interruption);
}

// Negative and non-finite times become 0, the first frame. The tolerance of 0 makes the seek aim
// at the time itself, so decoding starts from a key frame at or before it.
VisualThumbnailFrame FfmpegOpenedVideoFile::frameShownAt(double atSeconds, std::stop_token stop) {
    const Interruption interruption{nullptr, &stop};
    return decodeNearest(*m_state->video, std::isfinite(atSeconds) ? std::max(atSeconds, 0.0) : 0.0,
                         FfmpegVisualThumbnailDecoder::kFullSize, 0, interruption, true);
}

}  // namespace tovrin
