#pragma once
// The merge as the views and the areas above see it: the review waiting in
// its sheet, and the preparation (downloads and measuring) before a review
// opens. MergeState implements it; a view takes a MergeModel& and includes
// this header only.
//
//   merge.mergeFileItems(selected, false);   // a review, or a message saying why not
//   binder.bind(this, merge, {MergeProperty::pendingMergeReview}, [&] { refresh(); });

#include "Tovrin/observation/observable.h"

#include <QFuture>

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class ClipExportService;
class MergeExportCalls;
class PendingMergeReview;
class Uuid;
struct ClipExportRequest;
struct FileItem;

// The ids changed() carries (this area's from 3001; the areas' ids are distinct).
struct MergeProperty {
    enum Id : PropertyId {
        pendingMergeReview = 3001,
        mergePreparationMessage,
    };
};

class MergeModel : public ObservableObject {
    Q_OBJECT
public:
    using URL = std::filesystem::path;
    using MergeContinuation = std::function<void(std::vector<FileItem> items)>;

    // ---- The review
    virtual const std::optional<PendingMergeReview>& pendingMergeReview() const = 0;
    virtual void setPendingMergeReview(std::optional<PendingMergeReview> value) = 0;
    // In place, one change.
    virtual void editPendingMergeReview(const std::function<void(std::optional<PendingMergeReview>&)>& edit) = 0;
    // The one way to the sheet: refused while an export runs or when the schedule fails.
    virtual void presentMergeReview(PendingMergeReview review) = 0;
    virtual void reviewMergedExport(const ClipExportRequest& request) = 0;
    virtual void mergeFileItems(const std::vector<FileItem>& items, bool forceAsk) = 0;
    virtual void confirmMergeReview() = 0;
    // A source's usable length for the range editor; none when none comes.
    virtual QFuture<std::optional<double>> mediaDuration(const URL& url, std::stop_token stop = {}) = 0;
    virtual MergeExportCalls& exportCalls() const = 0;
    virtual ClipExportService& clipExports() const = 0;

    // ---- The preparation
    virtual const std::optional<std::string>& mergePreparationMessage() const = 0;
    virtual void setMergePreparationMessage(std::optional<std::string> value) = 0;
    virtual const Uuid& mergePreparationID() const = 0;
    // The continuation gets the items once every one is local and measured.
    virtual void prepareMergeItems(std::vector<FileItem> items, MergeContinuation continuation) = 0;
    virtual void cancelMergePreparation() = 0;
    virtual bool isPreparingMerge() const = 0;

protected:
    using ObservableObject::ObservableObject;
};

}  // namespace tovrin
