#pragma once
// An opener whose players count the ends they report, around any other
// opener (the Qt Multimedia one in the smoke tests and `audio play`): the
// model sees the counting player as the installed one, so the identity it
// checks an end by is kept.
//
//   auto opener = std::make_shared<test::EndCountingAudioOpener>(std::make_shared<QtMultimediaAudioPlayerOpener>());
//   AudioViewerState audio(AudioViewerState::Services{opener});
//   ...
//   EXPECT_EQ(opener->ends(), 1);
//
// Main thread only.

#include "Tovrin/mediaviewers/audio_player.h"

#include <memory>
#include <utility>

namespace tovrin::test {

class EndCountingAudioPlayer final : public AudioPlayer {
public:
    EndCountingAudioPlayer(std::unique_ptr<AudioPlayer> inner, std::shared_ptr<int> ends)
        : m_inner(std::move(inner)), m_ends(std::move(ends)) {}

    double duration() const override { return m_inner->duration(); }
    double currentTime() const override { return m_inner->currentTime(); }
    void setCurrentTime(double seconds) override { m_inner->setCurrentTime(seconds); }
    bool isPlaying() const override { return m_inner->isPlaying(); }
    void play() override { m_inner->play(); }
    void pause() override { m_inner->pause(); }
    void stop() override { m_inner->stop(); }
    void setRate(float rate) override { m_inner->setRate(rate); }
    void setVolume(float volume) override { m_inner->setVolume(volume); }
    // Only the ends of a player the model listens to count.
    void setFinishedHandler(std::function<void(AudioPlayer*)> handler) override {
        if (!handler) {
            m_inner->setFinishedHandler({});
            return;
        }
        m_inner->setFinishedHandler([this, handler = std::move(handler)](AudioPlayer*) {
            ++*m_ends;
            handler(this);
        });
    }
    bool hasSoundOutput() const override { return m_inner->hasSoundOutput(); }
    void setSoundOutputHandler(std::function<void(AudioPlayer*)> handler) override {
        if (!handler) {
            m_inner->setSoundOutputHandler({});
            return;
        }
        m_inner->setSoundOutputHandler([this, handler = std::move(handler)](AudioPlayer*) { handler(this); });
    }

private:
    std::unique_ptr<AudioPlayer> m_inner;
    std::shared_ptr<int> m_ends;
};

class EndCountingAudioOpener final : public AudioPlayerOpener {
public:
    explicit EndCountingAudioOpener(std::shared_ptr<AudioPlayerOpener> inner) : m_inner(std::move(inner)) {}

    void open(const QUrl& url, std::optional<double> durationHint, Done done) override {
        m_inner->open(url, durationHint, [ends = m_ends, done = std::move(done)](AudioPlayerOpenResult result) {
            if (result.player) result.player = std::make_unique<EndCountingAudioPlayer>(std::move(result.player), ends);
            done(std::move(result));
        });
    }

    // Ends reported by every player made so far.
    int ends() const { return *m_ends; }

private:
    std::shared_ptr<AudioPlayerOpener> m_inner;
    std::shared_ptr<int> m_ends = std::make_shared<int>(0);
};

}  // namespace tovrin::test
