// A copy or move of files dropped on a folder, the status panel that shows
// it, and at its end what the browser shows following the files.
#include "Tovrin/appstate/fileactions/file_actions_state.h"

#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/core/core.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"

#include <QCoreApplication>
#include <QPointer>

#include <string>

namespace tovrin {

namespace {

// Standardized after the links are resolved, so two spellings of one folder agree.
std::string comparableFolder(const std::filesystem::path& folder) {
    // Every folder comparison here passes both sides through this function. A raw path set against
    // its result can differ although both name the same folder.
    return standardizedPath(resolvedPath(std::filesystem::path(standardizedPath(folder.native()))));
}

}  // namespace

FileActionsState::FileActionsState(DesktopState& desktop, LocationsState& locations, Services services, Links links,
                                   QObject* parent)
    : FileActionsModel(parent),
      m_desktop(desktop),
      m_locations(locations),
      m_services(std::move(services)),
      m_links(std::move(links)) {}

FileActionsState::~FileActionsState() = default;

bool FileActionsState::isCurrentFolder(const URL& url) const {
    return comparableFolder(url) == comparableFolder(m_locations.currentFolder());
}

// True when the current folder is the destination or directly holds one of the sources. With /a
// shown, dropping /a/clip.mov on /b returns true through the source's parent; with /b shown the
// loop finds nothing and the destination decides; with /c shown the answer is false.
bool FileActionsState::dropTouchesCurrentFolder(const std::vector<URL>& urls, const URL& destination) const {
    const std::string current = comparableFolder(m_locations.currentFolder());
    for (const URL& url : urls) {
        // The parent is taken from the path as dropped, and links are resolved only afterwards. A
        // dropped symbolic link therefore counts for the folder that holds it, not for the one its
        // target is in.
        const std::string parent = parentDirectoryPath(standardizedPath(url.native()));
        if (!parent.empty() && comparableFolder(parent) == current) return true;
    }
    return comparableFolder(destination) == current;
}

// Called only for a completed transfer. The future is already finished when the shown folder needs
// no reload, else it is the reload's own, and transferDroppedItems waits for it before it ends the
// status.
QFuture<void> FileActionsState::settleCompletedTransfer(const std::vector<URL>& urls, const URL& destination,
                                                LibraryDropOperation operation) {
    // Stands before the early return, so the watches are refreshed after a move whatever the
    // window shows. A copy skips it.
    if (operation == LibraryDropOperation::move) m_links.refreshTagDependentWatches();
    if (m_links.viewerMode() != ViewerMode::browser || !m_locations.isDirectoryDestination() ||
        !dropTouchesCurrentFolder(urls, destination))
        return QtFuture::makeReadyFuture();
    return m_links.refreshCurrentDestination();
}

// The destination has to be a directory and the scope has to show its plain contents. Scope all
// passes with an empty search text, but not with "clip" typed in. The switch has no default, so
// the last return answers for a value outside the enumerators.
bool FileActionsState::canAcceptBrowserDrops() const {
    if (m_links.viewerMode() != ViewerMode::browser || !m_locations.libraryDestination().isDirectory()) return false;
    switch (m_links.searchScope()) {
    case SearchScope::folder: return true;
    case SearchScope::all: return m_links.searchText().empty();
    case SearchScope::tags:
    case SearchScope::transcripts:
    case SearchScope::images: return false;
    }
    return false;
}

bool FileActionsState::isFileTransferInProgress() const {
    const auto& presentation = fileTransferPresentation();
    return presentation && presentation->isInProgress();
}

// Marks the status only. The presentation stays, and the outcome is set later by the transfer's
// continuation through finish().
void FileActionsState::cancelFileTransfer() {
    if (!isFileTransferInProgress()) return;
    m_fileTransferPresentation.edit([](FileTransferStatus& status) { status.cancel(); });
}

// The opposite guard to cancelFileTransfer: a running transfer keeps its panel, and with no
// presentation nothing is edited.
void FileActionsState::dismissFileTransfer() {
    const auto& presentation = fileTransferPresentation();
    if (presentation && !presentation->isInProgress())
        m_fileTransferPresentation.edit([](FileTransferStatus& status) { status.dismiss(); });
}

void FileActionsState::transferDroppedItems(const std::vector<std::filesystem::path>& urls,
                                    const std::filesystem::path& destination, LibraryDropOperation operation,
                                    std::function<void(bool)> done) {
    // Recorded before the check below, so refused drops appear in the record too.
    if (m_services.recordDragEvent)
        m_services.recordDragEvent(std::string("app-state operation=") + rawValue(operation) +
                                   " urls=" + std::to_string(urls.size()) + "\n");
    // There is one presentation, hence one transfer at a time. A second drop is not queued:
    // done(false) runs at once, before this call returns.
    if (urls.empty() || isFileTransferInProgress()) {
        if (done) done(false);
        return;
    }

    std::vector<std::string> items;
    for (const auto& url : urls) items.push_back(url.string());
    const auto kind = operation == LibraryDropOperation::move ? FileTransferOperation::move : FileTransferOperation::copy;
    // The same object goes to the status and to the service call, which ties a cancel in the panel
    // to the running work.
    auto cancellation = std::make_shared<FileTransferCancellation>();
    // Filled in by the edit below, which has to come before the lambdas that copy id. Declared
    // after them, they would carry an id that matches no transfer.
    Uuid id;
    m_fileTransferPresentation.edit([&](FileTransferStatus& status) {
        id = status.start(kind, destination.string(), items, cancellation).id;
    });

    // Reports come from the transfer's thread; only the main thread touches
    // the presentation, which drops reports of an earlier transfer.
    QPointer<FileActionsState> self(this);
    FileActioning::ProgressHandler progress = [self, id](const FileTransferProgress& report) {
        // The queued call runs after the handler has returned, so it copies the report. It tests
        // self when it runs, not when it is queued, so a report still waiting when the state is
        // destroyed does nothing.
        QMetaObject::invokeMethod(
            qApp, [self, id, report] {
                if (self && self->acceptsTransferReport(id))
                    self->m_fileTransferPresentation.edit([&](FileTransferStatus& status) { status.apply(id, report); });
            },
            Qt::QueuedConnection);
    };
    // Only the chosen branch is evaluated, so progress is moved from once although both branches
    // name it.
    auto transfer = kind == FileTransferOperation::move
                        ? m_services.fileActionService->moveItems(items, destination.string(), std::move(progress), cancellation)
                        : m_services.fileActionService->copyItems(items, destination.string(), std::move(progress), cancellation);
    // The continuation below runs after this call has returned, so it captures urls and
    // destination by value; references to the caller's objects could dangle by then.
    const std::size_t count = urls.size();
    // Qt needs a continuation's context to outlive the future: the
    // application object does, and a transfer that ends after the state is
    // gone changes nothing.
    thenOn(
        transfer, qApp,
        [self, id, operation, count, urls, destination,
         done = std::move(done)](QFuture<std::vector<std::string>> finished) mutable {
            // With the state gone, done is not called either.
            if (!self) return;
            auto outcome = FileTransferStatus::Outcome::completed;
            // The result is read only to bring out an exception stored in the future, which
            // QFuture rethrows here. The returned paths are not used; the refresh works from urls
            // and destination.
            try {
                finished.waitForFinished();
                (void)finished.result();
            } catch (const CancellationError&) {
                // A cancellation sets the outcome alone: no failure is reported and no error
                // message is set.
                outcome = FileTransferStatus::Outcome::cancelled;
            } catch (const std::exception& error) {
                outcome = FileTransferStatus::Outcome::failed;
                self->reportTransferFailure(operation, count,
                                            TovrinDiagnosticContext::fromException(error, std::nullopt));
            } catch (...) {
                outcome = FileTransferStatus::Outcome::failed;
                self->reportTransferFailure(operation, count, TovrinDiagnosticContext());
            }
            // Shared by the immediate end and the end after the refresh. The status is finished
            // before done runs, so a callback that reads the presentation finds the outcome in
            // place.
            const auto finish = [self, id, outcome, done = std::move(done)] {
                if (!self) return;
                self->m_fileTransferPresentation.edit([&](FileTransferStatus& status) { status.finish(id, outcome); });
                if (done) done(outcome == FileTransferStatus::Outcome::completed);
            };
            // A failed or cancelled transfer ends here, without refreshing the watches or the
            // folder.
            if (outcome != FileTransferStatus::Outcome::completed) return finish();
            // The shown folder follows before the strip says completed.
            continueOn(self.data(), self->settleCompletedTransfer(urls, destination, operation),
                       [finish](QFuture<void>) { finish(); });
        });
}

// A report queued by one transfer and run after the next has started fails the id test. One that
// arrives when the status can no longer be cancelled fails the last test.
bool FileActionsState::acceptsTransferReport(const Uuid& id) const {
    // What FileTransferStatus::apply takes, asked first so a dropped report
    // announces no change.
    const auto& presentation = fileTransferPresentation();
    return presentation && presentation->id == id && presentation->canCancel();
}

// The error code and operation id are the same for a copy and a move; only the words differ. One
// moved item gives "Couldn’t Move This Item", three copied ones "Couldn’t Copy These Items".
TovrinFailure FileActionsState::droppedItemsFailure(LibraryDropOperation operation, std::size_t itemCount,
                                            TovrinDiagnosticContext context) {
    const bool move = operation == LibraryDropOperation::move;
    return TovrinFailure(
        TovrinErrorCode::moveFailed, TovrinOperationID::fileMove,
        {std::string("Couldn’t ") + (move ? "Move" : "Copy") + (itemCount == 1 ? " This Item" : " These Items"),
         std::string("The dropped files or folders could not be ") + (move ? "moved" : "copied") + " safely.",
         "Review the source and destination, then try the drop again."},
        std::move(context));
}

// One failure feeds both the reporter and the move error message, so the two agree. The message is
// set for a failed copy as well.
void FileActionsState::reportTransferFailure(LibraryDropOperation operation, std::size_t itemCount,
                                     TovrinDiagnosticContext context) {
    const TovrinFailure failure = droppedItemsFailure(operation, itemCount, std::move(context));
    reportFailure(failure, TovrinErrorArea::file);
    setMoveErrorMessage(failure.errorDescription());
}

}  // namespace tovrin
