/*
 * Runs DeviceBusWatcher against a private dbus-daemon that the fixture starts for each of its
 * cases, so the services of the real machine play no part. The connection m_standIn claims the
 * well-known service names and emits their signals, while the watcher opens its own connection to
 * the same address. What the watcher learns shows up in two places: events that pass through a
 * DeviceEnvironmentHub to a monitor's stream, and the low power flag that snapshot captures read.
 * The cases open their stream before sending a signal, so that no event can come too early to be
 * seen.
 */
#include "Tovrin/intelligence/intelligence.h"

#include "tests/support/object_thread.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QThread>

#include <filesystem>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// Stands in for power-profiles-daemon: one readable property.
class StandInProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)
public:
    QString activeProfile() const { return m_profile; }
    QString m_profile = QStringLiteral("balanced");
};

void ensureCoreApplication() {
    // A process may hold one QCoreApplication at a time. Both the fixture and the case without a
    // bus come here, so whichever runs first creates it and later calls return at once.
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps a reference to argc and uses the argv pointers for as long as it
    // lives, hence static storage for all three.
    static int argc = 1;
    static char name[] = "tovrin_intelligence_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

class DeviceBusWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        // With --nofork the daemon stays the direct child of this QProcess, so terminate() in
        // stopDaemon() reaches it. With --print-address it writes the address of its socket to
        // standard output, which is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(m_daemon.waitForStarted(test::eventWaitMs())) << "dbus-daemon is needed for this test";
        ASSERT_TRUE(m_daemon.waitForReadyRead(test::eventWaitMs()));
        // The printed line ends in a newline that is not part of the address, so it has to be
        // trimmed before anything connects with it.
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
        m_standIn = QDBusConnection::connectToBus(m_address, QStringLiteral("device-stand-in"));
        ASSERT_TRUE(m_standIn.isConnected());
    }
    void TearDown() override {
        // PowerSaverProfileIsCachedForCapture has already dropped this connection and stopped the
        // daemon by the time it gets here. Dropping an unknown name does nothing, and stopDaemon()
        // returns early for a process that has ended.
        QDBusConnection::disconnectFromBus(QStringLiteral("device-stand-in"));
        stopDaemon();
    }
    void stopDaemon() {
        if (m_daemon.state() == QProcess::NotRunning) return;
        m_daemon.terminate();
        m_daemon.waitForFinished(test::eventWaitMs());
    }
    void emitSignal(const char* path, const char* interface, const char* member, const QVariantList& arguments) {
        auto message = QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(member));
        message.setArguments(arguments);
        // A failed ASSERT leaves this helper but not the calling test, which carries on and then
        // fails at its own wait for the event.
        ASSERT_TRUE(m_standIn.send(message));
    }
    void switchProfile(StandInProfiles& profiles, const QString& profile) {
        // The property changes before the signal goes out, so a receiver that answers the signal
        // with a fresh Get reads the same value as one that takes it from the signal's map.
        profiles.m_profile = profile;
        // PropertiesChanged carries the interface name, a map of changed properties with their new
        // values, and a list of properties that changed without a value, which is empty here.
        emitSignal("/net/hadess/PowerProfiles", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                   {QStringLiteral("net.hadess.PowerProfiles"), QVariantMap{{QStringLiteral("ActiveProfile"), profile}}, QStringList{}});
    }

    QProcess m_daemon;
    QString m_address;
    // QDBusConnection has no default constructor, so the member starts as a handle without an open
    // connection, and SetUp() replaces it.
    QDBusConnection m_standIn{QString()};
};

TEST_F(DeviceBusWatcherTest, PrepareForSleepBecomesWillSleepAndDidWake) {
    ASSERT_TRUE(m_standIn.registerService(QStringLiteral("org.freedesktop.login1")));
    auto hub = std::make_shared<DeviceEnvironmentHub>();
    DeviceEnvironmentMonitor monitor(hub);
    auto stream = monitor.events();
    DeviceBusWatcher watcher(hub, m_address.toStdString());
    ASSERT_TRUE(watcher.isConnected());
    // One signal serves both directions: its argument is true before the machine sleeps and false
    // after it wakes.
    emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {true});
    emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {false});
    EXPECT_EQ(stream->next(5s), DeviceEnvironmentEvent::willSleep());
    EXPECT_EQ(stream->next(5s), DeviceEnvironmentEvent::didWake());
}

TEST_F(DeviceBusWatcherTest, SignalsFromAPeerThatDoesNotOwnTheServiceAreIgnored) {
    auto hub = std::make_shared<DeviceEnvironmentHub>();
    DeviceEnvironmentMonitor monitor(hub);
    auto stream = monitor.events();
    DeviceBusWatcher watcher(hub, m_address.toStdString());
    // No connection owns the login1 name yet, so the watcher has to drop this signal although
    // path, interface and member all match.
    emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {true});
    ASSERT_TRUE(m_standIn.registerService(QStringLiteral("org.freedesktop.login1")));
    emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {false});
    // The bus keeps the order of messages from one sender. Had the first signal been accepted,
    // willSleep would stand ahead of didWake in the stream and be returned here.
    EXPECT_EQ(stream->next(5s), DeviceEnvironmentEvent::didWake()) << "the unowned willSleep must not arrive";
}

