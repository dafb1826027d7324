// Enrichment: one item's size, date, identifier, availability, dimensions,
// duration and type facts. A cloud placeholder is described from its name
// alone; media loads run on the pool so the executor keeps serving.
#include "Tovrin/files/file_catalog_service.h"

#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/detail/catalog_state.h"
#include "Tovrin/files/media_open_facts.h"
#include "Tovrin/files/detail/regular_file.h"
#include "Tovrin/files/image_properties.h"

#include <QFile>

#include <cerrno>

namespace tovrin {
namespace {

// Fulfils its promise exactly once: with the finished item, or with whatever
// the item holds when the work is dropped (executor or pool shut down).
struct PendingEnrichment {
    // The promise and the item live in one shared object, so whichever thread drops the last
    // reference still answers the caller.
    std::promise<FileItem> promise;
    FileItem item;
    bool fulfilled = false;

    explicit PendingEnrichment(FileItem start) : item(std::move(start)) {}
    ~PendingEnrichment() { finish(); }
    // Runs at the end of the work and again from the destructor. The flag turns the later call
    // into nothing, since a second set_value would throw std::future_error, here out of a
    // destructor. The item is moved out, so nothing may read it afterwards.
    void finish() {
        if (fulfilled) return;
        fulfilled = true;
        promise.set_value(std::move(item));
    }
};

FileTypeFacts inferredFacts(const FileItem& item, const std::optional<FileRevision>& revision) {
    return FileTypeFacts::inferred(item.url, item.mediaKind, revision, std::nullopt);
}

void applyMedia(FileItem& item, MediaMetadata metadata) {
    // A size reported for an audio file is dropped and the item keeps the one it had. The duration
    // below is assigned for both kinds, so a loader that finds none clears an earlier value.
    if (item.mediaKind == MediaKind::video) item.pixelSize = metadata.pixelSize;
    item.durationSeconds = metadata.durationSeconds;
    item.typeFacts = std::move(metadata.facts);
}

}  // namespace

ImageMetadata FileCatalogService::imageMetadata(const std::filesystem::path& file, MediaKind kind,
                                                std::optional<FileRevision> revision) {
    // Through our own descriptor: a FIFO named like a picture must not block.
    detail::RegularFile regular(file);
    // Borrows the descriptor of regular, which is declared first and so outlives it;
    // DontCloseHandle keeps QFile from closing that descriptor as well.
    QFile device;
    std::optional<ImageProperties> properties;
    if (regular.isOpen() && device.open(regular.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        properties = readImageProperties(device);
    if (!properties) return {std::nullopt, FileTypeFacts::inferred(file, kind, std::move(revision), std::nullopt)};
    ImageMetadata metadata;
    metadata.pixelSize = orientedPixelSize(*properties);
    metadata.facts = FileTypeFacts::inspectImage(detail::imageSourceTypeIdentifier(file), file, kind, std::move(revision));
    return metadata;
}

MediaMetadata FileCatalogService::mediaMetadata(const std::filesystem::path& file, MediaKind kind,
                                                std::optional<FileRevision> revision, std::stop_token stop) {
    // A load cancelled while it waited for a pool thread ends here, before the file is touched.
    if (stop.stop_requested()) return {std::nullopt, std::nullopt, FileTypeFacts::inferred(file, kind, revision, {})};
    MediaMetadata metadata;
    const MediaOpenFacts geometry = readMediaOpenFacts(file);
    metadata.durationSeconds = geometry.durationSeconds;
    metadata.pixelSize = geometry.displayedSize;
    const auto asset = MediaAsset::open(file);
    metadata.facts = FileTypeFacts::inspectMedia(*asset, file, kind, std::move(revision), stop);
    return metadata;
}

// Up to three threads take part: the caller's for the checks, the executor's for status and most
// facts, a pool thread for a video or audio load. Each step holds pending by shared pointer, so a
// step that returns without finish() still delivers the item through the destructor.
std::future<FileItem> FileCatalogService::enrichMetadata(FileItem item, std::stop_token stop) {
    auto pending = std::make_shared<PendingEnrichment>(std::move(item));
    std::future<FileItem> result = pending->promise.get_future();
    if (stop.stop_requested()) return result;  // pending goes out of scope: unchanged

    // The job sits in a queue that State itself owns; a strong reference there would let waiting
    // work keep its own State alive.
    std::weak_ptr<State> weakState = m_state;
    // The placeholder test may be overridden per thread (automation runs), so
    // it is asked on the caller's thread.
    const bool placeholder = CloudPlaceholder::isPlaceholder(pending->item.url);
    m_state->executor.post([weakState, pending, stop, placeholder]() mutable {
        FileItem& copy = pending->item;
        // Nothing has been written to the item yet, so a stop seen here also gives it back as it
        // came.
        if (stop.stop_requested()) return;

        const detail::FileStatus status = detail::readFileStatus(copy.url);
        if (status.revision) {
            copy.fileSize = status.revision->size;
            copy.modifiedDate = status.revision->modifiedDate;
            copy.fileIdentifier = status.revision->identifier;
        }
        // Built from the item, not from status: when the status could not be read, the facts carry
        // the size, date and identifier the item arrived with.
        const FileRevision revision{copy.fileIdentifier, copy.fileSize, copy.modifiedDate};

        // Must stay ahead of the switch below, whose image and media cases open the file.
        if (placeholder) {
            copy.availability = FileAvailabilityState::cloudOnly(CloudProviderIdentity::forURL(copy.url));
            copy.typeFacts = inferredFacts(copy, revision);
            copy.metadataState = MetadataLoadState::enriched;
            pending->finish();
            return;
        }

        if (status.error == ENOENT)
            copy.availability = FileAvailabilityState::unavailable(
                FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::missing));
        else
            copy.availability = copy.isDirectory ? FileAvailabilityState::unknown() : FileAvailabilityState::local();

        switch (copy.mediaKind) {
        case MediaKind::image: {
            // Read on the executor itself, since a header is enough for an image. Without a
            // readable size the item keeps its earlier one.
            ImageMetadata image = imageMetadata(copy.url, copy.mediaKind, revision);
            if (image.pixelSize) copy.pixelSize = image.pixelSize;
            copy.typeFacts = std::move(image.facts);
            break;
        }
        case MediaKind::video:
        case MediaKind::audio: {
            auto state = weakState.lock();
            // With State gone there is no pool to load on; the item is finished below with its
            // status fields and availability, and its duration and type facts stay as they were.
            if (!state) break;
            // Copied, so the pool task needs no reference to State.
            MediaLoader loader = state->mediaLoader;
            state->mediaLoads.launch("file-catalog media", [pending, loader, revision, stop](std::stop_token) {
                FileItem& item = pending->item;
                applyMedia(item, loader(item.url, item.mediaKind, revision, stop));
                item.metadataState = MetadataLoadState::enriched;
                pending->finish();
            });
            // The pool task owns the item from the launch on, so the executor must neither touch
            // nor finish it.
            return;
        }
        case MediaKind::folder:
        case MediaKind::document:
        case MediaKind::other: copy.typeFacts = inferredFacts(copy, revision); break;
        }
        copy.metadataState = MetadataLoadState::enriched;
        pending->finish();
    });
    return result;
}

}  // namespace tovrin
