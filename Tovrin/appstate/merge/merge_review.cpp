// The merge review gate and its hand-off to the clip export service: every
// kind of merge request becomes a PendingMergeReview that passes one gate
// (single export, schedule check) before the sheet shows it, and a confirmed
// review becomes one job. Also the source lengths the sheet's range editor asks.
#include "Tovrin/appstate/merge/merge_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/merge/merge_export_calls.h"

#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/composition/merge_item_inputs.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QPromise>

#include <sys/stat.h>

namespace tovrin {

namespace {

// What the catalogue measures for a file the listing does not hold.
FileItem unlistedItem(const std::filesystem::path& url) {
    return FileItem::placeholder(url, url.filename().string(), false,
                                 classifyMediaKind(url.string(), std::nullopt, false).kind, false, std::nullopt);
}

}  // namespace

MergeState::MergeState(StatePreferences& preferences, DesktopState& desktop, Services services, Links links,
                       QObject* parent)
    : MergeModel(parent), m_preferences(preferences), m_desktop(desktop), m_services(std::move(services)),
      m_links(std::move(links)), m_mergeMeasureWork(std::make_shared<TaskLauncher>(4)) {
    // A confirmed merge that fails is told in the window too, not only in Jobs.
    if (ClipExportService* exports = m_services.clipExports) {
        // Each failed job of the service arrives here, so the id is compared with the one
        // confirmMergeReview stored. An empty m_confirmedMerge differs from every id, so before
        // the first confirmed merge no failure is shown from here.
        connect(exports, &ClipExportService::operationFailed, this, [this, exports](const Uuid& id) {
            if (m_confirmedMerge != id) return;
            if (const auto& note = exports->lastNote()) m_desktop.setLastErrorMessage(*note);
        });
        connect(exports, &ClipExportService::operationFinished, this, [this](const Uuid& id) {
            if (m_confirmedMerge == id) m_confirmedMerge.reset();
        });
    }
}

MergeState::~MergeState() = default;

MergeExportCalls& MergeState::exportCalls() const { return mergeExportCallsOrDirect(m_mergeExportCalls); }

void MergeState::presentMergeReview(PendingMergeReview review) {
    // Both refusals return before the pending review is touched, so a review already on the sheet
    // stays there and only the error message changes. The running check comes first, so while an
    // export runs no schedule is worked out.
    if (exportCalls().isExportRunning(*m_services.clipExports)) {
        m_desktop.setLastErrorMessage(std::string(ClipExportService::kAlreadyRunningNote));
        return;
    }
    const auto scheduled = review.composition.schedule();
    if (const auto* failure = std::get_if<MediaComposition::ScheduleFailure>(&scheduled)) {
        m_desktop.setLastErrorMessage(failure->message());
        return;
    }
    setPendingMergeReview(std::move(review));
}

void MergeState::reviewMergedExport(const ClipExportRequest& request) {
    std::vector<MediaComposition::Input> inputs;
    inputs.reserve(request.ranges.size());
    // Each range becomes its own input on the same file, in request order. Ranges 5 to 8 and 20 to
    // 24 give two inputs; nothing here sorts, joins or drops them.
    for (const ClipRange& range : request.ranges)
        inputs.push_back(MediaComposition::Input::timed({request.mediaURL, range}, /*wholeFile=*/false));
    presentMergeReview(
        PendingMergeReview(inputs, request.options, request.query, request.forceAsk, SupercutIntent::selectedMoments));
}

void MergeState::mergeFileItems(const std::vector<FileItem>& items, bool forceAsk) {
    // The plan is either a refusal or the inputs. The refusal has to be ruled out first, because
    // std::get below throws when the variant holds something else.
    auto planned = mergeInputsFromItems(items);
    if (const auto* refusal = std::get_if<MergeSelectionError>(&planned)) {
        m_desktop.setLastErrorMessage(refusal->message());
        return;
    }
    const std::vector<MediaComposition::Input> inputs = std::get<MergeItemInputs>(std::move(planned)).inputs;
    for (const auto& input : inputs) {
        struct stat status {};
        // stat follows symbolic links, so a link whose target is gone counts as unavailable, as
        // does a file behind a folder that cannot be searched.
        if (::stat(input.url().c_str(), &status) != 0) {
            m_desktop.setLastErrorMessage(std::string(kUnavailableMergeFilesMessage));
            return;
        }
    }
    ClipExportOptions options = ClipExportOptions::load(m_preferences.defaults());
    // A merged whole-file output always carries the transcript of its sources.
    options.writesSidecar = true;
    // This overrides whatever padding the loaded preferences hold, and only in this local copy of
    // the options; nothing is written back.
    options.paddingSeconds = 0;
    presentMergeReview(PendingMergeReview(inputs, options, std::nullopt, forceAsk, classifySupercutIntent(inputs)));
}

void MergeState::confirmMergeReview() {
    if (!m_pendingMergeReview.get()) return;
    // A copy, not a reference: the next statement empties the property, and a reference into it
    // would then point at a destroyed review.
    const PendingMergeReview review = *m_pendingMergeReview.get();
    setPendingMergeReview(std::nullopt);
    MediaComposition composition = review.composition;
    // The name goes on a separate copy of the composition, since the review is const here.
    composition.outputBaseName = review.combinedOutputName();
    MergeExportCalls& calls = exportCalls();
    if (calls.runComposition(*m_services.clipExports, composition)) {
        // Remembered only after the service reports a start, so the failure and finish handlers
        // set up in the constructor can recognise this job.
        m_confirmedMerge = m_services.clipExports->activeOperationID();
        return;
    }
    m_desktop.setLastErrorMessage(calls.lastNote(*m_services.clipExports));
}

QFuture<std::optional<double>> MergeState::mediaDuration(const URL& url, std::stop_token stop) {
    // QPromise can only be moved, while the std::function that takes the callback below needs
    // something copyable, hence the shared pointer.
    auto promise = std::make_shared<QPromise<std::optional<double>>>();
    promise->start();
    QFuture<std::optional<double>> answer = promise->future();
    // Both sides of the comparison are standardized, so two spellings of one path still match. The
    // wanted side is computed once, outside the loop.
    const std::string wanted = standardizedPath(url.string());
    std::optional<FileItem> listed;
    for (const FileItem& item : m_links.listing().items) {
        if (standardizedPath(item.url.string()) != wanted) continue;
        // Copied out of the listing, so the measurement does not depend on the listing staying as
        // it is.
        listed = item;
        break;
    }
    // A usable listed length finishes the promise before the future is returned, so the caller
    // gets an answer that is already complete.
    if (listed && isUsableMediaDuration(listed->durationSeconds)) {
        promise->addResult(listed->durationSeconds);
        promise->finish();
        return answer;
    }
    measureMergeItems({listed ? *listed : unlistedItem(url)}, stop,
                      [promise, stop](std::vector<FileItem> measured) {
                          // Stays empty after a stop, an empty result or an unusable length. The
                          // promise still gets that empty value and finishes, so the caller sees
                          // an answer without a length, not a cancelled future. A file measured at
                          // 12.5 seconds answers 12.5, or nothing if the stop came first.
                          std::optional<double> seconds;
                          if (!stop.stop_requested() && !measured.empty() &&
                              isUsableMediaDuration(measured.front().durationSeconds))
                              seconds = measured.front().durationSeconds;
                          promise->addResult(seconds);
                          promise->finish();
                      });
    return answer;
}

}  // namespace tovrin
