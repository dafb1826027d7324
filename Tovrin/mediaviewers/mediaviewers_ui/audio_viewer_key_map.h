#pragma once
// The audio viewer's single-key commands, decided without widgets: the
// transcript's keys while it holds keyboard focus, Move to Trash, previous
// and next file, mute, and the two ends of a Moment ("i", "o"; "I" acts as
// "i"). Keys with Ctrl, Alt or Meta held pass so the menus keep them (Space
// reaches the Playback menu's Play/Pause); Delete moves to Trash, Backspace
// and Shift+Delete pass, as in the other viewers.
//
//   VideoKeyPress press{Qt::Key_I, "I", {.shift = true}};
//   bool consumed = handleAudioViewerKey(press, commands);   // the start mark
//
// Main thread only; every action runs before the call returns.

#include "Tovrin/videoviewer/videoviewer_control/video_viewer_key_map.h"
#include "Tovrin/viewerchrome/viewer_key_rows.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace tovrin {

class AppStateAreas;
class AudioViewerState;

// What the key map reads and calls: the application state and the audio
// model in the viewer, recording fakes in tests. Trash and the previous and
// next file come from the rows every viewer shares.
class AudioKeyCommands : public ViewerKeyRowCommands {
public:
    virtual bool isTranscriptKeyboardFocused() const = 0;
    virtual double currentTime() const = 0;
    virtual bool isMuted() const = 0;
    virtual std::optional<std::filesystem::path> loadedURL() const = 0;
    virtual bool hasTagStore() const = 0;
    virtual bool hasPendingStartOf(const std::filesystem::path& file) const = 0;

    // The transcript's command for this press, run; false when it is none.
    virtual bool performTranscriptKey(const VideoKeyPress& press) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void setPendingStart(const std::filesystem::path& file, double seconds) = 0;
    virtual void pause() = 0;
    virtual void markTagRangeBoundary(const std::filesystem::path& file, double seconds) = 0;
};

// True when the press was handled (consumed), false to let it pass.
bool handleAudioViewerKey(const VideoKeyPress& press, AudioKeyCommands& commands);

// The real commands over the application state; the model is re-read on
// every call, so a replaced model gets the keys.
class AppAudioKeyCommands final : public AudioKeyCommands {
public:
    struct Transcript {
        std::function<bool()> isKeyboardFocused;
        std::function<bool(const VideoKeyPress&)> perform;
    };

    AppAudioKeyCommands(AppStateAreas& appState, Transcript transcript);

    bool isTranscriptKeyboardFocused() const override;
    double currentTime() const override;
    bool isMuted() const override;
    std::optional<std::filesystem::path> loadedURL() const override;
    bool hasTagStore() const override;
    bool hasPendingStartOf(const std::filesystem::path& file) const override;
    bool performTranscriptKey(const VideoKeyPress& press) override;
    void moveToTrash() override;
    void showPreviousItem() override;
    void showNextItem() override;
    void setMuted(bool muted) override;
    void setPendingStart(const std::filesystem::path& file, double seconds) override;
    void pause() override;
    void markTagRangeBoundary(const std::filesystem::path& file, double seconds) override;

private:
    AppStateAreas& m_appState;
    Transcript m_transcript;
};

}  // namespace tovrin
