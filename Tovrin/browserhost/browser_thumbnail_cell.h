#pragma once
// The picture of one browser card (grid or gallery strip): what its picture
// area shows (a thumbnail, the kind's placeholder symbol, a spinner) and the
// load behind it. A final cached picture shows at once; a provisional one
// shows while the real one loads; otherwise the placeholder with a spinner.
// A load asks the service only after 0.1 s, so cards scrolled past start no
// work, and every late answer or rough picture is applied only while the
// cell still wants that very key: a cell never shows another file's picture.
//
//   BrowserThumbnailCellView cell(timers, counters);
//   cell.setChanged([&] { view->update(rect); });         // async picture changes only
//   cell.loadThumbnail(item, ThumbnailSizeBucket::grid, source);
//   cell.image(); cell.isLoading(); cell.pictureIdentifier();
//   cell.prepareForReuse();                                // or let it go: its load is cancelled
//
// One controller per visible row (browserui's pool owns them). Main thread
// only; the source answers on the main thread. Destroying the controller
// cancels its load and drops every answer still to come.

#include "Tovrin/browsercontent/gallery_preview_image_load.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/observation/delay_timer.h"
#include "Tovrin/thumbnails/thumbnail_request_key.h"

#include <QImage>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// What the loads of a view's cells came to, shared by all of them (tools,
// benchmarks, tests).
struct BrowserThumbnailCounters {
    std::int64_t serviceCallsStarted = 0;  // requests that reached the service
    std::int64_t answersApplied = 0;       // final answers shown (a picture or the placeholder)
    std::int64_t answersDroppedStale = 0;  // answers of a load no longer current
    std::int64_t partialsApplied = 0;
    std::int64_t partialsDroppedStale = 0;
};

class BrowserThumbnailCellView {
public:
    // The wait before a load reaches the service.
    static constexpr std::chrono::milliseconds kLoadDelay{100};

    // timers runs the delay (a fake one in tests); counters may be shared
    // by a view's cells, or left out.
    explicit BrowserThumbnailCellView(std::shared_ptr<DelayTimer> timers,
                                      std::shared_ptr<BrowserThumbnailCounters> counters = {});
    ~BrowserThumbnailCellView();
    BrowserThumbnailCellView(const BrowserThumbnailCellView&) = delete;
    BrowserThumbnailCellView& operator=(const BrowserThumbnailCellView&) = delete;

    // Called after each picture change that comes from a load's later
    // answer or rough picture (never inside loadThumbnail).
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }

    // Shows the best picture there is for item at bucket and starts a load
    // when needed. A folder shows its placeholder and starts nothing. The
    // same key keeps a shown picture or a running load for it; any other
    // key (a modification date alone counts) cancels and loads anew. The
    // source must outlive the load (destroying the cell ends it).
    void loadThumbnail(const FileItem& item, ThumbnailSizeBucket bucket, GalleryThumbnailSource& source);
    // Cancels the running load and forgets the key; its answers are dropped.
    void cancelThumbnailLoad();
    // Sets the picture area: the image or the placeholder, the spinner.
    void showThumbnail(std::optional<QImage> image, bool loading);
    // The cell given up for another row: load cancelled, placeholder, no spinner.
    void prepareForReuse();

    // The key the cell shows or loads; nothing without a current request.
    const std::optional<ThumbnailRequestKey>& thumbnailKey() const { return m_key; }
    // A load runs (waiting out the delay or awaiting the service).
    bool hasThumbnailTask() const { return m_task != nullptr; }
    // The load is past its delay and awaits the service.
    bool isAwaitingService() const;
    const std::optional<QImage>& image() const { return m_image; }
    bool isLoading() const { return m_loading; }
    // "browser.thumbnail.loading" while the spinner shows, else
    // "browser.thumbnail.ready" with a picture, "browser.thumbnail.placeholder" without.
    const char* pictureIdentifier() const;
    const std::shared_ptr<BrowserThumbnailCounters>& counters() const { return m_counters; }

private:
    struct Task;
    void startTask(const FileItem& item, ThumbnailSizeBucket bucket, GalleryThumbnailSource& source);
    void notify();

    std::shared_ptr<DelayTimer> m_timers;
    std::shared_ptr<BrowserThumbnailCounters> m_counters;
    std::function<void()> m_changed;
    std::unique_ptr<Task> m_task;  // thumbnailTask
    std::optional<ThumbnailRequestKey> m_key;  // thumbnailKey
    std::optional<QImage> m_image;
    bool m_loading = false;
    // Grows with every start and cancellation; an answer carries the value
    // its load started with.
    std::uint64_t m_generation = 0;
    // Later work holds this weakly and finds the cell gone once it is.
    std::shared_ptr<BrowserThumbnailCellView*> m_self;
};

}  // namespace tovrin
