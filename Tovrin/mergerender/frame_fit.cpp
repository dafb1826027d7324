/*
 * Scales, turns and pads pictures onto a canvas through a libavfilter graph. fitPlacement() works
 * out the rectangle, configure() writes it into a filter chain, and fit() pushes one frame in and
 * pulls one out, rebuilding the graph when the input's size or pixel format changes. The helpers
 * at the end build black frames and wrap still images as frames that fit() can take.
 */
#include "Tovrin/mergerender/frame_fit.h"

#include "Tovrin/mergerender/merge_render_errors.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace tovrin {
namespace {

[[noreturn]] void fail(const char* what, int code) {
    throw MediaWriteError(std::string("fitting a picture to the canvas failed (") + what + "): " + ffmpeg::errorText(code));
}

// The filters that turn a stored picture upright, by EXIF code.
const char* uprightFilters(int orientation) {
    switch (orientation) {
    case 2: return "hflip";
    case 3: return "hflip,vflip";
    case 4: return "vflip";
    case 5: return "transpose=cclock_flip";
    case 6: return "transpose=clock";
    case 7: return "transpose=clock_flip";
    case 8: return "transpose=cclock";
    default: return nullptr;
    }
}

// Codes 5 to 8 swap the sides: a stored 1920 × 1080 frame with code 6 stands 1080 × 1920.
bool turnsQuarter(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

SharedFrame allocateFrame(int width, int height, AVPixelFormat format) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) fail("allocating", AVERROR(ENOMEM));
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // Alignment 0 lets FFmpeg choose the row padding, so linesize can exceed the bytes of a row;
    // code filling these frames must go row by row.
    if (const int rc = av_frame_get_buffer(frame, 0); rc < 0) {
        av_frame_free(&frame);
        fail("allocating", rc);
    }
    return shareFrame(frame);
}

}  // namespace

SharedFrame shareFrame(AVFrame* frame) {
    if (!frame) return nullptr;
    // The deleter casts const away because av_frame_free needs a mutable pointer. It drops this
    // frame's reference to the pixel buffers; clones keep theirs.
    return SharedFrame(frame, [](const AVFrame* f) {
        auto* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
}

int canvasPixels(double side) {
    // 1079.6 gives 1079 and 2.9 gives 2. NaN fails the comparison and also gives 2. The cap keeps
    // the cast to int within range for huge or infinite sides.
    return side >= 3 ? static_cast<int>(std::min(std::trunc(side), 2147483646.0)) : 2;
}

FitPlacement fitPlacement(double width, double height, DisplaySize canvas) {
    const int canvasWidth = canvasPixels(canvas.width);
    const int canvasHeight = canvasPixels(canvas.height);
    // Written as negations so that NaN sides are caught along with zero and negative ones.
    if (!(width > 0) || !(height > 0)) return {0, 0, 0, 0};
    // 4000 × 3000 on 1920 × 1080: s = min(0.36, 0.48) = 0.36, so the picture is 1440 × 1080 at x
    // 240, y 0.
    const double s = std::min(canvas.height / height, canvas.width / width);
    const double scaledWidth = width * s;
    const double scaledHeight = height * s;
    FitPlacement placement;
    // The lower limit keeps a very thin picture visible: 10000 × 1 on 1920 × 1080 scales to a
    // height of 0.192, which would round to 0. The upper one matters for fractional canvases: a
    // side of 100.9 has 100 pixels, but a picture filling it rounds to 101.
    placement.width = std::clamp(static_cast<int>(std::round(scaledWidth)), 1, canvasWidth);
    placement.height = std::clamp(static_cast<int>(std::round(scaledHeight)), 1, canvasHeight);
    // Centred from the unrounded size, then limited by the clamped one, so offset plus size stays
    // within the canvas.
    placement.x = std::clamp(static_cast<int>(std::round((canvas.width - scaledWidth) * 0.5)), 0, canvasWidth - placement.width);
    placement.y =
        std::clamp(static_cast<int>(std::round((canvas.height - scaledHeight) * 0.5)), 0, canvasHeight - placement.height);
    return placement;
}

// Changes labels only; no pixel value is converted here.
void tagOutputColour(AVFrame& frame) {
    frame.color_primaries = AVCOL_PRI_BT709;
    frame.color_trc = AVCOL_TRC_BT709;
    frame.colorspace = AVCOL_SPC_BT709;
    frame.color_range = AVCOL_RANGE_MPEG;
}

FrameFitter::FrameFitter(DisplaySize canvas, int orientation)
    : m_canvas(canvas),
      m_width(canvasPixels(canvas.width)),
      m_height(canvasPixels(canvas.height)),
      m_orientation(orientation >= 1 && orientation <= 8 ? orientation : 1) {}

FrameFitter::~FrameFitter() {
    avfilter_graph_free(&m_graph);
}

void FrameFitter::configure(const AVFrame& frame) {
    avfilter_graph_free(&m_graph);
    // Freeing the graph freed its filter contexts too, so both pointers would dangle.
    m_source = m_sink = nullptr;
    m_graph = avfilter_graph_alloc();
    if (!m_graph) fail("allocating", AVERROR(ENOMEM));
    m_graph->nb_threads = 1;  // one small picture at a time; the encoder has the cores

    // The time base is nominal, as fit() numbers the frames itself. Pixels are taken as square.
    const std::string sourceArgs = "video_size=" + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                                   ":pix_fmt=" + std::to_string(frame.format) + ":time_base=1/30:pixel_aspect=1/1";
    if (const int rc = avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in", sourceArgs.c_str(),
                                                    nullptr, m_graph);
        rc < 0)
        fail("source", rc);
    if (const int rc = avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_graph);
        rc < 0)
        fail("sink", rc);

    const bool quarter = turnsQuarter(m_orientation);
    const double uprightWidth = quarter ? frame.height : frame.width;
    const double uprightHeight = quarter ? frame.width : frame.height;
    const FitPlacement at = fitPlacement(uprightWidth, uprightHeight, m_canvas);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    const bool rgb = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);

    // For a 1920 × 1080 YUV frame with code 6 on a canvas of the same size: transpose=clock, scale
    // to 608 × 1080, pad to 1920 × 1080 at x 656, y 0, then yuv420p. Turning comes first because
    // the placement was computed for the upright size.
    std::string chain;
    if (const char* upright = uprightFilters(m_orientation)) chain += std::string(upright) + ",";
    chain += "scale=w=" + std::to_string(at.width) + ":h=" + std::to_string(at.height) + ":out_range=tv";
    if (rgb) chain += ":out_color_matrix=bt709";
    chain += ",pad=w=" + std::to_string(m_width) + ":h=" + std::to_string(m_height) + ":x=" + std::to_string(at.x) +
             ":y=" + std::to_string(at.y) + ":color=black";
    chain += ",format=yuv420p";

    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        fail("allocating", AVERROR(ENOMEM));
    }
    // The names are seen from outside the chain: the source's output feeds the chain's open input,
    // which the parser calls "in" when unlabelled, and the sink takes its "out".
    outputs->name = av_strdup("in");
    outputs->filter_ctx = m_source;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = m_sink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    int rc = avfilter_graph_parse_ptr(m_graph, chain.c_str(), &inputs, &outputs, nullptr);
    // Parsing updates both lists, and whatever is left in them belongs to this function. They are
    // freed before rc is checked because fail() throws.
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (rc < 0) fail("graph", rc);
    if ((rc = avfilter_graph_config(m_graph, nullptr)) < 0) fail("graph", rc);
    m_inWidth = frame.width;
    m_inHeight = frame.height;
    m_inFormat = frame.format;
}

