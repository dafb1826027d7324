#pragma once
// The edit lists of a finished QuickTime or MPEG-4 movie, written after the
// muxer is done. libavformat's mov muxer derives each track's edit from its
// first and last packets, so a lossless cut's edit would run on over the
// forward references copied past the end; the edits are written here
// instead, exactly (the movie's time scale is then the picture track's).
// The movie box is read back, each given track's "edts" replaced and the
// track and movie durations set to what the edits present; the media data
// is not touched, so chunk offsets stay valid.
//
//   rewriteMovieEditLists(fd, "clip.mov", {{{8704, 46080}}, {{1024, 144000}}});   // picture, sound
//
// Blocks; any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace tovrin::detail {

struct MovieEdit {
    static constexpr std::int64_t kEmpty = -1;  // mediaTime of an edit that presents nothing
    std::int64_t mediaTime = 0;  // where the edit starts in the track's media, in its media time scale
    std::int64_t duration = 0;   // how long it presents, in the track's media time scale
};

// tracks[i] holds the edits of the movie's i-th track, in presentation order;
// an empty list leaves that track as the muxer wrote it. fd is the file,
// open for reading and writing; name is what errors call it. Throws
// MediaWriteError when the file is not a movie this can read or cannot be
// written.
void rewriteMovieEditLists(int fd, const std::string& name, const std::vector<std::vector<MovieEdit>>& tracks);

}  // namespace tovrin::detail
