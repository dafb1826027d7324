/*
 * Stores or removes first and announces second, so a directly connected listener already reads the
 * key's new state.
 */
#include "Tovrin/appstate/area/state_preferences.h"

#include <utility>

namespace tovrin {

StatePreferences::StatePreferences(std::shared_ptr<QSettings> defaults, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)) {}

void StatePreferences::write(const char* key, const QVariant& value) {
    const QString name = QString::fromLatin1(key);
    m_defaults->setValue(name, value);
    emit written(name);
}

void StatePreferences::remove(const char* key) {
    const QString name = QString::fromLatin1(key);
    m_defaults->remove(name);
    emit removed(name);
}

Property<bool>::FollowUp StatePreferences::writesBack(const Property<bool>& flag, const char* key) {
    // Holds the flag and the key's characters by address, so both, like this object, must outlive
    // the returned function.
    return [this, &flag, key](const bool&) { write(key, flag.get()); };
}

}  // namespace tovrin
