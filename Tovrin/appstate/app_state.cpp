#include "Tovrin/appstate/app_state.h"

#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/core/core.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>

#include <filesystem>
#include <string>

namespace tovrin {

namespace {

// Two paths name the same file when they do once symbolic links are
// resolved; a path that cannot be resolved is compared as written.
std::filesystem::path resolvedForComparison(const std::string& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::path(path).lexically_normal() : resolved;
}

// Signed counters wrap instead of overflowing.
std::int64_t wrappingIncrement(std::int64_t value) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) + 1U);
}

TovrinFailure revealFailure(const FinderActionError& error) {
    TovrinDiagnosticContext::Values values;
    values.nativeErrorDomain = error.domain();
    values.nativeErrorCode = error.code();
    return TovrinFailure(TovrinErrorCode::operationFailed, TovrinOperationID::finderOpen,
                         {"The File Manager Couldn’t Show These Items",
                          "The requested item could not be shown in the file manager.",
                          "Confirm the item is available and try again."},
                         TovrinDiagnosticContext(values));
}

}  // namespace

AppState::AppState(BackgroundActivityCenter& backgroundActivities, std::unique_ptr<FinderActioning> finderActions,
                   QObject* parent)
    : ObservableObject(parent), m_backgroundActivities(backgroundActivities), m_finderActions(std::move(finderActions)) {
    m_userTags = std::make_unique<UserTagController>(m_tagWork);
    // Both controllers live no longer than the state, on its thread.
    const auto store = [this]() -> std::shared_ptr<TranscriptSearching> {
        return m_transcriptionCoordinator ? m_transcriptionCoordinator->openStore() : nullptr;
    };
    m_transcriptSearch = std::make_unique<TranscriptSearchController>(store);
    m_tagSearch = std::make_unique<TranscriptSearchController>(store);
    m_transcriptSearch->setSemanticRanker([this](const std::string& words, const std::string& folder) {
        if (!m_semanticSearchEnabled.get() || !m_relatedSegments) return QtFuture::makeReadyFuture(TranscriptSemanticRows{});
        try {
            return m_relatedSegments(words, folder);
        } catch (...) {
            return QtFuture::makeReadyFuture(TranscriptSemanticRows{});
        }
    });
}

AppState::~AppState() { m_tagNavigationTask.cancel(); }

void AppState::setJobNotifications(std::unique_ptr<JobCompletionNotifier> notifier) {
    m_jobNotifications = std::move(notifier);
}

void AppState::setJobsPresentationRequest(std::int64_t value) { m_jobsPresentationRequest.set(value); }

void AppState::requestJobsPresentation() {
    m_jobsPresentationRequest.set(wrappingIncrement(m_jobsPresentationRequest.get()));
}

void AppState::setSettingsPresented(bool presented) { m_isSettingsPresented.set(presented); }

void AppState::requestSettingsDismissal() {
    if (!m_isSettingsPresented.get()) return;
    m_settingsDismissRequest.increment();
}

void AppState::navigateToLocation(const QUrl& url) {
    if (m_navigationHandler) m_navigationHandler(url);
}

void AppState::openSourceMedia(const std::string& path, std::optional<double> seconds, const std::string& fromPath) {
    m_lastSourceMediaRequest = SourceMediaRequest{path, seconds, fromPath};
    if (m_mediaViewer.open) {
        const std::optional<ViewerPlaybackPoint> loaded =
            m_mediaViewer.loadedMedia ? m_mediaViewer.loadedMedia() : std::nullopt;
        if (loaded && !fromPath.empty() && resolvedForComparison(loaded->path) == resolvedForComparison(fromPath))
            m_viewerReturns.push_back(ViewerPlaybackPoint{fromPath, loaded->seconds});
        m_keepsViewerReturns = true;
        m_mediaViewer.open(path, seconds);
    }
    emit sourceMediaRequested();
}

std::optional<ViewerPlaybackPoint> AppState::popViewerReturn() {
    if (m_viewerReturns.empty()) return std::nullopt;
    ViewerPlaybackPoint last = std::move(m_viewerReturns.back());
    m_viewerReturns.pop_back();
    return last;
}

void AppState::revealInFinder(const std::vector<QUrl>& urls) {
    try {
        if (!m_finderActions) throw FinderActionError(FinderActionError::Kind::couldNotOpen);
        m_finderActions->reveal(urls);
    } catch (const FinderActionError& error) {
        const TovrinFailure failure = revealFailure(error);
        reportFailure(failure, TovrinErrorArea::file);
        setFinderActionErrorMessage(failure.errorDescription());
        emit finderActionFinished(false);
        return;
    }
    emit finderActionFinished(true);
}

void AppState::setFinderActionErrorMessage(std::optional<std::string> message) {
    m_finderActionErrorMessage.set(std::move(message));
}

bool AppState::isFileTransferInProgress() const {
    const auto& presentation = fileTransferPresentation();
    return presentation && presentation->isInProgress();
}

void AppState::cancelFileTransfer() {
    if (!isFileTransferInProgress()) return;
    m_fileTransfers.edit([](FileTransferStatus& status) { status.cancel(); });
}

void AppState::dismissFileTransfer() {
    const auto& presentation = fileTransferPresentation();
    if (presentation && !presentation->isInProgress())
        m_fileTransfers.edit([](FileTransferStatus& status) { status.dismiss(); });
}

void AppState::setTranscriptionCoordinator(TranscriptionCoordinator* coordinator) {
    m_transcriptionCoordinator = coordinator;
}

