/*
 * Replaces the edit lists of a movie file by rebuilding its index box in memory.
 * rewriteMovieEditLists walks the top-level boxes to moov, loads it whole, copies unchanged parts
 * byte for byte, and gives the chosen tracks a new edts with matching durations in tkhd and mvhd.
 * Media data is not moved, because the copied sample tables hold absolute file offsets; the new
 * index therefore goes to the end of the file. The checks on the box structure run before the
 * first write, so an index they refuse leaves the file unchanged.
 */
#include "Tovrin/clipexport/worker/detail/movie_edit_lists.h"

#include "Tovrin/mergerender/merge_render_errors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace tovrin::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One box as offsets into a buffer. type is a view of four bytes in that buffer, which must be
// neither resized nor destroyed while the Box is in use.
struct Box {
    std::string_view type;
    std::size_t begin = 0;    // of the header, in the buffer
    std::size_t payload = 0;  // first byte after the header
    std::size_t end = 0;
};

// Positioned reads and writes on a descriptor the caller keeps open; neither moves the file
// offset. The name is held by reference and must outlive the object.
class MovieFile {
public:
    MovieFile(int fd, const std::string& name) : m_fd(fd), m_name(name) {}

    [[noreturn]] void fail(const std::string& what) const { throw MediaWriteError(m_name + ": " + what); }
    [[noreturn]] void failErrno(const char* what) const { fail(std::string(what) + " failed: " + std::strerror(errno)); }

    void readAt(std::uint8_t* into, std::size_t size, std::int64_t offset) const {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pread(m_fd, into + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failErrno("reading the movie back");
            if (n == 0) fail("the movie ends early");
            done += static_cast<std::size_t>(n);
        }
    }
    void writeAt(const std::uint8_t* from, std::size_t size, std::int64_t offset) const {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(m_fd, from + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failErrno("writing the edit lists");
            done += static_cast<std::size_t>(n);
        }
    }

private:
    int m_fd;
    const std::string& m_name;
};

