/*
 * Turns loosely typed QSettings values into optional C++ values and picks the form in which texts
 * are stored. The readers look at the type the QVariant really holds and return nullopt for a type
 * they do not expect, rather than let Qt convert it. textOf undoes the choice made by
 * preferenceValue, so a string and a byte array are both read as text.
 */
#include "Tovrin/core/stored_preference.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace tovrin {

namespace {

// Tests by a round trip: an invalid byte decodes to the replacement character, which encodes
// differently. The single byte FF comes back as EF BF BD, so the answer is false.
bool isUTF8(std::string_view text) {
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

std::optional<std::string> textOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) return value.toString().toStdString();
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray().toStdString();
    return std::nullopt;
}

}  // namespace

std::optional<bool> storedBoolean(const QSettings& defaults, const char* key) {
    const QVariant value = defaults.value(QString::fromLatin1(key));
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // The match is exact: "True", "1" or an empty text is nullopt, so the caller's default
    // applies.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

std::optional<double> numberOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<double> storedDouble(const QSettings& defaults, const char* key) {
    const QVariant value = defaults.value(QString::fromLatin1(key));
    if (!value.isValid()) return std::nullopt;
    // A value that is not a text gets no parsing; a boolean therefore ends as nullopt in numberOf.
    if (value.typeId() != QMetaType::QString) return numberOf(value);
    bool ok = false;
    // QString::toDouble reads the C locale, whatever the process's locale.
    const double number = value.toString().trimmed().toDouble(&ok);
    if (ok) return number;
    return std::nullopt;
}

std::optional<std::string> storedString(const QSettings& defaults, const char* key) {
    return textOf(defaults.value(QString::fromLatin1(key)));
}

std::optional<std::vector<std::string>> storedStringArray(const QSettings& defaults, const char* key) {
    const QString name = QString::fromLatin1(key);
    const QVariant value = defaults.value(name);
    // An empty list is written as "@Invalid()", which reads back as no value.
    if (!value.isValid()) return defaults.contains(name) ? std::optional(std::vector<std::string>()) : std::nullopt;
    // Must come before the list cases: a list of one text can read back as that bare text.
    if (auto one = textOf(value)) return std::vector<std::string>{std::move(*one)};
    if (value.typeId() == QMetaType::QStringList) {
        std::vector<std::string> texts;
        for (const QString& text : value.toStringList()) texts.push_back(text.toStdString());
        return texts;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        std::vector<std::string> texts;
        for (const QVariant& element : value.toList()) {
            auto text = textOf(element);
            // One element that is not a text rejects the whole list, so a caller never gets a
            // shortened one.
            if (!text) return std::nullopt;
            texts.push_back(std::move(*text));
        }
        return texts;
    }
    return std::nullopt;
}

QVariant preferenceValue(std::string_view text) {
    if (isUTF8(text)) return QString::fromUtf8(text.data(), qsizetype(text.size()));
    return QByteArray(text.data(), qsizetype(text.size()));
}

QVariant preferenceValue(const std::vector<std::string>& texts) {
    bool allUTF8 = true;
    // A single text that is not UTF-8 moves the whole list to the QVariantList form, since a
    // QStringList could not keep its bytes.
    for (const std::string& text : texts) allUTF8 = allUTF8 && isUTF8(text);
    if (allUTF8) {
        QStringList list;
        for (const std::string& text : texts) list.append(QString::fromStdString(text));
        return list;
    }
    QVariantList list;
    // Each element picks its own form, so valid texts stay strings beside the byte arrays.
    for (const std::string& text : texts) list.append(preferenceValue(std::string_view(text)));
    return list;
}

}  // namespace tovrin
