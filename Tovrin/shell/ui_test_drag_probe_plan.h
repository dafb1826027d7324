#pragma once
// What the automation mode's Drag Probe window decides without widgets:
// whether a launch shows it, its payload files, the simple source's press
// (a drag begins on the first move farther than 4 points), and the lines it
// appends to the drag log.
//
//   if (auto configuration = dragProbeConfiguration(arguments, environment)) {
//       auto files = writeDragProbePayloads(configuration->rootURL);
//       UITestDragEventRecorder::record(DragProbeLine::entered(1, dropActionsMask(actions)));
//   }
//
// Plain functions and values; the widgets call them on the main thread.

#include "Tovrin/shell/app_launch_configuration.h"

#include <QPointF>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

inline constexpr const char* kDragProbeVariable = "TOVRIN_UI_TEST_DRAG_PROBE";
inline constexpr const char* kDragProbeEnabledValue = "enabled";
inline constexpr const char* kDragProbeFolder = "Drag Probe";
inline constexpr const char* kDragProbePayload = "drag probe payload";  // 18 bytes, no line feed
inline constexpr const char* kDragProbeSimpleFile = "probe-simple.txt";
inline constexpr std::array<const char*, 2> kDragProbeRowFiles{"probe-row-0.txt", "probe-row-1.txt"};
// A press turns into a drag only past this distance (window points).
inline constexpr double kDragProbeThreshold = 4;

// The automation configuration the probe opens with, or none: an empty
// environment, the variable absent or not exactly "enabled", a launch
// configuration that cannot be resolved (its error dropped) or any mode
// but UI testing.
std::optional<UITestLaunchConfiguration> dragProbeConfiguration(const std::vector<std::string>& arguments,
                                                                const LaunchEnvironment& environment);

struct DragProbePayloadFiles {
    std::filesystem::path simple;
    std::array<std::filesystem::path, 2> rows;
};

// Makes "Drag Probe" in root and writes the payload to each of the three
// files, afresh; every error is ignored (a file may then be missing).
DragProbePayloadFiles writeDragProbePayloads(const std::filesystem::path& root);

// The simple source's press: idle, or pressed at a point.
class DragProbePress {
public:
    void press(QPointF at) { m_pressedAt = at; }
    // True for the first move farther than the threshold from the press,
    // which ends the press; false while idle or within the threshold.
    bool beginsDrag(QPointF at);
    void release() { m_pressedAt.reset(); }
    bool isPressed() const { return m_pressedAt.has_value(); }

private:
    std::optional<QPointF> m_pressedAt;
};

// The probe's lines of the drag log, each ended by its line feed; rows and
// counts signed (a missing row is -1), operations in dropActionsMask's numbering.
struct DragProbeLine {
    static std::string sourceMouseDown() { return "probe-source-mouse-down\n"; }
    static std::string sourceDragBegan() { return "probe-source-drag-began\n"; }
    static std::string sourceMouseUp() { return "probe-source-mouse-up\n"; }
    static std::string sourceSessionBegan() { return "probe-source-session-began\n"; }
    static std::string sourceSessionEnded(std::uint64_t operation);
    static std::string tableMouseDown(int row, int selected);
    static std::string writer(int row);
    static std::string tableSessionBegan() { return "probe-table-session-began\n"; }
    static std::string tableSessionEnded(std::uint64_t operation);
    static std::string entered(int urls, std::uint64_t mask);
    static std::string exited() { return "probe-exited\n"; }
    static std::string prepared(int urls);
    static std::string performed(int urls);
};

}  // namespace tovrin
