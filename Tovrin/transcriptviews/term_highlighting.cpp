/*
 * Runs one ICU string search per term over the UTF-16 form of the text, with a single collator
 * shared by the searches, and records each hit as a start and length.
 */
#include "Tovrin/transcriptviews/term_highlighting.h"

#include <unicode/coll.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <memory>

namespace tovrin {
namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
struct SearchCloser {
    void operator()(UStringSearch* search) const { usearch_close(search); }
};

}  // namespace

AttributedText highlightedTerms(const std::string& text, const std::vector<std::string>& terms) {
    AttributedText out;
    out.text = QString::fromStdString(text);
    if (out.text.isEmpty() || terms.empty()) return out;

    UErrorCode status = U_ZERO_ERROR;
    // Declared before the searches that borrow it, so it is closed after them. If it can't be
    // opened, the text comes back without highlights.
    std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open("", &status));  // root: no locale
    if (U_FAILURE(status)) return out;
    ucol_setStrength(collator.get(), UCOL_PRIMARY);

    // Points into out.text, which must not change while searches run. Offsets count UTF-16 units,
    // as QString positions do.
    const auto* haystack = reinterpret_cast<const UChar*>(out.text.utf16());
    for (const auto& term : terms) {
        const QString pattern = QString::fromStdString(term);
        if (pattern.isEmpty()) continue;
        // ICU calls do nothing when handed a failed status, so without this reset one bad term
        // would silence those after it.
        status = U_ZERO_ERROR;
        std::unique_ptr<UStringSearch, SearchCloser> search(
            usearch_openFromCollator(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()),
                                     haystack, int32_t(out.text.size()), collator.get(), nullptr, &status));
        if (U_FAILURE(status)) continue;
        for (int32_t at = usearch_first(search.get(), &status); U_SUCCESS(status) && at != USEARCH_DONE;
             at = usearch_next(search.get(), &status)) {
            const int32_t length = usearch_getMatchedLength(search.get());
            if (at < 0 || length <= 0 || at + length > out.text.size()) continue;
            out.highlights.push_back({at, length});
        }
    }
    return out;
}

}  // namespace tovrin
