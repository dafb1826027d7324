/*
 * Runs the load of one card's picture: the cached picture or placeholder goes up first, then a
 * delayed task asks the source and its callbacks replace what is shown. A generation number, the
 * wanted key and a weakly held pointer to the cell decide together whether a callback may still
 * touch it. Cancelling changes the first two and destruction clears the pointer, so late callbacks
 * only count themselves as dropped.
 */
#include "Tovrin/browserhost/browser_thumbnail_cell.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <stop_token>

namespace tovrin {

// One load from its delay to its final answer; the cell has at most one, and a null m_task means
// nothing is running.
struct BrowserThumbnailCellView::Task {
    std::stop_source stop;
    ThumbnailWaiter waiter;
    bool awaitingService = false;
};

BrowserThumbnailCellView::BrowserThumbnailCellView(std::shared_ptr<DelayTimer> timers,
                                                   std::shared_ptr<BrowserThumbnailCounters> counters)
    : m_timers(timers ? std::move(timers) : makeEventLoopDelayTimer()),
      m_counters(counters ? std::move(counters) : std::make_shared<BrowserThumbnailCounters>()),
      m_self(std::make_shared<BrowserThumbnailCellView*>(this)) {}

BrowserThumbnailCellView::~BrowserThumbnailCellView() {
    *m_self = nullptr;
    // The pointer is cleared before this call, so a callback set off by the cancellation already
    // finds no cell.
    cancelThumbnailLoad();
}

bool BrowserThumbnailCellView::isAwaitingService() const { return m_task && m_task->awaitingService; }

const char* BrowserThumbnailCellView::pictureIdentifier() const {
    if (m_loading) return InteractionID::Browser::thumbnailLoading;
    return m_image ? InteractionID::Browser::thumbnailReady : InteractionID::Browser::thumbnailPlaceholder;
}

void BrowserThumbnailCellView::notify() {
    if (m_changed) m_changed();
}

void BrowserThumbnailCellView::cancelThumbnailLoad() {
    // Raised even when no task runs, so that callbacks of an earlier load cannot match again.
    ++m_generation;
    // Moving the task out first leaves m_task null while the waiter and the stop are dealt with.
    if (std::unique_ptr<Task> task = std::move(m_task)) {
        // The waiter goes first so that its completion is dropped uncalled;
        // the stop then ends the delay or the service's work.
        task->waiter = {};
        task->stop.request_stop();
    }
    // The picture stays on show, but without a key the next loadThumbnail cannot take its early
    // return and loads anew.
    m_key.reset();
}

void BrowserThumbnailCellView::showThumbnail(std::optional<QImage> image, bool loading) {
    // A null QImage counts as no picture, so m_image has a value only when there is something to
    // draw.
    if (image && image->isNull()) image.reset();
    m_image = std::move(image);
    m_loading = loading;
}

void BrowserThumbnailCellView::prepareForReuse() {
    cancelThumbnailLoad();
    showThumbnail(std::nullopt, false);
}

void BrowserThumbnailCellView::loadThumbnail(const FileItem& item, ThumbnailSizeBucket bucket,
                                             GalleryThumbnailSource& source) {
    if (item.isDirectory) {
        cancelThumbnailLoad();
        showThumbnail(std::nullopt, false);
        return;
    }
    // A load that ended without a picture leaves the key but neither image nor task, so the same
    // request later tries again.
    const ThumbnailRequestKey key = ThumbnailRequestKey::forItem(item, bucket);
    // Only the same key may keep what is there: a task running for another
    // key would otherwise block this load and show its own late answer.
    if (m_key == key && (m_image || m_task)) return;
    cancelThumbnailLoad();
    m_key = key;
    if (const auto cached = source.cachedThumbnail(key); cached && !cached->image.isNull()) {
        if (cached->isFinal) {
            showThumbnail(cached->image, false);
            return;
        }
        showThumbnail(cached->image, true);
    } else {
        showThumbnail(std::nullopt, true);
    }
    startTask(item, bucket, source);
}

void BrowserThumbnailCellView::startTask(const FileItem& item, ThumbnailSizeBucket bucket,
                                         GalleryThumbnailSource& source) {
    // Expects m_key to be set and any earlier task cancelled; the generation is read after that
    // cancellation has raised it.
    m_task = std::make_unique<Task>();
    const std::uint64_t generation = m_generation;
    const ThumbnailRequestKey key = *m_key;
    const std::weak_ptr<BrowserThumbnailCellView*> weak = m_self;
    // A cell is current for an answer when it still exists, its load was
    // not cancelled since, and it still wants the same key.
    auto current = [weak, generation, key]() -> BrowserThumbnailCellView* {
        const auto self = weak.lock();
        BrowserThumbnailCellView* cell = self ? *self : nullptr;
        if (!cell || cell->m_generation != generation || cell->m_key != key) return nullptr;
        return cell;
    };
    const std::shared_ptr<BrowserThumbnailCounters> counters = m_counters;
    std::stop_token stop = m_task->stop.get_token();
    m_timers->sleep(kLoadDelay, stop, [current, counters, item, bucket, &source, stop] {
        BrowserThumbnailCellView* cell = current();
        if (!cell || stop.stop_requested()) return;
        // m_task is set here: cancelling would have changed the generation, and only the
        // completion, handed over below, clears the task without doing so.
        cell->m_task->awaitingService = true;
        ++counters->serviceCallsStarted;
        auto completion = [current, counters](std::optional<QImage> answer) {
            BrowserThumbnailCellView* cell = current();
            // The first answer clears the task without raising the generation, so a second answer
            // is caught by the missing task.
            if (!cell || !cell->m_task) {
                ++counters->answersDroppedStale;
                return;
            }
            ++counters->answersApplied;
            // Cleared before notify, so the listener sees a finished load.
            cell->m_task.reset();
            cell->showThumbnail(std::move(answer), false);
            cell->notify();
        };
        auto partial = [current, counters](const QImage& rough) {
            BrowserThumbnailCellView* cell = current();
            // A null rough picture is dropped instead of blanking a provisional one already shown.
            if (!cell || !cell->m_task || rough.isNull()) {
                ++counters->partialsDroppedStale;
                return;
            }
            ++counters->partialsApplied;
            cell->showThumbnail(rough, true);
            cell->notify();
        };
        ThumbnailWaiter waiter = source.thumbnail(item, bucket, std::move(completion), std::move(partial), stop);
        // A source that answered inside the call has already ended the task.
        if (BrowserThumbnailCellView* still = current(); still && still->m_task) still->m_task->waiter = std::move(waiter);
    });
}

}  // namespace tovrin
