/*
 * Checks two ways of getting a number from a stored value. numberOf judges a single QVariant by
 * its type, while storedDouble looks up a key in a QSettings and also accepts a text that spells a
 * number. Both answer nullopt for a bool or for nothing at all, so a flag cannot pass as 1.
 */
#include "Tovrin/core/stored_preference.h"

#include "tests/support/temp_folder.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>

namespace tovrin {
namespace {

TEST(StoredPreference, NumbersComeFromNumericTypesOnly) {
    // Each number here has an exact double, 2.5f and 1 << 40 included, so plain equality is
    // enough.
    const struct {
        QVariant value;
        std::optional<double> number;
    } cases[] = {
        {QVariant(0.5), 0.5},
        {QVariant(2.5f), 2.5},
        {QVariant(-3), -3},
        {QVariant(qlonglong(1) << 40), double(qlonglong(1) << 40)},
        {QVariant(7u), 7},
        {QVariant(qulonglong(9)), 9},
        {QVariant(QStringLiteral("0.5")), std::nullopt},  // a text is storedDouble's to read
        {QVariant(true), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(numberOf(c.value), c.number) << c.value.typeName();
}

// What an INI file gives back: numbers as texts, read in the C locale.
TEST(StoredPreference, StoredDoubleReadsNumbersAndTheirTexts) {
    test::TempFolder folder;
    QSettings defaults(QString::fromStdString(folder.file("defaults.conf").string()), QSettings::IniFormat);
    defaults.setValue(QStringLiteral("number"), 0.25);
    // Outer spaces and an exponent are fine, while the comma text below is refused whole, not cut
    // short to 0.
    defaults.setValue(QStringLiteral("text"), QStringLiteral(" 1e3 "));
    defaults.setValue(QStringLiteral("comma"), QStringLiteral("0,5"));
    defaults.setValue(QStringLiteral("flag"), true);
    EXPECT_EQ(storedDouble(defaults, "number"), 0.25);
    EXPECT_EQ(storedDouble(defaults, "text"), 1000);
    EXPECT_EQ(storedDouble(defaults, "comma"), std::nullopt);
    EXPECT_EQ(storedDouble(defaults, "flag"), std::nullopt);
    EXPECT_EQ(storedDouble(defaults, "absent"), std::nullopt);
    // Pending values must be in the file before a second QSettings opens it.
    defaults.sync();
    QSettings reread(defaults.fileName(), QSettings::IniFormat);
    EXPECT_EQ(storedDouble(reread, "number"), 0.25);
    EXPECT_EQ(storedDouble(reread, "flag"), std::nullopt);
}

}  // namespace
}  // namespace tovrin
