/*
 * Loads the still image for the item in focus and hands it to the pane state. A load shows what
 * the cache holds at once and, unless that is final, asks the source, whose partial and finished
 * answers replace it. Loads start only while the pane has appeared. Every cancel raises a
 * generation number, and answers carrying an older number are dropped.
 */
#include "Tovrin/browsercontent/gallery_preview_image_load.h"

#include "Tovrin/browsercontent/gallery_preview_pane_state.h"

namespace tovrin {

std::optional<ThumbnailRepresentation> ThumbnailServiceGallerySource::cachedThumbnail(const ThumbnailRequestKey& key) {
    return m_service.cachedThumbnail(key);
}

ThumbnailWaiter ThumbnailServiceGallerySource::thumbnail(const FileItem& item, ThumbnailSizeBucket bucket,
                                                         ThumbnailService::Completion completion,
                                                         ThumbnailService::Partial partial, std::stop_token stop) {
    return m_service.thumbnail(item, bucket, std::move(completion), std::move(partial), std::move(stop));
}

// The shared pointer owns just a small cell holding this, not the object. Callbacks keep a weak
// pointer to the cell and so can tell when the load is gone.
GalleryPreviewImageLoad::GalleryPreviewImageLoad(GalleryPreviewPaneState& state, GalleryThumbnailSource& source)
    : m_state(state), m_source(source), m_self(std::make_shared<GalleryPreviewImageLoad*>(this)) {}

GalleryPreviewImageLoad::~GalleryPreviewImageLoad() {
    // Goes first, so an answer arriving while cancel stops the request already finds the load
    // gone.
    m_self.reset();
    cancel();
}

void GalleryPreviewImageLoad::setItem(const std::optional<FileItem>& item) {
    std::optional<ThumbnailRequestKey> key = galleryThumbnailRequestKey(item);
    m_item = item;
    // An unchanged key keeps the running load or the shown image, though the item itself is
    // replaced above. Going from a folder to an audio file changes nothing either, as neither has
    // a key.
    if (key == m_key) return;
    cancel();
    m_key = std::move(key);
    if (m_appeared) start();
}

void GalleryPreviewImageLoad::appear() {
    if (m_appeared) return;
    m_appeared = true;
    // disappear clears both flags through cancel, so a pane that comes back loads again.
    if (!m_awaiting && !m_ended) start();
}

void GalleryPreviewImageLoad::disappear() {
    if (!m_appeared) return;
    m_appeared = false;
    cancel();
}

void GalleryPreviewImageLoad::cancel() {
    // Raised before the stop is requested, so an answer given during the stop is already out of
    // date.
    ++m_generation;
    m_ended = false;
    m_awaiting = false;
    if (m_stop) m_stop->request_stop();
    m_stop.reset();
    m_waiter = ThumbnailWaiter();
}

void GalleryPreviewImageLoad::start() {
    cancel();
    // Must follow cancel, which raises the number: from 4 it becomes 5, and answers tagged 4 would
    // all be dropped.
    const std::uint64_t generation = m_generation;
    ++m_loadsStarted;
    if (!m_key || !m_item) {
        // Having nothing to load counts as a finished load, and the previous item's image is taken
        // away.
        m_ended = true;
        apply(generation, std::nullopt, Source::none);
        return;
    }
    if (auto cached = m_source.cachedThumbnail(*m_key)) {
        const bool exact = cached->isFinal;
        apply(generation, std::move(cached->image), exact ? Source::cachedFinal : Source::cachedProvisional);
        // A provisional image stays on show while the better one is requested below.
        if (exact) {
            m_ended = true;
            return;
        }
    } else {
        apply(generation, std::nullopt, Source::none);
    }

    m_stop.emplace();
    // Set before the request, because the callbacks ignore answers while it is false and the
    // source might answer within the call.
    m_awaiting = true;
    ++m_generationsRequested;
    const std::weak_ptr<GalleryPreviewImageLoad*> weak = m_self;
    const ThumbnailRequestKey key = *m_key;
    // Each answer carries the generation and key it was asked with; an
    // answer of a cancelled or overtaken load is dropped.
    const auto current = [weak, generation, key]() -> GalleryPreviewImageLoad* {
        // The lock keeps the cell alive, not the load, so answers must come on the thread that
        // uses and destroys the load.
        const auto self = weak.lock();
        if (!self || !*self) return nullptr;
        GalleryPreviewImageLoad* load = *self;
        return load->m_generation == generation && load->m_key == key ? load : nullptr;
    };
    m_waiter = m_source.thumbnail(
        *m_item, key.bucket,
        [current, generation](std::optional<QImage> image) {
            GalleryPreviewImageLoad* load = current();
            if (!load || !load->m_awaiting) return;
            // From here on a late partial or a second finished answer is ignored, so a rough image
            // cannot replace the finished one.
            load->m_awaiting = false;
            load->m_ended = true;
            load->apply(generation, std::move(image), Source::generated);
        },
        [current, generation](const QImage& rough) {
            GalleryPreviewImageLoad* load = current();
            if (load && load->m_awaiting) load->apply(generation, rough, Source::partial);
        },
        m_stop->get_token());
}

void GalleryPreviewImageLoad::apply(std::uint64_t generation, std::optional<QImage> image, Source source) {
    if (generation != m_generation) return;
    // A null QImage counts as no image: a finished answer holding one empties the preview, and the
    // source reads none, not generated.
    if (image && image->isNull()) image.reset();
    m_shownSource = image ? source : Source::none;
    m_state.setPreviewImage(std::move(image));
}

const char* galleryPreviewImageSourceName(GalleryPreviewImageLoad::Source source) {
    switch (source) {
    case GalleryPreviewImageLoad::Source::none: break;
    case GalleryPreviewImageLoad::Source::cachedFinal: return "cachedFinal";
    case GalleryPreviewImageLoad::Source::cachedProvisional: return "cachedProvisional";
    case GalleryPreviewImageLoad::Source::partial: return "partial";
    case GalleryPreviewImageLoad::Source::generated: return "generated";
    }
    return "none";
}

}  // namespace tovrin
