/*
 * Decides whether a launch opens the drag probe, lays out its payload files, tells a click from a
 * drag and formats the log lines. The only state kept between calls is the pressed point;
 * everything else follows from the arguments.
 */
#include "Tovrin/shell/ui_test_drag_probe_plan.h"

#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QLineF>

#include <system_error>

namespace tovrin {

std::optional<UITestLaunchConfiguration> dragProbeConfiguration(const std::vector<std::string>& arguments,
                                                                const LaunchEnvironment& environment) {
    if (environment.empty()) return std::nullopt;
    const auto variable = environment.find(kDragProbeVariable);
    // Checked before resolving, so a launch without the exact value never reaches the resolver
    // from here.
    if (variable == environment.end() || variable->second != kDragProbeEnabledValue) return std::nullopt;
    try {
        const AppLaunchConfiguration configuration = AppLaunchConfiguration::resolve(arguments, environment);
        // The payload has to be tested before the dereference below, as the mode alone does not
        // show that there is one.
        if (configuration.mode() != AppRuntimeMode::uiTesting || !configuration.payload()) return std::nullopt;
        return *configuration.payload();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

DragProbePayloadFiles writeDragProbePayloads(const std::filesystem::path& root) {
    const std::filesystem::path folder = root / kDragProbeFolder;
    std::error_code ignored;
    // The error_code form reports failure without throwing, so the paths are returned even when
    // the folder could not be made.
    std::filesystem::create_directories(folder, ignored);
    DragProbePayloadFiles files{folder / kDragProbeSimpleFile, {folder / kDragProbeRowFiles[0], folder / kDragProbeRowFiles[1]}};
    (void)writeFileAtomically(files.simple, kDragProbePayload);
    for (const auto& row : files.rows) (void)writeFileAtomically(row, kDragProbePayload);
    return files;
}

bool DragProbePress::beginsDrag(QPointF at) {
    // Distance is measured from the press, not from the previous move, so many small moves add up.
    // From a press at (0, 0), a move to (3, 2) is about 3.6 and does nothing; (3, 3) is about 4.24
    // and begins the drag. Exactly 4 does not.
    if (!m_pressedAt || QLineF(*m_pressedAt, at).length() <= kDragProbeThreshold) return false;
    // Forgetting the press keeps later moves of the same gesture from beginning a second drag.
    m_pressedAt.reset();
    return true;
}

std::string DragProbeLine::sourceSessionEnded(std::uint64_t operation) {
    return "probe-source-session-ended operation=" + std::to_string(operation) + "\n";
}

std::string DragProbeLine::tableMouseDown(int row, int selected) {
    return "probe-table-mouse-down row=" + std::to_string(row) + " selected=" + std::to_string(selected) + "\n";
}

std::string DragProbeLine::writer(int row) { return "probe-writer row=" + std::to_string(row) + "\n"; }

std::string DragProbeLine::tableSessionEnded(std::uint64_t operation) {
    return "probe-table-session-ended operation=" + std::to_string(operation) + "\n";
}

std::string DragProbeLine::entered(int urls, std::uint64_t mask) {
    return "probe-entered urls=" + std::to_string(urls) + " mask=" + std::to_string(mask) + "\n";
}

std::string DragProbeLine::prepared(int urls) { return "probe-prepared urls=" + std::to_string(urls) + "\n"; }

std::string DragProbeLine::performed(int urls) { return "probe-performed urls=" + std::to_string(urls) + "\n"; }

}  // namespace tovrin
