// What the builder reads from typed text: a boundary field's entry in one of
// four locales (the first byte picks it) and the rule status of the same
// bytes. A valid entry is a number from 0 to 30 whose display form reads back
// within its rounding; a status is valid exactly when it has a structure and
// no message, and a rule with an issue to reveal is never valid.
// Input: one selector byte, then the text.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/momentwatch/builder/moment_watch_rule_status.h"
#include "Tovrin/momentwatch/builder/moment_watch_seconds.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <string_view>

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const QLocale kLocales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                       QLocale(QLocale::Arabic, QLocale::Egypt),
                                       QLocale(QLocale::English, QLocale::UnitedStates)};
    const QLocale& locale = kLocales[data[0] % std::size(kLocales)];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const QString entry = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (const auto value = parseMomentWatchSeconds(entry, locale)) {
        TOVRIN_FUZZ_CHECK(std::isfinite(*value) && *value >= 0 && *value <= 30);
        const auto shown = parseMomentWatchSeconds(momentWatchSecondsDisplay(*value, locale), locale);
        TOVRIN_FUZZ_CHECK(shown && std::abs(*shown - *value) <= 0.005 + 1e-9);
    }

    if (text.size() > 4096) return 0;  // rule texts are typed: the parser's own target covers long ones
    const MomentWatchRuleStatus status = MomentWatchRuleStatus::of(text);
    const bool valid = status.kind == MomentWatchRuleStatus::Kind::valid;
    TOVRIN_FUZZ_CHECK(valid == status.structure.has_value());
    TOVRIN_FUZZ_CHECK(valid != status.message.has_value());
    if (momentWatchRuleHasIssue(text)) TOVRIN_FUZZ_CHECK(!valid);
    return 0;
}
