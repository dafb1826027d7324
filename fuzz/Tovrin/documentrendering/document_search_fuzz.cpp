// A query and a document text as the document find bar searches them: the
// evaluation never fails, a web renderer is never searched, and every
// painted range lies inside the text and inside one paragraph (no line end
// within it), ascending and each once; evidence lies inside the text too.
// Input: a renderer byte, a flag (the text as UTF-16 code units, unpaired
// surrogates and all, or as UTF-8), the query up to a NUL, then the text.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/documentrendering/document_search_evaluation.h"

using namespace tovrin;

namespace {

bool isLineEnd(char16_t unit) {
    return unit == 0x0A || unit == 0x0B || unit == 0x0C || unit == 0x0D || unit == 0x85 || unit == 0x2028 ||
           unit == 0x2029;
}

bool inside(const SearchQuerySourceRange& range, const QString& text) {
    return range.location >= 0 && range.length > 0 && range.end() <= text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const auto renderer = static_cast<DocumentRenderer>(1 + input.choice(8));
    const bool utf16 = input.flag();
    const std::string_view query = input.text();
    const std::string_view rest = input.rest();
    const QString text = utf16 ? QString(reinterpret_cast<const QChar*>(rest.data()), qsizetype(rest.size() / 2))
                               : QString::fromUtf8(rest.data(), qsizetype(rest.size()));

    const DocumentSearchResult result =
        DocumentSearchEvaluation::evaluate(query, LoadedTextDocument::plain(text), renderer);
    const auto kind = result.evaluation.kind();
    if (renderer == DocumentRenderer::isolatedWeb)
        TOVRIN_FUZZ_CHECK(kind == DocumentSearchEvaluation::Kind::unsupportedRenderer);
    TOVRIN_FUZZ_CHECK(result.evaluation.diagnostic().has_value() ==
                      (kind == DocumentSearchEvaluation::Kind::incomplete ||
                       kind == DocumentSearchEvaluation::Kind::invalid));
    if (kind != DocumentSearchEvaluation::Kind::match) {
        TOVRIN_FUZZ_CHECK(result.ranges.empty() && result.evaluation.evidence().empty());
        return 0;
    }
    const SearchQuerySourceRange* previous = nullptr;
    for (const auto& range : result.ranges) {
        TOVRIN_FUZZ_CHECK(inside(range, text));
        for (qsizetype i = qsizetype(range.location); i < qsizetype(range.end()); ++i)
            TOVRIN_FUZZ_CHECK(!isLineEnd(text[i].unicode()));
        if (previous)
            TOVRIN_FUZZ_CHECK(previous->location < range.location ||
                              (previous->location == range.location && previous->length < range.length));
        previous = &range;
    }
    for (const auto& item : result.evaluation.evidence())
        for (const auto& range : item.sourceRanges) TOVRIN_FUZZ_CHECK(inside(range, text));
    return 0;
}
