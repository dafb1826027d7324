#pragma once
// The automation mode's Drag Probe: a small window that floats above the
// library window with three drag participants (a source that drags a file,
// a two-row table that drags its rows' files, and a drop target that takes
// file URLs), each of whose events becomes one line of the drag log, so a
// test outside the process can follow the platform's drag machinery.
//
//   // the launch task's drag-probe step, UI testing only:
//   probe = UITestDragProbeController::installIfRequested(arguments, environment);
//
// Main thread only. Shown only with "TOVRIN_UI_TEST_DRAG_PROBE" exactly
// "enabled" in a UI-testing launch; the window has no close control and
// refuses to close.

#include "Tovrin/shell/app_launch_configuration.h"
#include "Tovrin/shell/ui_test_drag_probe_plan.h"

#include <QLabel>
#include <QObject>
#include <QTableWidget>
#include <QWidget>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tovrin {

inline constexpr const char* kDragProbeWindowTitle = "Drag Probe";
inline constexpr const char* kDragProbeSourceID = "dragprobe.source.simple";
inline constexpr const char* kDragProbeTableID = "dragprobe.table";
inline constexpr const char* kDragProbeRowIDPrefix = "dragprobe.row.";
inline constexpr const char* kDragProbeDestinationID = "dragprobe.destination";
inline constexpr const char* kDragProbeTargetIdle = "Probe target idle";
inline constexpr const char* kDragProbeTargetReady = "Probe target ready";
// The window's probe ("shown" once it is up).
inline constexpr const char* kDragProbeWindowProbe = "drag-probe";

// Drags its file on the first move past the threshold while pressed; the
// drag offers move only.
class ProbeSimpleDragSourceView final : public QWidget {
    Q_OBJECT
public:
    explicit ProbeSimpleDragSourceView(std::filesystem::path fileURL, QWidget* parent = nullptr);
    const std::filesystem::path& fileURL() const { return m_fileURL; }
    bool isPressed() const { return m_press.isPressed(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::filesystem::path m_fileURL;
    DragProbePress m_press;
};

// Two rows of 32 px, no headers, several rows selectable; a drag carries the
// selected rows' files and offers every operation.
class ProbeTableView final : public QTableWidget {
    Q_OBJECT
public:
    explicit ProbeTableView(std::array<std::filesystem::path, 2> fileURLs, QWidget* parent = nullptr);
    const std::array<std::filesystem::path, 2>& fileURLs() const { return m_fileURLs; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    // The rows' files (a "probe-writer" line for each valid row).
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override;

private:
    std::array<std::filesystem::path, 2> m_fileURLs;
};

// Takes drags that carry file URLs (answering move) and opens, copies or
// moves nothing.
class ProbeDropTargetView final : public QWidget {
    Q_OBJECT
public:
    explicit ProbeDropTargetView(QWidget* parent = nullptr);
    // "Probe target idle" or "Probe target ready": its accessible value.
    const QString& accessibleValue() const { return m_value; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setAccessibleValue(const char* value);
    QString m_value;
};

// A participant's caption: small, semibold, plain.
class ProbeSectionLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ProbeSectionLabel(const QString& text, QWidget* parent = nullptr);
};

// The probe's window over the given payload files, not shown: 420 × 430,
// titled "Drag Probe", floating, without close control.
std::unique_ptr<QWidget> makeDragProbeWindow(const DragProbePayloadFiles& files);

class UITestDragProbeController final : public QObject {
    Q_OBJECT
public:
    // Writes the payload files into the configuration's root, builds the
    // window, centres it on the first screen and shows it in front.
    explicit UITestDragProbeController(const UITestLaunchConfiguration& configuration, QObject* parent = nullptr);
    ~UITestDragProbeController() override;

    // The probe when this is the process's first request that asks for one
    // (see dragProbeConfiguration); null otherwise, and for every request
    // after the first installed probe. The caller keeps it.
    static std::unique_ptr<UITestDragProbeController> installIfRequested(const std::vector<std::string>& arguments,
                                                                         const LaunchEnvironment& environment);
    // The installed probe while it lives; null before and after.
    static UITestDragProbeController* installed();

    QWidget* window() const { return m_window.get(); }
    const DragProbePayloadFiles& payloadFiles() const { return m_files; }

private:
    DragProbePayloadFiles m_files;
    std::unique_ptr<QWidget> m_window;
};

}  // namespace tovrin
