#pragma once
// Still thumbnails of browsed files for every view that shows files: one
// service per application state, two bounded memory caches (final
// thumbnails, and provisional pictures: rough early images and file icons),
// one generation per key however many views ask, rough images handed to the
// callers that want them, abandoned generations cancelled after a grace
// period, at most a few cloud placeholders generated at a time, and every
// generation raced against a time limit.
//
//   ThumbnailService thumbnails;  // 0.5 s grace, 4 cloud generations, 10 s limit, the real generators
//   if (auto shown = thumbnails.cachedThumbnail(key)) draw(shown->image, shown->isFinal);
//   m_waiter = thumbnails.thumbnail(item, ThumbnailSizeBucket::grid,
//       [this](std::optional<QImage> image) { ... },   // once: the picture, or nothing when cancelled
//       [this](const QImage& rough) { ... });          // provisional pictures while waiting
//   m_waiter.cancel();   // or let the handle go: its callbacks are then dropped
//
// Main thread only, except the stop tokens given to thumbnail(), which may be
// stopped from any thread. Callbacks run on the main thread from its event
// loop, never inside thumbnail() or removeAllThumbnails().

#include "Tovrin/files/file_item.h"
#include "Tovrin/thumbnails/bounded_image_cache.h"
#include "Tovrin/thumbnails/thumbnail_representation_stream.h"
#include "Tovrin/thumbnails/thumbnail_request_key.h"
#include "Tovrin/thumbnails/thumbnail_timer_source.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <QImage>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <unordered_map>

namespace tovrin {

class ThumbnailService;

struct ThumbnailServiceConfiguration {
    // How long a generation nobody waits for any more goes on before it is
    // cancelled; a new caller within it joins the running generation.
    std::chrono::milliseconds orphanGracePeriod{500};
    // Generations of cloud placeholders at once (each may download its file);
    // below 1 is taken as 1.
    int maxConcurrentCloudThumbnails = 4;
    // A generation still running this long after its stream started ends
    // without an image: its callers get the icon, cached as provisional.
    std::chrono::milliseconds generationTimeLimit{10'000};
};

// One caller's wait for a thumbnail. Move-only.
class [[nodiscard]] ThumbnailWaiter {
public:
    ThumbnailWaiter() = default;
    ThumbnailWaiter(ThumbnailWaiter&&) noexcept = default;
    ThumbnailWaiter& operator=(ThumbnailWaiter&& other) noexcept;
    // Cancels like cancel(), but drops the completion uncalled: the caller is gone.
    ~ThumbnailWaiter();

    // While still waiting: leaves the generation (which goes on for its other
    // waiters, or for the grace period) and calls the completion with nothing
    // at once. Afterwards nothing.
    void cancel();
    bool isWaiting() const;

    struct State;

private:
    friend class ThumbnailService;
    explicit ThumbnailWaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void leave(bool callCompletion);

    std::shared_ptr<State> m_state;
};

class ThumbnailService {
public:
    using Configuration = ThumbnailServiceConfiguration;

    // An image and whether it is final (else provisional).
    using Representation = ThumbnailRepresentation;

    // One generation's stream of the file at a size in points.
    using Representations =
        std::function<std::unique_ptr<ThumbnailRepresentationStream>(const std::filesystem::path& file, QSize pointSize)>;
    // The picture used when a generation yields none (the file's icon).
    using FallbackProvider = std::function<QImage(const std::filesystem::path& file, QSize pointSize)>;

    using Completion = std::function<void(std::optional<QImage>)>;
    using Partial = std::function<void(const QImage&)>;

    // What the generations came to, for tools and tests.
    struct Statistics {
        std::int64_t generationsStarted = 0;
        std::int64_t generated = 0;  // ended with a generator's image
        std::int64_t icons = 0;      // ended without an image: the fallback
        std::int64_t timedOut = 0;   // ended at the time limit
        std::int64_t expired = 0;    // cancelled after the grace period
    };

    inline static constexpr std::size_t kFinalCountLimit = 600;
    inline static constexpr std::int64_t kFinalCostLimit = 536'870'912;  // 512 MiB
    inline static constexpr std::size_t kProvisionalCountLimit = 600;
    inline static constexpr std::int64_t kProvisionalCostLimit = 134'217'728;  // 128 MiB
    // The signpost interval of one generation.
    inline static constexpr const char* kIntervalName = "QuickLookThumbnail";

    // The real providers: the generators of pictures, video frames, audio
    // covers and PDF first pages; the type icon from the icon theme.
    static std::unique_ptr<ThumbnailRepresentationStream> generatedRepresentations(const std::filesystem::path& file,
                                                                                  QSize pointSize);
    static QImage fileIcon(const std::filesystem::path& file, QSize pointSize);

    // Missing providers become the real ones above; missing timers become precise QTimers; a missing trace
    // sink is the process's ("com.tovrin.mac", "ThumbnailPerformance").
    // Starts no work.
    explicit ThumbnailService(Configuration configuration = {}, Representations representations = {},
                              FallbackProvider fallbackProvider = {}, std::shared_ptr<ThumbnailTimerSource> timers = {},
                              std::shared_ptr<TraceSink> trace = {});
    ~ThumbnailService();
    ThumbnailService(const ThumbnailService&) = delete;
    ThumbnailService& operator=(const ThumbnailService&) = delete;

