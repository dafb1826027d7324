/*
 * Exposes the now-playing state and controls on D-Bus through two Qt adaptors attached to one
 * object. The root adaptor answers with fixed values, while the player adaptor reads its changing
 * properties from MprisNowPlayingSystem at each request and forwards method calls to it. Neither
 * keeps playback state of its own, so the system object remains the one source for what clients
 * see. Its seeked signal travels the other way, out through Seeked.
 */
#pragma once
// The two MPRIS interfaces of the bus object, over MprisNowPlayingSystem.
// Internal to mpris_now_playing_system.cpp.

#include "Tovrin/playback/mpris_now_playing_system.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

namespace tovrin::detail {

// Every property here is constant for the life of the object, so no change notification is needed.
// The capitalised property and slot names are what clients see on the bus, so renaming one changes
// the interface.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // The object becomes the adaptor's QObject parent and deletes it, so the adaptor must be
    // created with new.
    explicit MprisRootAdaptor(QObject* object) : QDBusAbstractAdaptor(object) {}

    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QString::fromLatin1(MprisNowPlayingSystem::kIdentity); }
    QString desktopEntry() const { return QString::fromLatin1(MprisNowPlayingSystem::kDesktopEntry); }
    // Empty lists tell clients that there is nothing they can ask OpenUri to open.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    // CanRaise and CanQuit are false: both do nothing.
    void Raise() {}
    void Quit() {}
};

// The properties have no WRITE accessor, so clients can read Rate and Volume but not set them.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canControl)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    // The system is held by reference and must outlive calls to this adaptor. Connecting its
    // signal to Seeked is what puts a position jump on the bus, because Qt relays an adaptor's
    // signals.
    MprisPlayerAdaptor(QObject* object, MprisNowPlayingSystem& system) : QDBusAbstractAdaptor(object), m_system(system) {
        connect(&system, &MprisNowPlayingSystem::seeked, this, &MprisPlayerAdaptor::Seeked);
    }

    QString playbackStatus() const { return m_system.playbackStatus(); }
    // Also serves MinimumRate and MaximumRate, so the range shown to clients is the single current
    // rate.
    double rate() const { return m_system.rate(); }
    QVariantMap metadata() const { return m_system.metadata(); }
    double volume() const { return 1.0; }
    // MPRIS counts positions in microseconds: 1.5 seconds is 1500000.
    qlonglong position() const { return m_system.positionMicroseconds(); }
    // One answer stands behind all six Can properties, so they switch together.
    bool canControl() const { return m_system.canControl(); }

public slots:
    // Qt D-Bus fills in a trailing QDBusMessage parameter itself; it is not part of the method's
    // signature on the bus.
    void Play(const QDBusMessage& message) { run(NowPlayingCommand::Kind::play, message); }
    void Pause(const QDBusMessage& message) { run(NowPlayingCommand::Kind::pause, message); }
    void PlayPause(const QDBusMessage& message) { run(NowPlayingCommand::Kind::togglePlayPause, message); }
    // There is no stopped player to return to: Stop pauses.
    void Stop(const QDBusMessage& message) { run(NowPlayingCommand::Kind::pause, message); }
    // Next and Previous send skip commands rather than a change of track.
    void Next(const QDBusMessage& message) { run(NowPlayingCommand::Kind::skipForward, message); }
    void Previous(const QDBusMessage& message) { run(NowPlayingCommand::Kind::skipBackward, message); }
    // Offset is relative and may be negative, whereas SetPosition takes an absolute position.
    void Seek(qlonglong Offset, const QDBusMessage& message) { m_system.seekBy(Offset, message); }
    // TrackId is passed on unchecked here, along with the position.
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position, const QDBusMessage& message) {
        m_system.setPosition(TrackId, Position, message);
    }
    // SupportedUriSchemes is empty: nothing is opened.
    void OpenUri(const QString& Uri) { Q_UNUSED(Uri); }

signals:
    void Seeked(qlonglong Position);

private:
    // The commands sent from here carry 0 as their second field, the skips included.
    void run(NowPlayingCommand::Kind kind, const QDBusMessage& message) { m_system.runCommand({kind, 0}, message); }

    MprisNowPlayingSystem& m_system;
};

}  // namespace tovrin::detail
