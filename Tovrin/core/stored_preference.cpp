#include "Tovrin/core/stored_preference.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace tovrin {

std::optional<bool> storedBoolean(const QSettings& defaults, const char* key) {
    const QVariant value = defaults.value(QString::fromLatin1(key));
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

std::optional<double> storedDouble(const QSettings& defaults, const char* key) {
    const QVariant value = defaults.value(QString::fromLatin1(key));
    if (!value.isValid()) return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        // QString::toDouble reads the C locale, whatever the process's locale.
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok) return number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

}  // namespace tovrin
