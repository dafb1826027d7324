// The seconds fields' texts: the display form and the entry parser, in
// locales with a point, a comma and an Arabic decimal separator and digits.
#include "Tovrin/momentwatch/builder/moment_watch_seconds.h"

#include "tests/Tovrin/momentwatch/builder/builder_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrin {
namespace {

using test::kArabic;
using test::kEnglish;
using test::kGerman;

// If the locale data of the Qt in use differed here, the German and Arabic rows below would fail
// for a reason that has nothing to do with the parser; this test names the cause.
TEST(MomentWatchSeconds, LocalesOfTheTable) {
    // The table below relies on these.
    EXPECT_EQ(kGerman.decimalPoint(), QStringLiteral(","));
    EXPECT_EQ(kArabic.decimalPoint(), QStringLiteral("\u066b"));
    EXPECT_EQ(kArabic.zeroDigit(), QStringLiteral("\u0660"));
}

TEST(MomentWatchSeconds, EntriesAndTheirDisplayForm) {
    struct Case {
        const char* name;
        const QLocale* locale;
        QString entry;
        // An empty optional marks a refused entry, which keeps it apart from the entry "0", whose
        // value is 0.
        std::optional<double> value;
        QString display;  // the display form of the value read
    };
    // The upper bound is inclusive: 30 is read and 30.01 is refused. A separator of the wrong
    // locale is refused rather than skipped as grouping, so the German "2.25" never becomes 225.
    // The 400 nines would overflow a double to infinity. The digits outside the basic plane take
    // two QChars each, so the parser has to join surrogate pairs, and half a pair spoils the
    // entry.
    const std::vector<Case> cases = {
        {"thirty", &kEnglish, "30", 30, "30"},
        {"zero", &kEnglish, "0", 0, "0"},
        {"two places", &kEnglish, "2.25", 2.25, "2.25"},
        {"white space at the ends", &kEnglish, " \t7.5\n", 7.5, "7.5"},
        {"a trailing separator", &kEnglish, "12.", 12, "12"},
        {"a leading separator", &kEnglish, ".5", 0.5, "0.5"},
        {"trailing zeros", &kEnglish, "5.00", 5, "5"},
        {"three places show as two", &kEnglish, "2.3456", 2.3456, "2.35"},
        {"just over thirty", &kEnglish, "30.01", std::nullopt, {}},
        {"negative", &kEnglish, "-1", std::nullopt, {}},
        {"a plus sign", &kEnglish, "+1", std::nullopt, {}},
        {"an exponent", &kEnglish, "1e1", std::nullopt, {}},
        {"grouping", &kEnglish, "1,0", std::nullopt, {}},
        {"two separators", &kEnglish, "1.2.3", std::nullopt, {}},
        {"an inner space", &kEnglish, "1 2", std::nullopt, {}},
        {"blank", &kEnglish, "   ", std::nullopt, {}},
        {"empty", &kEnglish, "", std::nullopt, {}},
        {"only the separator", &kEnglish, ".", std::nullopt, {}},
        {"infinity spelt out", &kEnglish, "inf", std::nullopt, {}},
        {"longer than any number", &kEnglish, QString(400, u'9'), std::nullopt, {}},
        {"digits of another script", &kEnglish, QString::fromUtf8("\u0662.\u0665"), 2.5, "2.5"},
        {"full-width digits", &kEnglish, QString::fromUtf8("\uff11\uff12"), 12, "12"},
        {"digits outside the basic plane", &kEnglish, QString::fromUtf8("\U0001D7CF\U0001D7D0"), 12, "12"},
        {"a lone surrogate", &kEnglish, QString(QChar(0xD835)) + u'1', std::nullopt, {}},
        {"the comma separator", &kGerman, "2,25", 2.25, "2,25"},
        {"the point is no separator there", &kGerman, "2.25", std::nullopt, {}},
        {"a comma before digits", &kGerman, ",5", 0.5, "0,5"},
        {"Arabic digits and separator", &kArabic, QString::fromUtf8("\u0662\u066b\u0662\u0665"), 2.25,
         QString::fromUtf8("\u0662\u066b\u0662\u0665")},
        {"ASCII digits in the Arabic locale", &kArabic, QString::fromUtf8("12\u066b5"), 12.5,
         QString::fromUtf8("\u0661\u0662\u066b\u0665")},
        {"a point in the Arabic locale", &kArabic, "2.5", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const std::optional<double> value = parseMomentWatchSeconds(c.entry, *c.locale);
        // The comparison is exact, so "2.3456" must keep all its places in the value; only the
        // display rounds it to 2.35.
        EXPECT_EQ(value, c.value) << c.name;
        // A refused entry has no number to show, so its empty display column is not compared.
        if (value) {
            EXPECT_EQ(momentWatchSecondsDisplay(*value, *c.locale), c.display) << c.name;
        }
    }
}

TEST(MomentWatchSeconds, TheDisplayFormReadsBackAsTheSameNumber) {
    for (const QLocale* locale : {&kEnglish, &kGerman, &kArabic}) {
        // These numbers have at most two decimal places, so the rounding of the display form loses
        // nothing and reading back can demand equality.
        for (const double seconds : {0.0, -0.0, 0.5, 1.0, 2.25, 10.0, 29.99, 30.0}) {
            const QString shown = momentWatchSecondsDisplay(seconds, *locale);
            // Since -0.0 equals 0.0, the comparison below cannot see a lost or kept sign; the
            // minus has to be looked for in the text.
            EXPECT_FALSE(shown.startsWith(u'-')) << seconds;
            EXPECT_EQ(parseMomentWatchSeconds(shown, *locale), seconds == 0 ? 0.0 : seconds)
                << shown.toStdString() << " in " << locale->name().toStdString();
        }
    }
}

}  // namespace
}  // namespace tovrin
