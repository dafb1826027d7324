#pragma once
// The video viewer's single-key commands, decided without widgets: play and
// pause, 5 s skips, mute, play mode, zoom, previous and next file, Move to
// Trash, and the two ends of a Moment. Keys with Ctrl, Alt or Meta held
// pass so the menus keep them; Shift is ignored (Shift+J acts as J).
//
//   VideoKeyPress press{Qt::Key_J, "J", {.shift = true}};
//   bool consumed = handleVideoViewerKey(press, commands);   // seeks 5 s back
//
// A press the transcript list takes while it holds keyboard focus goes to
// it first. Main thread only; every action runs before the call returns.

#include "Tovrin/viewerchrome/viewer_key_rows.h"

#include <QString>

#include <filesystem>
#include <optional>

namespace tovrin {

using VideoKeyModifiers = ViewerKeyModifiers;
using VideoKeyPress = ViewerKeyPress;

// What the key map reads and calls: the application state and the video
// model in the viewer, recording fakes in tests.
class VideoKeyCommands : public ViewerKeyRowCommands {
public:
    virtual ~VideoKeyCommands() = default;

    // ---- Reads
    bool isImmersive() const override = 0;  // the video viewer has play mode
    virtual bool isTranscriptKeyboardFocused() const = 0;
    virtual double currentTime() const = 0;
    virtual bool isMuted() const = 0;
    virtual std::optional<std::filesystem::path> loadedURL() const = 0;
    virtual bool hasTagStore() const = 0;
    // A pending Moment start of this file.
    virtual bool hasPendingStartOf(const std::filesystem::path& file) const = 0;

    // ---- Calls
    // The transcript's command for this press, run; false when the press is no transcript command.
    virtual bool performTranscriptKey(const VideoKeyPress& press) = 0;
    void pinOverlayForFocus() override = 0;
    void zoomIn() override = 0;
    void zoomOut() override = 0;
    virtual void togglePlayback() = 0;
    virtual void seek(double seconds) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void toggleImmersive() = 0;
    void zoomToFit() override = 0;
    void zoomToActualSize() override = 0;
    virtual void setPendingStart(const std::filesystem::path& file, double seconds) = 0;
    // Writes the position now and pauses.
    virtual void pauseForEndMark() = 0;
    virtual void markTagRangeBoundary(const std::filesystem::path& file, double seconds) = 0;
};

inline constexpr double kVideoKeySkipSeconds = 5;

// True when the press was handled (consumed), false to let it pass.
bool handleVideoViewerKey(const VideoKeyPress& press, VideoKeyCommands& commands);

// The press's character ignoring modifiers, lower-cased; 0 when it has none.
QChar videoKeyCharacter(const VideoKeyPress& press);

}  // namespace tovrin
