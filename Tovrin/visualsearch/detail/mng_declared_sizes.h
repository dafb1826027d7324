#pragma once
// libmng allocates its row and object buffers from the sizes an MNG's
// headers declare, outside Qt's allocation limit, and leaks them when a
// later chunk fails: a damaged 200-byte file can take gigabytes. Before a
// stream goes to Qt's MNG reader, its chunk headers are walked (lengths
// only, no pixel data read) and every picture it declares must fit.

#include <QIODevice>

#include <cstdint>

namespace tovrin::detail {

// The most pixels one declared picture may have: the 128 MB Qt allows a
// reader, at the 8 bytes a pixel of 16-bit RGBA.
inline constexpr std::int64_t kMngMaximumDeclaredPixels = 16'777'216;

// True when every size the stream declares (the MHDR frame, each IHDR,
// JHDR and BASI picture and each DHDR block) has no side and no area over
// maxPixels, and every chunk length is one PNG allows. Reads from the
// start and leaves the device where it was; false for a device that cannot
// seek or a stream that is not MNG or JNG.
bool mngDeclaredSizesWithin(QIODevice& device, std::int64_t maxPixels = kMngMaximumDeclaredPixels);

}  // namespace tovrin::detail
