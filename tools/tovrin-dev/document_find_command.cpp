// Boolean find in a text document, paragraph by paragraph, as the find bar
// runs it: the outcome, the ranges painted and the evidence.
#include "command_registry.h"
#include "search_json.h"

#include "Tovrin/documentrendering/documentrendering.h"
#include "Tovrin/files/document_kind.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// The renderer named by --renderer, else the one the file's extension picks
// (plain text for a name no document kind claims).
DocumentRenderer findRendererFor(const Arguments& a, const std::string& file) {
    if (const auto named = a.value("renderer")) {
        const auto renderer = documentRendererFromRaw(*named);
        if (!renderer)
            throw CommandError("--renderer takes nativeText|nativeRTF|nativeJSON|nativeJSONLines|nativeMarkdown|"
                               "nativeDelimitedText|nativeXML|isolatedWeb",
                               2);
        return *renderer;
    }
    return classifyMediaKind(file, std::nullopt, false).renderer.value_or(DocumentRenderer::nativeText);
}

Json findResultJson(const DocumentSearchResult& result) {
    Json ranges = Json::array();
    for (const auto& range : result.ranges) ranges.push_back(rangeJson(range));
    const auto& diagnostic = result.evaluation.diagnostic();
    return {{"case", rawValue(result.evaluation.kind())},
            {"ranges", ranges},
            {"evidence", evidenceJson(result.evaluation.evidence())},
            {"diagnostic", diagnosticJson(diagnostic)},
            {"message", diagnostic ? Json(*SearchQueryDiagnostic::message(diagnostic)) : Json(nullptr)}};
}

}  // namespace

TOVRIN_DEV_COMMAND("document find",
                   "Find --query Q in FILE as the document find bar does (Boolean, per paragraph) [--renderer R] "
                   "[--literal]: the case, the ranges (UTF-16 location and length), the evidence and the message; "
                   "--literal (or --renderer isolatedWeb) reports that the web view's literal find serves it; an "
                   "unreadable file exits 1 with its message",
                   {"literal"}, [](Arguments& a) {
    const std::string file = a.positional(1, "document find FILE --query Q [--renderer R] [--literal]")[0];
    const auto query = a.value("query");
    if (!query) throw CommandError("document find needs --query Q", 2);
    DocumentRenderer renderer = findRendererFor(a, file);
    if (a.has("literal")) renderer = DocumentRenderer::isolatedWeb;
    // A web document's text is still read, so that an unreadable file fails the same way.
    const TextDocumentLoad load = LoadedTextDocument::read(
        file, renderer == DocumentRenderer::isolatedWeb ? DocumentRenderer::nativeText : renderer);
    if (!load) {
        const auto& failure = load.failure();
        printJson({{"error", failure.previewError() ? Json(caseName(failure.previewError()->kind()))
                                                    : Json("fileSystem")},
                   {"message", failure.description()}});
        return 1;
    }
    Json out = findResultJson(DocumentSearchEvaluation::evaluate(*query, load.document(), renderer));
    out["renderer"] = documentRendererRaw(renderer);
    printJson(out);
    return 0;
});
