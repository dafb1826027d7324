/*
 * Walks ICU's word boundaries and counts the segments whose rule status lies outside the range ICU
 * gives to spaces and punctuation.
 */
#include "Tovrin/documentrendering/document_reading_stats.h"

#include <unicode/ubrk.h>

#include <limits>
#include <memory>

namespace tovrin {

DocumentReadingStats DocumentReadingStats::of(QStringView text) {
    // ICU takes a 32-bit length, so a longer text gives zero words instead of a cut-off length.
    if (text.isEmpty() || text.size() > std::numeric_limits<std::int32_t>::max()) return {};
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> words(
        ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar*>(text.utf16()), std::int32_t(text.size()), &status),
        &ubrk_close);
    if (U_FAILURE(status) || !words) return {};
    DocumentReadingStats stats;
    ubrk_first(words.get());
    while (ubrk_next(words.get()) != UBRK_DONE)
        if (ubrk_getRuleStatus(words.get()) >= UBRK_WORD_NONE_LIMIT) ++stats.words;
    return stats;
}

}  // namespace tovrin
