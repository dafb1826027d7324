#pragma once
// A private D-Bus session bus for one test: its own dbus-daemon, started on
// construction and ended on destruction, so nothing reaches the user's bus.
//
//   PrivateSessionBus bus;
//   QDBusConnection client = bus.connect("client");
//   waitUntil([&] { return fake.calls.size() == 1; });
//
// Needs a QCoreApplication.

#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace tovrin::test {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                               QStringLiteral("--print-address=1")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(eventWaitMs())) throw std::runtime_error("dbus-daemon did not start");
        while (!m_daemon.canReadLine()) {
            if (!m_daemon.waitForReadyRead(eventWaitMs())) throw std::runtime_error("dbus-daemon printed no address");
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus() {
        for (const QString& name : m_names) QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(eventWaitMs())) m_daemon.kill();
        m_daemon.waitForFinished(eventWaitMs());
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const QString& address() const { return m_address; }

    // A new connection to the bus under a name unique to this bus.
    QDBusConnection connect(const QString& role) {
        const QString name = QStringLiteral("tovrin-test-%1-%2").arg(m_address.section(QLatin1Char('='), -1), role);
        m_names << name;
        QDBusConnection connection = QDBusConnection::connectToBus(m_address, name);
        if (!connection.isConnected()) throw std::runtime_error("could not connect to the private bus");
        return connection;
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

// Runs the event loop until the condition holds; false after timeoutMs.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = eventWaitMs()) {
    return runEventsUntil(condition, timeoutMs);
}

}  // namespace tovrin::test
