// Boolean find over a document's paragraphs: which paragraphs match, what is
// painted, the evidence and the query's own problems.
#include "Tovrin/documentrendering/document_search_evaluation.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <memory>
#include <utility>

namespace tovrin {
namespace {

using Kind = DocumentSearchEvaluation::Kind;
using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Turns the ranges into plain location and length pairs, which gtest can compare and print. The
// order is kept, so a comparison with a literal list also checks that the ranges come back sorted
// by location.
Ranges pairs(const std::vector<SearchQuerySourceRange>& ranges) {
    Ranges out;
    for (const auto& r : ranges) out.emplace_back(r.location, r.length);
    return out;
}

// One row of the table below. Each range is {location, length} in UTF-16 units of `text`, counted
// from the start of the whole text and not of its paragraph. `renderer` stands last with a
// default, so a row names it only when it tests another renderer.
struct Case {
    const char* name;
    const char* query;
    QString text;
    Kind kind;
    Ranges ranges;
    DocumentRenderer renderer = DocumentRenderer::nativeText;
};

// Offsets run through the line breaks. In the first row "alpha beta" fills 0 to 9 and its break is
// 10, "alpha only" fills 11 to 20 and its break is 21, so the last paragraph's words sit at 22 and
// 27. The alpha at 11 stays unpainted because its own paragraph lacks beta.
TEST(DocumentSearchEvaluation, ParagraphsDecideWhatMatchesAndWhatIsPainted) {
    // A few rows turn on arithmetic. The phrase over two spaces is one range of 5 + 2 + 4 = 11
    // units. The two runs of "la la" share the middle word and both stay, as {0, 5} and {3, 5}.
    // Two clauses that hit the same word give one range. In the row of separators the vertical tab
    // and the form feed also end a paragraph, so the words that match begin at 33, after seven
    // one-word paragraphs.
    const Case cases[] = {
        // Only the first and last paragraphs hold both; the middle one holds alpha alone.
        {"and within one paragraph", "alpha AND beta", "alpha beta\nalpha only\nbeta alpha", Kind::match,
         {{0, 5}, {6, 4}, {22, 4}, {27, 5}}},
        {"words split over paragraphs", "alpha AND beta", "alpha\nbeta", Kind::noMatch, {}},
        {"negation only", "NOT beta", "alpha beta\ngamma", Kind::match, {}},
        {"negated term never painted", "alpha NOT beta", "alpha beta\nalpha gamma", Kind::match, {{11, 5}}},
        {"phrase inside a paragraph", "\"alpha beta\"", "x alpha  beta", Kind::match, {{2, 11}}},
        {"phrase broken by a line break", "\"alpha beta\"", "x alpha\nbeta", Kind::noMatch, {}},
        {"overlapping phrase runs", "\"la la\"", "la la la", Kind::match, {{0, 5}, {3, 5}}},
        {"crlf splits like lf", "alpha AND beta", "alpha\r\nbeta\r\nalpha beta", Kind::match, {{13, 5}, {19, 4}}},
        {"lone cr, nel, line and paragraph separators", "alpha AND beta",
         QStringLiteral("alpha\rbeta\u0085alpha\u2028beta\u2029alpha\x0B" "beta\x0C" "alpha beta"), Kind::match,
         {{33, 5}, {39, 4}}},
        {"prefix paints longer words", "al", "Alpha also; pal", Kind::match, {{0, 5}, {6, 4}}},
        {"later clause first in text comes back sorted", "zeta OR alpha", "alpha zeta", Kind::match,
         {{0, 5}, {6, 4}}},
        {"a word painted once for two clauses", "alp OR alpha", "alpha", Kind::match, {{0, 5}}},
        {"explicit text field", "text:beta", "alpha beta", Kind::match, {{6, 4}}},
        {"a text without words", "alpha", "!!\n--\r\n", Kind::noMatch, {}},
        {"an empty text", "alpha", "", Kind::noMatch, {}},
        {"blank query", "  \t", "alpha", Kind::empty, {}},
        {"unfinished query", "(alpha", "alpha", Kind::incomplete, {}},
        {"unsupported field", "name:alpha", "alpha", Kind::invalid, {}},
        {"web renderer, blank query", "", "alpha", Kind::unsupportedRenderer, {}, DocumentRenderer::isolatedWeb},
        {"web renderer, real query", "alpha", "alpha", Kind::unsupportedRenderer, {}, DocumentRenderer::isolatedWeb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected kind, ranges and diagnostic all come from this one call, so a row cannot
        // pass on a mix of two evaluations.
        const auto result = DocumentSearchEvaluation::evaluate(c.query, LoadedTextDocument::plain(c.text), c.renderer);
        EXPECT_EQ(result.evaluation.kind(), c.kind);
        EXPECT_EQ(pairs(result.ranges), c.ranges);
        // A diagnostic belongs to a query that is unfinished or cannot be run. A blank query, a
        // plain miss and an unsupported renderer must come without one.
        const bool hasDiagnostic = c.kind == Kind::incomplete || c.kind == Kind::invalid;
        EXPECT_EQ(result.evaluation.diagnostic().has_value(), hasDiagnostic);
        // Whatever is not a match must carry no evidence. A match is not checked here, since a
        // query such as "NOT beta" matches without any word to point at.
        if (c.kind != Kind::match) { EXPECT_TRUE(result.evaluation.evidence().empty()); }
    }
}

// Both words are in the text, so the first result can only come from the field: a document cannot
// answer for a transcript, and the query is refused instead of being counted as a miss.
TEST(DocumentSearchEvaluation, FieldAndSyntaxProblemsCarryTheParsersDiagnostic) {
    const auto field = DocumentSearchEvaluation::evaluate("alpha AND transcript:beta",
                                                          LoadedTextDocument::plain("alpha beta"),
                                                          DocumentRenderer::nativeMarkdown);
    // An assertion that ends the test, because the next lines dereference the diagnostic, which is
    // present only for the kinds invalid and incomplete.
    ASSERT_EQ(field.evaluation.kind(), Kind::invalid);
    EXPECT_EQ(field.evaluation.diagnostic()->kind, SearchQueryDiagnosticKind::unsupportedCapability);
    EXPECT_EQ(field.evaluation.diagnostic()->field, SearchQueryField::transcript);

    const auto unfinished = DocumentSearchEvaluation::evaluate("alpha AND", LoadedTextDocument::plain("alpha"),
                                                               DocumentRenderer::nativeText);
    ASSERT_EQ(unfinished.evaluation.kind(), Kind::incomplete);
    // Comparing with the parser's own output shows that the evaluation hands the diagnostic on
    // unchanged, whatever its fields hold.
    EXPECT_EQ(unfinished.evaluation.diagnostic(), CanonicalSearchQueryParser::parse("alpha AND").diagnostic);
}

TEST(DocumentSearchEvaluation, EvidenceComesFromTheFirstMatchingParagraphInDocumentCoordinates) {
    // The first paragraph holds alpha without beta; the second matches; the
    // third matches too but gives no evidence.
    const QString text = QStringLiteral("alpha\n  \u00e9t\u00e9 alpha beta\nbeta alpha");
    // The accented letters tell UTF-16 units from bytes. The second paragraph starts at 6, two
    // spaces and the three-letter word take it to 11, and alpha follows at 12 and beta at 18.
    // Counted in UTF-8 bytes they would be at 14 and 20.
    const auto result = DocumentSearchEvaluation::evaluate("alpha AND beta", LoadedTextDocument::plain(text),
                                                           DocumentRenderer::nativeText);
    ASSERT_EQ(result.evaluation.kind(), Kind::match);
    const auto& evidence = result.evaluation.evidence();
    ASSERT_EQ(evidence.size(), 2u);
    std::vector<std::int64_t> locations;
    for (const auto& item : evidence) {
        EXPECT_EQ(item.field, SearchQueryField::text);
        for (const auto& range : item.sourceRanges) locations.push_back(range.location);
    }
    // The order of the evidence items is not part of what is tested, so the locations are sorted
    // before the comparison.
    std::sort(locations.begin(), locations.end());
    EXPECT_EQ(locations, (std::vector<std::int64_t>{12, 18}));
    EXPECT_EQ(text.mid(12, 5), QStringLiteral("alpha"));
}

TEST(DocumentSearchEvaluation, SearchesTheRawTextOfStructuredAndThePlainTextOfRichDocuments) {
    // The two texts put beta at different places: at 2 in the raw "a,beta", at 5 in the rendered
    // table. The expected 2 therefore shows which one was searched.
    const auto structured = DocumentSearchEvaluation::evaluate(
        "beta", LoadedTextDocument::structured("a,beta", " a \u2502 beta "), DocumentRenderer::nativeDelimitedText);
    EXPECT_EQ(pairs(structured.ranges), (Ranges{{2, 4}}));

    auto rich = std::make_unique<QTextDocument>();
    rich->setHtml(QStringLiteral("<p>one <b>beta</b></p><p>two</p>"));
    // The negated word stands in the second paragraph, so the first still matches. The markup adds
    // no units: "one " takes 4, and beta starts at 4.
    const auto richResult = DocumentSearchEvaluation::evaluate(
        "beta AND NOT two", LoadedTextDocument::richText(RichTextDocument(std::move(rich))), DocumentRenderer::nativeRTF);
    EXPECT_EQ(pairs(richResult.ranges), (Ranges{{4, 4}}));
}

TEST(DocumentSearchEvaluation, AStopEndsASearchThatTheTypingOvertook) {
    std::stop_source stop;
    // Stopping before the call makes the outcome certain without a second thread: the evaluation
    // has to notice the request by itself while it walks the text.
    stop.request_stop();
    EXPECT_THROW(DocumentSearchEvaluation::evaluate("alpha", QStringLiteral("alpha\nalpha"), DocumentRenderer::nativeText,
                                                    stop.get_token()),
                 CancellationError);
    // Nothing to walk: nothing to stop.
    EXPECT_EQ(DocumentSearchEvaluation::evaluate("", QStringLiteral("alpha"), DocumentRenderer::nativeText,
                                                 stop.get_token())
                  .evaluation.kind(),
              Kind::empty);
}

TEST(DocumentSearchEvaluation, ParagraphsAreConsecutiveSlicesOfTheTokens) {
    const QString text = QStringLiteral("a b\r\n\r\n c\n\nd e f");
    // The view borrows the buffer of `text`, so `text` has to stay alive and unchanged while the
    // view is read. The cast is needed because `utf16()` returns a pointer to another 16-bit type.
    const auto tokens = SearchTextNormalizer::tokens(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
    using Slices = std::vector<std::pair<std::size_t, std::size_t>>;
    // Each slice is a half-open range of token indexes: a and b are 0 and 1, c is 2, and d, e, f
    // are 3 to 5. The blank lines hold no token and give no slice.
    EXPECT_EQ(DocumentSearchEvaluation::paragraphs(tokens, text), (Slices{{0, 2}, {2, 3}, {3, 6}}));
}

}  // namespace
}  // namespace tovrin
