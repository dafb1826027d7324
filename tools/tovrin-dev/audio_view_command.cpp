// The audio viewer's view as `ui shot` draws it: "viewer.audio" (a 60 s
// sine file, the transcript panel shown), "viewer.audio.no-transcript",
// "viewer.audio.narrow" (the narrowest controls row), "viewer.audio.retrieving"
// (a cloud file being fetched), "viewer.audio.covered" (a long name, the
// inspector floating over the end), "viewer.audio.silent" (no sound device) and
// "viewer.audio.failed" (a file that would not play). The players keep their
// position without sounding.
#include "Tovrin/appstate/window/window_state.h"
#include "command_registry.h"

#include "tests/support/app_state_services.h"
#include "tests/support/forwarding_audio_player.h"
#include "tests/support/temp_folder.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/audio_viewer_view.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <fstream>

namespace tovrin::dev {
namespace audio_view_shots {
namespace {

// A mono 16-bit 8 kHz sine of the given length, as a WAV file.
void writeSine(const std::filesystem::path& file, int seconds) {
    // The sizes in the header all follow from these three. For 60 seconds there are 480,000
    // samples, and at two bytes each 960,000 bytes of data.
    const std::uint32_t rate = 8000;
    const std::uint32_t samples = rate * std::uint32_t(seconds);
    const std::uint32_t dataBytes = samples * 2;
    std::ofstream out(file, std::ios::binary);
    // Both helpers write the integer's bytes as they lie in memory. WAV fields are little-endian,
    // so the header and the samples come out right on a little-endian host.
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out the eight bytes of the tag and of the size itself. The rest of the
    // header is 36 bytes, so a 60 second file states 960,036.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    // The 16-byte format chunk, in the order a reader expects: PCM, one channel, sample rate,
    // bytes per second, bytes per frame, bits per sample. A change of channels or sample width has
    // to reach the last three and dataBytes too.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    // The peak of 8000 is about a quarter of the 16-bit range, so the narrowing to int16 cannot
    // overflow.
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(std::uint16_t(std::int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * double(i) / rate)))));
}

class FailingOpener final : public AudioPlayerOpener {
public:
    // The answer comes from inside open() itself, with no player and an error, so the failure does
    // not depend on the test file, on a decoder or on a turn of the event loop.
    void open(const QUrl&, std::optional<double>, Done done) override { done({nullptr, {"FFmpeg", -1094995529}}); }
};

// Held players that tell they have no sound device, as a machine without one gives.
class SilentPlayer final : public test::ForwardingAudioPlayer {
public:
    using ForwardingAudioPlayer::ForwardingAudioPlayer;
    bool hasSoundOutput() const override { return false; }
};

class SilentOpener final : public AudioPlayerOpener {
public:
    // The held opener does the real opening, and the callback is wrapped so that the player is
    // exchanged on its way back. A result without a player goes through unchanged, which keeps the
    // held opener's own error.
    void open(const QUrl& url, std::optional<double> durationHint, Done done) override {
        m_held->open(url, durationHint, [done = std::move(done)](AudioPlayerOpenResult result) {
            if (result.player) result.player = std::make_unique<SilentPlayer>(std::move(result.player));
            done(std::move(result));
        });
    }

private:
    std::shared_ptr<AudioPlayerOpener> m_held = makeHeldAudioPlayerOpener();
};

