#pragma once
// The gallery preview's still-image load: keyed by the item's thumbnail
// key, it shows a cached picture at once (an exact one ends the load, a
// provisional one stays until the generated picture arrives), else asks the
// thumbnail service and shows each picture it hands over. A load whose key
// has changed, or that was cancelled, applies nothing: not its partial
// pictures, not its answer, not its "nothing".
//
//   GalleryPreviewImageLoad load(paneState, source);
//   load.appear();
//   load.setItem(state.selectedItem());   // an equal key keeps the running load
//   load.disappear();                     // cancels; appear() starts again
//
// Main thread only; the source answers on the main thread.

#include "Tovrin/browsercontent/gallery_preview.h"
#include "Tovrin/thumbnails/thumbnail_service.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

namespace tovrin {

class GalleryPreviewPaneState;

// Where the preview's pictures come from: the thumbnail service, or a fake
// in tests.
class GalleryThumbnailSource {
public:
    virtual ~GalleryThumbnailSource() = default;
    // At once, with no work started.
    virtual std::optional<ThumbnailRepresentation> cachedThumbnail(const ThumbnailRequestKey& key) = 0;
    // completion once (nothing when cancelled or without a picture); partial
    // for each provisional picture before it. Stopping `stop` cancels.
    virtual ThumbnailWaiter thumbnail(const FileItem& item, ThumbnailSizeBucket bucket,
                                      ThumbnailService::Completion completion, ThumbnailService::Partial partial,
                                      std::stop_token stop) = 0;
};

// The application's service as a source.
class ThumbnailServiceGallerySource final : public GalleryThumbnailSource {
public:
    explicit ThumbnailServiceGallerySource(ThumbnailService& service) : m_service(service) {}
    std::optional<ThumbnailRepresentation> cachedThumbnail(const ThumbnailRequestKey& key) override;
    ThumbnailWaiter thumbnail(const FileItem& item, ThumbnailSizeBucket bucket, ThumbnailService::Completion completion,
                              ThumbnailService::Partial partial, std::stop_token stop) override;

private:
    ThumbnailService& m_service;
};

class GalleryPreviewImageLoad {
public:
    // How the shown picture came, for tools and tests.
    enum class Source { none = 1, cachedFinal, cachedProvisional, partial, generated };

    GalleryPreviewImageLoad(GalleryPreviewPaneState& state, GalleryThumbnailSource& source);
    ~GalleryPreviewImageLoad();
    GalleryPreviewImageLoad(const GalleryPreviewImageLoad&) = delete;
    GalleryPreviewImageLoad& operator=(const GalleryPreviewImageLoad&) = delete;

    // The item in focus; a changed key cancels the running load and, while
    // appeared, starts the next. An equal key only keeps the newer item.
    void setItem(const std::optional<FileItem>& item);
    // Starts the load of the current key unless one runs or has ended.
    void appear();
    // Cancels the running load; the next appear() loads again.
    void disappear();

    const std::optional<ThumbnailRequestKey>& key() const { return m_key; }
    bool isAppeared() const { return m_appeared; }
    // A generation is awaited.
    bool isLoading() const { return m_awaiting; }
    // Grows with every start and every cancellation.
    std::uint64_t generation() const { return m_generation; }
    // Loads started (each asks the cache) and generations asked for.
    std::int64_t loadsStarted() const { return m_loadsStarted; }
    std::int64_t generationsRequested() const { return m_generationsRequested; }
    // Where the picture now shown came from; none without one.
    Source shownSource() const { return m_shownSource; }

private:
    void start();
    void cancel();
    void apply(std::uint64_t generation, std::optional<QImage> image, Source source);

    GalleryPreviewPaneState& m_state;
    GalleryThumbnailSource& m_source;
    std::optional<FileItem> m_item;
    std::optional<ThumbnailRequestKey> m_key;
    bool m_appeared = false;
    bool m_ended = false;     // the load of m_key has finished
    bool m_awaiting = false;  // a generation is asked for and unanswered
    std::uint64_t m_generation = 0;
    std::int64_t m_loadsStarted = 0;
    std::int64_t m_generationsRequested = 0;
    Source m_shownSource = Source::none;
    std::optional<std::stop_source> m_stop;
    ThumbnailWaiter m_waiter;
    // Callbacks hold this weakly: a load gone drops them.
    std::shared_ptr<GalleryPreviewImageLoad*> m_self;
};

// "none", "cachedFinal", "cachedProvisional", "partial" or "generated".
const char* galleryPreviewImageSourceName(GalleryPreviewImageLoad::Source source);

}  // namespace tovrin
