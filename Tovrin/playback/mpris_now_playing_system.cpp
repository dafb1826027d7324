/*
 * Shows the last published snapshot as an MPRIS player on the session bus and turns bus calls into
 * commands for the handler. publish and setCommandHandler share one order: take the properties as
 * they were, change the state, let claimOrRelease take or give up the bus name, then let announce
 * send the difference. Between snapshots the position is worked out from m_snapshot, m_publishedAt
 * and the clock. Calls from the bus end in runCommand or refuse, or are dropped when setPosition
 * finds them out of date or out of range.
 */
#include "Tovrin/playback/mpris_now_playing_system.h"

#include "Tovrin/playback/detail/mpris_adaptors.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovrin {
namespace {

// 1.5 s gives 1500000. The negated test also sends NaN to 0, and the upper limit catches values,
// infinity among them, whose cast to qlonglong would be undefined.
qlonglong microseconds(double seconds) {
    const double us = std::round(seconds * 1e6);
    if (!(us > 0)) return 0;
    if (us >= double(std::numeric_limits<qlonglong>::max())) return std::numeric_limits<qlonglong>::max();
    return qlonglong(us);
}

// A steady clock, so setting the system time does not move the shown position.
std::chrono::steady_clock::time_point steadyNow() { return std::chrono::steady_clock::now(); }

}  // namespace

MprisNowPlayingSystem::MprisNowPlayingSystem(ConnectionSource connection, Clock now)
    : m_connectionSource(std::move(connection)), m_now(now ? std::move(now) : Clock(steadyNow)) {}

MprisNowPlayingSystem::~MprisNowPlayingSystem() {
    // After the application object the bus is gone with the process anyway.
    if (!QCoreApplication::instance()) return;
    // With neither handler nor snapshot left, claimOrRelease takes its release branch.
    m_handler = nullptr;
    m_snapshot.reset();
    claimOrRelease();
}

QVariantMap MprisNowPlayingSystem::metadata() const {
    if (!m_snapshot) return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kNoTrack)))}};
    return {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/com/tovrin/mac/Track/%1").arg(m_track)))},
        {QStringLiteral("xesam:title"), QString::fromStdString(m_snapshot->title)},
        {QStringLiteral("mpris:length"), microseconds(m_snapshot->duration)},
    };
}