// The order of the members matters. The services take their paths from the folder, so the folder
// is declared ahead of them, and on destruction the state goes before the services it was built
// from, with the folder after both.
struct AudioShot {
    explicit AudioShot(const char* name = "Interview Tone.wav") {
        file = folder.path() / name;
        writeSine(file, 60);
        state = std::make_unique<AppState>(services.inputs);
    }
    test::TempFolder folder;
    test::AppStateServices services{folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state;
    std::filesystem::path file;
};

enum class Kind { normal, noTranscript, narrow, retrieving, failed, silent, coveredLongName };

// The shot is made through the fixture and not as a local, because the returned view was built on
// a reference to the shot's state and is used after this function ends.
std::unique_ptr<QWidget> audioShot(ViewFixture& fixture, Kind kind, QSize size) {
    auto& shot = kind == Kind::coveredLongName
                     ? fixture.make<AudioShot>("Harbour walk interview with the lighthouse keeper, part two.wav")
                     : fixture.make<AudioShot>();
    AppState& state = *shot.state;
    // Only these two kinds need an opener of their own; the others keep the audio state that
    // AppState comes with. The exchange is made before the view is built and before the wait below
    // picks up the audio state. Reported failures go to an empty handler, so the view's message is
    // what shows them.
    if (kind == Kind::failed || kind == Kind::silent) {
        AudioViewerState::Services services;
        if (kind == Kind::failed)
            services.opener = std::make_shared<FailingOpener>();
        else
            services.opener = std::make_shared<SilentOpener>();
        services.reportFailure = [](const TovrinFailure&) {};
        state.viewers().setAudioViewerState(std::make_shared<AudioViewerState>(services));
    }
    state.window().setTranscriptSidebarVisibility(kind == Kind::normal || kind == Kind::coveredLongName
                                                      ? TranscriptSidebarVisibility::shown
                                                      : TranscriptSidebarVisibility::hidden);
    // No metadata is read for this item. Size and length are filled in by hand, and the 60 seconds
    // must agree with what AudioShot wrote.
    FileItem item = FileItem::placeholder(shot.file, shot.file.filename().string(), false, MediaKind::audio, false,
                                          std::nullopt);
    std::error_code error;
    item.fileSize = std::int64_t(std::filesystem::file_size(shot.file, error));
    item.durationSeconds = 60;
    state.browserPresentation().setViewerMode(ViewerMode::audio);
    state.viewers().setDetachedViewerItem(item);
    state.browserSelection().setSelectedItemID(item.url);
    // Set before the view is built, so the view meets the retrieval from its first look at the
    // state.
    if (kind == Kind::retrieving)
        state.viewers().setViewerRetrievalState(
            ViewerRetrievalState{item.url, ViewerRetrievalState::Status::retrieving, {}, {}});
    auto viewer = std::make_unique<AudioViewerView>(state);
    // The library window at 900 px: its inspector floats over the centre's 230 trailing points.
    if (kind == Kind::coveredLongName) viewer->setContentOcclusion({0, 230});
    viewer->resize(size);
    viewer->show();
    const auto audio = state.viewers().audioViewerState();
    QElapsedTimer clock;
    clock.start();
    // Loading goes on in the event loop, so it is run in turns of 10 ms until there is a loaded
    // file or an error. After 8 seconds the shot is drawn as it stands, with no error raised. The
    // retrieving kind does not wait for a load.
    while (kind != Kind::retrieving && clock.elapsed() < 8000 && !audio->loadedURL() && !audio->errorMessage())
        tovrin::awaitEvents(10);
    // Done after the wait, when the file is normally loaded. The kinds left out are not moved:
    // noTranscript keeps the position it opened with.
    if (kind == Kind::normal || kind == Kind::narrow || kind == Kind::silent || kind == Kind::coveredLongName)
        audio->seek(23);
    if (kind == Kind::normal) audio->setVolume(0.6f);
    // Refreshed once for the seek and the volume, and again after 100 ms of events for whatever
    // those events changed.
    viewer->refresh();
    tovrin::awaitEvents(100);
    viewer->refresh();
    return viewer;
}

// The size stands twice in each entry, once for the gallery and once for the resize in
// audioShot(). The two have to be changed together.
const ViewGalleryEntry kAudio("viewer.audio", "A 60 s sine file at 0:23 on its card, the transcript panel beside it",
                              QSize(1000, 620), [](ViewFixture& f) { return audioShot(f, Kind::normal, {1000, 620}); });
const ViewGalleryEntry kNoTranscript("viewer.audio.no-transcript", "The card alone, the transcript sidebar hidden",
                                     QSize(900, 620),
                                     [](ViewFixture& f) { return audioShot(f, Kind::noTranscript, {900, 620}); });
const ViewGalleryEntry kNarrow("viewer.audio.narrow", "The narrowest toolbar and controls row (56 pt volume slider)",
                               QSize(420, 620), [](ViewFixture& f) { return audioShot(f, Kind::narrow, {420, 620}); });
const ViewGalleryEntry kRetrieving("viewer.audio.retrieving", "A cloud file being fetched: the retrieval overlay in the card",
                                   QSize(900, 620),
                                   [](ViewFixture& f) { return audioShot(f, Kind::retrieving, {900, 620}); });
const ViewGalleryEntry kSilent("viewer.audio.silent", "No sound device: the note under the transport, the file at 0:23",
                               QSize(900, 620), [](ViewFixture& f) { return audioShot(f, Kind::silent, {900, 620}); });
// With 230 of the 670 points covered, 440 are left clear for the long name and the controls.
const ViewGalleryEntry kCoveredLongName(
    "viewer.audio.covered",
    "A long file name in the library window's centre at 900 px (670 wide) with the inspector floating over its end",
    QSize(670, 620), [](ViewFixture& f) { return audioShot(f, Kind::coveredLongName, {670, 620}); });
const ViewGalleryEntry kFailed("viewer.audio.failed", "A file that would not play: its message in place of the transport",
                               QSize(900, 620), [](ViewFixture& f) { return audioShot(f, Kind::failed, {900, 620}); });

}  // namespace
}  // namespace audio_view_shots
}  // namespace tovrin::dev
