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
#include "tests/support/forwarding_audio_player.h"

#include <memory>
#include <utility>

namespace tovrin::test {

class EndCountingAudioPlayer final : public ForwardingAudioPlayer {
public:
    EndCountingAudioPlayer(std::unique_ptr<AudioPlayer> inner, std::shared_ptr<int> ends)
        : ForwardingAudioPlayer(std::move(inner)), m_ends(std::move(ends)) {}

    // Only the ends of a player the model listens to count.
    void setFinishedHandler(std::function<void(AudioPlayer*)> handler) override {
        if (!handler) {
            ForwardingAudioPlayer::setFinishedHandler({});
            return;
        }
        ForwardingAudioPlayer::setFinishedHandler([ends = m_ends, handler = std::move(handler)](AudioPlayer* self) {
            ++*ends;
            handler(self);
        });
    }

private:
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
