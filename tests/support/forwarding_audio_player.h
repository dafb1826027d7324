#pragma once
// An audio player that hands every call to another, for wrappers that change
// one or two answers (the counting players of the tests, the silent players
// of the shots).
//
//   class Silent final : public test::ForwardingAudioPlayer {
//       using ForwardingAudioPlayer::ForwardingAudioPlayer;
//       bool hasSoundOutput() const override { return false; }
//   };
//
// Main thread only.

#include "Tovrin/mediaviewers/audio_player.h"

#include <memory>
#include <utility>

namespace tovrin::test {

class ForwardingAudioPlayer : public AudioPlayer {
public:
    explicit ForwardingAudioPlayer(std::unique_ptr<AudioPlayer> inner) : m_inner(std::move(inner)) {}

    double duration() const override { return m_inner->duration(); }
    double currentTime() const override { return m_inner->currentTime(); }
    void setCurrentTime(double seconds) override { m_inner->setCurrentTime(seconds); }
    bool isPlaying() const override { return m_inner->isPlaying(); }
    void play() override { m_inner->play(); }
    void pause() override { m_inner->pause(); }
    void stop() override { m_inner->stop(); }
    void setRate(float rate) override { m_inner->setRate(rate); }
    void setVolume(float volume) override { m_inner->setVolume(volume); }
    // The inner player's callbacks name this one.
    void setFinishedHandler(std::function<void(AudioPlayer*)> handler) override {
        m_inner->setFinishedHandler(asThis(std::move(handler)));
    }
    bool hasSoundOutput() const override { return m_inner->hasSoundOutput(); }
    void setSoundOutputHandler(std::function<void(AudioPlayer*)> handler) override {
        m_inner->setSoundOutputHandler(asThis(std::move(handler)));
    }

protected:
    std::function<void(AudioPlayer*)> asThis(std::function<void(AudioPlayer*)> handler) {
        if (!handler) return {};
        return [this, handler = std::move(handler)](AudioPlayer*) { handler(this); };
    }

private:
    std::unique_ptr<AudioPlayer> m_inner;
};

}  // namespace tovrin::test
