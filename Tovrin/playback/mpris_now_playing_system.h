#pragma once
// Now Playing on the Linux desktop: an MPRIS2 media player on the session
// bus ("org.mpris.MediaPlayer2.tovrin", or with ".instance<pid>" appended
// when another process holds it; object "/org/mpris/MediaPlayer2"), which
// the desktop's media controls and media keys talk to.
//
//   MprisNowPlayingSystem system([] { return QDBusConnection::sessionBus(); });
//   system.setCommandHandler(handler, 5);   // claims the name
//   system.publish(snapshot);               // Metadata, PlaybackStatus, Rate
//   system.setCommandHandler(nullptr, 0);   // with nothing published: releases it
//
// The name is held only while a command handler is set or a snapshot is
// shown, so a process that plays nothing never appears. Position is
// extrapolated from the last snapshot when asked and never signalled;
// Seeked is sent when a snapshot's position jumps away from it.
// PropertiesChanged carries only values that changed. Commands arrive on
// the main thread and run the handler there; a handler that cannot act
// answers the call with an error. Main thread only.

#include "Tovrin/playback/now_playing.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class QDBusMessage;
class QDBusObjectPath;

namespace tovrin {

class MprisNowPlayingSystem final : public QObject, public NowPlayingSystem {
    Q_OBJECT
public:
    using ConnectionSource = std::function<QDBusConnection()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.tovrin";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
    static constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
    static constexpr const char* kIdentity = "Tovrin";
    // The application's desktop file name, without ".desktop".
    static constexpr const char* kDesktopEntry = "com.tovrin.mac";
    static constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    // The error of a command nothing could act on.
    static constexpr const char* kNoActionableItemError = "com.tovrin.mac.NowPlaying.Error.NoActionableItem";
    // A published position this far from the extrapolated one is a jump.
    static constexpr double kJumpSeconds = 1.5;

    // connection is asked the first time the name is claimed.
    explicit MprisNowPlayingSystem(ConnectionSource connection, Clock now = {});
    ~MprisNowPlayingSystem() override;

    void publish(const std::optional<NowPlayingSnapshot>& snapshot) override;
    void setCommandHandler(CommandHandler handler, double skipIntervalSeconds) override;

    // The name held on the bus; empty while none is (or the bus is out of reach).
    const QString& serviceName() const { return m_serviceName; }
    // PropertiesChanged signals sent so far.
    int propertiesChangedCount() const { return m_propertiesChangedCount; }
    const std::optional<NowPlayingSnapshot>& shownSnapshot() const { return m_snapshot; }

    // What the bus object shows; also read by its adaptors.
    QVariantMap metadata() const;
    QString playbackStatus() const;
    double rate() const;
    qlonglong positionMicroseconds() const;
    bool canControl() const { return bool(m_handler); }

    // The bus calls, from the adaptors.
    void runCommand(const NowPlayingCommand& command, const QDBusMessage& message);
    void seekBy(qlonglong offsetMicroseconds, const QDBusMessage& message);
    void setPosition(const QDBusObjectPath& track, qlonglong positionMicroseconds, const QDBusMessage& message);

signals:
    // The Player interface's Seeked, sent by its adaptor.
    void seeked(qlonglong positionMicroseconds);

private:
    QVariantMap playerProperties() const;
    void announce(const QVariantMap& before);
    void claimOrRelease();
    void refuse(const QDBusMessage& message);

    ConnectionSource m_connectionSource;
    Clock m_now;
    std::optional<QDBusConnection> m_connection;
    QObject* m_busObject = nullptr;  // owned: the registered object that holds both adaptors
    QString m_serviceName;
    CommandHandler m_handler;
    std::optional<NowPlayingSnapshot> m_snapshot;
    std::chrono::steady_clock::time_point m_publishedAt{};
    double m_lastPlayingRate = 1;
    quint64 m_track = 0;
    int m_propertiesChangedCount = 0;
};

}  // namespace tovrin