void AppState::setTagSearchQuery(TranscriptSearchController::TagSearch tagSearch) {
    m_transcriptSearch->setTagSearch(tagSearch);
    m_tagSearch->setTagSearch(std::move(tagSearch));
}

void AppState::setDefaults(std::shared_ptr<QSettings> defaults) {
    m_defaults = std::move(defaults);
    if (!m_defaults) return;
    // Anything but a stored false keeps Related Search on.
    m_semanticSearchEnabled.set(JobCompletionNotifier::storedBoolean(*m_defaults, kSemanticSearchEnabledKey).value_or(true));
}

void AppState::setSemanticSearchEnabled(bool enabled) {
    m_semanticSearchEnabled.set(enabled);
    if (!m_defaults) return;
    m_defaults->setValue(QString::fromLatin1(kSemanticSearchEnabledKey), enabled);
    m_defaults->sync();
}

void AppState::setMoveErrorMessage(std::optional<std::string> message) { m_moveErrorMessage.set(std::move(message)); }

void AppState::transferDroppedItems(const std::vector<std::filesystem::path>& urls,
                                    const std::filesystem::path& destination, LibraryDropOperation operation,
                                    std::function<void(bool)> done) {
    UITestDragEventRecorder::record(std::string("app-state operation=") + rawValue(operation) +
                                    " urls=" + std::to_string(urls.size()) + "\n");
    if (urls.empty() || isFileTransferInProgress() || !m_fileActions) {
        if (done) done(false);
        return;
    }

    std::vector<std::string> items;
    for (const auto& url : urls) items.push_back(url.string());
    const auto kind = operation == LibraryDropOperation::move ? FileTransferOperation::move : FileTransferOperation::copy;
    auto cancellation = std::make_shared<FileTransferCancellation>();
    Uuid id;
    m_fileTransfers.edit([&](FileTransferStatus& status) {
        id = status.start(kind, destination.string(), items, cancellation).id;
    });

    // Reports come from the transfer's thread; only the main thread touches
    // the presentation, which drops reports of an earlier transfer.
    QPointer<AppState> self(this);
    FileActioning::ProgressHandler progress = [self, id](const FileTransferProgress& report) {
        QMetaObject::invokeMethod(
            qApp, [self, id, report] {
                if (self && self->acceptsTransferReport(id))
                    self->m_fileTransfers.edit([&](FileTransferStatus& status) { status.apply(id, report); });
            },
            Qt::QueuedConnection);
    };
    auto transfer = kind == FileTransferOperation::move
                        ? m_fileActions->moveItems(items, destination.string(), std::move(progress), cancellation)
                        : m_fileActions->copyItems(items, destination.string(), std::move(progress), cancellation);
    const std::size_t count = urls.size();
    transfer.then(this, [this, id, operation, count, done = std::move(done)](QFuture<std::vector<std::string>> finished) {
        auto outcome = FileTransferStatus::Outcome::completed;
        try {
            finished.waitForFinished();
            (void)finished.result();
        } catch (const CancellationError&) {
            outcome = FileTransferStatus::Outcome::cancelled;
        } catch (const std::exception& error) {
            outcome = FileTransferStatus::Outcome::failed;
            reportTransferFailure(operation, count, TovrinDiagnosticContext::fromException(error, std::nullopt));
        } catch (...) {
            outcome = FileTransferStatus::Outcome::failed;
            reportTransferFailure(operation, count, TovrinDiagnosticContext());
        }
        m_fileTransfers.edit([&](FileTransferStatus& status) { status.finish(id, outcome); });
        if (done) done(outcome == FileTransferStatus::Outcome::completed);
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

void AppState::filterBrowserByTag(const Uuid& tagID, const std::optional<QUrl>& folder) {
    m_tagNavigationTask.cancel();
    m_tagNavigationTask = TaskHandle();
    const std::uint64_t generation = ++m_tagNavigationGeneration;
    setManageTagsPresented(false);

    const QPointer<AppState> self(this);
    const auto choose = [self, tagID, generation](std::vector<std::string> candidates) {
        if (!self || generation != self->m_tagNavigationGeneration) return;
        self->m_tagNavigationTask = self->m_tagWork.launch(
            "tags.navigate", [self, tagID, generation, candidates = std::move(candidates)](std::stop_token stop) {
                std::optional<std::string> chosen;
                try {
                    chosen = chooseTaggedFolder(candidates, stop);
                } catch (const CancellationError&) {
                    return;
                }
                QMetaObject::invokeMethod(
                    qApp, [self, tagID, generation, chosen] {
                        if (!self || generation != self->m_tagNavigationGeneration) return;
                        self->m_browserTagNavigation.set(BrowserTagNavigation{tagID, chosen});
                        if (chosen) self->navigateToLocation(QUrl::fromLocalFile(QString::fromStdString(*chosen)));
                    },
                    Qt::QueuedConnection);
            });
    };
    if (folder) {
        choose({folder->toLocalFile().toStdString()});
        return;
    }
    m_userTags->tagFolderPaths(tagID, [choose](std::vector<std::string> paths, std::exception_ptr error) {
        choose(error ? std::vector<std::string>() : std::move(paths));
    });
}

std::optional<std::string> AppState::chooseTaggedFolder(const std::vector<std::string>& candidates,
                                                        const std::stop_token& stop) {
    for (const std::string& candidate : candidates) {
        checkCancellation(stop);
        if (candidate.empty()) continue;
        std::error_code error;
        const auto resolved = std::filesystem::canonical(candidate, error);
        if (error || !std::filesystem::is_directory(resolved, error) || error) continue;
        return resolved.string();
    }
    checkCancellation(stop);
    return std::nullopt;
}

}  // namespace tovrin
