#pragma once
// How the query commands report a rule or query that cannot be evaluated
// exactly: {"error": case, "kind": diagnostic kind or null, "field": the
// refused field (unsupportedCapability only), "message": the sentence shown
// to the user}; exit 1.
#include "command_registry.h"

#include "Tovrin/search/canonical_search_expression.h"

namespace tovrin::dev {

inline int queryCompileFailure(const MomentWatchQueryCompileError& error) {
    Json out = {{"error", momentWatchQueryCompileErrorKindName(error.kind())}, {"kind", nullptr}, {"message", error.what()}};
    if (const auto& diagnostic = error.diagnostic()) {
        out["kind"] = searchQueryDiagnosticKindName(diagnostic->kind);
        if (diagnostic->field) out["field"] = searchQueryFieldRaw(*diagnostic->field);
        if (!diagnostic->text.empty()) out["text"] = diagnostic->text;
    }
    printJson(out);
    return 1;
}

}  // namespace tovrin::dev
