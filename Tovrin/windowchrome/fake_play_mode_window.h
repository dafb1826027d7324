#pragma once
// A window without a window system, for the chrome adapter's tests and
// `tovrin-dev window chrome-sim`: a toolbar that may be absent, full screen
// entered and left in two steps or one, sheets, a frame, and a window that
// can go away.
//
//   auto window = std::make_shared<FakePlayModeWindow>();
//   adapter.attach(window);
//   window->enterFullScreen();   // will, then did
//
// Main thread only.

#include "Tovrin/windowchrome/play_mode_window.h"

#include <string>
#include <vector>

namespace tovrin {

class FakePlayModeWindow final : public PlayModeWindow {
public:
    static constexpr QRect kScreen{0, 0, 1920, 1080};

    FakePlayModeWindow();
    ~FakePlayModeWindow() override;

    QObject* object() const override { return m_gone ? nullptr : m_identity.get(); }
    ToolbarWindowFacts facts() const override;
    bool hasToolbar() const override { return m_hasToolbar; }
    bool isToolbarVisible() const override { return m_hasToolbar && m_toolbarVisible; }
    void setToolbarVisible(bool visible) override;
    bool isFullScreen() const override { return m_fullScreen; }
    bool hasAttachedSheet() const override { return m_sheet; }
    QRect frame() const override { return m_frame; }
    void setFrame(const QRect& frame) override;
    std::unique_ptr<PlayModeWindowObservation> observe(PlayModeWindowEvents events) override;
    std::unique_ptr<PlayModeWindowObservation> observeToolbar(
        std::function<void(const std::optional<ToolbarFacts>& previous)> changed) override;

    // What the scripts drive. Full screen: will at once; did unless asked to wait.
    void beginSheet();
    void endSheet();
    void enterFullScreen(bool settle = true);
    void finishEnteringFullScreen();
    void exitFullScreen(bool settle = true);
    void finishExitingFullScreen();
    // A new toolbar (shown or hidden) or none; observers hear of it.
    void replaceToolbar(std::optional<bool> visible);
    void setGone() { m_gone = true; }
    void setInitialFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
    void setInitialFrame(const QRect& frame) { m_frame = frame; }

    // Each change the adapter made, in order ("toolbar hidden", "frame 0,0 800x600").
    const std::vector<std::string>& changes() const { return m_changes; }
    void clearChanges() { m_changes.clear(); }
    int observerCount() const;

private:
    struct Observers;
    std::unique_ptr<QObject> m_identity;
    std::shared_ptr<Observers> m_observers;
    bool m_gone = false;
    bool m_hasToolbar = true;
    bool m_toolbarVisible = true;
    unsigned m_toolbarGeneration = 1;
    bool m_fullScreen = false;
    bool m_sheet = false;
    QRect m_frame{100, 80, 1200, 800};
    std::vector<std::string> m_changes;
};

}  // namespace tovrin
