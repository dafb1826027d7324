#pragma once
// Frame snapshots of a video: the frame under a time taken by our own
// FFmpeg decode (never the player's), upright and at full size, written as
// a JPEG under a free name, and the clipboard a copied frame goes to.
//
//   QImage frame = captureVideoFrame("/media/Talk.mov", 12.3, stop);           // throws SnapshotFailure
//   auto planned = resolveSnapshotFileURL("/media/Talk.mov", std::nullopt);     // "/media/Talk.jpg", or "Talk 1.jpg" ...
//   auto saved = writeSnapshot("/media/Talk.mov", planned, 12.3, SnapshotDestination::freeName, stop);
//
// A save never replaces a file unless the user chose that exact file: the
// JPEG goes to a hidden partial file in the destination's folder and then
// takes the planned name, or the next free one when another save or
// program took it meanwhile. Everything but the clipboard blocks; run it off
// the main thread.

#include "Tovrin/core/tovrin_failure.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QImage>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace tovrin {

// The three texts a snapshot's own failures read.
class SnapshotError : public std::runtime_error {
public:
    enum class Case { cannotCreateDestination = 1, noAvailableFilename, writeFailed };
    explicit SnapshotError(Case kind);
    Case kind() const { return m_kind; }
    // "The snapshot image could not be created." and so on.
    static const char* description(Case kind);

private:
    Case m_kind;
};

// Why a snapshot failed, for the failure's diagnostic context only: the
// library or call that failed ("FFmpeg", "QImageWriter", "POSIX",
// "OutputNamingError", "SnapshotError") and its code when it gave one.
class SnapshotFailure : public std::runtime_error {
public:
    SnapshotFailure(std::string domain, std::optional<std::int64_t> code, const std::string& what);
    const std::string& domain() const { return m_domain; }
    const std::optional<std::int64_t>& code() const { return m_code; }

private:
    std::string m_domain;
    std::optional<std::int64_t> m_code;
};

inline constexpr double kSnapshotToleranceSeconds = 0.1;
inline constexpr int kSnapshotJpegQuality = 92;
inline constexpr const char* kSnapshotExtension = "jpg";

// The decodable frame nearest max(seconds, 0) within 0.1 s, display-oriented,
// full size. Throws SnapshotFailure ("FFmpeg") or CancellationError.
QImage captureVideoFrame(const std::filesystem::path& source, double seconds, std::stop_token stop = {});

// "<folder or the video's folder>/<video base name>.jpg", or the first free
// "<base> N.jpg" up to 999. Throws SnapshotFailure ("OutputNamingError") when
// all are taken.
std::filesystem::path resolveSnapshotFileURL(const std::filesystem::path& source,
                                             const std::optional<std::filesystem::path>& folder);

enum class SnapshotDestination {
    // A name planned by resolveSnapshotFileURL: never replaced.
    freeName = 1,
    // The exact file the user chose: replaced when it exists.
    chosenFile,
};

// Captures the frame and writes it as a JPEG at quality 92; returns where it
// was saved (for freeName possibly a later free name than planned). Leaves
// no partial file behind. Throws SnapshotFailure or CancellationError (a
// cancelled save publishes nothing).
std::filesystem::path writeSnapshot(const std::filesystem::path& source, const std::filesystem::path& destination,
                                    double seconds, SnapshotDestination kind, std::stop_token stop = {});

// Where a copied frame goes. Main thread.
class FrameClipboard {
public:
    virtual ~FrameClipboard() = default;
    // False when there is no clipboard to put it on.
    virtual bool setImage(const QImage& image) = 0;
};

// The desktop's clipboard through Qt (needs a QGuiApplication; without one
// nothing is copied). On X11 what was copied goes with the process unless a
// clipboard manager takes it over.
std::shared_ptr<FrameClipboard> systemFrameClipboard();

// What a video viewer saves and copies frames with; each one optional.
struct VideoSnapshotServices {
    // Runs the captures and saves (a pool of the viewer's own when none).
    std::shared_ptr<TaskLauncher> launcher;
    // The system's when none.
    std::shared_ptr<FrameClipboard> clipboard;
    // A failed save's report: the failure reporter under Media when none.
    std::function<void(const TovrinFailure&)> report;
};

}  // namespace tovrin
