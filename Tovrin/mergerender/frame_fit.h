#pragma once
// Fitting a picture onto an output canvas: turned upright by its EXIF
// orientation, scaled to fit with its aspect kept (up or down), centred on
// black. Out comes 8-bit 4:2:0 in MPEG range tagged BT.709; an RGB picture
// is converted with the BT.709 matrix, a video frame keeps its matrix and
// only has its range brought to MPEG. Adapter header: FFmpeg types.
//
//   FrameFitter fitter({1920, 1080}, 6);            // a phone clip shot upright
//   SharedFrame out = fitter.fit(*decoded);           // 1920 × 1080 yuv420p
//
// One fitter per opened window (it keeps a libavfilter graph for the input
// format it last saw); use it from one thread at a time.

#include "Tovrin/composition/merge_source_summary.h"
#include "Tovrin/files/ffmpeg_media.h"
#include "Tovrin/mergerender/composition_image_source.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

#include <memory>

namespace tovrin {

using SharedFrame = std::shared_ptr<const AVFrame>;
// Shares a frame the caller allocated (nullptr stays empty).
SharedFrame shareFrame(AVFrame* frame);

// Where a picture of the given upright size lands: scale s = min(canvas
// height / height, canvas width / width), size round(width·s) ×
// round(height·s), offsets round((canvas − size·s) / 2), halves away from
// zero, kept inside the canvas's pixels.
struct FitPlacement {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const FitPlacement&, const FitPlacement&) = default;
};
FitPlacement fitPlacement(double width, double height, DisplaySize canvas);

// The pixel count of a canvas side: max(2, the side truncated).
int canvasPixels(double side);

class FrameFitter {
public:
    // orientation is an EXIF code; anything outside 1-8 counts as 1.
    FrameFitter(DisplaySize canvas, int orientation);
    ~FrameFitter();
    FrameFitter(const FrameFitter&) = delete;
    FrameFitter& operator=(const FrameFitter&) = delete;

    // The frame fitted to the canvas. A frame already upright, of the
    // canvas's size, 4:2:0 and in MPEG range is passed through (shared, not
    // copied). Throws MediaWriteError when the filter graph fails.
    SharedFrame fit(const AVFrame& frame);

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    void configure(const AVFrame& frame);

    DisplaySize m_canvas;
    int m_width;
    int m_height;
    int m_orientation;
    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    int m_inWidth = 0;
    int m_inHeight = 0;
    int m_inFormat = -1;
    std::int64_t m_nextPts = 0;
};

// A black 4:2:0 frame in MPEG range, tagged BT.709.
SharedFrame makeBlackFrame(int width, int height);

// The still's pixels as a full-range RGB frame, for FrameFitter.
SharedFrame stillImageFrame(const StillImage& image);

// Gives the frame the output's colour tags: BT.709 primaries, transfer and
// matrix, MPEG range.
void tagOutputColour(AVFrame& frame);

}  // namespace tovrin
