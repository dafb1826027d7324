// Steady playback of a generated 640 x 360 video for 20 s through the least
// player, followed by the Now Playing coordinator and published over MPRIS:
// the PropertiesChanged signals a second bus connection receives per minute,
// against the position updates the player emitted per minute in the same
// run. Counters: both rates and their ratio.
//
//   dbus-run-session -- tovrin_now_playing_bench
//
// Needs a session bus and ffmpeg on PATH.
#include "bench/support/child_cost.h"
#include "bench/support/qt_benchmark_main.h"
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/playback/mpris_now_playing_system.h"
#include "Tovrin/playback/now_playing_coordinator.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QMediaPlayer>

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// A generated clip plays in MediaFilePlayer while NowPlayingCoordinator, activated with that
// player, publishes through MprisNowPlayingSystem on one bus connection. A second connection feeds
// SignalCounter, and a lambda counts the player's position updates. The function waits by running
// the event loop, first for playback to start, then for a settling second, then for the measured
// window. Both counts are read at the start and end of that window, and their differences become
// the rates.
fs::path g_folder;
constexpr double kPlaySeconds = 20;

fs::path source() {
    const auto& folder = bench::benchFolder(g_folder, "tovrin-now-playing-bench");
    const auto file = folder / "steady.mp4";
    // An existing file is reused. Its 30 s outlast the settling second and the 20 s window
    // together, so playback does not reach the end while signals are counted.
    if (!fs::exists(file))
        bench::mustRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30",
                        "-t", "30", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file.string()});
    return file;
}

// QDBusConnection::connect finds its slot by name, so the receiver needs the meta-object that
// Q_OBJECT and the .moc include at the end provide.
class SignalCounter final : public QObject {
    Q_OBJECT
public:
    int received = 0;
public slots:
    // One signal counts once, however many properties it carries. The parameter types must match
    // the signal's D-Bus arguments and the SLOT strings below.
    void propertiesChanged(const QString&, const QVariantMap&, const QStringList&) { ++received; }
};

void BM_PropertiesChangedDuringSteadyPlayback(benchmark::State& state) {
    // Separately named connections are separate bus clients, so the signals cross the bus as they
    // would to another process.
    QDBusConnection app = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-app"));
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-client"));
    if (!app.isConnected() || !client.isConnected()) {
        state.SkipWithError("no session bus: run under dbus-run-session");
        return;
    }
    const fs::path file = source();
    for (auto _ : state) {
        auto system = std::make_shared<MprisNowPlayingSystem>([app] { return app; });
        NowPlayingCoordinator coordinator(system);
        auto player = std::make_shared<MediaFilePlayer>(MediaFilePlayer::Options{true, 5});
        SignalCounter counter;
        // The empty service name accepts any sender, so the unique name of the other connection
        // need not be known; path, interface and signal name do the filtering.
        client.connect(QString(), QString::fromLatin1(MprisNowPlayingSystem::kObjectPath),
                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), &counter,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        int positions = 0;
        QObject::connect(&player->mediaPlayer(), &QMediaPlayer::positionChanged, [&positions] { ++positions; });
        player->load(file, "Steady");
        coordinator.activate(player);
        player->play();
        QElapsedTimer started;
        started.start();
        // The wait ends after 10 s even if playback has not begun, so a player that never starts
        // cannot hang the run.
        while (!player->isPlaying() && started.elapsed() < 10000)
            awaitEvents(5);
        // Counted from a second later: playback under way, the start's signals delivered.
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 1000)
            awaitEvents(20);
        // No events are handled between these two reads, so both counts start from the same
        // moment.
        const int signalsBefore = counter.received;
        const int positionsBefore = positions;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kPlaySeconds * 1000)
            awaitEvents(20);
        // The last wait can run past 20 s, so the rates use the time that really passed. Seven
        // signals in 20,000 ms are 7 / 0.333, or 21 per minute.
        const double minutes = double(clock.elapsed()) / 60000.0;
        const double signalsPerMinute = (counter.received - signalsBefore) / minutes;
        const double positionsPerMinute = (positions - positionsBefore) / minutes;
        coordinator.deactivate(player.get());
        state.SetIterationTime(double(clock.elapsed()) / 1000.0);
        state.counters["properties_changed_per_min"] = signalsPerMinute;
        state.counters["position_updates_per_min"] = positionsPerMinute;
        // Reports 0 when no position update arrived, instead of dividing by zero.
        state.counters["signals_per_position_update"] = positionsPerMinute > 0 ? signalsPerMinute / positionsPerMinute : 0;
        // The arguments must equal those of the connect call for the match to be removed, and this
        // must happen before the counter goes out of scope.
        client.disconnect(QString(), QString::fromLatin1(MprisNowPlayingSystem::kObjectPath),
                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                          &counter, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
    // Qt keeps named connections registered until they are closed by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-client"));
}
// Manual time makes the harness report the measured window without start and settling, and one
// iteration stops it from repeating the playback.
BENCHMARK(BM_PropertiesChangedDuringSteadyPlayback)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()

#include "now_playing_bench.moc"
