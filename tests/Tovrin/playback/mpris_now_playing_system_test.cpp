// Now Playing over MPRIS on a private session bus: a second connection reads
// what the desktop would (Metadata, PlaybackStatus, Position, the root
// interface), calls the media controls' methods, and counts the signals.
// Driven by the coordinator over a player the test moves, then over the
// least Qt Multimedia player on a generated video, then from outside with
// tovrin-dev nowplaying serve and dbus-send.
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/playback/mpris_now_playing_system.h"
#include "Tovrin/playback/now_playing_coordinator.h"

#include "tests/Tovrin/appstate/private_session_bus.h"
#include "tests/Tovrin/playback/now_playing_test_support.h"
#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/tool_runner.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace tovrin {
namespace {

using test::FakeNowPlayingSource;
using test::ManualClock;

const QString kService = QString::fromLatin1(MprisNowPlayingSystem::kServiceName);
const QString kPath = QString::fromLatin1(MprisNowPlayingSystem::kObjectPath);
const QString kPlayer = QString::fromLatin1(MprisNowPlayingSystem::kPlayerInterface);
const QString kRoot = QString::fromLatin1(MprisNowPlayingSystem::kRootInterface);

// Records the PropertiesChanged and Seeked signals it is sent.
class SignalLog final : public QObject {
    Q_OBJECT
public:
    // One map per signal, in the order of arrival, holding only the values that signal named.
    std::vector<QVariantMap> changes;
    std::vector<qlonglong> seeks;

public slots:
    // PropertiesChanged is one signal for all interfaces of the object, so those of the root
    // interface are dropped here.
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface == kPlayer) changes.push_back(changed);
    }
    void seeked(qlonglong position) { seeks.push_back(position); }
};

// A call from the client connection, answered while this thread runs the
// event loop (the service lives on this same thread).
QDBusMessage callOn(QDBusConnection& client, const QString& service, const QString& interface, const QString& method,
                    const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, kPath, interface, method);
    message.setArguments(arguments);
    // A blocking call would stall this thread, and the service with it, until the timeout. The
    // call is sent asynchronously and the event loop runs until the reply is in; after 5000 ms
    // without one, the reply is an error message.
    QDBusPendingCall pending = client.asyncCall(message, 5000);
    test::runEventsUntil([&] { return pending.isFinished(); });
    return pending.reply();
}

// Properties.Get returns its value inside a D-Bus variant, which Qt hands over as a QDBusVariant.
// Any other value passes unchanged.
QVariant unwrap(const QVariant& value) {
    if (value.canConvert<QDBusVariant>()) return value.value<QDBusVariant>().variant();
    return value;
}

