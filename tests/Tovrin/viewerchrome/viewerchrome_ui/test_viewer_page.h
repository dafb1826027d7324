#pragma once
// A stand-in viewer page for the viewer chrome's tests until the viewers
// place it: a QMediaPlayer that follows the state's audio viewer (the file it
// loads, play and pause), the Moment playlist bar over it and a volume
// control that drives the page's audio output and is rebuilt from it after
// every change, as a viewer does. The sound reaches a device only when the
// machine has one.
//
//   TestViewerPage page(state);
//   state.playMoments({{clip, {{0.5, 1.5}}}});
//   test::click(&page, "viewer.moment-playlist.stop");

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/moment_playlist_bar.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_volume_control.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QVBoxLayout>
#include <QWidget>

namespace tovrin::test {

class TestViewerPage final : public QWidget {
public:
    explicit TestViewerPage(AppStateAreas& state) : m_state(state) {
        if (!QMediaDevices::defaultAudioOutput().isNull()) m_player.setAudioOutput(&m_output);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        bar = new MomentPlaylistBar(state.watches(), this);
        volume = new ViewerVolumeControl(
            m_output.volume(), m_output.isMuted(), 96, [this] { m_output.setMuted(!m_output.isMuted()); },
            [this](float value) {
                ++setVolumeCalls;
                m_output.setVolume(value);
            },
            this);
        column->addWidget(bar);
        column->addStretch(1);
        column->addWidget(volume, 0, Qt::AlignLeft);
        auto rebuild = [this] { volume->setValues(m_output.volume(), m_output.isMuted()); };
        QObject::connect(&m_output, &QAudioOutput::volumeChanged, this, rebuild);
        QObject::connect(&m_output, &QAudioOutput::mutedChanged, this, rebuild);
        if (const auto& audio = state.viewers().audioViewerState()) {
            QObject::connect(audio.get(), &AudioViewerState::changed, this, [this] { follow(); });
            follow();
        }
        resize(480, 200);
    }

    QMediaPlayer& player() { return m_player; }
    QAudioOutput& output() { return m_output; }

    MomentPlaylistBar* bar = nullptr;
    ViewerVolumeControl* volume = nullptr;
    int setVolumeCalls = 0;

private:
    void follow() {
        const auto& audio = m_state.viewers().audioViewerState();
        const QUrl source = audio->loadedURL().value_or(QUrl());
        if (m_player.source() != source) m_player.setSource(source);
        if (audio->isPlaying() && !source.isEmpty()) m_player.play();
        else m_player.pause();
    }

    AppStateAreas& m_state;
    QMediaPlayer m_player;
    QAudioOutput m_output;
};

}  // namespace tovrin::test
