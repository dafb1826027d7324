#pragma once
// Plays one merge preview in the merge review before anything is rendered.
// load() prepares the preview's segments one after another on a worker
// (tracks, picture size and display matrix only), builds the playback plan
// and installs a PreviewPlayback as `player`, playing when asked; `seconds`
// follows it, `error` holds the one sentence to show. Every stop() or load()
// makes a new generation token, and work carrying an older one is dropped:
// a superseded load installs nothing and sets no message.
//
//   CompositionPreviewPlayer preview;
//   preview.load(built, true);               // preparing, then ready
//   preview.player()->pause();               // the sheet drives the player
//   preview.stop();                          // idle, no message
//
// A preview without segments plays against a SilentPreviewClock held in
// `silentClock`. Main thread only.

#include "Tovrin/composition/composition_preview.h"
#include "Tovrin/compositionpreview/preview_playback.h"
#include "Tovrin/mergerender/preview/silent_preview_clock.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/playback/player_item_diagnostics.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QPointer>
#include <QVideoSink>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class CompositionPreviewPlayer : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { playerKey = 1, secondsKey, errorKey, preparingKey, observerKey, diagnosticsKey, silentClockKey };

    static constexpr const char* kUnavailableMessage =
        "Preview is unavailable. Confirm the source files are available and try again.";

    struct Environment {
        // Reads one segment's file header; the engine's own by default.
        std::function<PreparedPreviewSource(const std::string& url)> prepare;
        // The sound output of an installed player; PreviewSoundOutput::makeDefault
        // by default.
        std::function<std::unique_ptr<PreviewSoundOutput>(bool hasSound)> makeSoundOutput;
        // Where decoding blocks; the shared "media" work by default.
        SequentialMergeRenderer::BlockingRun blockingRun;
        // Parent of the silent clock's folder; the private runtime folder by default.
        std::optional<std::filesystem::path> clockParent;
        // Whether installed players move on by their own timer; off when
        // the caller steps them itself (a virtual clock).
        bool stepsByTimer = true;
    };

    CompositionPreviewPlayer();
    explicit CompositionPreviewPlayer(Environment environment);
    ~CompositionPreviewPlayer() override;

    // Stops, then prepares the preview. Never fails to the caller: failures
    // end up in error. The returned source cancels this load.
    std::stop_source load(const CompositionPreview& preview, bool autoplay);
    // Back to idle without a message; harmless when idle.
    void stop();

    PreviewPlayback* player() const { return m_player.get().get(); }
    double seconds() const { return m_seconds.get(); }
    const std::optional<std::string>& error() const { return m_error.get(); }
    bool preparing() const { return m_preparing.get(); }
    const Uuid& generation() const { return m_generation; }
    const std::shared_ptr<SilentPreviewClock>& silentClock() const { return m_silentClock.get(); }
    PlayerItemDiagnostics* diagnostics() const { return m_diagnostics.get().get(); }
    bool hasObserver() const { return bool(m_observer.get()); }

    void setSeconds(double seconds) { m_seconds.set(seconds); }
    void setError(std::optional<std::string> error) { m_error.set(std::move(error)); }
    // Pictures of installed players go here (the host's surface).
    void setVideoSink(QVideoSink* sink);

    // The internal steps, public so a test can run them as the Qt loop would.
    void finishPreparing(const Uuid& token);
    void updateSeconds(double seconds, const Uuid& generation);
    void handlePlaybackFailure(const PlaybackFailureDiagnostic& diagnostic);

signals:
    // A load ended, whether it installed a player, failed or was dropped.
    void loadEnded();

private:
    struct Load;
    void prepareNext(std::shared_ptr<Load> load);
    void install(std::shared_ptr<Load> load);
    void endLoad(const std::shared_ptr<Load>& load, std::exception_ptr failure);

    struct ConnectionHolder {
        QMetaObject::Connection connection;
        explicit operator bool() const { return bool(connection); }
        friend bool operator==(const ConnectionHolder&, const ConnectionHolder&) { return false; }
    };
    template <typename T>
    struct NeverEqual {
        bool operator()(const T&, const T&) const { return false; }
    };

    Environment m_environment;
    QPointer<QVideoSink> m_sink;
    Property<std::shared_ptr<PreviewPlayback>> m_player{*this, playerKey};
    Property<double> m_seconds{*this, secondsKey, 0};
    Property<std::optional<std::string>> m_error{*this, errorKey};
    Property<bool> m_preparing{*this, preparingKey, false};
    Property<ConnectionHolder, NeverEqual<ConnectionHolder>> m_observer{*this, observerKey};
    Property<std::shared_ptr<PlayerItemDiagnostics>, NeverEqual<std::shared_ptr<PlayerItemDiagnostics>>> m_diagnostics{
        *this, diagnosticsKey};
    Property<std::shared_ptr<SilentPreviewClock>, NeverEqual<std::shared_ptr<SilentPreviewClock>>> m_silentClock{
        *this, silentClockKey};
    Uuid m_generation = Uuid::random();
    // Last, so that it is joined before anything a preparing task reports to goes.
    TaskLauncher m_launcher{1};
};

}  // namespace tovrin
