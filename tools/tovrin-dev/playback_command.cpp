// Playback from outside: a file played with Qt Multimedia and published to
// the desktop's media controls over MPRIS, and the failure a player reports
// for a file that does not play.
//
//   nowplaying serve --media FILE [--title T] [--exit-after S]
//   playback diagnose --media FILE --context video-viewer
#include "command_registry.h"
#include "core_application.h"
#include "termination_signals.h"

#include "Tovrin/core/core.h"
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/playback/mpris_now_playing_system.h"
#include "Tovrin/playback/now_playing_coordinator.h"
#include "Tovrin/playback/player_item_diagnostics.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QTimer>

#include <atomic>
#include <iostream>
#include <mutex>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Each value goes out as one unindented line, and std::endl flushes it, so a program reading
// through a pipe sees an event when it happens and not when a buffer fills.
void printPlaybackLine(const Json& value) { std::cout << value.dump() << std::endl; }

// The error_code overload makes a missing or unreachable path answer false instead of throwing, so
// it is reported as a CommandError. A folder is refused as well, since it is not a regular file.
std::filesystem::path playableFile(const Arguments& a) {
    const std::filesystem::path media = a.required("media");
    std::error_code error;
    if (!std::filesystem::is_regular_file(media, error)) throw CommandError("no file at " + media.string());
    return media;
}

// There is no default branch, so a compiler can warn when a kind is added without a name. The
// empty text after the switch is for a value outside the enumeration.
const char* commandName(NowPlayingCommand::Kind kind) {
    switch (kind) {
    case NowPlayingCommand::Kind::play: return "play";
    case NowPlayingCommand::Kind::pause: return "pause";
    case NowPlayingCommand::Kind::togglePlayPause: return "togglePlayPause";
    case NowPlayingCommand::Kind::skipForward: return "skipForward";
    case NowPlayingCommand::Kind::skipBackward: return "skipBackward";
    case NowPlayingCommand::Kind::seek: return "seek";
    }
    return "";
}

// Prints every publication and command on its way to the MPRIS system.
class PrintingNowPlayingSystem final : public NowPlayingSystem {
public:
    // The inner system is shared with serveCommand, which keeps its own pointer to read the
    // service name and the change count.
    explicit PrintingNowPlayingSystem(std::shared_ptr<MprisNowPlayingSystem> inner) : m_inner(std::move(inner)) {}

    // The line is printed before the snapshot is passed on. An empty snapshot prints "cleared" and
    // is forwarded too, because the inner system has to learn that nothing is playing.
    void publish(const std::optional<NowPlayingSnapshot>& snapshot) override {
        if (snapshot)
            printPlaybackLine({{"event", "published"},
                       {"title", snapshot->title},
                       {"duration", snapshot->duration},
                       {"elapsed", snapshot->elapsed},
                       {"rate", snapshot->rate},
                       {"isPlaying", snapshot->isPlaying},
                       {"isVideo", snapshot->isVideo}});
        else
            printPlaybackLine({{"event", "cleared"}});
        m_inner->publish(snapshot);
    }
    void setCommandHandler(CommandHandler handler, double skipIntervalSeconds) override {
        // An empty handler is passed on as empty. Wrapped in the lambda below it would look like a
        // working handler to the inner system, and calling it would throw.
        if (!handler) return m_inner->setCommandHandler(nullptr, skipIntervalSeconds);
        m_inner->setCommandHandler(
            [handler = std::move(handler)](const NowPlayingCommand& command) {
                // The target time is added for a seek alone: a seek to 42.5 prints "seconds":
                // 42.5, while a pause has no such key.
                Json line{{"event", "command"}, {"command", commandName(command.kind)}};
                if (command.kind == NowPlayingCommand::Kind::seek) line["seconds"] = command.seekTarget;
                printPlaybackLine(line);
                // The command is printed before it is handled, so what the handler causes to be
                // printed follows it. A refused command gives a second line, and the handler's
                // answer goes back to the inner system unchanged.
                const bool handled = handler(command);
                if (!handled) printPlaybackLine({{"event", "refused"}, {"command", commandName(command.kind)}});
                return handled;
            },
            skipIntervalSeconds);
    }

private:
    std::shared_ptr<MprisNowPlayingSystem> m_inner;
};

