#pragma once
// Where the system appearance and accessibility settings come from.
//
//   TovrinPortalAppearanceSource source(QDBusConnection::sessionBus(), preferences);
//   connect(&source, &TovrinAppearanceSettingsSource::settingsChanged, ...);
//
// The desktop portal supplies the colour scheme, high contrast and whether
// animations are on; reduce transparency and differentiate without colour are
// our own preferences. Without a portal the settings stay light, standard
// contrast, animations on. All objects live on the main thread.

#include "Tovrin/design/design_context.h"

#include <QDBusConnection>
#include <QObject>

#include <QDBusMessage>

namespace tovrin {

class TovrinAppearanceSettingsSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual TovrinAppearanceSettings settings() const = 0;

signals:
    // Emitted only when the settings differ from the last ones reported.
    void settingsChanged(const tovrin::TovrinAppearanceSettings& settings);
};

// The application's own appearance preferences, which the desktop lacks.
struct TovrinAppearancePreferences {
    bool reduceTransparency = false;
    bool differentiateWithoutColor = false;
    friend bool operator==(const TovrinAppearancePreferences&, const TovrinAppearancePreferences&) = default;
};

// Settings fixed by the caller, e.g. from command-line options.
class TovrinFixedAppearanceSource final : public TovrinAppearanceSettingsSource {
    Q_OBJECT
public:
    explicit TovrinFixedAppearanceSource(TovrinAppearanceSettings settings = {}, QObject* parent = nullptr);
    TovrinAppearanceSettings settings() const override { return m_settings; }
    void setSettings(const TovrinAppearanceSettings& settings);

private:
    TovrinAppearanceSettings m_settings;
};

// Reads org.freedesktop.portal.Settings on `bus` and follows SettingChanged.
// The first values arrive asynchronously; until then, and for every key the
// portal lacks or garbles, the defaults hold.
class TovrinPortalAppearanceSource final : public TovrinAppearanceSettingsSource {
    Q_OBJECT
public:
    static constexpr int kReadTimeoutMs = 3000;

    explicit TovrinPortalAppearanceSource(QDBusConnection bus, TovrinAppearancePreferences preferences = {},
                                          QObject* parent = nullptr);
    TovrinAppearanceSettings settings() const override;
    void setPreferences(const TovrinAppearancePreferences& preferences);

    // True once every initial read has answered (with a value or an error).
    bool initialReadsFinished() const { return m_pendingReads == 0; }

signals:
    void initialReadsDone();

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    void readInitial(const QString& nameSpace, const QString& key);
    void update(const TovrinAppearanceSettings& portal);

    QDBusConnection m_bus;
    TovrinAppearancePreferences m_preferences;
    TovrinAppearanceSettings m_portal;
    int m_pendingReads = 0;
};

}  // namespace tovrin
