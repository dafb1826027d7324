/*
 * Judges the text of a rule in three stages: parsing, a check of the fields it names, and
 * compiling. The status runs all three and stops at the first that fails, while the issue test
 * runs only the first two. The two can therefore differ: a rule that fails only in the compiler
 * has an error status but no issue to show. The encoder and chip styles turn the outcome into JSON
 * and display values.
 */
#include "Tovrin/momentwatch/builder/moment_watch_rule_status.h"

#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/moment_watch_query_compiler.h"

namespace tovrin {

namespace {

// The fields a rule may name at all; the compiler narrows this for rules
// without tag terms, which shows as a compile failure instead.
const std::set<SearchQueryField>& ruleFields() { return CanonicalSearchCapabilities::transcriptQuery().supportedFields; }

MomentWatchRuleStatus statusOf(MomentWatchRuleStatus::Kind kind, const std::optional<SearchQueryDiagnostic>& diagnostic,
                               const char* fallback) {
    // The diagnostic's own message wins; the fallback is used only when it yields none.
    return {kind, SearchQueryDiagnostic::message(diagnostic).value_or(fallback), std::nullopt};
}

}  // namespace

MomentWatchRuleStatus MomentWatchRuleStatus::of(std::string_view text) {
    using Parse = CanonicalSearchParseResult::Kind;
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    switch (parsed.kind) {
    // Empty and incomplete text count as neutral, so a rule still being typed is not shown as an
    // error.
    case Parse::empty: return {Kind::neutral, kEmptyMessage, std::nullopt};
    case Parse::incomplete: return statusOf(Kind::neutral, parsed.diagnostic, kIncompleteFallback);
    case Parse::invalid: return statusOf(Kind::error, parsed.diagnostic, kInvalidFallback);
    case Parse::valid: break;
    }
    // Reads parsed.query, so it must come after the switch, which lets only a valid parse through.
    if (auto field = unsupportedCapabilityDiagnostic(parsed.query->expression, ruleFields()))
        return statusOf(Kind::error, field, kInvalidFallback);
    try {
        // Compiles from the text again, not from the parsed query. The structure comes from the
        // compiled expression.
        const CompiledMomentWatchQuery compiled = compileMomentWatchQuery(text);
        return {Kind::valid, std::nullopt, MomentWatchBooleanNode(compiled.query.expression)};
    } catch (const MomentWatchQueryCompileError& error) {
        return {Kind::error, std::string(error.what()), std::nullopt};
    }
}

const char* momentWatchRuleStatusKindName(MomentWatchRuleStatus::Kind kind) {
    using Kind = MomentWatchRuleStatus::Kind;
    switch (kind) {
    case Kind::neutral: return "neutral";
    case Kind::error: return "error";
    case Kind::valid: return "valid";
    }
    return "neutral";
}

bool momentWatchRuleHasIssue(std::string_view text) {
    using Parse = CanonicalSearchParseResult::Kind;
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    if (parsed.kind == Parse::incomplete || parsed.kind == Parse::invalid) return true;
    // The kind is tested first so that the query is read only for a valid parse; empty text ends
    // here as false.
    return parsed.kind == Parse::valid && unsupportedCapabilityDiagnostic(parsed.query->expression, ruleFields());
}

Json encodeMomentWatchRuleStatus(const MomentWatchRuleStatus& status, bool showsIssue) {
    // showsIssue is passed through as given and is not worked out from the status.
    return Json{{"kind", momentWatchRuleStatusKindName(status.kind)},
                {"message", status.message ? Json(*status.message) : Json()},
                {"showsIssue", showsIssue},
                {"structure", status.structure ? encodeMomentWatchBooleanNode(*status.structure) : Json()}};
}

std::string MomentWatchChipStyle::accessibilityHint() const {
    return std::string(kindName) + " node in the parsed Moment rule";
}

// The styles are static, so the returned reference stays valid after the call.
const MomentWatchChipStyle& momentWatchChipStyle(MomentWatchBooleanNode::Kind kind) {
    static const MomentWatchChipStyle kAll{"All", "All", "checklist", "accent", true, 0.12};
    static const MomentWatchChipStyle kAny{"Any", "Any", "list.bullet", "informational", true, 0.12};
    static const MomentWatchChipStyle kExclude{"Exclude", "Exclude", "minus.circle", "warning", true, 0.12};
    // The null title makes titleFor fall back to the node's own text.
    static const MomentWatchChipStyle kTerm{"Term", nullptr, "text.word.spacing", "secondaryText", false, 0.06};
    using Kind = MomentWatchBooleanNode::Kind;
    switch (kind) {
    case Kind::all: return kAll;
    case Kind::any: return kAny;
    case Kind::exclude: return kExclude;
    case Kind::term: return kTerm;
    }
    return kTerm;
}

}  // namespace tovrin
