/*
 * Carries a snapshot request from the loaded video to a save, either through a file dialog or
 * through the resolved output destination. save() fixes the source file and the reveal setting up
 * front, then reaches saveTo() directly or from the resolver's completion. Both asynchronous steps
 * hold a weak reference to m_alive and stop once the flow is destroyed. A failed resolution is
 * reported and also put in the desktop's last error message, and no save is started.
 */
#include "Tovrin/videoviewer/videoviewer_control/video_snapshot_flow.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"

#include <QUrl>

namespace tovrin {

namespace {

QUrl fileURL(const std::filesystem::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); }

}  // namespace

// Only the last extension is dropped: "clip.final.mov" becomes "clip.final.jpg".
std::string proposedSnapshotName(const std::filesystem::path& source) { return source.stem().string() + ".jpg"; }

// The empty callbacks make the main constructor install its defaults.
VideoSnapshotFlow::VideoSnapshotFlow(AppStateAreas& appState, SaveDestinationChooser& chooser)
    : VideoSnapshotFlow(appState, appState.viewers().videoViewerState(), chooser, {}, {}) {}

VideoSnapshotFlow::VideoSnapshotFlow(AppStateAreas& appState, std::shared_ptr<VideoViewerState> video,
                                     SaveDestinationChooser& chooser, Resolve resolve, Report report)
    : m_appState(appState), m_video(std::move(video)), m_chooser(chooser), m_resolve(std::move(resolve)),
      m_report(std::move(report)) {
    // The default captures appState by reference, so the application state must outlive the flow
    // and any resolve it has started.
    if (!m_resolve)
        m_resolve = [&appState](const std::filesystem::path& source,
                                OutputDestinationService::Completion<OutputDestination> completion) {
            appState.services().outputDestinations().resolveDestination(OutputType::snapshot, source.string(),
                                                                        std::move(completion));
        };
    if (!m_report) m_report = [](const TovrinFailure& failure, TovrinErrorArea area) { reportFailure(failure, area); };
}

VideoSnapshotFlow::~VideoSnapshotFlow() = default;

TovrinFailure VideoSnapshotFlow::destinationUnavailable(const OutputDestinationFailure& failure) {
    TovrinDiagnosticContext context;
    // Only a reason that holds an exception adds detail; for other reasons the context stays
    // default-constructed.
    if (const auto* thrown = std::get_if<std::exception_ptr>(&failure.reason))
        context = TovrinDiagnosticContext::fromException(*thrown, std::nullopt);
    return TovrinFailure(TovrinErrorCode::destinationUnavailable, TovrinOperationID::snapshotExport,
                         {kDestinationUnavailableTitle, kDestinationUnavailableMessage, kDestinationUnavailableRecovery},
                         context);
}

void VideoSnapshotFlow::save(bool chooseDestination) {
    const auto& loaded = m_video->loadedURL();
    if (!loaded) return;
    // A copy, because the answer may come after the model has loaded another file; the snapshot's
    // name and folder must still follow this one.
    const std::filesystem::path source = *loaded;
    const bool reveal = m_appState.services().outputDestinations().revealAfterSaving();
    if (chooseDestination) {
        // An explicit choice skips the resolver, so the destination failure below cannot arise on
        // this path.
        saveTo(source, OutputDestination::ask(), reveal);
        return;
    }
    m_resolve(source, [this, alive = std::weak_ptr<int>(m_alive), source,
                       reveal](OutputDestinationResult<OutputDestination> result) {
        // Must precede any use of this, whose members are gone once m_alive has expired.
        if (alive.expired()) return;
        if (const auto* failure = std::get_if<OutputDestinationFailure>(&result)) {
            const TovrinFailure reported = destinationUnavailable(*failure);
            m_report(reported, TovrinErrorArea::export_);
            m_appState.desktop().setLastErrorMessage(reported.errorDescription());
            return;
        }
        // The resolved destination may itself be of kind ask, in which case saveTo() still opens
        // the chooser.
        saveTo(source, std::get<OutputDestination>(result), reveal);
    });
}

void VideoSnapshotFlow::saveTo(const std::filesystem::path& source, const OutputDestination& destination, bool reveal) {
    // The reveal runs with the flag read at the start, even if the setting changes meanwhile.
    auto revealSaved = [&appState = m_appState, alive = std::weak_ptr<int>(m_alive), reveal](const std::filesystem::path& saved) {
        if (alive.expired() || !reveal) return;
        appState.desktop().revealInFileManager({fileURL(saved)});
    };
    if (destination.kind == OutputDestination::Kind::ask) {
        const auto chosen = m_chooser.chooseSaveFile(source.parent_path(), proposedSnapshotName(source));
        // Cancelling is not an error: it ends the save without a report.
        if (!chosen || chosen->empty()) return;
        // The picked file goes in the second argument with no folder or note; the resolved case
        // below passes a folder and the destination's note and no file.
        m_video->saveSnapshot(std::nullopt, *chosen, std::nullopt, std::move(revealSaved));
        return;
    }
    m_video->saveSnapshot(std::filesystem::path(destination.folderPath), std::nullopt, destination.note,
                          std::move(revealSaved));
}

void VideoSnapshotFlow::revealLastSnapshot() {
    // Does nothing until the model has a last snapshot.
    if (const auto& last = m_video->lastSnapshotURL()) m_appState.desktop().revealInFileManager({fileURL(*last)});
}

}  // namespace tovrin
