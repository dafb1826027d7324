#include "Tovrin/core/file_name_collator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// Restores the default locale the process started with.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// The file manager's order whatever the locale: the C locale (what LC_ALL=C.UTF-8
// gives) used to compare code points, putting "Zeta" before "alpha" and
// "file10" before "file9".
TEST(FileNameCollator, DigitsByValueAndCaseFoldedInEveryLocale) {
    const std::vector<std::string> expected = {"alpha.mov", "file 2.mov", "file 10.mov", "file9.mov",
                                               "file10.mov", "Zeta.mov"};
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French)}) {
        SCOPED_TRACE(locale.name().toStdString());
        const DefaultLocale pinned(locale);
        const FileNameCollator order;
        std::vector<std::string> names = {"file10.mov", "Zeta.mov", "file 10.mov", "alpha.mov", "file9.mov",
                                          "file 2.mov"};
        std::sort(names.begin(), names.end(), order);
        EXPECT_EQ(names, expected);

        std::vector<std::string> byKey = {"file10.mov", "Zeta.mov", "file 10.mov", "alpha.mov", "file9.mov",
                                          "file 2.mov"};
        std::sort(byKey.begin(), byKey.end(),
                  [&](const std::string& a, const std::string& b) { return order.sortKey(a) < order.sortKey(b); });
        EXPECT_EQ(byKey, expected);
    }
}

// Names the collation finds equal are ordered by their bytes, so the result
// never depends on the listing's order; invalid UTF-8 still sorts.
TEST(FileNameCollator, EqualNamesFallBackToBytesAndInvalidUtf8Sorts) {
    const DefaultLocale pinned(QLocale::c());
    const FileNameCollator order;
    const struct {
        std::string a, b;
        int sign;
    } cases[] = {
        {"A.mov", "a.mov", -1},
        {"a.mov", "A.mov", 1},
        {"a.mov", "a.mov", 0},
        {"file007.mov", "file7.mov", -1},
        {"\xc3\xa9t\xc3\xa9.mov", "ete.mov", 1},  // accents are kept apart
        {"clip\xff.mov", "clip.mov", 1},
        {"", "a", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        const int result = order.compare(c.a, c.b);
        EXPECT_EQ(result < 0 ? -1 : result > 0 ? 1 : 0, c.sign);
        const auto ka = order.sortKey(c.a), kb = order.sortKey(c.b);
        EXPECT_EQ(ka < kb ? -1 : kb < ka ? 1 : 0, c.sign);
    }
}

// collate is the collation alone, for callers with their own tie-break:
// names equal but for case are equal, and nothing else changes.
TEST(FileNameCollator, CollateLeavesTiesToTheCaller) {
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(locale.name().toStdString());
        const FileNameCollator order(locale);
        const struct {
            std::string a, b;
            int sign;
        } cases[] = {
            {"Take.mov", "take.mov", 0}, {"take.mov", "TAKE.MOV", 0}, {"clip 2.mov", "Clip 10.mov", -1},
            {"b.mov", "a.mov", 1},       {"", "", 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.a + " / " + c.b);
            const int result = order.collate(c.a, c.b);
            EXPECT_EQ(result, c.sign);
            if (c.sign != 0) { EXPECT_EQ(order.compare(c.a, c.b), c.sign); }
        }
    }
}

}  // namespace
}  // namespace tovrin
