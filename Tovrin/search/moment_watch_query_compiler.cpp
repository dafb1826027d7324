/*
 * Turns rule text into a compiled query through checks whose order decides which error a caller
 * sees. Rules without tag terms leave with a match text from ftsMatchText, while rules with one
 * leave with the parsed query alone.
 */
#include "Tovrin/search/moment_watch_query_compiler.h"

#include "Tovrin/search/search_full_text.h"

namespace tovrin {

CompiledMomentWatchQuery compileMomentWatchQuery(std::string_view text) {
    CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    using Kind = CanonicalSearchParseResult::Kind;
    if (parsed.kind == Kind::empty) throw MomentWatchQueryCompileError::noPositiveAnchor();
    // Only incomplete and invalid are left here, and both carry a diagnostic, so the dereference
    // holds.
    if (parsed.kind != Kind::valid) throw MomentWatchQueryCompileError::invalidQuery(*parsed.diagnostic);

    CompiledMomentWatchQuery compiled{std::move(*parsed.query), std::nullopt};
    const CanonicalSearchExpression& expression = compiled.query.expression;
    const bool tagRule = expression.containsTagClause();
    const auto& preset =
        tagRule ? CanonicalSearchCapabilities::transcriptQuery() : CanonicalSearchCapabilities::transcriptText();
    if (auto diagnostic = unsupportedCapabilityDiagnostic(expression, preset.supportedFields))
        throw MomentWatchQueryCompileError::invalidQuery(std::move(*diagnostic));
    // Has to come before the match text is built: a lone "NOT draft" renders to nothing as well
    // and would be reported as unsupportedNegation.
    if (positiveClauses(expression).empty()) throw MomentWatchQueryCompileError::noPositiveAnchor();

    if (!tagRule) {
        // The index answers exactly only what the match syntax can say.
        compiled.transcriptMatch = ftsMatchText(expression, SearchQueryField::transcript);
        // "budget OR NOT draft" gets this far, since budget is positive, but a NOT inside an OR
        // has no rendering.
        if (!compiled.transcriptMatch) throw MomentWatchQueryCompileError::unsupportedNegation();
        return compiled;
    }
    if (!expression.hasPositiveAnchor()) throw MomentWatchQueryCompileError::unsupportedNegation();
    return compiled;
}

}  // namespace tovrin
