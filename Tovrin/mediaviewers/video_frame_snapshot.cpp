/*
 * Decodes one frame of a video and saves it as a JPEG, or hands an image to the desktop clipboard.
 * A save decodes first, writes a partial file, and gives that file its final name only when the
 * bytes are complete and synced. A guard object removes the partial file on each early exit,
 * thrown errors and cancels included. Errors from FFmpeg, Qt, file calls and naming leave as
 * SnapshotFailure with a domain for diagnostics, while a cancel passes through as its own type.
 */
#include "Tovrin/mediaviewers/video_frame_snapshot.h"

#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>

namespace tovrin {

namespace {

constexpr const char* kNamingDomain = "OutputNamingError";

// Pairs one of the fixed SnapshotError texts with the domain and code of the call that failed, so
// the message stays the same whatever the cause.
SnapshotFailure snapshotFailure(const char* domain, std::optional<std::int64_t> code, SnapshotError::Case kind) {
    return SnapshotFailure(domain, code, SnapshotError::description(kind));
}

// Removes the partial file unless it was published.
class PartialFile {
public:
    explicit PartialFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~PartialFile() {
        if (m_published) return;
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    // Call this only once the file has left path(); from then on the destructor leaves that name
    // alone.
    void published() { m_published = true; }

private:
    std::filesystem::path m_path;
    bool m_published = false;
};

// The JPEG into a new file at path (never one that exists).
void writeJpeg(const QImage& image, const std::filesystem::path& path) {
    // Our own descriptor: the name's bytes as they are, and O_EXCL.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw snapshotFailure("POSIX", errno, SnapshotError::Case::cannotCreateDestination);
    QFile file;
    // With AutoCloseHandle the QFile owns fd once open succeeds, so the later throws need no
    // close. When open fails fd is still ours and is closed by hand.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw snapshotFailure("QFileDevice", file.error(), SnapshotError::Case::cannotCreateDestination);
    }
    QImageWriter writer(&file, "jpg");
    writer.setQuality(kSnapshotJpegQuality);
    if (!writer.write(image)) throw snapshotFailure("QImageWriter", writer.error(), SnapshotError::Case::writeFailed);
    // The order matters: flush hands QFile's buffer to the system, and fsync then puts it on disk.
    // Syncing first would miss the buffered bytes, and the file could take its final name with its
    // end missing after a crash.
    if (!file.flush() || ::fsync(fd) != 0) throw snapshotFailure("POSIX", errno, SnapshotError::Case::writeFailed);
    file.close();
    if (file.error() != QFileDevice::NoError) throw snapshotFailure("QFileDevice", file.error(), SnapshotError::Case::writeFailed);
}

class QtFrameClipboard final : public FrameClipboard {
public:
    bool setImage(const QImage& image) override {
        // The clipboard needs a QGuiApplication. The cast also fails on null, so a process with no
        // application, or only a QCoreApplication, gets false here.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) return false;
        clipboard->setImage(image);
        return true;
    }
};

}  // namespace

SnapshotError::SnapshotError(Case kind) : std::runtime_error(description(kind)), m_kind(kind) {}

const char* SnapshotError::description(Case kind) {
    switch (kind) {
    case Case::cannotCreateDestination: return "The snapshot image could not be created.";
    case Case::noAvailableFilename: return "No available snapshot filename was found.";
    case Case::writeFailed: return "The snapshot image could not be written.";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about a new case without a text.
    return "";
}

SnapshotFailure::SnapshotFailure(std::string domain, std::optional<std::int64_t> code, const std::string& what)
    : std::runtime_error(what), m_domain(std::move(domain)), m_code(code) {}

QImage captureVideoFrame(const std::filesystem::path& source, double seconds, std::stop_token stop) {
    // NaN and infinities are tested first, because std::max(NaN, 0.0) gives NaN back. So -2 and
    // NaN both become 0, and 12.3 stays 12.3.
    const double at = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    FfmpegVisualThumbnailDecoder decoder(source, FfmpegVisualThumbnailDecoder::kFullSize, kSnapshotToleranceSeconds);
    try {
        return decoder.frame(at, false, stop).image;
    } catch (const CancellationError&) {
        // Rethrown ahead of the general handler, so a cancel is not reported as an FFmpeg failure.
        throw;
    } catch (const std::exception& error) {
        throw SnapshotFailure("FFmpeg", std::nullopt, error.what());
    }
}

std::filesystem::path resolveSnapshotFileURL(const std::filesystem::path& source,
                                             const std::optional<std::filesystem::path>& folder) {
    const std::filesystem::path directory = folder ? *folder : source.parent_path();
    try {
        return availableOutputURL(directory, source.stem().string(), kSnapshotExtension);
    } catch (const OutputNamingError& error) {
        throw SnapshotFailure(kNamingDomain, std::int64_t(error.kind()), error.what());
    }
}

std::filesystem::path writeSnapshot(const std::filesystem::path& source, const std::filesystem::path& destination,
                                    double seconds, SnapshotDestination kind, std::stop_token stop) {
    const QImage image = captureVideoFrame(source, seconds, stop);
    checkCancellation(stop);
    // The guard exists before the file does, so a write that stops halfway is cleaned up too.
    PartialFile partial(partialOutputURL(destination));
    writeJpeg(image, partial.path());
    // The last point where a cancel takes effect; past it the file gets its name.
    checkCancellation(stop);
    if (kind == SnapshotDestination::chosenFile) {
        std::error_code error;
        // The rename puts the new file over an existing destination in one step, so the old
        // picture stays whole until the new one is ready.
        std::filesystem::rename(partial.path(), destination, error);
        if (error) throw snapshotFailure("POSIX", error.value(), SnapshotError::Case::writeFailed);
        partial.published();
        return destination;
    }
    try {
        const std::filesystem::path saved = movePartialOutput(partial.path(), destination, source.stem().string());
        partial.published();
        return saved;
    } catch (const OutputNamingError& error) {
        throw SnapshotFailure(kNamingDomain, std::int64_t(error.kind()), error.what());
    } catch (const std::system_error& error) {
        throw snapshotFailure("POSIX", error.code().value(), SnapshotError::Case::writeFailed);
    }
}

std::shared_ptr<FrameClipboard> systemFrameClipboard() { return std::make_shared<QtFrameClipboard>(); }

}  // namespace tovrin
