#pragma once
// "Save Snapshot" from the video viewer: where the frame goes (the output
// destination for snapshots, or a file the user picks), the model's save
// with its completion, revealing the file afterwards, and the one failure of
// its own, a destination that cannot be prepared (TVR-EXP-0001).
//
//   QtFileDialogChooser chooser(window);                 // widgets side
//   VideoSnapshotFlow flow(appState, chooser);
//   flow.save(/*chooseDestination=*/altHeld);            // returns at once
//   flow.revealLastSnapshot();                           // the status line's click
//
// Main thread only. Answers that arrive after the flow is gone do nothing.

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/outputs/destination/output_destination_service.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

class AppStateAreas;
class VideoViewerState;

// Asks the user where to save, modally.
class SaveDestinationChooser {
public:
    virtual ~SaveDestinationChooser() = default;
    // The confirmed file, or none when cancelled; proposes proposedName in folder.
    virtual std::optional<std::filesystem::path> chooseSaveFile(const std::filesystem::path& folder,
                                                                const std::string& proposedName) = 0;
};

// The source's name without its extension, then ".jpg": "Holiday.mov" → "Holiday.jpg".
std::string proposedSnapshotName(const std::filesystem::path& source);

class VideoSnapshotFlow final {
public:
    using Resolve = std::function<void(const std::filesystem::path& source,
                                       OutputDestinationService::Completion<OutputDestination> completion)>;
    using Report = std::function<void(const TovrinFailure&, TovrinErrorArea)>;

    static constexpr const char* kDestinationUnavailableTitle = "Snapshot Destination Unavailable";
    static constexpr const char* kDestinationUnavailableMessage = "The snapshot destination could not be prepared.";
    static constexpr const char* kDestinationUnavailableRecovery = "Choose another destination and try again.";

    // Resolves through the application's output destinations and reports
    // through the failure reporter.
    VideoSnapshotFlow(AppStateAreas& appState, SaveDestinationChooser& chooser);
    // Each of resolve and report may be empty for the default.
    VideoSnapshotFlow(AppStateAreas& appState, std::shared_ptr<VideoViewerState> video, SaveDestinationChooser& chooser,
                      Resolve resolve, Report report);
    ~VideoSnapshotFlow();

    // Starts one snapshot of the loaded file; nothing without one. The
    // reveal-after-saving setting is read now and holds for this save.
    void save(bool chooseDestination);
    // Shows the last saved snapshot in the file manager, when there is one.
    void revealLastSnapshot();

    // The failure of a destination that could not be prepared.
    static TovrinFailure destinationUnavailable(const OutputDestinationFailure& failure);

private:
    void saveTo(const std::filesystem::path& source, const OutputDestination& destination, bool reveal);

    AppStateAreas& m_appState;
    std::shared_ptr<VideoViewerState> m_video;
    SaveDestinationChooser& m_chooser;
    Resolve m_resolve;
    Report m_report;
    // Released with the flow; answers hold it weakly.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace tovrin