SharedFrame FrameFitter::fit(const AVFrame& frame) {
    // An unspecified range passes as MPEG; a full-range frame has to go through the graph to have
    // its values rescaled.
    if (m_orientation == 1 && frame.width == m_width && frame.height == m_height && frame.format == AV_PIX_FMT_YUV420P &&
        frame.color_range != AVCOL_RANGE_JPEG) {
        // The clone shares the pixels but has its own properties, so the tags don't reach the
        // caller's frame.
        AVFrame* same = av_frame_clone(&frame);
        if (!same) fail("allocating", AVERROR(ENOMEM));
        tagOutputColour(*same);
        return shareFrame(same);
    }
    if (!m_graph || frame.width != m_inWidth || frame.height != m_inHeight || frame.format != m_inFormat) configure(frame);
    AVFrame* input = av_frame_clone(&frame);
    if (!input) fail("allocating", AVERROR(ENOMEM));
    // A running count gives the graph rising timestamps whatever the source's were.
    input->pts = m_nextPts++;
    int rc = av_buffersrc_add_frame(m_source, input);  // takes the reference
    // The pixel reference has moved into the graph or, on failure, is still here; either way the
    // frame is released before fail() can throw.
    av_frame_free(&input);
    if (rc < 0) fail("filtering", rc);
    AVFrame* output = av_frame_alloc();
    if (!output) fail("allocating", AVERROR(ENOMEM));
    if ((rc = av_buffersink_get_frame(m_sink, output)) < 0) {
        av_frame_free(&output);
        fail("filtering", rc);
    }
    tagOutputColour(*output);
    return shareFrame(output);
}

SharedFrame makeBlackFrame(int width, int height) {
    SharedFrame frame = allocateFrame(width, height, AV_PIX_FMT_YUV420P);
    auto* f = const_cast<AVFrame*>(frame.get());
    // In MPEG range black is luma 16 with both chroma planes at the neutral 128.
    for (int y = 0; y < height; ++y) std::memset(f->data[0] + y * f->linesize[0], 16, static_cast<size_t>(width));
    // Chroma sides round up, so an odd width of 1919 has 960 chroma samples per row.
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < (height + 1) / 2; ++y)
            std::memset(f->data[plane] + y * f->linesize[plane], 128, static_cast<size_t>((width + 1) / 2));
    tagOutputColour(*f);
    return frame;
}

SharedFrame stillImageFrame(const StillImage& image) {
    SharedFrame frame = allocateFrame(image.width, image.height, AV_PIX_FMT_RGB24);
    auto* f = const_cast<AVFrame*>(frame.get());
    const auto row = static_cast<size_t>(image.width) * 3;
    // The still's rows are packed at width × 3 bytes while the frame's may be padded, so each row
    // is copied on its own.
    for (int y = 0; y < image.height; ++y) std::memcpy(f->data[0] + y * f->linesize[0], image.rgb.data() + y * row, row);
    f->colorspace = AVCOL_SPC_RGB;
    f->color_range = AVCOL_RANGE_JPEG;
    return frame;
}

}  // namespace tovrin