// A nested dictionary such as Metadata arrives as a QDBusArgument still to be demarshalled, and
// toMap() on that would give an empty map.
QVariantMap asMap(const QVariant& value) {
    const QVariant plain = unwrap(value);
    if (plain.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(plain.value<QDBusArgument>());
    return plain.toMap();
}

// Puts the service and its reader on two connections of one private bus, so the calls really cross
// the bus while both ends run on the test's thread. The source starts at 10 s of 120 s, playing;
// nothing is published until a test activates it.
class MprisTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bus = std::make_unique<test::PrivateSessionBus>();
        m_app = std::make_unique<QDBusConnection>(m_bus->connect("app"));
        m_client = std::make_unique<QDBusConnection>(m_bus->connect("client"));
        // The connection is supplied through a function, and the time comes from the manual clock.
        // The coordinator gets the same clock, so an extrapolated position moves only when a test
        // advances it.
        system = std::make_shared<MprisNowPlayingSystem>([this] { return *m_app; }, clock.function());
        coordinator = std::make_unique<NowPlayingCoordinator>(system, clock.function());
        source = std::make_shared<FakeNowPlayingSource>("Interview");
        source->m_duration.set(120);
        source->m_time.set(10);
        source->m_playing.set(true);
    }
    // Taken down against the order of creation: the system publishes on the app connection, and
    // both connections need the bus until they are gone.
    void TearDown() override {
        coordinator.reset();
        system.reset();
        m_client.reset();
        m_app.reset();
        m_bus.reset();
    }

    // Reads a property as a desktop would, by a call over the bus. The service can be named, for a
    // player that had to take another name.
    QVariant property(const QString& interface, const QString& name, const QString& service = kService) {
        const QDBusMessage reply =
            callOn(*m_client, service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                   {interface, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name.toStdString() << " " << reply.errorMessage().toStdString();
        // An error reply may carry no value or only a text. The check above has already recorded
        // the failure, and an empty list gives an invalid QVariant instead of a read past its end.
        return reply.arguments().isEmpty() ? QVariant() : unwrap(reply.arguments().first());
    }
    QDBusMessage call(const QString& method, const QVariantList& arguments = {}) {
        return callOn(*m_client, kService, kPlayer, method, arguments);
    }
    // The bus itself answers this, not the service, so a blocking question is possible without
    // running the event loop.
    bool registered(const QString& name) { return m_client->interface()->isServiceRegistered(name).value(); }
    // The empty service name accepts the signals from any sender, so listening also works for an
    // instance name. The log must outlive its use in the test, and its slots run only while events
    // are processed.
    void listen(SignalLog& log) {
        ASSERT_TRUE(m_client->connect(QString(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("PropertiesChanged"), &log,
                                      SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        ASSERT_TRUE(m_client->connect(QString(), kPath, kPlayer, QStringLiteral("Seeked"), &log, SLOT(seeked(qlonglong))));
    }

    // Stands still unless a test advances it, which makes the positions exact.
    ManualClock clock;
    std::unique_ptr<test::PrivateSessionBus> m_bus;
    std::unique_ptr<QDBusConnection> m_app;
    std::unique_ptr<QDBusConnection> m_client;
    std::shared_ptr<MprisNowPlayingSystem> system;
    std::unique_ptr<NowPlayingCoordinator> coordinator;
    // The fixture holds this reference on the test's behalf; one test drops it to let the source
    // die.
    std::shared_ptr<FakeNowPlayingSource> source;
};

// The bus name follows the activation: absent before it, held during it and given up after the
// deactivation.
TEST_F(MprisTest, TheNameIsHeldWhileASourceIsFollowedAndShowsItsTrack) {
    EXPECT_FALSE(registered(kService));
    coordinator->activate(source);
    ASSERT_EQ(system->serviceName(), kService);
    EXPECT_TRUE(registered(kService));

    EXPECT_EQ(property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Tovrin"));
    EXPECT_EQ(property(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("com.tovrin.mac"));
    for (const char* name : {"CanQuit", "CanRaise", "HasTrackList"})
        EXPECT_FALSE(property(kRoot, QString::fromLatin1(name)).toBool()) << name;

    const QVariantMap metadata = asMap(property(kPlayer, QStringLiteral("Metadata")));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Interview"));
    // MPRIS counts time in microseconds, so 120 s is 120'000'000.
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 120'000'000);
    EXPECT_TRUE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path().startsWith("/com/tovrin/mac/Track/"));
    EXPECT_EQ(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(property(kPlayer, QStringLiteral("Rate")).toDouble(), 1.0);
    for (const char* name : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"})
        EXPECT_TRUE(property(kPlayer, QString::fromLatin1(name)).toBool()) << name;
    // Position is extrapolated when asked: 10 s published, 2.5 s played since.
    EXPECT_EQ(property(kPlayer, QStringLiteral("Position")).toLongLong(), 10'000'000);
    // Only the clock moves; the source still says 10 s. The answer of 12.5 s must therefore come
    // from the time passed since publishing, at rate 1.
    clock.advance(2.5);
    EXPECT_EQ(property(kPlayer, QStringLiteral("Position")).toLongLong(), 12'500'000);

    // The source is named by its address, so only the one being followed can end the publication.
    coordinator->deactivate(source.get());
    EXPECT_TRUE(system->serviceName().isEmpty());
    EXPECT_FALSE(registered(kService));
}

// Sends the player methods over the bus and compares them with the calls that reach the source.
// Relative commands are resolved before that, so the source sees absolute times in seconds.
TEST_F(MprisTest, TheMediaControlsCommandsReachTheSource) {
    coordinator->activate(source);
    struct Case {
        const char* method;
        QVariantList arguments;
        const char* call;  // nullptr: ignored
    };
    // SetPosition names the track it is meant for, so the current identifier has to be read from
    // the published metadata.
    const QString track = asMap(property(kPlayer, QStringLiteral("Metadata")))
                              .value(QStringLiteral("mpris:trackid"))
                              .value<QDBusObjectPath>()
                              .path();
    // The rows start from 10 s. Next and Previous skip 5 s, to 15 and 5. Seek adds its offset and
    // is held within the track: −60 s ends at 0 and +600 s at 120. SetPosition isn't clamped but
    // ignored when it names another track, goes below 0 or, at 121 s, passes the end.
    const Case cases[] = {
        {"Pause", {}, "pause"},
        {"PlayPause", {}, "toggle"},
        {"Play", {}, "play"},
        {"Stop", {}, "pause"},
        {"Next", {}, "seek 15.000000"},
        {"Previous", {}, "seek 5.000000"},
        {"Seek", {qlonglong(5'000'000)}, "seek 15.000000"},
        {"Seek", {qlonglong(-60'000'000)}, "seek 0.000000"},
        {"Seek", {qlonglong(600'000'000)}, "seek 120.000000"},
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(30'000'000)}, "seek 30.000000"},
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/com/tovrin/mac/Track/999"))),
                         qlonglong(30'000'000)}, nullptr},
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(121'000'000)}, nullptr},
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(-1)}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // An earlier row may have moved or started the source, so its state is put back for this
        // one.
        source->m_time.set(10);
        source->m_playing.set(false);
        // Publishes the restored state before the command, so that an offset is counted from 10 s.
        coordinator->refresh();
        // Cleared last, so that the list holds only what the command itself causes.
        source->calls.clear();
        const QDBusMessage reply = call(QString::fromLatin1(c.method), c.arguments);
        // An ignored SetPosition is also answered with a normal reply and not with an error.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The lists are compared whole: a command that reached the source twice would fail as
        // well.
        EXPECT_EQ(source->calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

// The latest activation owns the controls, even though the first source was never deactivated.
TEST_F(MprisTest, AnotherActivationTakesTheCommandsOver) {
    auto audio = std::make_shared<FakeNowPlayingSource>("Song", 10, false);
    audio->m_time.set(30);
    coordinator->activate(source);
    coordinator->activate(audio);
    EXPECT_EQ(asMap(property(kPlayer, QStringLiteral("Metadata"))).value(QStringLiteral("xesam:title")).toString(),
              QStringLiteral("Song"));
    // 30 s less this source's own skip of 10 s gives 20 s; the first source's 5 s would give 25.
    ASSERT_EQ(call(QStringLiteral("Previous")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(source->calls.empty());
    EXPECT_EQ(audio->calls, std::vector<std::string>{"seek 20.000000"});  // the audio player's 10 s
    // The video player's deactivation now changes nothing.
    coordinator->deactivate(source.get());
    // The name is still held, because the deactivated source was no longer the one followed.
    EXPECT_EQ(system->serviceName(), kService);
    EXPECT_EQ(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
}

TEST_F(MprisTest, ACommandNothingCanActOnIsAnsweredWithAnError) {
    coordinator->activate(source);
    // Drops the test's reference to the source while it is still activated. This works only as
    // long as nothing else keeps the source alive; otherwise the command would still find it.
    source.reset();
    test::runPostedEvents();
    // The handler stays until the next activation, but has nobody to run.
    const QDBusMessage reply = call(QStringLiteral("Pause"));
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    // The error has a name of its own, so a client can tell this case from a timeout or an unknown
    // method.
    EXPECT_EQ(reply.errorName(), QString::fromLatin1(MprisNowPlayingSystem::kNoActionableItemError));
}

TEST_F(MprisTest, OnlyChangedValuesAreSignalledAndAJumpIsSeeked) {
    coordinator->activate(source);
    SignalLog log;
    listen(log);
    // One round trip: whatever the service sent before is delivered by now.
    (void)property(kPlayer, QStringLiteral("PlaybackStatus"));
    // Discards the signals of the activation itself, so the steps below start from an empty log.
    log.changes.clear();
    // The service's own count of signals from here on, compared at the end with those that
    // arrived.
    const int base = system->propertiesChangedCount();

    // Steady playback: the position moves, nothing is signalled.
    for (int i = 1; i <= 10; ++i) {
        // The clock and the source's time advance together by 0.5 s, so the reported time agrees
        // with the extrapolated one. After ten steps both stand at 15 s.
        clock.advance(0.5);
        source->m_time.set(10 + 0.5 * i);
        // Gives the coordinator its chance to react to the change; without this the empty log
        // would prove nothing.
        test::runPostedEvents();
    }
    EXPECT_TRUE(log.changes.empty());

    source->pause();
    ASSERT_TRUE(test::runEventsUntil([&] { return !log.changes.empty(); }));
    // The rate of a paused player stays the one it played at: only the status changed.
    EXPECT_EQ(log.changes.back().keys(), QStringList{QStringLiteral("PlaybackStatus")});
    EXPECT_EQ(log.changes.back().value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));

    // The source is paused at 15 s, so an offset of 20 s leads to 35 s. The signal carries this
    // new absolute position and not the offset.
    const QDBusMessage reply = call(QStringLiteral("Seek"), {qlonglong(20'000'000)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(test::runEventsUntil([&] { return !log.seeks.empty(); }));
    EXPECT_EQ(log.seeks.back(), 35'000'000);

    // The log isn't cleared here, because its full size is needed for the last check; the next
    // signal is recognised by growth.
    const auto before = log.changes.size();
    // No events run between the new rate and the start, and the last signal must carry both
    // changes.
    source->m_rate.set(2);
    source->play();
    ASSERT_TRUE(test::runEventsUntil([&] { return log.changes.size() > before; }));
    const QVariantMap changed = log.changes.back();
    EXPECT_EQ(changed.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(changed.value(QStringLiteral("Rate")).toDouble(), 2.0);
    // The track is the same, so its metadata isn't sent again. Position is left out because MPRIS
    // has clients extrapolate it and announces jumps through Seeked.
    EXPECT_FALSE(changed.contains(QStringLiteral("Metadata")));
    EXPECT_FALSE(changed.contains(QStringLiteral("Position")));
    // Equal counts mean that no signal was sent beyond those the log received.
    EXPECT_EQ(system->propertiesChangedCount() - base, int(log.changes.size()));
}

TEST_F(MprisTest, ATakenNameGetsTheInstanceSuffix) {
    // A third connection plays the part of another running instance and must own the name before
    // the activation.
    QDBusConnection other = m_bus->connect("other");
    ASSERT_TRUE(other.registerService(kService));
    coordinator->activate(source);
    // The process id makes the name unique, and the common prefix lets a desktop still find the
    // player.
    const QString expected = QStringLiteral("%1.instance%2").arg(kService).arg(QCoreApplication::applicationPid());
    EXPECT_EQ(system->serviceName(), expected);
    // Read under the longer name, since the plain one belongs to the other connection and has no
    // player behind it.
    EXPECT_EQ(property(kPlayer, QStringLiteral("PlaybackStatus"), expected).toString(), QStringLiteral("Playing"));
}

TEST_F(MprisTest, WithoutASessionBusNothingIsClaimedAndNothingFails) {
    // No socket exists at this path, so the connection comes back unconnected, as on a machine
    // without a session bus.
    auto offline = std::make_shared<MprisNowPlayingSystem>(
        [] { return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("offline")); });
    NowPlayingCoordinator lonely(offline);
    lonely.activate(source);
    EXPECT_TRUE(offline->serviceName().isEmpty());
    // The state is still kept inside the system; only publishing it is impossible.
    EXPECT_EQ(offline->playbackStatus(), QStringLiteral("Playing"));
    lonely.deactivate(source.get());
    // Qt keeps a named connection in a global registry until it is disconnected by that name, even
    // after the QDBusConnection objects are gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("offline"));
}

// A generated six-second video played by the least player.
class MprisPlayerTest : public MprisTest {
protected:
    // The clip is encoded once for the whole suite, since the tests only read it.
    static void SetUpTestSuite() {
        s_folder = new test::TempFolder;
        // 25 pictures a second for 6 s, with no sound track, so playing it doesn't depend on an
        // audio device.
        test::runFfmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -c:v libx264 -preset ultrafast "
                        "-pix_fmt yuv420p " + test::shellQuote((s_folder->path() / "clip.mp4").string()));
    }
    // Deleted here and not by a static destructor, so the folder is gone before the program begins
    // to shut down.
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::filesystem::path clip() { return s_folder->path() / "clip.mp4"; }
    static test::TempFolder* s_folder;
};
test::TempFolder* MprisPlayerTest::s_folder = nullptr;

// Runs the same path with a real player: bus call, coordinator, player, and the changed state back
// over the bus. Nothing is exact in real time, so the checks wait for a state or allow a margin.
TEST_F(MprisPlayerTest, TheLeastPlayerIsFollowedOverTheBus) {
    // The system's real clock: the player moves in real time.
    system = std::make_shared<MprisNowPlayingSystem>([this] { return *m_app; });
    // Rebuilt as well, because the fixture's coordinator still has the old system and the manual
    // clock.
    coordinator = std::make_unique<NowPlayingCoordinator>(system);
    // For video, with a skip of 5 s.
    auto player = std::make_shared<MediaFilePlayer>(MediaFilePlayer::Options{true, 5});
    player->load(clip(), "Generated clip");
    coordinator->activate(player);
    player->play();
    // The duration is known only after loading, which goes on while events run.
    ASSERT_TRUE(test::runEventsUntil([&] { return player->isPlaying() && player->duration() > 5; }));
    // The player's state and the published one change at different moments, so the bus is polled
    // separately.
    ASSERT_TRUE(test::runEventsUntil([&] {
        return property(kPlayer, QStringLiteral("PlaybackStatus")).toString() == QStringLiteral("Playing");
    }));
    const QVariantMap metadata = asMap(property(kPlayer, QStringLiteral("Metadata")));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Generated clip"));
    // In microseconds: 6 s, give or take 0.2 s for the container's rounding.
    EXPECT_NEAR(double(metadata.value(QStringLiteral("mpris:length")).toLongLong()), 6e6, 0.2e6);

    ASSERT_EQ(call(QStringLiteral("Pause")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(test::runEventsUntil([&] { return !player->isPlaying(); }));
    // The offset counts from where the pause left the player, at 0 or later, so the result is at
    // least 3 s. Being paused, it stays there for the checks that follow.
    ASSERT_EQ(call(QStringLiteral("Seek"), {qlonglong(3'000'000)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_GE(player->currentTime(), 3.0);
    ASSERT_TRUE(test::runEventsUntil([&] {
        return property(kPlayer, QStringLiteral("PlaybackStatus")).toString() == QStringLiteral("Paused");
    }));
    EXPECT_GE(property(kPlayer, QStringLiteral("Position")).toLongLong(), 3'000'000);
    ASSERT_EQ(call(QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(test::runEventsUntil([&] { return player->isPlaying(); }));
    coordinator->deactivate(player.get());
}

// Drives the service from outside: the tool serves the clip in one process, dbus-send controls it
// from another, and the test reads the tool's event lines to see what arrived.
TEST_F(MprisPlayerTest, TovrinDevServesAFixtureThatDbusSendControls) {
    QProcess serve;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the tool at the private bus; without it the child would use the desktop's real
    // session bus. The same environment goes to dbus-send.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    serve.setProcessEnvironment(environment);
    serve.start(QString::fromStdString(std::string(TOVRIN_BINARY_DIR) + "/bin/tovrin-dev"),
                {QStringLiteral("nowplaying"), QStringLiteral("serve"), QStringLiteral("--media"),
                 QString::fromStdString(clip().string()), QStringLiteral("--title"), QStringLiteral("Fixture")});
    ASSERT_TRUE(serve.waitForStarted(test::eventWaitMs()));
    std::vector<nlohmann::json> events;
    // The tool writes one JSON object per line. Only complete lines are taken, since parsing a
    // half-received one would throw.
    const auto readEvents = [&] {
        while (serve.canReadLine()) events.push_back(nlohmann::json::parse(serve.readLine().toStdString()));
    };
    // Waits for an event that fits. The whole list since the start is searched, so an event that
    // came in during an earlier wait counts too.
    const auto seen = [&](const std::function<bool(const nlohmann::json&)>& match) {
        return test::runEventsUntil([&] {
            // Lets QProcess collect output for up to 20 ms per round, which also keeps the loop
            // from spinning.
            serve.waitForReadyRead(20);
            readEvents();
            return std::any_of(events.begin(), events.end(), match);
        });
    };
    // The event's name is tested first, because a const json must not be indexed with a key it
    // doesn't have.
    ASSERT_TRUE(seen([](const nlohmann::json& e) { return e["event"] == "published" && e["isPlaying"] == true; }))
        << serve.readAllStandardError().toStdString();

    // Waiting without an event loop is possible here, as the service runs in another process and
    // can answer meanwhile. The printed reply is returned as text.
    const auto dbusSend = [&](const QStringList& arguments) {
        QProcess send;
        send.setProcessEnvironment(environment);
        send.start(QStringLiteral("dbus-send"),
                   QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=") + kService,
                               kPath} +
                       arguments);
        EXPECT_TRUE(send.waitForFinished(test::eventWaitMs()));
        EXPECT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
        return QString::fromUtf8(send.readAllStandardOutput());
    };
    const QString status = dbusSend({QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                     QStringLiteral("string:") + kPlayer, QStringLiteral("string:PlaybackStatus")});
    EXPECT_TRUE(status.contains(QStringLiteral("Playing"))) << status.toStdString();
    const QString metadata = dbusSend({QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                       QStringLiteral("string:") + kPlayer, QStringLiteral("string:Metadata")});
    EXPECT_TRUE(metadata.contains(QStringLiteral("Fixture"))) << metadata.toStdString();
    dbusSend({kPlayer + QStringLiteral(".Pause")});
    // Two events are awaited: the command shows that the call arrived, and the publication that
    // the paused state was made known.
    ASSERT_TRUE(seen([](const nlohmann::json& e) { return e["event"] == "command" && e["command"] == "pause"; }));
    ASSERT_TRUE(seen([](const nlohmann::json& e) { return e["event"] == "published" && e["isPlaying"] == false; }));
    // Seek takes a signed 64-bit number of microseconds, here 2 s. dbus-send needs the type
    // spelled out, or the signature wouldn't match.
    dbusSend({kPlayer + QStringLiteral(".Seek"), QStringLiteral("int64:2000000")});
    ASSERT_TRUE(seen([](const nlohmann::json& e) { return e["event"] == "command" && e["command"] == "seek"; }));

    // On Unix this sends SIGTERM. The tool has to catch it and leave by itself: death by the
    // signal would be reported as CrashExit, not NormalExit.
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(test::eventWaitMs()));
    EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serve.exitCode(), 0) << serve.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace tovrin

#include "mpris_now_playing_system_test.moc"
