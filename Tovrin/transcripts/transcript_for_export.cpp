/*
 * Loads a source's transcript for an export and writes transcripts beside outputs. Loading is
 * forgiving: a failure gives no transcript, while a failed write of an output's sidecar throws.
 * When loading adds an identifier, the write-back is guarded by comparing the file's identity from
 * before the read with its identity just before the write.
 */
#include "Tovrin/transcripts/transcript_for_export.h"

#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/transcripts/transcript_sidecar_failure.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <sys/stat.h>

namespace tovrin {

namespace {

struct SidecarIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    friend bool operator==(const SidecarIdentity&, const SidecarIdentity&) = default;
};

// lstat describes a symbolic link itself, not its target. Any failure, a missing file included,
// gives nothing.
std::optional<SidecarIdentity> identityOf(const std::filesystem::path& sidecar) {
    struct stat status {};
    if (::lstat(sidecar.c_str(), &status) != 0) return std::nullopt;
    return SidecarIdentity{status.st_dev, status.st_ino, status.st_size, static_cast<long long>(status.st_mtim.tv_sec),
                           status.st_mtim.tv_nsec};
}

}  // namespace

TranscriptForExportError::TranscriptForExportError(const TranscriptSidecarFailure& failure)
    : std::runtime_error(failure.description()) {}

TranscriptDocument readTranscriptSidecar(const std::string& media) {
    auto loaded = TranscriptSidecar::load(media);
    if (!loaded) throw TranscriptForExportError(loaded.failure());
    return std::move(loaded).value();
}

namespace ExportTranscriptSidecars {

std::optional<TranscriptDocument> loadSourceTranscript(const std::string& media) {
    return loadSourceTranscript(media, {});
}

std::optional<TranscriptDocument> loadSourceTranscript(const std::string& media,
                                                       const std::function<void()>& afterRead) {
    const auto sidecar = TranscriptSidecar::url(media);
    // Taken before the read: a file replaced during the read then differs from it, whereas an
    // identity taken afterwards would match the new file and let older content overwrite it.
    const auto before = identityOf(sidecar);
    if (!before) return std::nullopt;
    std::optional<TranscriptDocument> document;
    try {
        document = readTranscriptSidecar(media);
    } catch (...) {
        return std::nullopt;
    }
    if (document->assetID) return document;
    // The caller gets this identifier even if the write below is skipped or fails.
    document->assetID = Uuid::random().string();
    if (afterRead) afterRead();
    // Provenance needs the identifier to stay with the source; a sidecar
    // rewritten since it was read keeps what its writer put there.
    if (identityOf(sidecar) == before) (void)TranscriptSidecar::write(*document, media);
    return document;
}

void writeSidecar(const TranscriptDocument& document, const std::string& output) {
    auto written = TranscriptSidecar::write(document, output);
    if (!written) throw TranscriptForExportError(written.failure());
}

}  // namespace ExportTranscriptSidecars

}  // namespace tovrin
