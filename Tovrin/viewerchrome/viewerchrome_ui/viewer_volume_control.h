#pragma once
// The mute button and volume slider of the transport bars ("viewer.mute",
// "viewer.volume"). It keeps no volume of its own: the viewer passes the
// player's volume and mute state in after every change it applies and
// receives the user's changes through the two callbacks. Muting does not
// remember a volume and moving the slider does not unmute; both are the
// viewer's business.
//
//   auto* volume = new ViewerVolumeControl(player.volume(), player.isMuted(), 96,
//       [&] { player.toggleMute(); }, [&](float v) { player.setVolume(v); }, bar);
//   volume->setValues(player.volume(), player.isMuted());   // after the player changed
//
// The slider runs 0…1000 for 0…1; a screen reader hears its value as
// "<n> percent". The help texts carry the shortcut table's shown form of
// Mute. Main thread only.

#include <QSlider>
#include <QWidget>

#include <functional>

class QToolButton;

namespace tovrin {

class TovrinSymbolLabel;

// The slider's accessible value is its control's spoken percent.
class ViewerVolumeSlider final : public QSlider {
    Q_OBJECT
public:
    explicit ViewerVolumeSlider(QWidget* parent = nullptr);

    // Shows the viewer's volume without a change signal.
    void showVolume(float volume);
    // The volume shown: the viewer's, or where the user moved the knob.
    float shownVolume() const { return m_volume; }
    // "<n> percent" of the volume shown.
    QString spokenValue() const;

private:
    void announce();

    float m_volume = 0;
};

class ViewerVolumeControl final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliderSteps = 1000;

    ViewerVolumeControl(float volume, bool isMuted, int sliderWidth, std::function<void()> toggleMute,
                        std::function<void(float)> setVolume, QWidget* parent = nullptr);

    // The player's values after a change; calls neither callback.
    void setValues(float volume, bool isMuted);
    void setSliderWidth(int sliderWidth);
    void setCallbacks(std::function<void()> toggleMute, std::function<void(float)> setVolume);

    float volume() const { return m_volume; }
    bool isMuted() const { return m_isMuted; }
    QToolButton* muteButton() const { return m_mute; }
    ViewerVolumeSlider* slider() const { return m_slider; }
    // The symbol the mute button shows now.
    const std::string& symbolName() const;

private:
    void refresh();

    float m_volume = 0;
    bool m_isMuted = false;
    std::function<void()> m_toggleMute;
    std::function<void(float)> m_setVolume;
    QToolButton* m_mute = nullptr;
    TovrinSymbolLabel* m_symbol = nullptr;
    ViewerVolumeSlider* m_slider = nullptr;
};

}  // namespace tovrin
