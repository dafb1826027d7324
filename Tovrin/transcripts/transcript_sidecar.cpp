/*
 * Maps a media path to its sidecar path and moves transcripts between that file and memory.
 * Loading is a chain: readSidecarFile checks and reads the bytes, decodeAndValidate turns them
 * into a document, and load then applies the checkpoint journal. Expected failures travel back as
 * values, and the first one ends the chain. Writing goes the other way and validates before it
 * encodes, so a document that validate refuses never reaches the disk. No state is kept between
 * calls.
 */
#include "Tovrin/transcripts/transcript_sidecar.h"

#include "Tovrin/transcripts/detail/sidecar_reading.h"
#include "Tovrin/transcripts/transcript_checkpoints.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tovrin {

namespace {

// Both parts are added before the cast, so the fraction survives down to the clock's own tick: 5 s
// and 250,000,000 ns give 5.25 s.
SystemTime fromTimespec(const struct timespec& ts) {
    using namespace std::chrono;
    return SystemTime(duration_cast<SystemTime::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

// Owns one open descriptor, so each early return in readSidecarFile closes it. A negative value
// from a failed open is held but not closed. Copying is deleted because two owners would close the
// same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

namespace detail {

TranscriptSidecarResult<std::string> readSidecarFile(const std::filesystem::path& sidecar, const SidecarReadHooks& hooks,
                                                     std::int64_t maximumBytes) {
    if (CloudPlaceholder::isPlaceholder(sidecar)) return TranscriptSidecarFailure::cloudPlaceholder();

    // lstat describes the link itself; stat would follow it, and the symbolic link test below
    // could never be true.
    struct stat st{};
    if (::lstat(sidecar.c_str(), &st) != 0) return TranscriptSidecarFailure::fileSystem(errno);
    if (S_ISLNK(st.st_mode)) return TranscriptSidecarFailure::sidecar(TranscriptSidecarError::symbolicLinkUnsupported());
    if (!S_ISREG(st.st_mode)) return TranscriptSidecarFailure::sidecar(TranscriptSidecarError::notRegularFile());
    if (st.st_size > maximumBytes)
        return TranscriptSidecarFailure::sidecar(TranscriptSidecarError::tooLarge(st.st_size, maximumBytes));
    if (hooks.afterPathChecks) hooks.afterPathChecks();

    // The path may have changed since the checks: check again what was opened.
    // O_NOFOLLOW refuses a link swapped in; O_NONBLOCK keeps a FIFO from blocking the open.
    Descriptor fd(::open(sidecar.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // With O_NOFOLLOW a link put in place after lstat makes open fail with ELOOP, so it gets the
    // same refusal as a link that lstat found.
    if (fd.get() < 0) {
        if (errno == ELOOP) return TranscriptSidecarFailure::sidecar(TranscriptSidecarError::symbolicLinkUnsupported());
        return TranscriptSidecarFailure::fileSystem(errno);
    }
    struct stat opened{};
    if (::fstat(fd.get(), &opened) != 0) return TranscriptSidecarFailure::fileSystem(errno);
    // Device and inode together identify a file. A sidecar replaced by rename between lstat and
    // open has another inode and is refused, even if the new file is regular.
    if (!S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
        return TranscriptSidecarFailure::sidecar(TranscriptSidecarError::notRegularFile());
    if (opened.st_size > maximumBytes)
        return TranscriptSidecarFailure::sidecar(TranscriptSidecarError::tooLarge(opened.st_size, maximumBytes));
    if (hooks.afterDescriptorChecks) hooks.afterDescriptorChecks();

    // A file that grows while it is read is cut off at one byte past the limit.
    const auto limit = static_cast<std::size_t>(maximumBytes);
    std::string bytes;
    // The spare byte lets the loop meet the end of file without growing the buffer: 100 bytes get
    // a buffer of 101, the first read fills 100, and the second has room for one byte and returns
    // 0.
    bytes.resize(std::min(static_cast<std::size_t>(opened.st_size), limit) + 1);
    std::size_t total = 0;
    for (;;) {
        // A full buffer means the file outgrew the size fstat gave. It must grow before the next
        // read, since a read into no room returns 0 and would pass for the end of the file. The
        // size goes from 101 to 4096, then doubles, up to limit + 1.
        if (total == bytes.size()) {
            if (total > limit) break;
            bytes.resize(std::min(limit + 1, std::max<std::size_t>(total * 2, 4096)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + total, bytes.size() - total);
        if (n < 0) {
            // A signal interrupted the call before it read anything, so it is simply tried again.
            if (errno == EINTR) continue;
            return TranscriptSidecarFailure::fileSystem(errno);
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    if (total > limit) {
        // Reading stopped at limit + 1, which says little about the real size, so the message uses
        // the file's present size if that is larger.
        struct stat now{};
        std::int64_t actual = static_cast<std::int64_t>(total);
        if (::fstat(fd.get(), &now) == 0 && now.st_size > actual) actual = now.st_size;
        return TranscriptSidecarFailure::sidecar(TranscriptSidecarError::tooLarge(actual, maximumBytes));
    }
    // Drops the unused tail, which would otherwise stay as zero bytes after the text.
    bytes.resize(total);
    return bytes;
}

}  // namespace detail

std::filesystem::path TranscriptSidecar::url(const std::filesystem::path& media) {
    // The suffix is added to the string because path's own / operator would make a child of the
    // media path. "/Media/clip/" gives "/Media/clip.transcript.json", while a lone "/" keeps its
    // slash.
    std::string path = media.string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return std::filesystem::path(path + kSuffix);
}

// True does not promise that read succeeds: a directory or a link to an existing file counts here
// and is refused there.
bool TranscriptSidecar::exists(const std::filesystem::path& media) {
    struct stat st{};
    return ::stat(url(media).c_str(), &st) == 0;
}

std::optional<SystemTime> TranscriptSidecar::modificationDate(const std::filesystem::path& media) {
    struct stat st{};
    if (::stat(url(media).c_str(), &st) != 0) return std::nullopt;
    return fromTimespec(st.st_mtim);
}

TranscriptSidecarResult<std::string> TranscriptSidecar::read(const std::filesystem::path& media) { return readFile(url(media)); }

TranscriptSidecarResult<std::string> TranscriptSidecar::readFile(const std::filesystem::path& sidecar) {
    return detail::readSidecarFile(sidecar, {});
}

// Malformed JSON becomes a decoding failure, while JSON that decodes but breaks a transcript rule
// becomes a sidecar failure, so callers can tell them apart. Exceptions of other types pass
// through.
TranscriptSidecarResult<TranscriptDocument> TranscriptSidecar::decodeAndValidate(const std::string& bytes) {
    TranscriptDocument document;
    try {
        document = TranscriptDocument::decode(bytes);
    } catch (const json::DecodingError& e) {
        return TranscriptSidecarFailure::decoding(e.what());
    } catch (const Json::exception& e) {
        return TranscriptSidecarFailure::decoding(e.what());
    }
    if (auto error = document.validate()) return TranscriptSidecarFailure::sidecar(*error);
    return document;
}

TranscriptSidecarResult<TranscriptDocument> TranscriptSidecar::loadFile(const std::filesystem::path& sidecar) {
    auto bytes = readFile(sidecar);
    if (!bytes) return bytes.failure();
    return decodeAndValidate(bytes.value());
}

TranscriptSidecarResult<TranscriptDocument> TranscriptSidecar::load(const std::filesystem::path& media) {
    auto loaded = loadFile(url(media));
    if (!loaded) return loaded;
    // A partial transcript's windows after its base are in the run's checkpoint journal.
    return TranscriptCheckpoints::applied(std::move(loaded).value(), media);
}

TranscriptSidecarState TranscriptSidecarState::of(const TranscriptSidecarResult<TranscriptDocument>& loaded) {
    if (loaded) return {Kind::readable, std::nullopt};
    // Only a missing file counts as missing. A permission error or bad JSON gives unreadable and
    // keeps its failure for the text.
    if (loaded.failure().isNoSuchFile()) return {Kind::missing, std::nullopt};
    return {Kind::unreadable, loaded.failure()};
}

TranscriptSidecarState TranscriptSidecar::state(const std::filesystem::path& media) {
    return TranscriptSidecarState::of(load(media));
}

TranscriptSidecarResult<std::filesystem::path> TranscriptSidecar::write(const TranscriptDocument& document,
                                                                        const std::filesystem::path& media) {
    if (auto error = document.validate()) return TranscriptSidecarFailure::sidecar(*error);
    const std::filesystem::path sidecar = url(media);
    if (CloudPlaceholder::isPlaceholder(sidecar)) return TranscriptSidecarFailure::cloudPlaceholder();
    // The whole text is built in memory before the file is touched, so an encoding error leaves
    // the old sidecar in place.
    std::string bytes;
    try {
        bytes = encodeTranscriptJson(document);
    } catch (const TranscriptEncodingError& e) {
        return TranscriptSidecarFailure::encoding(e.what());
    } catch (const Json::exception& e) {
        return TranscriptSidecarFailure::encoding(e.what());
    }
    if (auto error = writeFileAtomically(sidecar, bytes, AtomicWriteOptions{0644, 0})) return TranscriptSidecarFailure::fileSystem(error);
    return sidecar;
}

TranscriptSidecarResult<TranscriptSourceRevision> TranscriptSourceRevision::forFile(const std::filesystem::path& path) {
    // lstat makes a link fail the regular file test even when its target is a regular file. Each
    // failure here is reported as ENOENT, so isNoSuchFile is also true for a directory or a link.
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return TranscriptSidecarFailure::fileSystem(ENOENT);
    TranscriptSourceRevision revision;
    revision.fileSize = st.st_size;
    revision.modifiedAt = fromTimespec(st.st_mtim);
    // The change time also moves when only the file's attributes change, and it moves when a
    // program sets the modification time back after an edit.
    revision.changedAt = fromTimespec(st.st_ctim);
    return revision;
}

}  // namespace tovrin