int serveCommand(Arguments& a) {
    const std::filesystem::path media = playableFile(a);
    const std::optional<double> exitAfter = a.optionalDouble("exit-after");
    // Both ends are excluded. Written as a negated range, the test also refuses a NaN, for which
    // both comparisons are false. The upper limit keeps the milliseconds below 86400000, which
    // fits an int.
    if (exitAfter && !(*exitAfter > 0 && *exitAfter < 86400)) throw CommandError("--exit-after needs 0 to 86400 seconds", 2);
    // Before any thread starts, so that the signals reach ours only.
    std::atomic<bool> stopped{false};
    // Null until the application exists. The handler looks here to learn whether there is an event
    // loop it can ask to quit.
    std::atomic<QCoreApplication*> running{nullptr};
    // The flag is set before the pointer is read. A signal that comes before the application
    // exists leaves just the flag, and the loop is then never entered. A later one also posts a
    // queued quit, which runs on the application's own thread and waits there if exec() has not
    // started.
    TerminationSignals termination([&stopped, &running] {
        stopped = true;
        if (QCoreApplication* app = running.load())
            QMetaObject::invokeMethod(app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QCoreApplication* const app = &ensureCoreApplication();
    running = app;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw CommandError("no session bus: " + bus.lastError().message().toStdString() +
                           " (set DBUS_SESSION_BUS_ADDRESS, or run under dbus-run-session)");
    // The lambda holds a copy of the connection checked above. Copies of a QDBusConnection refer
    // to the same connection, so publishing happens on the bus that was tested.
    auto mpris = std::make_shared<MprisNowPlayingSystem>([bus] { return bus; });
    auto coordinator = std::make_shared<NowPlayingCoordinator>(std::make_shared<PrintingNowPlayingSystem>(mpris));
    auto player = std::make_shared<MediaFilePlayer>(MediaFilePlayer::Options{true, 5});

    int exitCode = 0;
    // The callback writes to exitCode, which is why that variable is declared before it. A
    // reported failure makes the process return 1, while a stop by signal or timer returns 0.
    PlayerItemDiagnostics diagnostics(PlaybackFailureDiagnostic::Context::videoViewer,
                                      [&](const PlaybackFailureDiagnostic& d) {
                                          printPlaybackLine({{"event", "failed"},
                                                     {"errorDomain", d.errorDomain},
                                                     {"errorCode", d.errorCode}});
                                          exitCode = 1;
                                          QCoreApplication::quit();
                                      });
    // The order counts: the file is loaded before its item is observed, observation starts before
    // play() so that early failures are seen, and the coordinator is activated before the service
    // name is checked.
    player->load(media, a.value("title"));
    diagnostics.observe(player->currentItem());
    coordinator->activate(player);
    if (mpris->serviceName().isEmpty()) throw CommandError("could not claim an MPRIS name on the session bus");
    printPlaybackLine({{"event", "ready"},
               {"service", mpris->serviceName().toStdString()},
               {"path", MprisNowPlayingSystem::kObjectPath},
               {"audioOutput", player->hasAudioOutput()}});
    player->play();
    // The seconds become whole milliseconds, so --exit-after 2.5 fires after 2500. Without the
    // option the command runs until a signal or a failure.
    if (exitAfter) QTimer::singleShot(int(*exitAfter * 1000), app, [] { QCoreApplication::quit(); });
    if (!stopped) app->exec();  // a signal from before then has quit already

    // Deactivating comes before the last line, so the printed count takes in what the deactivation
    // itself sent.
    coordinator->deactivate(player.get());
    printPlaybackLine({{"event", "stopped"}, {"propertiesChanged", mpris->propertiesChangedCount()}});
    diagnostics.stopObserving();
    return exitCode;
}

int diagnoseCommand(Arguments& a) {
    // The context is checked before the file and the journal are touched, so a mistyped name has
    // no side effects.
    const std::string contextText = a.required("context");
    const auto context = playbackFailureContext(contextText);
    if (!context)
        throw CommandError("unknown context \"" + contextText +
                               "\" (merge-review, video-viewer, finder-gallery, transcript-search-gallery, "
                               "moment-watch-gallery)",
                           2);
    const std::filesystem::path media = playableFile(a);
    const std::optional<std::int64_t> waitMs = a.optionalInt("wait-ms");

    std::error_code error;
    const auto support = appSupportDirectory(true, error);
    if (error) throw CommandError("the support folder is unavailable: " + error.message());
    auto journal = std::make_shared<DiagnosticJournal>(DiagnosticJournal::fileIn(support));
    TovrinDiagnosticRouter::shared().attach(journal);
    // The router is shared by the whole process. The guard takes the journal off it on each way
    // out, exceptions included.
    struct Detach {
        ~Detach() { TovrinDiagnosticRouter::shared().attach(nullptr); }
    } detach;
    // The failure's log line, kept to be printed.
    std::mutex linesLock;
    std::vector<std::string> logLines;
    // The lock is there because log records may arrive from another thread than this one. Records
    // of other categories are dropped.
    LogSink::setCapture([&](const LogRecord& record) {
        std::lock_guard lock(linesLock);
        if (record.category == "Media") logLines.push_back(record.line);
    });
    // Declared after the lock and the lines, so it is destroyed first and the capture is gone
    // before the variables it refers to.
    struct Uncapture {
        ~Uncapture() { LogSink::setCapture(nullptr); }
    } uncapture;

    QCoreApplication& app = ensureCoreApplication();
    std::vector<PlaybackFailureDiagnostic> reports;
    PlayerItemDiagnostics diagnostics(*context, [&](const PlaybackFailureDiagnostic& d) {
        reports.push_back(d);
        // Signals still queued would be reported too if they were not ignored:
        // wait a moment before ending.
        QTimer::singleShot(200, &app, [] { QCoreApplication::quit(); });
    });
    MediaFilePlayer player({true, 5});
    player.load(media);
    diagnostics.observe(player.currentItem());
    player.play();
    // A file that plays is watched for a while and reported as playing.
    QTimer::singleShot(int(waitMs.value_or(3000)), &app, [] { QCoreApplication::quit(); });
    // Ends at whichever timer fires first. With the default of 3000 ms, a failure at 500 ms ends
    // the run at about 700, and one at 2900 ends it at 3000.
    app.exec();
    // Observation stops first so that no further report is added, then the journal is drained
    // before its snapshot is read below.
    diagnostics.stopObserving();
    journal->drain();

    Json out{{"media", media.string()}, {"context", rawValue(*context)}, {"reports", reports.size()}};
    // No report counts as a result, not an error: "failure" is null, the keys for the diagnostic,
    // journal and log line are left out, and the command returns 0.
    if (reports.empty()) {
        out["failure"] = nullptr;
        printJson(out);
        return 0;
    }
    // The first report is the one described. The count in "reports" shows whether others followed
    // during the short wait.
    const PlaybackFailureDiagnostic& d = reports.front();
    out["diagnostic"] = {{"context", rawValue(d.context)}, {"errorDomain", d.errorDomain}, {"errorCode", d.errorCode}};
    const auto snapshot = journal->snapshot(std::chrono::system_clock::now());
    TovrinFailure failure = d.failure();
    // The correlation of the newest journal event replaces the one of the failure just built, so
    // "failure" and "journal" in the output can be matched. With an empty journal the failure
    // keeps its own and the "journal" key is missing.
    if (!snapshot.events.empty()) {
        // The record as reported: its correlation is the journal's.
        failure.correlationID = snapshot.events.back().correlationID;
        out["journal"] = encodeDiagnosticEvent(snapshot.events.back());
    }
    out["failure"] = encodeFailure(failure);
    {
        std::lock_guard lock(linesLock);
        out["logLine"] = logLines.empty() ? Json(nullptr) : Json(logLines.back());
    }
    printJson(out);
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("nowplaying serve",
                   "Play a file with Qt Multimedia and publish it over MPRIS on the session bus: --media FILE "
                   "[--title T] [--exit-after S]; one JSON line per publication, command and failure, until "
                   "SIGINT or SIGTERM",
                   {}, serveCommand);
TOVRIN_DEV_COMMAND("playback diagnose",
                   "Play a file and print the one failure its player reports, with its journal event and log line: "
                   "--media FILE --context merge-review|video-viewer|finder-gallery|transcript-search-gallery|"
                   "moment-watch-gallery [--wait-ms MS]",
                   {}, diagnoseCommand);
