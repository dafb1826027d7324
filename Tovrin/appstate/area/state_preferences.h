#pragma once
// The user defaults as the application state's areas see them: read
// freely, written and removed only through here, so that each write and
// removal is announced (tools and tests follow them).
//
//   StatePreferences preferences(defaults);
//   preferences.write(kBrowserSortKey, QString("name"));   // then written("preferences.browserSort")

#include "Tovrin/observation/property.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace tovrin {

class StatePreferences final : public QObject {
    Q_OBJECT
public:
    explicit StatePreferences(std::shared_ptr<QSettings> defaults, QObject* parent = nullptr);

    QSettings& defaults() const { return *m_defaults; }
    const std::shared_ptr<QSettings>& sharedDefaults() const { return m_defaults; }
    // The settings write the file from the event loop, not once per call.
    void write(const char* key, const QVariant& value);
    void remove(const char* key);
    // A flag's follow-up that writes its value under key after every assignment.
    Property<bool>::FollowUp writesBack(const Property<bool>& flag, const char* key);

signals:
    void written(const QString& key);
    void removed(const QString& key);

private:
    std::shared_ptr<QSettings> m_defaults;
};

}  // namespace tovrin
