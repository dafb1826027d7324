/*
 * Connects an FFmpeg muxer to a file descriptor through custom read, write and seek callbacks.
 * create() opens the file and installs a writing context on the output's own cursor; when the
 * muxer reopens the file, openReadBack gives it a second context with a separate cursor on the
 * same descriptor. Positions live in the cursors, and pread and pwrite leave the descriptor's own
 * offset alone, so reading back does not disturb writing. Every write first draws on a
 * process-wide space allowance, which limitSpace sets.
 */
#include "Tovrin/mergerender/muxed_output_file.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/mergerender/merge_render_errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace tovrin {
namespace {

using Cursor = MuxedOutputFile::Cursor;

constexpr int kIoBufferBytes = 64 * 1024;

// The bytes left on limitSpace's disk; below 0 there is no limit.
std::atomic<std::int64_t> s_spaceLeft{-1};

// How much of wanted the disk still takes, taken from it; 0 when full.
std::int64_t takeSpace(std::int64_t wanted) {
    // A failed exchange reloads left, so each round decides on the current balance. With 100 bytes
    // left, a request for 64 gets 64, the next gets 36 and the one after that 0.
    std::int64_t left = s_spaceLeft.load();
    for (;;) {
        if (left < 0) return wanted;
        const std::int64_t taken = std::min(left, wanted);
        if (s_spaceLeft.compare_exchange_weak(left, left - taken)) return taken;
    }
}

void giveSpaceBack(std::int64_t bytes) {
    std::int64_t left = s_spaceLeft.load();
    while (left >= 0 && !s_spaceLeft.compare_exchange_weak(left, left + bytes)) {
    }
}

int writeAt(void* opaque, std::uint8_t* buffer, int size) {
    auto* cursor = static_cast<Cursor*>(opaque);
    int written = 0;
    while (written < size) {
        const std::int64_t room = takeSpace(size - written);
        if (room == 0) return AVERROR(ENOSPC);
        const ssize_t n = ::pwrite(cursor->fd, buffer + written, static_cast<size_t>(room), cursor->position);
        // Refunds what was reserved but not written: with 4096 reserved, a write of 1000 returns
        // 3096 and a failed one all 4096. It stands before the errno tests, so an interrupted
        // write can reserve afresh, and it must leave errno untouched.
        if (n < room) giveSpaceBack(room - std::max<ssize_t>(n, 0));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        written += static_cast<int>(n);
        cursor->position += n;
    }
    return written;
}

int readAt(void* opaque, std::uint8_t* buffer, int size) {
    auto* cursor = static_cast<Cursor*>(opaque);
    for (;;) {
        const ssize_t n = ::pread(cursor->fd, buffer, static_cast<size_t>(size), cursor->position);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        // FFmpeg expects its own end code here, not a count of 0.
        if (n == 0) return AVERROR_EOF;
        cursor->position += n;
        return static_cast<int>(n);
    }
}

std::int64_t seekCursor(void* opaque, std::int64_t offset, int whence) {
    auto* cursor = static_cast<Cursor*>(opaque);
    struct stat st {};
    // AVSEEK_FORCE is a flag added to whence and would match no case. AVSEEK_SIZE only asks for
    // the length and leaves the position as it was.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return ::fstat(cursor->fd, &st) == 0 ? st.st_size : AVERROR(errno);
    case SEEK_SET: cursor->position = offset; break;
    case SEEK_CUR: cursor->position += offset; break;
    case SEEK_END:
        if (::fstat(cursor->fd, &st) != 0) return AVERROR(errno);
        cursor->position = st.st_size + offset;
        break;
    default: return AVERROR(EINVAL);
    }
    return cursor->position;
}

AVIOContext* cursorContext(Cursor* cursor, bool writing) {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer) return nullptr;
    AVIOContext* io = avio_alloc_context(buffer, kIoBufferBytes, writing ? 1 : 0, cursor, writing ? nullptr : readAt,
                                         writing ? writeAt : nullptr, seekCursor);
    if (!io) av_free(buffer);
    return io;
}

void freeContext(AVIOContext* io) {
    if (!io) return;
    // FFmpeg may have replaced the buffer since it was allocated, so the one the context holds now
    // is freed, and before the context itself.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

int openReadBack(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**) {
    if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);  // only the file being written is ever reopened
    // s->opaque is the writing cursor that create() stored. Only its descriptor is borrowed; the
    // new cursor starts at 0 and is deleted in closeReadBack.
    auto* cursor = new Cursor{static_cast<Cursor*>(s->opaque)->fd, 0};
    *pb = cursorContext(cursor, false);
    if (!*pb) {
        delete cursor;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int closeReadBack(AVFormatContext*, AVIOContext* pb) {
    if (!pb) return 0;
    // Meant for contexts from openReadBack alone. The output's main context points at m_cursor, a
    // member that must not be deleted, so the destructor releases that context through freeContext
    // instead.
    delete static_cast<Cursor*>(pb->opaque);
    freeContext(pb);
    return 0;
}

}  // namespace

MuxedOutputFile::~MuxedOutputFile() {
    if (context) {
        // avformat_free_context does not release a custom pb, so it goes first. Nothing is flushed
        // here: bytes still buffered are dropped unless the trailer or sync() has pushed them out.
        freeContext(context->pb);
        context->pb = nullptr;
        avformat_free_context(context);
    }
    if (m_cursor.fd >= 0) ::close(m_cursor.fd);
}

void MuxedOutputFile::create(const std::filesystem::path& path, mode_t mode) {
    m_path = path;
    m_cursor.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (m_cursor.fd < 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        throw MediaWriteError(clipExportFileName(path.string()) + " could not be created: " + std::strerror(error),
                              path.string(), error);
    }
    context->pb = cursorContext(&m_cursor, true);
    if (!context->pb)
        throw MediaWriteError(clipExportFileName(path.string()) + ": setting up failed: " + ffmpeg::errorText(AVERROR(ENOMEM)));
    context->opaque = &m_cursor;
    context->io_open = openReadBack;
    context->io_close2 = closeReadBack;
}

void MuxedOutputFile::sync() {
    const std::string name = clipExportFileName(m_path.string());
    if (m_cursor.fd < 0) throw MediaWriteError(name + " was never created");
    // Empties FFmpeg's buffer into the descriptor first; fsync cannot see bytes still held there.
    if (context && context->pb) avio_flush(context->pb);
    if (::fsync(m_cursor.fd) != 0) {
        const int error = errno;
        throw MediaWriteError(name + " could not be saved: " + std::strerror(error), m_path.string(), error);
    }
}

void MuxedOutputFile::limitSpace(std::optional<std::int64_t> bytes) { s_spaceLeft.store(bytes ? std::max<std::int64_t>(*bytes, 0) : -1); }

}  // namespace tovrin
