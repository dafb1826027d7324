#pragma once
// The one gate every Moment Watch rule passes: the rule text parsed, its
// fields checked, a positive term required, NOT allowed only where the
// result stays exact, and for rules without tag terms the full-text match
// text the transcript index is asked with.
//
//   CompiledMomentWatchQuery rule = compileMomentWatchQuery("budget NOT draft");  // throws
//   rule.transcriptMatch  -> "\"budget\"* NOT \"draft\"*"
//   compileMomentWatchQuery("interview tag:client").transcriptMatch  -> nothing
//
// Pure; any thread.

#include "Tovrin/search/canonical_search_query.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

struct CompiledMomentWatchQuery {
    CanonicalSearchQuery query;  // exactly as the parser returned it (source untrimmed)
    // The match text on the transcript field; present exactly when the rule
    // has no tag term.
    std::optional<std::string> transcriptMatch;
    friend bool operator==(const CompiledMomentWatchQuery&, const CompiledMomentWatchQuery&) = default;
};

// Throws MomentWatchQueryCompileError, the first failing step deciding:
// invalidQuery with the parser's diagnostic; noPositiveAnchor for blank
// text; invalidQuery (unsupportedCapability with the field) for a field the
// rule may not use (name, path and tag only beside a tag term; never text);
// noPositiveAnchor when no term stands under an even number of NOTs;
// unsupportedNegation when a rule without tag terms has a NOT that is not a
// direct operand of the outermost AND, or a tag rule has no positive anchor.
CompiledMomentWatchQuery compileMomentWatchQuery(std::string_view text);

}  // namespace tovrin
