// The folder load's core: its start (the external open cancelled, the
// viewer returns and return targets cleared, a new generation), the probe
// that refuses file packages, the catalogue's listing off the main thread,
// the generation check after each wait, the publication of a listing and
// the failure path with its report and notice. The location probe, the end
// of an external open, the item-unavailable notice and the end of the live
// watch live here too.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include <QString>

namespace tovrin {

const char* rawValue(FolderLoadOutcome outcome) {
    switch (outcome) {
    case FolderLoadOutcome::loaded: return "loaded";
    case FolderLoadOutcome::unavailable: return "unavailable";
    case FolderLoadOutcome::failed: return "failed";
    case FolderLoadOutcome::superseded: return "superseded";
    }
    // The switch has no default, so a value outside the four enumerators drops out of it and reads
    // as "superseded".
    return "superseded";
}

QFuture<LocationKind> AppState::classifyLocation(const URL& url) {
    // The URL is captured by value because the work may run after the caller's reference has gone.
    return launchFuture<LocationKind>(m_locationWork, this, "appstate.classify-location",
                                      [url](std::stop_token) { return locationKind(url); });
}

QFuture<LocationKind> AppState::classifyFolderLocation(const URL& url) {
    // The interval state is shared because the continuation that ends it runs after this function
    // has returned.
    auto interval = std::make_shared<SignpostIntervalState>(m_browserSignposter.beginInterval("FolderDriveAccess"));
    // Passing this as the context brings the continuation back to this object's thread, so the
    // signposter is not used from the worker.
    return classifyLocation(url).then(this, [this, interval](LocationKind kind) {
        m_browserSignposter.endInterval("FolderDriveAccess", *interval);
        return kind;
    });
}

QFuture<FolderSnapshot> AppState::enumerateFolder(const URL& folder) {
    auto interval = std::make_shared<SignpostIntervalState>(m_browserSignposter.beginInterval("FolderEnumeration"));
    // The catalogue lists on its own executor; a worker waits for it so the main thread never does.
    return launchFuture<FolderSnapshot>(m_locationWork, this, "appstate.list-folder",
                                        [catalogue = m_fileCatalogService, folder](std::stop_token) {
                                            // The worker blocks here until the listing is ready.
                                            // The service handle was copied into the lambda, so
                                            // the worker does not read the member through this.
                                            return catalogue->listFolder(folder).get();
                                        })
        .then(this, [this, interval](QFuture<FolderSnapshot> listed) {
            // The continuation takes the future, not its value, so it also runs when the listing
            // failed. The interval has to end before result() is called, because result() rethrows
            // the listing's error and would skip anything after it.
            m_browserSignposter.endInterval("FolderEnumeration", *interval);
            return listed.result();  // the listing's error passes on
        });
}

// Resets the state of the previous load at once, then probes and lists the folder asynchronously.
// The returned future gives the outcome; a listing error becomes an outcome through failFolderLoad
// instead of reaching the caller as an exception. The folder, destination and snapshot on show
// stay as they are until publishFolderListing replaces them.
QFuture<FolderLoadOutcome> AppState::loadFolder(const URL& folder, FolderLoadOptions options) {
    setTagMatchTranscriptPath(std::nullopt);
    setTagMatchTranscriptRows({});
    cancelExternalOpen();
    auto interval = std::make_shared<SignpostIntervalState>(m_browserSignposter.beginInterval("FolderLoad"));
    // The return stack survives only while m_preservesViewerReturns is set;
    // rejectFilePackageFolder applies the same condition.
    if (!m_preservesViewerReturns) setViewerReturnStack({});
    m_openReturnFolder.reset();
    m_systemOpenReturnItemURL.reset();
    // Leaving a Moment Watch remembers its selected Moment; leaving a folder
    // saves its viewport once the viewport memory is in the state.
    if (const Uuid* watch = m_libraryDestination.get().momentWatchID()) {
        // This has to run before the publication, which replaces the destination and clears the
        // selected Moment. With no Moment selected the watch's entry is erased, so an older choice
        // does not linger.
        if (const auto& moment = m_selectedMomentID.get()) m_selectedMomentByWatch.insert_or_assign(*watch, *moment);
        else m_selectedMomentByWatch.erase(*watch);
    }
    m_enrichmentTask.cancel();
    m_enrichmentTask = TaskHandle();
    m_firstObservationTask.cancel();
    m_firstObservationTask = TaskHandle();
    // The local copy identifies this load in its continuations. If the member goes from 7 to 8
    // here and a second load makes it 9, the first load finds 9 != 8 after its next wait and ends
    // as superseded without touching the state. The number is compared only for equality, so its
    // order does not matter.
    const std::int64_t generation = m_loadGeneration = wrappingIncrement(m_loadGeneration);
    // A failure parked by an earlier deferred load belongs to that load and must not be taken for
    // this one's.
    m_quietFolderLoadFailure.reset();
    setLoadingFolder(true);
    setPendingFolderURL(folder);
    setEnrichingMetadata(false);
    setLastErrorMessage(std::nullopt);
    setFolderLoadFailure(std::nullopt);

    // Each return in the continuations below goes through this helper, which closes the FolderLoad
    // interval and hands the outcome on unchanged.
    const auto ended = [this, interval](FolderLoadOutcome outcome) {
        m_browserSignposter.endInterval("FolderLoad", *interval);
        return outcome;
    };
    // The continuation returns a future itself, either a ready one or the listing's, so unwrap()
    // flattens the nested result into a single future of the outcome.
    return classifyFolderLocation(folder)
        .then(this,
              [this, folder, options, generation, ended](LocationKind kind) -> QFuture<FolderLoadOutcome> {
                  // The generation is checked before the package test, so a stale probe cannot put
                  // up a refusal over a newer load. The loading flag and pending URL are left
                  // alone because they now belong to that newer load.
                  if (m_loadGeneration != generation) return QtFuture::makeReadyFuture(ended(FolderLoadOutcome::superseded));
                  if (kind == LocationKind::filePackage) {
                      rejectFilePackageFolder(folder);
                      return QtFuture::makeReadyFuture(ended(FolderLoadOutcome::failed));
                  }
                  // A file or nothing goes on to the listing, which fails.
                  return enumerateFolder(folder).then(
                      this, [this, folder, options, generation, ended](QFuture<FolderSnapshot> listed) {
                          // The listing was a second wait, so the generation is checked again
                          // before anything is published.
                          if (m_loadGeneration != generation) return ended(FolderLoadOutcome::superseded);
                          try {
                              // Calling result() inside the try lets the catch below handle a
                              // listing error and an exception thrown during publication alike.
                              return ended(publishFolderListing(folder, options, listed.result()));
                          } catch (...) {
                              return ended(failFolderLoad(folder, options, std::current_exception()));
                          }
                      });
              })
        .unwrap();
}

// Makes a finished listing the current folder and returns loaded or failed. loadFolder calls it
// only after its generation check; the function makes no such check itself.
FolderLoadOutcome AppState::publishFolderListing(const URL& folder, FolderLoadOptions options, FolderSnapshot snapshot) {
    setCurrentFolder(folder);
    setLibraryDestination(LibraryDestination::directory(folder));
    m_momentWatches->setActiveWatchID(std::nullopt);
    setSelectedMomentID(std::nullopt);
    setDetachedViewerItem(std::nullopt);
    // The path is stored only once the listing has succeeded, so a load that fails leaves the
    // stored path as it was.
    writePreference(kCurrentFolderPathKey, preferenceValue(folder.native()));
    // The recorded URL is dropped when this load reached that very folder, or when the options do
    // not ask to keep it. With /mnt/a recorded, loading /home/b keeps the record if
    // keepsUnavailableRestoration is set and clears it otherwise, while loading /mnt/a clears it
    // either way.
    if (const auto& recorded = m_unavailableRestorationURL.get();
        recorded && (standardizedPath(recorded->native()) == standardizedPath(folder.native()) ||
                     !options.keepsUnavailableRestoration))
        clearUnavailableRestoration();
    // The snapshot is moved from here, so later steps must read m_folderSnapshot, as the selection
    // below does.
    setFolderSnapshot(std::move(snapshot));
    m_browserSignposter.event("FolderFirstItems");

    // Both branches give no selection at present, since restorableSelection returns nothing.
    selectOnly(options.restoresSelection ? restorableSelection(folder, m_folderSnapshot.get()) : std::nullopt);

    setViewerMode(ViewerMode::browser);
    patchFolderIntelligenceFlags();
    setLoadingFolder(false);
    setPendingFolderURL(std::nullopt);
    // A package refused meanwhile by another action leaves its failure without a new generation.
    return m_folderLoadFailure.get() ? FolderLoadOutcome::failed : FolderLoadOutcome::loaded;
}

// Turns the exception into a failure kind and a diagnostic context, then either parks both quietly
// or shows and reports them. Both paths end the loading state and leave the current folder and its
// snapshot untouched.
FolderLoadOutcome AppState::failFolderLoad(const URL& folder, FolderLoadOptions options,
                                           const std::exception_ptr& error) {
    FolderLoadFailure failure = FolderLoadFailure::fromError(folder, error);
    TovrinDiagnosticContext context = TovrinDiagnosticContext::fromException(error, std::nullopt);
    // Both conditions are needed: a permission failure is still reported when deferral was asked
    // for. The quiet path sets no visible failure or error message and sends no report; the caller
    // learns of it from the unavailable outcome and m_quietFolderLoadFailure.
    if (options.defersUnavailable && failure.kind == FolderLoadFailureKind::unavailable) {
        m_quietFolderLoadFailure = QuietFolderLoadFailure{std::move(failure), std::move(context)};
        setLoadingFolder(false);
        setPendingFolderURL(std::nullopt);
        return FolderLoadOutcome::unavailable;
    }
    setFolderLoadFailure(failure);
    setLastErrorMessage(reportFolderLoadFailure(failure, context));
    setLoadingFolder(false);
    setPendingFolderURL(std::nullopt);
    return FolderLoadOutcome::failed;
}

// Reports the failure and returns the same report's description, which failFolderLoad shows as the
// last error message, so report and message agree.
std::string AppState::reportFolderLoadFailure(const FolderLoadFailure& failure, const TovrinDiagnosticContext& context) {
    // Only a denied permission gets its own code and title. Other kinds share the general ones,
    // and the advice text is the same for both.
    const bool denied = failure.kind == FolderLoadFailureKind::permissionDenied;
    const TovrinFailure report(denied ? TovrinErrorCode::permissionDenied : TovrinErrorCode::folderLoadFailed,
                               TovrinOperationID::folderLoad,
                               {denied ? "Folder Access Needed" : "Folder Unavailable", failure.message(),
                                "Choose the folder again or check its Linux file permissions."},
                               context);
    reportFailure(report, TovrinErrorArea::file);
    return report.errorDescription();
}

std::optional<AppState::URL> AppState::restorableSelection(const URL&, const FolderSnapshot&) {
    // Nothing remembers a folder's selection until the viewport memory is in the state.
    return std::nullopt;
}

// Shows the refusal as a folder failure with no error message and no report. It does not advance
// the load generation, so a load still waiting remains current and can publish its listing
// afterwards.
void AppState::rejectFilePackageFolder(const URL& url) {
    cancelExternalOpen();
    if (!m_preservesViewerReturns) setViewerReturnStack({});
    setLoadingFolder(false);
    setPendingFolderURL(std::nullopt);
    setLastErrorMessage(std::nullopt);
    setFolderLoadFailure(
        FolderLoadFailure{url, FolderLoadFailureKind::unsupportedPackage, FolderLoadFailure::kPackageRefusalDescription});
    setViewerMode(ViewerMode::browser);
}

void AppState::cancelExternalOpen() {
    // The generation advances even when no task is running, so each call marks a new point for
    // external opens.
    m_externalOpenGeneration = wrappingIncrement(m_externalOpenGeneration);
    m_externalOpenContextTask.cancel();
    m_externalOpenContextTask = TaskHandle();
}

// Reports under the app area and sets only the last error message; the folder failure is left as
// it is.
void AppState::reportItemUnavailable() {
    const TovrinFailure failure(TovrinErrorCode::externalItemUnavailable, TovrinOperationID::externalOpen,
                                {"Item Unavailable", "The requested item could not be found.",
                                 "Reconnect its location or choose the item again."});
    reportFailure(failure, TovrinErrorArea::app);
    setLastErrorMessage(failure.errorDescription());
}

void AppState::stopBrowsedFolderWatch() {
    // The task is cancelled before the reset, which destroys the object holding its handle. With
    // no watch present the step is skipped, so the function can be called repeatedly.
    if (m_browsedFolderWatch) m_browsedFolderWatch->task.cancel();
    m_browsedFolderWatch.reset();
    m_liveUpdateTask.cancel();
    m_liveUpdateTask = TaskHandle();
    // The request time, burst start and deferred flag are cleared together, so a later watch does
    // not inherit timing or a pending update from this one.
    m_liveUpdateRequestedAt.reset();
    m_liveUpdateBurstStartedAt.reset();
    m_hasDeferredLiveUpdate = false;
}

}  // namespace tovrin
