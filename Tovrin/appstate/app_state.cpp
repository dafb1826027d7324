#include "Tovrin/appstate/app_state.h"

#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/core/core.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>

#include <filesystem>
#include <string>

namespace tovrin {

AppState::~AppState() {
    if (m_tagsArea) m_tagsArea->cancelTagWork();
    settleFolderStatusReconciliations();
}

std::vector<const ObservableObject*> AppState::observableParts() const {
    return {this, m_window, m_locations, m_merge, m_watches, m_intelligence, m_viewers, m_tags};
}

bool AppState::isFileTransferInProgress() const {
    const auto& presentation = fileTransferPresentation();
    return presentation && presentation->isInProgress();
}

void AppState::cancelFileTransfer() {
    if (!isFileTransferInProgress()) return;
    m_fileTransferPresentation.edit([](FileTransferStatus& status) { status.cancel(); });
}

void AppState::dismissFileTransfer() {
    const auto& presentation = fileTransferPresentation();
    if (presentation && !presentation->isInProgress())
        m_fileTransferPresentation.edit([](FileTransferStatus& status) { status.dismiss(); });
}

void AppState::transferDroppedItems(const std::vector<std::filesystem::path>& urls,
                                    const std::filesystem::path& destination, LibraryDropOperation operation,
                                    std::function<void(bool)> done) {
    UITestDragEventRecorder::record(std::string("app-state operation=") + rawValue(operation) +
                                    " urls=" + std::to_string(urls.size()) + "\n");
    if (urls.empty() || isFileTransferInProgress()) {
        if (done) done(false);
        return;
    }

    std::vector<std::string> items;
    for (const auto& url : urls) items.push_back(url.string());
    const auto kind = operation == LibraryDropOperation::move ? FileTransferOperation::move : FileTransferOperation::copy;
    auto cancellation = std::make_shared<FileTransferCancellation>();
    Uuid id;
    m_fileTransferPresentation.edit([&](FileTransferStatus& status) {
        id = status.start(kind, destination.string(), items, cancellation).id;
    });

    // Reports come from the transfer's thread; only the main thread touches
    // the presentation, which drops reports of an earlier transfer.
    QPointer<AppState> self(this);
    FileActioning::ProgressHandler progress = [self, id](const FileTransferProgress& report) {
        QMetaObject::invokeMethod(
            qApp, [self, id, report] {
                if (self && self->acceptsTransferReport(id))
                    self->m_fileTransferPresentation.edit([&](FileTransferStatus& status) { status.apply(id, report); });
            },
            Qt::QueuedConnection);
    };
    auto transfer = kind == FileTransferOperation::move
                        ? m_fileActionService->moveItems(items, destination.string(), std::move(progress), cancellation)
                        : m_fileActionService->copyItems(items, destination.string(), std::move(progress), cancellation);
    const std::size_t count = urls.size();
    // Qt needs a continuation's context to outlive the future: the
    // application object does, and a transfer that ends after the state is
    // gone changes nothing.
    thenOn(
        transfer, qApp,
        [self, id, operation, count, urls, destination,
         done = std::move(done)](QFuture<std::vector<std::string>> finished) mutable {
            if (!self) return;
            auto outcome = FileTransferStatus::Outcome::completed;
            try {
                finished.waitForFinished();
                (void)finished.result();
            } catch (const CancellationError&) {
                outcome = FileTransferStatus::Outcome::cancelled;
            } catch (const std::exception& error) {
                outcome = FileTransferStatus::Outcome::failed;
                self->reportTransferFailure(operation, count,
                                            TovrinDiagnosticContext::fromException(error, std::nullopt));
            } catch (...) {
                outcome = FileTransferStatus::Outcome::failed;
                self->reportTransferFailure(operation, count, TovrinDiagnosticContext());
            }
            const auto finish = [self, id, outcome, done = std::move(done)] {
                if (!self) return;
                self->m_fileTransferPresentation.edit([&](FileTransferStatus& status) { status.finish(id, outcome); });
                if (done) done(outcome == FileTransferStatus::Outcome::completed);
            };
            if (outcome != FileTransferStatus::Outcome::completed) return finish();
            // The shown folder follows before the strip says completed.
            continueOn(self.data(), self->settleCompletedTransfer(urls, destination, operation),
                       [finish](QFuture<void>) { finish(); });
        });
}

bool AppState::acceptsTransferReport(const Uuid& id) const {
    // What FileTransferStatus::apply takes, asked first so a dropped report
    // announces no change.
    const auto& presentation = fileTransferPresentation();
    return presentation && presentation->id == id && presentation->canCancel();
}

TovrinFailure AppState::droppedItemsFailure(LibraryDropOperation operation, std::size_t itemCount,
                                            TovrinDiagnosticContext context) {
    const bool move = operation == LibraryDropOperation::move;
    return TovrinFailure(
        TovrinErrorCode::moveFailed, TovrinOperationID::fileMove,
        {std::string("Couldn’t ") + (move ? "Move" : "Copy") + (itemCount == 1 ? " This Item" : " These Items"),
         std::string("The dropped files or folders could not be ") + (move ? "moved" : "copied") + " safely.",
         "Review the source and destination, then try the drop again."},
        std::move(context));
}

void AppState::reportTransferFailure(LibraryDropOperation operation, std::size_t itemCount,
                                     TovrinDiagnosticContext context) {
    const TovrinFailure failure = droppedItemsFailure(operation, itemCount, std::move(context));
    reportFailure(failure, TovrinErrorArea::file);
    setMoveErrorMessage(failure.errorDescription());
}

}  // namespace tovrin