std::uint64_t readBig(const Bytes& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

void putBig(Bytes& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The boxes inside [from, to) of the buffer; nullopt when they do not tile it.
std::optional<std::vector<Box>> childBoxes(const Bytes& b, std::size_t from, std::size_t to) {
    std::vector<Box> boxes;
    for (std::size_t at = from; at < to;) {
        if (to - at < 8) return std::nullopt;
        std::uint64_t size = readBig(b, at, 4);
        std::size_t header = 8;
        // Size 1 means that a 64-bit size follows the type, making the header 16 bytes; size 0
        // means that the box runs to the end of the range.
        if (size == 1) {
            if (to - at < 16) return std::nullopt;
            size = readBig(b, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        // A size below the header's would stall or misalign the walk, and one past the range would
        // let later reads leave the parent box.
        if (size < header || size > to - at) return std::nullopt;
        boxes.push_back({std::string_view(reinterpret_cast<const char*>(&b[at + 4]), 4), at, at + header,
                         at + static_cast<std::size_t>(size)});
        at += static_cast<std::size_t>(size);
    }
    return boxes;
}

const Box* findBox(const std::vector<Box>& boxes, std::string_view type) {
    for (const auto& box : boxes)
        if (box.type == type) return &box;
    return nullptr;
}

void appendBox(Bytes& out, std::string_view type, const Bytes& payload) {
    putBig(out, 8 + payload.size(), 4);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
}

void appendCopy(Bytes& out, const Bytes& b, const Box& box) {
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(box.begin), b.begin() + static_cast<std::ptrdiff_t>(box.end));
}

// A full box with times and a duration: mvhd (timescale before the
// duration) and tkhd (track ID and a reserved word before it), in version 0
// (32-bit) or 1 (64-bit) fields.
struct TimedHeader {
    bool isTrack = false;
    std::uint64_t created = 0, modified = 0;
    std::uint32_t middle = 0;  // mvhd: timescale; tkhd: track ID
    std::uint32_t reserved = 0;
    std::uint64_t duration = 0;
    // Everything after the duration, carried over unchanged when the header is rewritten.
    Bytes tail;
};

std::optional<TimedHeader> parseTimedHeader(const Bytes& b, const Box& box, bool isTrack) {
    TimedHeader h;
    h.isTrack = isTrack;
    std::size_t at = box.payload;
    if (box.end - at < 4) return std::nullopt;
    const int version = b[at];
    const int wide = version == 1 ? 8 : 4;
    at += 4;
    // Bytes needed after version and flags: 16 for mvhd and 20 for tkhd in version 0, 28 and 32 in
    // version 1. They are checked here because readBig does not check bounds.
    const std::size_t fixed = static_cast<std::size_t>(wide * 2 + 4 + (isTrack ? 4 : 0) + wide);
    if (version > 1 || box.end - at < fixed) return std::nullopt;
    h.created = readBig(b, at, wide);
    h.modified = readBig(b, at + wide, wide);
    at += static_cast<std::size_t>(2 * wide);
    h.middle = static_cast<std::uint32_t>(readBig(b, at, 4));
    at += 4;
    if (isTrack) {
        h.reserved = static_cast<std::uint32_t>(readBig(b, at, 4));
        at += 4;
    }
    h.duration = readBig(b, at, wide);
    at += static_cast<std::size_t>(wide);
    h.tail.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(box.end));
    return h;
}

void appendTimedHeader(Bytes& out, const Box& box, const Bytes& b, const TimedHeader& h) {
    // The version follows the values, not the box that was read: one field over 32 bits widens all
    // three, and a version 1 header with small values shrinks to version 0. The header's size can
    // thus change, so the enclosing box has to be rebuilt around it.
    const bool wide = h.duration > std::numeric_limits<std::uint32_t>::max() || h.created > std::numeric_limits<std::uint32_t>::max() ||
                      h.modified > std::numeric_limits<std::uint32_t>::max();
    const int bytes = wide ? 8 : 4;
    Bytes payload;
    payload.push_back(wide ? 1 : 0);
    payload.insert(payload.end(), b.begin() + static_cast<std::ptrdiff_t>(box.payload + 1),
                   b.begin() + static_cast<std::ptrdiff_t>(box.payload + 4));  // the flags
    putBig(payload, h.created, bytes);
    putBig(payload, h.modified, bytes);
    putBig(payload, h.middle, 4);
    if (h.isTrack) putBig(payload, h.reserved, 4);
    putBig(payload, h.duration, bytes);
    payload.insert(payload.end(), h.tail.begin(), h.tail.end());
    appendBox(out, box.type, payload);
}

// The media time scale of a track: its mdia/mdhd's.
std::optional<std::uint32_t> mediaTimescale(const Bytes& b, const std::vector<Box>& trackChildren) {
    const Box* mdia = findBox(trackChildren, "mdia");
    if (!mdia) return std::nullopt;
    const auto inside = childBoxes(b, mdia->payload, mdia->end);
    const Box* mdhd = inside ? findBox(*inside, "mdhd") : nullptr;
    if (!mdhd || mdhd->end - mdhd->payload < 4) return std::nullopt;
    // The time scale follows version, flags and two times: offset 12 in version 0, 20 in version
    // 1. A scale of zero is refused below, since toMovieTime divides by it.
    const std::size_t at = mdhd->payload + 4 + (b[mdhd->payload] == 1 ? 16 : 8);
    if (mdhd->end < at + 4) return std::nullopt;
    const auto scale = static_cast<std::uint32_t>(readBig(b, at, 4));
    return scale > 0 ? std::optional(scale) : std::nullopt;
}

std::uint64_t toMovieTime(std::int64_t duration, std::uint32_t mediaScale, std::uint32_t movieScale) {
    if (duration <= 0) return 0;
    // Whole units first, so that hours at a fine time scale cannot overflow.
    const auto ticks = static_cast<std::uint64_t>(duration);
    // Rounds to the nearest movie tick. For 100100 ticks at 30000 and a movie scale of 1000, 3
    // whole seconds give 3000 and the remaining 10100 ticks give (10100000 + 15000) / 30000 = 337,
    // together 3337.
    return ticks / mediaScale * movieScale + (ticks % mediaScale * movieScale + mediaScale / 2) / mediaScale;
}

// Returns the content of an edts box, a single elst; the caller adds the edts header. presented is
// reset, then receives the sum of the durations as rounded here, so the track header agrees with
// the list to the tick.
Bytes editListBox(const std::vector<MovieEdit>& edits, std::uint32_t mediaScale, std::uint32_t movieScale,
                  std::uint64_t& presented) {
    bool wide = false;
    std::vector<std::pair<std::uint64_t, std::int64_t>> entries;
    presented = 0;
    for (const auto& edit : edits) {
        const std::uint64_t duration = toMovieTime(edit.duration, mediaScale, movieScale);
        // An edit that rounds to nothing is left out: 14 ticks at 30000 become 0 at a movie scale
        // of 1000, while 15 become 1.
        if (duration == 0) continue;
        entries.emplace_back(duration, edit.mediaTime);
        presented += duration;
        // The version holds for the whole box, so one value too large widens every entry.
        // Durations are unsigned and media times signed, hence the different limits.
        wide = wide || duration > std::numeric_limits<std::uint32_t>::max() ||
               edit.mediaTime > std::numeric_limits<std::int32_t>::max() || edit.mediaTime < MovieEdit::kEmpty;
    }
    Bytes elst;
    elst.push_back(wide ? 1 : 0);
    putBig(elst, 0, 3);
    putBig(elst, entries.size(), 4);
    for (const auto& [duration, mediaTime] : entries) {
        putBig(elst, duration, wide ? 8 : 4);
        // The conversion keeps a negative time's two's complement bits, so the 4 or 8 bytes
        // written still read as the same negative number.
        putBig(elst, static_cast<std::uint64_t>(mediaTime), wide ? 8 : 4);
        putBig(elst, 0x00010000, 4);  // played at rate 1
    }
    Bytes edts;
    appendBox(edts, "elst", elst);
    return edts;
}

}  // namespace

// tracks is matched to the trak boxes by their order in the index; a track with an empty list, or
// beyond the vector's end, keeps its edits. fd has to allow both reading and writing.
void rewriteMovieEditLists(int fd, const std::string& name, const std::vector<std::vector<MovieEdit>>& tracks) {
    MovieFile file(fd, name);
    struct stat st {};
    if (::fstat(fd, &st) != 0) file.failErrno("reading the movie back");
    const auto fileSize = static_cast<std::int64_t>(st.st_size);

    // The last top-level movie box.
    std::int64_t moovAt = -1, moovSize = 0;
    for (std::int64_t at = 0; at + 8 <= fileSize;) {
        Bytes header(16);
        // The last box may be as short as 8 bytes, so no more is read than the file holds. A
        // 64-bit size cut short leaves size at 1, which the range check refuses.
        const std::size_t got = static_cast<std::size_t>(std::min<std::int64_t>(16, fileSize - at));
        file.readAt(header.data(), got, at);
        std::int64_t size = static_cast<std::int64_t>(readBig(header, 0, 4));
        if (size == 1 && got == 16) size = static_cast<std::int64_t>(readBig(header, 8, 8));
        if (size == 0) size = fileSize - at;
        if (size < 8 || size > fileSize - at) file.fail("the movie's boxes are damaged");
        if (std::memcmp(&header[4], "moov", 4) == 0) {
            moovAt = at;
            moovSize = size;
        }
        at += size;
    }
    if (moovAt < 0) file.fail("the movie has no index");
    // The index is held in memory whole, and appendBox writes 32-bit sizes, so its size is bounded
    // before the allocation.
    if (moovSize > (std::int64_t{1} << 30)) file.fail("the movie's index is too large");
    Bytes moov(static_cast<std::size_t>(moovSize));
    file.readAt(moov.data(), moov.size(), moovAt);
    const std::size_t moovHeader = readBig(moov, 0, 4) == 1 ? 16 : 8;
    const auto children = childBoxes(moov, moovHeader, moov.size());
    const Box* mvhdBox = children ? findBox(*children, "mvhd") : nullptr;
    auto mvhd = mvhdBox ? parseTimedHeader(moov, *mvhdBox, false) : std::nullopt;
    if (!mvhd || mvhd->middle == 0) file.fail("the movie's header is damaged");
    const std::uint32_t movieScale = mvhd->middle;

    Bytes body;
    std::uint64_t movieDuration = 0;
    std::size_t trackIndex = 0;
    for (const auto& child : *children) {
        if (child.type == "mvhd") continue;  // written first, once its duration is known
        if (child.type != "trak") {
            appendCopy(body, moov, child);
            continue;
        }
        const std::size_t index = trackIndex++;
        const auto inside = childBoxes(moov, child.payload, child.end);
        const Box* tkhdBox = inside ? findBox(*inside, "tkhd") : nullptr;
        auto tkhd = tkhdBox ? parseTimedHeader(moov, *tkhdBox, true) : std::nullopt;
        if (!tkhd) file.fail("a track's header is damaged");
        if (index >= tracks.size() || tracks[index].empty()) {
            // A kept track's duration is already in the movie time scale, so it compares directly
            // with the presented sums.
            movieDuration = std::max(movieDuration, tkhd->duration);
            appendCopy(body, moov, child);
            continue;
        }
        const auto mediaScale = mediaTimescale(moov, *inside);
        if (!mediaScale) file.fail("a track's media header is damaged");
        std::uint64_t presented = 0;
        const Bytes edts = editListBox(tracks[index], *mediaScale, movieScale, presented);
        tkhd->duration = presented;
        movieDuration = std::max(movieDuration, presented);
        Bytes track;
        for (const auto& part : *inside) {
            // The old list is dropped wherever it stands; the new one goes right after tkhd, which
            // was found above and so is present.
            if (part.type == "edts") continue;
            if (part.type == "tkhd") {
                appendTimedHeader(track, part, moov, *tkhd);
                appendBox(track, "edts", edts);
            } else {
                appendCopy(track, moov, part);
            }
        }
        appendBox(body, "trak", track);
    }
    // The movie lasts as long as its longest track, which is known only once the loop has seen
    // them all.
    mvhd->duration = movieDuration;
    Bytes movie;
    appendTimedHeader(movie, *mvhdBox, moov, *mvhd);
    movie.insert(movie.end(), body.begin(), body.end());
    Bytes box;
    appendBox(box, "moov", movie);

    // In place when the index ends the file, else after everything with the old one turned into free space.
    if (moovAt + moovSize == fileSize) {
        file.writeAt(box.data(), box.size(), moovAt);
        // A shorter index would leave the tail of the old one to be read as further boxes: 900
        // bytes written over 1000 leave 100.
        if (::ftruncate(fd, static_cast<off_t>(moovAt + static_cast<std::int64_t>(box.size()))) != 0)
            file.failErrno("writing the edit lists");
    } else {
        file.writeAt(box.data(), box.size(), fileSize);
        // Only the type changes; the old size stays, so a walk over the boxes still steps across
        // it to what follows. This comes after the append because in the reverse order a failed
        // append would leave the movie without an index.
        file.writeAt(reinterpret_cast<const std::uint8_t*>("free"), 4, moovAt + 4);
    }
}

}  // namespace tovrin::detail