    // The thumbnail of item (its url and modification date) at bucket. A
    // final cached image, or the one its generation ends with (started now,
    // or joined: under the key, or under the undated key for a dated one),
    // reaches completion once; partial gets each provisional image the
    // generation delivers while this caller waits (never the final one).
    // A stop requested on stop (from any thread) cancels like the handle's
    // cancel(); one already requested gets the cached final image or nothing
    // and starts nothing.
    ThumbnailWaiter thumbnail(const FileItem& item, ThumbnailSizeBucket bucket, Completion completion,
                              Partial partial = {}, std::stop_token stop = {});

    // The final image (isFinal) or else the provisional one, at once, with no
    // file-system access and no work started.
    std::optional<Representation> cachedThumbnail(const ThumbnailRequestKey& key);
    // The largest picture already held for the item, the gallery preview
    // before the grid thumbnail, as cachedThumbnail gives it; null when
    // neither is. What a viewer shows behind its cloud retrieval panel.
    QImage cachedPreview(const FileItem& item);
    // The final image under the key; for a dated key, else the undated key's,
    // which then moves to the dated name.
    std::optional<QImage> finalImage(const ThumbnailRequestKey& key);
    // Empties both caches; running generations still reach their waiters but
    // store nothing.
    void removeAllThumbnails();

    // The stores the generations use: a final image also drops the
    // provisional one of the same name.
    void storeFinal(const ThumbnailRequestKey& key, QImage image);
    void storeProvisional(const ThumbnailRequestKey& key, QImage image);

    // The cloud generation limiter: acquired runs (at once, or later from the
    // event loop) once a slot is taken; the taker gives it back with
    // releaseCloudSlot. Waiters are served first come, first served, but a
    // caller that asks while a freed slot is being handed on may take it first.
    void acquireCloudSlot(std::function<void()> acquired);
    void releaseCloudSlot();

    const Configuration& configuration() const { return m_configuration; }
    std::chrono::milliseconds orphanGracePeriod() const { return m_configuration.orphanGracePeriod; }
    std::int64_t maxConcurrentCloudThumbnails() const { return m_configuration.maxConcurrentCloudThumbnails; }
    std::int64_t cacheGeneration() const { return m_cacheGeneration; }
    std::int64_t activeCloudThumbnailCount() const { return m_activeCloudThumbnailCount; }
    std::size_t cloudSlotWaiterCount() const { return m_cloudSlotWaiters.size(); }
    std::size_t inFlightCount() const { return m_inFlight.size(); }
    const BoundedImageCache& cache() const { return m_cache; }
    const BoundedImageCache& provisional() const { return m_provisional; }
    const Statistics& statistics() const { return m_statistics; }

private:
    friend class ThumbnailWaiter;
    struct InFlightRequest;
    struct GenerationTask;
    enum class Ending { generated = 1, fallback, timedOut };

    std::shared_ptr<InFlightRequest> findInFlight(const ThumbnailRequestKey& key, ThumbnailRequestKey* foundUnder = nullptr) const;
    void joinOrStart(const ThumbnailRequestKey& key, const std::shared_ptr<ThumbnailWaiter::State>& waiter, bool cloud,
                     QSize pointSize);
    void runGeneration(const std::shared_ptr<GenerationTask>& task);
    void generate(const std::shared_ptr<GenerationTask>& task);
    void receive(const std::shared_ptr<GenerationTask>& task, ThumbnailRepresentation representation);
    void streamEnded(const std::shared_ptr<GenerationTask>& task);
    void timeLimitReached(const std::shared_ptr<GenerationTask>& task);
    void deliverPartial(const GenerationTask& task, const QImage& image);
    void complete(const GenerationTask& task, std::optional<QImage> image, Ending ending);
    void cancelTask(GenerationTask& task);
    void releaseHeldSlot(GenerationTask& task);
    void cancelWaiter(const ThumbnailWaiter::State& waiter);
    void orphanExpiry(const ThumbnailRequestKey& key, const std::shared_ptr<InFlightRequest>& request);
    std::optional<QImage> fallbackImage(const GenerationTask& task);

    Configuration m_configuration;
    BoundedImageCache m_cache;
    Representations m_representations;
    FallbackProvider m_fallbackProvider;
    std::unordered_map<ThumbnailRequestKey, std::shared_ptr<InFlightRequest>> m_inFlight;
    std::int64_t m_cacheGeneration = 0;
    std::int64_t m_activeCloudThumbnailCount = 0;
    std::deque<std::function<void()>> m_cloudSlotWaiters;
    BoundedImageCache m_provisional;
    std::shared_ptr<ThumbnailTimerSource> m_timers;
    Signposter m_signposter;
    Statistics m_statistics;
    std::uint64_t m_nextWaiterId = 0;
    // Posted work holds this weakly and finds the service gone once it is.
    std::shared_ptr<ThumbnailService*> m_self;
};

}  // namespace tovrin
