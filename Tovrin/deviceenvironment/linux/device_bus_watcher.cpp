/*
 * Listens on D-Bus for sleep and power-profile changes, keeps the low-power flag current and posts
 * events into the hub. The watcher owns a thread and a receiver object that lives on it; bus
 * setup, signal handling and teardown run there through blocking calls. The atomic flag is shared
 * between the receiver, which writes it, and whoever samples the device.
 */
#include "Tovrin/deviceenvironment/device_bus_watcher.h"

#include "Tovrin/deviceenvironment/detail/device_bus_receiver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>

namespace tovrin {
namespace detail {

DeviceBusReceiver::DeviceBusReceiver(std::shared_ptr<DeviceEnvironmentHub> hub, std::shared_ptr<std::atomic<bool>> lowPowerMode,
                                     std::optional<std::string> busAddress, QString connectionName)
    : m_hub(std::move(hub)), m_lowPowerMode(std::move(lowPowerMode)), m_busAddress(std::move(busAddress)),
      m_connectionName(std::move(connectionName)) {}

// Runs on the watcher's thread. Signals are connected before the profile is read, so a change made
// in between still arrives as a signal. False means no bus connection; a missing profile daemon
// still gives true and leaves the flag as it was.
bool DeviceBusReceiver::start() {
    QDBusConnection bus = m_busAddress ? QDBusConnection::connectToBus(QString::fromStdString(*m_busAddress), m_connectionName)
                                       : QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName);
    if (!bus.isConnected()) return false;
    // Naming the services means only their owners' signals count, not any peer's.
    bus.connect(QString::fromLatin1(kLogindService), QString::fromLatin1(kLogindPath), QString::fromLatin1(kLogindManager),
                QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    bus.connect(QString::fromLatin1(kProfilesService), QString::fromLatin1(kProfilesPath),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // The initial profile; a round trip that also orders our match rules before any later signal.
    auto get = QDBusMessage::createMethodCall(QString::fromLatin1(kProfilesService), QString::fromLatin1(kProfilesPath),
                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kProfilesInterface) << QStringLiteral("ActiveProfile");
    // The constructor is blocked during this call, so the 1000 ms limit also bounds how long its
    // caller waits for the profile.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        applyProfile(qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toString(), false);
    else
        bus.interface()->isServiceRegistered(QString::fromLatin1(kLogindService));  // round trip only
    return true;
}

void DeviceBusReceiver::finish() { QDBusConnection::disconnectFromBus(m_connectionName); }

void DeviceBusReceiver::onPrepareForSleep(bool start) {
    m_hub->post(start ? DeviceEnvironmentEvent::willSleep() : DeviceEnvironmentEvent::didWake());
}

void DeviceBusReceiver::onPropertiesChanged(const QString& interfaceName, const QVariantMap& changed, const QStringList&) {
    // PropertiesChanged reports on any interface of the object, so other interfaces are filtered
    // out by name.
    if (interfaceName != QLatin1String(kProfilesInterface)) return;
    if (auto it = changed.find(QStringLiteral("ActiveProfile")); it != changed.end()) applyProfile(it->toString(), true);
}

// The flag is stored before the event is posted, so a handler that reads it on powerStateChanged
// sees the new value. The initial read passes false because it is no change.
void DeviceBusReceiver::applyProfile(const QString& profile, bool announce) {
    m_lowPowerMode->store(profile == QLatin1String(kPowerSaverProfile));
    if (announce) m_hub->post(DeviceEnvironmentEvent::powerStateChanged());
}

}  // namespace detail

DeviceBusWatcher::DeviceBusWatcher(std::shared_ptr<DeviceEnvironmentHub> hub, std::optional<std::string> busAddress)
    : m_lowPowerMode(std::make_shared<std::atomic<bool>>(false)) {
    // The watcher's thread needs an event loop, which Qt refuses without an application object.
    if (!QCoreApplication::instance()) return;
    // Qt finds connections by name; the object's address keeps the names of watchers alive at the
    // same time distinct.
    const QString name = QStringLiteral("tovrin-device-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("DeviceBusWatcher"));
    m_receiver = new detail::DeviceBusReceiver(std::move(hub), m_lowPowerMode, std::move(busAddress), name);
    // The receiver must belong to the new thread before start is invoked, so that its slots run in
    // that thread's event loop.
    m_receiver->moveToThread(m_thread);
    m_thread->start();
    // Blocking until start returns means m_connected and the first flag value are set when the
    // constructor ends.
    QMetaObject::invokeMethod(m_receiver, &detail::DeviceBusReceiver::start, Qt::BlockingQueuedConnection, &m_connected);
}

// Must not run on the watcher's own thread, where the blocking calls would wait for themselves;
// hub handlers for bus events run there.
DeviceBusWatcher::~DeviceBusWatcher() {
    if (!m_thread) return;
    // The connection is closed and the receiver deleted on their own thread while its event loop
    // still runs; after quit these blocking calls would never be answered.
    QMetaObject::invokeMethod(m_receiver, &detail::DeviceBusReceiver::finish, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(m_receiver, [receiver = m_receiver] { delete receiver; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

}  // namespace tovrin