QString MprisNowPlayingSystem::playbackStatus() const {
    if (!m_snapshot) return QStringLiteral("Stopped");
    return m_snapshot->isPlaying ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

// Also falls back when a snapshot says it is playing at rate 0. Before anything has played the
// answer is 1.
double MprisNowPlayingSystem::rate() const {
    // MPRIS has no rate 0: a paused player shows the rate it played at.
    return m_snapshot && m_snapshot->isPlaying && m_snapshot->rate > 0 ? double(m_snapshot->rate) : m_lastPlayingRate;
}

// Published at 30 s with rate 1.5 and asked 4 s later, this gives 36 s, or 35 s if the duration is
// 35. A duration of 0 sets no limit.
qlonglong MprisNowPlayingSystem::positionMicroseconds() const {
    if (!m_snapshot) return 0;
    double seconds = m_snapshot->elapsed;
    if (m_snapshot->isPlaying)
        seconds += std::chrono::duration<double>(m_now() - m_publishedAt).count() * double(m_snapshot->rate);
    if (m_snapshot->duration > 0) seconds = std::min(seconds, m_snapshot->duration);
    return microseconds(seconds);
}

QVariantMap MprisNowPlayingSystem::playerProperties() const {
    // Position is read on demand and CanControl is never signalled (MPRIS).
    const bool can = canControl();
    // Minimum and maximum both follow the current rate, which leaves clients no other rate to
    // choose.
    return {{QStringLiteral("PlaybackStatus"), playbackStatus()}, {QStringLiteral("Rate"), rate()},
            {QStringLiteral("MinimumRate"), rate()},               {QStringLiteral("MaximumRate"), rate()},
            {QStringLiteral("Metadata"), metadata()},               {QStringLiteral("CanGoNext"), can},
            {QStringLiteral("CanGoPrevious"), can},                 {QStringLiteral("CanPlay"), can},
            {QStringLiteral("CanPause"), can},                      {QStringLiteral("CanSeek"), can}};
}

void MprisNowPlayingSystem::publish(const std::optional<NowPlayingSnapshot>& snapshot) {
    const QVariantMap before = playerProperties();
    // One reading serves both the jump test and m_publishedAt, so no time falls between them.
    const auto now = m_now();
    bool jumped = false;
    if (snapshot) {
        // The title alone tells tracks apart: a new one, or the first snapshot after none, gets a
        // new track id and is not tested for a jump.
        if (!m_snapshot || m_snapshot->title != snapshot->title) {
            ++m_track;
        } else {
            const double extrapolated =
                m_snapshot->elapsed +
                (m_snapshot->isPlaying ? std::chrono::duration<double>(now - m_publishedAt).count() * double(m_snapshot->rate) : 0);
            // Published at 10 s with rate 1, a snapshot 2 s later is expected at 12 s: 12.4 is
            // drift, 20 is a jump.
            jumped = std::fabs(snapshot->elapsed - extrapolated) > kJumpSeconds;
        }
        if (snapshot->isPlaying && snapshot->rate > 0) m_lastPlayingRate = snapshot->rate;
    }
    m_snapshot = snapshot;
    m_publishedAt = now;
    // The name has to be settled before announce, which sends nothing without one.
    claimOrRelease();
    announce(before);
    if (jumped && !m_serviceName.isEmpty()) emit seeked(microseconds(snapshot->elapsed));
}

void MprisNowPlayingSystem::setCommandHandler(CommandHandler handler, double) {
    // Skips go through the handler, which knows the interval; MPRIS has no
    // preferred interval to announce.
    const QVariantMap before = playerProperties();
    // Dropping the handler while a snapshot is shown keeps the name, but the Can properties turn
    // false and are announced.
    m_handler = std::move(handler);
    claimOrRelease();
    announce(before);
}

void MprisNowPlayingSystem::announce(const QVariantMap& before) {
    if (m_serviceName.isEmpty() || !m_connection) return;
    QVariantMap changed;
    const QVariantMap after = playerProperties();
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The empty list is that of properties invalidated without a value; the changed ones all carry
    // theirs.
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    if (m_connection->send(signal)) ++m_propertiesChangedCount;
}

// Does nothing when the name is already held and wanted, or neither. A claim that fails leaves
// m_serviceName empty, so the next publish or setCommandHandler tries again.
void MprisNowPlayingSystem::claimOrRelease() {
    const bool wanted = m_handler || m_snapshot;
    if (wanted && m_serviceName.isEmpty()) {
        if (!m_connection) m_connection = m_connectionSource();
        if (!m_connection->isConnected()) return;  // no session bus: nothing to show on
        // Made once and kept through later releases and claims. The adaptors must be children of
        // the object before it is registered, as ExportAdaptors exports those it finds there.
        if (!m_busObject) {
            m_busObject = new QObject(this);
            new detail::MprisRootAdaptor(m_busObject);
            new detail::MprisPlayerAdaptor(m_busObject, *this);
        }
        // The object goes up before the name, so a client that sees the name appear finds a player
        // behind it.
        if (!m_connection->registerObject(QString::fromLatin1(kObjectPath), m_busObject,
                                          QDBusConnection::ExportAdaptors))
            return;
        // If the plain name is taken, process 4242 tries the one ending in ".instance4242".
        for (const QString& name : {QString::fromLatin1(kServiceName),
                                    QStringLiteral("%1.instance%2").arg(QString::fromLatin1(kServiceName))
                                        .arg(QCoreApplication::applicationPid())}) {
            if (m_connection->registerService(name)) {
                m_serviceName = name;
                return;
            }
        }
        // Neither name was to be had: the path is freed so that a later attempt can register it
        // again.
        m_connection->unregisterObject(QString::fromLatin1(kObjectPath));
    } else if (!wanted && !m_serviceName.isEmpty()) {
        m_connection->unregisterService(m_serviceName);
        m_connection->unregisterObject(QString::fromLatin1(kObjectPath));
        m_serviceName.clear();
    }
}

void MprisNowPlayingSystem::refuse(const QDBusMessage& message) {
    // Keeps Qt D-Bus from sending its automatic empty reply, which the caller would take for
    // success.
    message.setDelayedReply(true);
    if (m_connection)
        m_connection->send(message.createErrorReply(QString::fromLatin1(kNoActionableItemError),
                                                    QStringLiteral("Nothing is playing in Tovrin.")));
}

void MprisNowPlayingSystem::runCommand(const NowPlayingCommand& command, const QDBusMessage& message) {
    // The bus delivers calls on this (the main) thread: the handler runs
    // here, and the reply never waits for another thread.
    if (!m_handler || !m_handler(command)) refuse(message);
}

// An offset of -10 s at 8 s seeks to 0; one past a known duration seeks to the end.
void MprisNowPlayingSystem::seekBy(qlonglong offsetMicroseconds, const QDBusMessage& message) {
    if (!m_snapshot) return refuse(message);
    double target = double(positionMicroseconds()) / 1e6 + double(offsetMicroseconds) / 1e6;
    target = std::max(target, 0.0);
    if (m_snapshot->duration > 0) target = std::min(target, m_snapshot->duration);
    runCommand(NowPlayingCommand::seek(target), message);
}

void MprisNowPlayingSystem::setPosition(const QDBusObjectPath& track, qlonglong positionMicroseconds,
                                        const QDBusMessage& message) {
    // MPRIS: a stale track id, or a position outside the track, is ignored.
    if (!m_snapshot) return refuse(message);
    const QVariant current = metadata().value(QStringLiteral("mpris:trackid"));
    // A client still holding track 3 after a new title made it 4 would otherwise move the wrong
    // file. The call returns without an error.
    if (track.path() != current.value<QDBusObjectPath>().path()) return;
    if (positionMicroseconds < 0) return;
    // Compared in the same rounded microseconds that metadata shows as mpris:length, so a seek to
    // exactly that value is accepted.
    if (m_snapshot->duration > 0 && positionMicroseconds > microseconds(m_snapshot->duration)) return;
    runCommand(NowPlayingCommand::seek(double(positionMicroseconds) / 1e6), message);
}

}  // namespace tovrin
