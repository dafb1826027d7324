/*
 * Supplies appearance settings either from a value the caller sets or from the desktop portal over
 * D-Bus. In the portal source, the replies to the first reads and the later change signals take
 * the same path: applyPortalSetting() checks a value and writes it into a copy of m_portal, and
 * update() stores and announces that copy if it differs. The application's own preferences are
 * kept apart from the portal's values and merged in by settings().
 */
#include "Tovrin/design/appearance_settings_source.h"

#include "Tovrin/design/detail/portal_appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tovrin {

namespace detail {

// A value wrapped twice is bare after two turns. One still wrapped after eight is returned as it
// is, and the type checks below then refuse it.
QVariant unwrapPortalValue(QVariant value)
{
    // Bounded, so a hostile peer cannot keep us peeling.
    for (int depth = 0; depth < 8 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

namespace {

// Takes the integer widths a sender may choose, but no booleans, doubles or strings, which
// QVariant would otherwise convert quietly.
std::optional<qlonglong> integral(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::ULongLong:
        // The cap keeps huge unsigned values from turning negative in the signed result:
        // 4294967295 passes, 4294967296 gives nullopt.
        return v.toULongLong() > 0xFFFFFFFFull ? std::nullopt : std::optional<qlonglong>(v.toLongLong());
    default:
        return std::nullopt;
    }
}

std::optional<bool> boolean(const QVariant& v)
{
    // Strict on purpose of type: an integer 1 or the string "true" is not accepted as a boolean.
    if (v.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

}  // namespace

// Returns true when the namespace and key are known and the value is valid, even if the setting
// ends up the same. On false, settings is untouched, so callers can drop their copy.
bool applyPortalSetting(TovrinAppearanceSettings& settings, const QString& nameSpace, const QString& key,
                        const QVariant& raw)
{
    const QVariant value = unwrapPortalValue(raw);
    if (nameSpace == QLatin1String(kAppearanceNamespace) && key == QLatin1String(kColorSchemeKey)) {
        const auto scheme = integral(value);
        if (!scheme || *scheme < 0 || *scheme > 2)
            return false;
        // 1 gives dark, 0 and 2 give light; 3 or -1 was refused above.
        settings.colorScheme = *scheme == 1 ? TovrinColorScheme::dark : TovrinColorScheme::light;
        return true;
    }
    if (nameSpace == QLatin1String(kA11yNamespace) && key == QLatin1String(kHighContrastKey)) {
        const auto on = boolean(value);
        if (!on)
            return false;
        settings.contrast = *on ? TovrinColorSchemeContrast::increased : TovrinColorSchemeContrast::standard;
        return true;
    }
    if (nameSpace == QLatin1String(kInterfaceNamespace) && key == QLatin1String(kEnableAnimationsKey)) {
        const auto on = boolean(value);
        if (!on)
            return false;
        // The key states the opposite of the field: animations enabled means motion is not
        // reduced.
        settings.reduceMotion = !*on;
        return true;
    }
    return false;
}

}  // namespace detail

TovrinFixedAppearanceSource::TovrinFixedAppearanceSource(TovrinAppearanceSettings settings, QObject* parent)
    : TovrinAppearanceSettingsSource(parent), m_settings(settings)
{
}

void TovrinFixedAppearanceSource::setSettings(const TovrinAppearanceSettings& settings)
{
    // Setting an equal value emits nothing.
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit settingsChanged(m_settings);
}

TovrinPortalAppearanceSource::TovrinPortalAppearanceSource(QDBusConnection bus, TovrinAppearancePreferences preferences,
                                                           QObject* parent)
    : TovrinAppearanceSettingsSource(parent), m_bus(std::move(bus)), m_preferences(preferences)
{
    if (!m_bus.isConnected()) {
        // Queued, because nobody can have connected to the signal while the constructor is still
        // running.
        QMetaObject::invokeMethod(this, &TovrinPortalAppearanceSource::initialReadsDone, Qt::QueuedConnection);
        return;
    }
    // Subscribed before the reads are sent, so a change made while they are under way is not
    // missed.
    m_bus.connect(QString::fromLatin1(detail::kPortalService), QString::fromLatin1(detail::kPortalPath),
                  QString::fromLatin1(detail::kPortalSettingsInterface), QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QDBusMessage)));
    readInitial(QString::fromLatin1(detail::kAppearanceNamespace), QString::fromLatin1(detail::kColorSchemeKey));
    readInitial(QString::fromLatin1(detail::kA11yNamespace), QString::fromLatin1(detail::kHighContrastKey));
    readInitial(QString::fromLatin1(detail::kInterfaceNamespace), QString::fromLatin1(detail::kEnableAnimationsKey));
}

TovrinAppearanceSettings TovrinPortalAppearanceSource::settings() const
{
    // These two fields always come from the preferences; applyPortalSetting() never writes them.
    TovrinAppearanceSettings s = m_portal;
    s.reduceTransparency = m_preferences.reduceTransparency;
    s.differentiateWithoutColor = m_preferences.differentiateWithoutColor;
    return s;
}

void TovrinPortalAppearanceSource::setPreferences(const TovrinAppearancePreferences& preferences)
{
    if (preferences == m_preferences)
        return;
    m_preferences = preferences;
    emit settingsChanged(settings());
}

void TovrinPortalAppearanceSource::readInitial(const QString& nameSpace, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(detail::kPortalService),
                                                       QString::fromLatin1(detail::kPortalPath),
                                                       QString::fromLatin1(detail::kPortalSettingsInterface),
                                                       QStringLiteral("Read"));
    call << nameSpace << key;
    // Replies arrive through the event loop, so the constructor has counted all three reads before
    // the first one is counted down.
    ++m_pendingReads;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, nameSpace, key](QDBusPendingCallWatcher* w) {
        // Deleted later, since the watcher is still emitting this signal.
        w->deleteLater();
        // A timeout or a reply of another type also shows up as an error here.
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // An error (no portal, unknown key) leaves the default in place.
        if (!reply.isError()) {
            // Copied when the reply arrives, not when the call was sent, so settings applied in
            // between are kept.
            TovrinAppearanceSettings next = m_portal;
            if (detail::applyPortalSetting(next, nameSpace, key, reply.argumentAt(0)))
                update(next);
        }
        // Failed reads count down too, so the signal still comes without a portal. It follows the
        // last update, when the settings already include every usable reply.
        if (--m_pendingReads == 0)
            emit initialReadsDone();
    });
}

void TovrinPortalAppearanceSource::onSettingChanged(const QDBusMessage& message)
{
    // Checked by hand: a peer may send any arguments under this name.
    const QList<QVariant> args = message.arguments();
    // The third argument may have any type at this point, as applyPortalSetting() checks it.
    // Signals for other keys are dropped there as well.
    if (args.size() != 3 || args[0].metaType().id() != QMetaType::QString ||
        args[1].metaType().id() != QMetaType::QString)
        return;
    TovrinAppearanceSettings next = m_portal;
    if (detail::applyPortalSetting(next, args[0].toString(), args[1].toString(), args[2]))
        update(next);
}

void TovrinPortalAppearanceSource::update(const TovrinAppearanceSettings& portal)
{
    // Compares the mapped values: a scheme going from 0 to 2 stays light and emits nothing.
    if (portal == m_portal)
        return;
    m_portal = portal;
    // Listeners get the merged settings, not the bare portal values.
    emit settingsChanged(settings());
}

}  // namespace tovrin
