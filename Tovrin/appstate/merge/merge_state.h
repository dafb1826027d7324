#pragma once
// The merge's preparation and review: every merge reaches the review sheet
// through presentMergeReview, and a confirmed review becomes one job of the
// clip export service. At most one Moment export runs: a review is refused
// while any export runs. Before a whole-file merge, cloud-only files are
// fetched and files without a usable length measured, with a progress text
// and a Cancel. Above the browser's listing, which it reads and patches
// through its links.
//
//   merge.mergeFileItems(selectedFiles, /*forceAsk=*/false);   // the sheet shows, or a refusal
//   merge.confirmMergeReview();                                // one export job
//
// Every observed property follows the setter rule of Property; its changes
// come as changed(MergeProperty::...). Main thread only.

#include "Tovrin/appstate/area/state_area.h"
#include "Tovrin/appstate/merge/merge_model.h"
#include "Tovrin/appstate/merge/merge_values.h"
#include "Tovrin/clipexport/clip_export_request.h"
#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/files/file_item.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QFuture>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

class ClipExportService;
class FileAccessCoordinator;
class FileCataloging;
class MergeExportCalls;
class MergePreparationRun;
class TaskLauncher;
class DesktopState;
struct FileAvailabilityState;

class MergeState final : public MergeModel {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    struct Services {
        std::shared_ptr<FileCataloging> fileCatalogService;
        std::shared_ptr<FileAccessCoordinator> fileAccess;
        // The export jobs (required, owned by the state).
        ClipExportService* clipExports = nullptr;
    };
    // What the merge reads and writes of the browser's listing.
    struct Links {
        // The listing shown and the load generation it belongs to.
        std::function<const FolderSnapshot&()> listing;
        std::function<std::int64_t()> loadGeneration;
        // A fetched file's availability, and measured items, go into the listing.
        std::function<void(const FileAvailabilityState&, const URL&)> updateItemAvailability;
        std::function<void(const std::vector<FileItem>&, std::int64_t generation)> applyEnrichedItems;
    };

    MergeState(StatePreferences& preferences, DesktopState& desktop, Services services, Links links,
               QObject* parent = nullptr);
    ~MergeState() override;

    // ---- The review

    static constexpr const char* kUnavailableMergeFilesMessage =
        "One or more selected files are unavailable. Reconnect them and try again.";

    const std::optional<PendingMergeReview>& pendingMergeReview() const override { return m_pendingMergeReview.get(); }
    void setPendingMergeReview(std::optional<PendingMergeReview> value) override
        { m_pendingMergeReview.set(std::move(value)); }
    // In place, one change.
    template <typename Edit>
    void editPendingMergeReview(Edit&& edit) {
        m_pendingMergeReview.edit(std::forward<Edit>(edit));
    }
    void editPendingMergeReview(const std::function<void(std::optional<PendingMergeReview>&)>& edit) override {
        m_pendingMergeReview.edit(edit);
    }

    // The one gate to the sheet: while an export runs (its operation active
    // or exporting) lastErrorMessage says so and the review is dropped; a
    // composition whose schedule fails shows the failure's text and is
    // dropped; otherwise it becomes pendingMergeReview (replacing a shown one).
    void presentMergeReview(PendingMergeReview review) override;
    // One file's ranges as they are (no padding applied here; it travels in
    // the options), each a timed input that is not whole: a review of
    // selected Moments with the request's options, query and forceAsk. The
    // merged flag is not read.
    void reviewMergedExport(const ClipExportRequest& request) override;
    // Whole files as a review: the selection's refusal, or a missing file
    // (tested in input order, stopping at the first) shows its text and
    // builds nothing. The stored clip export options with a sidecar always
    // asked for, padding 0 and no query; the intent classified.
    void mergeFileItems(const std::vector<FileItem>& items, bool forceAsk) override;
    // The sheet's confirm: the pending review is taken off screen first, its
    // composition named by the review's default name (none for Moments) and
    // handed to the export service; when no job starts, the service's note
    // becomes lastErrorMessage, and when the job fails, its failure (the
    // message with its code line) does. Nothing without a pending review.
    void confirmMergeReview() override;
    // The length of a source for the range editor: a listed file's usable
    // duration at once, else the file (listed or not) measured through the
    // catalogue off the main thread; none when no usable length comes or the
    // caller stopped meanwhile. Never changes the listing; finishes on the
    // main thread.
    QFuture<std::optional<double>> mediaDuration(const URL& url, std::stop_token stop = {}) override;
    // Where the review and the Moment exports ask the export service; none:
    // straight to it.
    void setMergeExportCalls(std::shared_ptr<MergeExportCalls> calls) { m_mergeExportCalls = std::move(calls); }
    MergeExportCalls& exportCalls() const override;
    ClipExportService& clipExports() const override { return *m_services.clipExports; }

    // ---- The preparation
    //
    // A running preparation acts only while mergePreparationID is still the
    // one it started with: every start and every cancel draws a new one.

    const std::optional<std::string>& mergePreparationMessage() const override
        { return m_mergePreparationMessage.get(); }
    void setMergePreparationMessage(std::optional<std::string> value) override
        { m_mergePreparationMessage.set(std::move(value)); }
    const Uuid& mergePreparationID() const override { return m_mergePreparationID; }

    using MergeContinuation = std::function<void(std::vector<FileItem> items)>;
    // Nothing while one runs; the continuation at once when nothing is cloud
    // only or unmeasured; else the progress text, a new identifier and the
    // preparation started: downloads first (a failure names its files and
    // ends it), then every file to measure measured together, the results
    // patched into the listing (of the load generation it started with) and
    // into the items, and the continuation called with them unless a file
    // still has no usable length (then lastErrorMessage names them).
    void prepareMergeItems(std::vector<FileItem> items, MergeContinuation continuation) override;
    // A new identifier, the running preparation stopped and forgotten, no
    // progress text; its late answers change nothing.
    void cancelMergePreparation() override;
    bool isPreparingMerge() const override { return m_mergePreparationTask != nullptr; }
    // "Preparing 3 files…" (with cloud files) or "Measuring 1 file…".
    static std::string mergePreparationText(bool retrieves, std::size_t count);
    // Names joined as a list in the state's locale.
    static std::string cloudRetrievalFailureMessage(const std::vector<std::string>& names);
    static std::string unmeasuredMergeFilesMessage(const std::vector<std::string>& names);

private:
    friend class MergePreparationRun;
    // Every item handed to the catalogue at once and waited for on the merge
    // threads; done gets the completed items on the main thread, in the order
    // they finished. A stop request reaches the catalogue.
    void measureMergeItems(std::vector<FileItem> items, std::stop_token stop,
                           std::function<void(std::vector<FileItem>)> done);

    StatePreferences& m_preferences;
    DesktopState& m_desktop;
    Services m_services;
    Links m_links;

    Property<std::optional<PendingMergeReview>, PendingMergeReviewEqual> m_pendingMergeReview{
        *this, MergeProperty::pendingMergeReview};
    Property<std::optional<std::string>> m_mergePreparationMessage{*this, MergeProperty::mergePreparationMessage};
    std::shared_ptr<MergePreparationRun> m_mergePreparationTask;
    Uuid m_mergePreparationID{Uuid::random()};
    // The review's export calls (none: the service's own) and the threads
    // that wait on the catalogue's measurements.
    std::shared_ptr<MergeExportCalls> m_mergeExportCalls;
    // The export job the last confirmed review started, until it settles.
    std::optional<Uuid> m_confirmedMerge;
    std::shared_ptr<TaskLauncher> m_mergeMeasureWork;
};

}  // namespace tovrin
