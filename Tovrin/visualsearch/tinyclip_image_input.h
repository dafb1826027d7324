#pragma once
// How a picture becomes the image tower's input: drawn over opaque black into
// a 224 x 224 bitmap so that its short side fills the square and the long
// side is cut evenly on both ends, then read as RGB floats, normalised by the
// model's mean and deviation, channel by channel (NCHW).
//
//   auto rect = tinyCLIPDrawRect(300, 200);          // 336 x 224 at (-56, 0)
//   std::optional<QImage> bitmap = tinyCLIPInputBitmap(picture);
//   TorchScriptTensor input = tinyCLIPInputTensor(*bitmap, mean, deviation);
//
// Plain functions; any thread.

#include "Tovrin/torchscript/torchscript_runtime.h"

#include <QImage>

#include <array>
#include <optional>

namespace tovrin {

inline constexpr int kTinyCLIPInputSize = 224;

// Where a W x H picture is drawn, in the bitmap's coordinates with the origin
// at the bottom-left corner: scale s = max(224 / W, 224 / H) in double
// precision, w = floor(s W), h = floor(s H), x = -floor((w - 224) / 2),
// y = -floor((h - 224) / 2). nullopt when W or H is below 1.
struct TinyCLIPDrawRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const TinyCLIPDrawRect&, const TinyCLIPDrawRect&) = default;
};
std::optional<TinyCLIPDrawRect> tinyCLIPDrawRect(int width, int height);

// The 224 x 224 Format_ARGB32_Premultiplied bitmap: opaque black, the picture
// (in sRGB) smoothly scaled to exactly w x h and drawn at (x, 224 - (y + h)),
// transparent parts showing the black. nullopt when the picture is empty or
// cannot be scaled.
std::optional<QImage> tinyCLIPInputBitmap(const QImage& picture);

// [1, 3, 224, 224] floats of a bitmap made above: (channel / 255 - mean) / deviation.
TorchScriptTensor tinyCLIPInputTensor(const QImage& bitmap, const std::array<float, 3>& mean,
                                      const std::array<float, 3>& deviation);

}  // namespace tovrin