TEST_F(DeviceBusWatcherTest, PowerSaverProfileIsCachedForCapture) {
    StandInProfiles profiles;
    profiles.m_profile = QStringLiteral("power-saver");
    // The stand-in answers Get on its own thread while this one waits for the watcher.
    test::ObjectThread standInThread(profiles);
    ASSERT_TRUE(m_standIn.registerObject(QStringLiteral("/net/hadess/PowerProfiles"), &profiles, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(m_standIn.registerService(QStringLiteral("net.hadess.PowerProfiles")));
    auto hub = std::make_shared<DeviceEnvironmentHub>();
    DeviceEnvironmentMonitor monitor(hub);
    auto stream = monitor.events();
    DeviceBusWatcher watcher(hub, m_address.toStdString());
    // The sysfs root does not exist, so the watcher's shared flag is the one device reading these
    // captures are given.
    const DeviceEnvironmentReaders readers{"/nonexistent-sysfs", watcher.lowPowerModeFlag()};
    // There is no wait before this check, so the first profile read has to be complete when the
    // watcher's constructor returns.
    EXPECT_TRUE(DeviceEnvironmentSnapshot::capture("/tmp/x", readers).lowPowerMode) << "initial profile read at start";

    switchProfile(profiles, QStringLiteral("performance"));
    // The event doubles as the sign that the flag is up to date. If the watcher posted first and
    // stored the flag afterwards, the capture on the next line could still see the old value.
    EXPECT_EQ(stream->next(5s), DeviceEnvironmentEvent::powerStateChanged());
    EXPECT_FALSE(DeviceEnvironmentSnapshot::capture("/tmp/x", readers).lowPowerMode);
    // Puts the flag back to true, so the check after the bus is gone cannot pass merely because a
    // lost connection reads as false.
    switchProfile(profiles, QStringLiteral("power-saver"));
    EXPECT_EQ(stream->next(5s), DeviceEnvironmentEvent::powerStateChanged());

    // With the bus gone, capture still answers from the cache: it makes no bus call.
    QDBusConnection::disconnectFromBus(QStringLiteral("device-stand-in"));
    stopDaemon();
    EXPECT_TRUE(DeviceEnvironmentSnapshot::capture("/tmp/x", readers).lowPowerMode);
}

TEST_F(DeviceBusWatcherTest, TheSchedulersOwnSnapshotsSeeThePowerSaverProfile) {
    // The process's device source reaches the "system" bus once, on first use;
    // no other case of this binary uses it.
    test::ScopedEnvironment systemBus("DBUS_SYSTEM_BUS_ADDRESS", m_address.toStdString());
    StandInProfiles profiles;
    profiles.m_profile = QStringLiteral("power-saver");
    test::ObjectThread standInThread(profiles);
    ASSERT_TRUE(m_standIn.registerObject(QStringLiteral("/net/hadess/PowerProfiles"), &profiles, QDBusConnection::ExportAllProperties));
    // The service has to be on the bus before the process-wide source is first used, because the
    // first expectations below read the profile without waiting for an event.
    ASSERT_TRUE(m_standIn.registerService(QStringLiteral("net.hadess.PowerProfiles")));

    test::TempFolder support;
    // No snapshot provider: the scheduler samples the device itself. It asks
    // for no free space, which would come first on a nearly full disk.
    auto configuration = AdaptiveIntelligenceScheduler::forApplication(support.path().string(), {});
    configuration.policy.minimumFreeDiskBytes = 0;
    AdaptiveIntelligenceScheduler scheduler(std::move(configuration));
    IntelligenceResourceProfile resources;
    resources.defersInLowPowerMode = true;
    // The clip is never written. A capture looks at the folder that holds the location, and that
    // folder exists.
    const std::string source = (support / "clip.mov").string();
    EXPECT_TRUE(scheduler.environmentSnapshot(source, resources).lowPowerMode);
    EXPECT_TRUE(DeviceEnvironmentSource::process().capture(source).lowPowerMode) << "the same source for every caller";
    for (auto priority : {LibraryIntelligencePriority::maintenance, LibraryIntelligencePriority::nearline}) {
        LibraryIntelligenceWork work;
        work.priority = priority;
        EXPECT_EQ(scheduler.deferralDecision(work, resources, source).reason, IntelligenceDeferralReason::lowPowerMode)
            << static_cast<int>(priority);
    }

    // A profile change reaches the source's hub and the next snapshot.
    DeviceEnvironmentMonitor monitor(DeviceEnvironmentSource::process().hub());
    // The stream is subscribed before the switch below, otherwise the event could be posted with
    // nobody listening.
    auto stream = monitor.events();
    switchProfile(profiles, QStringLiteral("balanced"));
    EXPECT_EQ(stream->next(5s), DeviceEnvironmentEvent::powerStateChanged());
    EXPECT_FALSE(scheduler.environmentSnapshot(source, resources).lowPowerMode);
}

TEST(DeviceBusWatcherWithoutBus, StaysQuietAndFalse) {
    ensureCoreApplication();
    auto hub = std::make_shared<DeviceEnvironmentHub>();
    // No socket exists at this path, so connecting fails. The constructor must still finish, and
    // the flag must be a valid pointer that reads false, since it is dereferenced below.
    DeviceBusWatcher watcher(hub, std::string("unix:path=/nonexistent/tovrin-bus"));
    EXPECT_FALSE(watcher.isConnected());
    EXPECT_FALSE(watcher.lowPowerModeFlag()->load());
}

}  // namespace

#include "device_bus_watcher_test.moc"
