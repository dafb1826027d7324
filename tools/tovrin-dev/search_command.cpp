// The search language from outside: tokens, parsing with diagnostics,
// canonical text, evaluation with evidence, corpus compilation and result
// files with navigation. A diagnostic is a normal answer; bad arguments fail.
#include "command_registry.h"
#include "search_json.h"

#include <iostream>
#include <iterator>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

using F = SearchQueryField;

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a role is added.
const char* roleName(SearchQuerySyntaxToken::Role role) {
    switch (role) {
    case SearchQuerySyntaxToken::Role::term: return "term";
    case SearchQuerySyntaxToken::Role::booleanOperator: return "booleanOperator";
    case SearchQuerySyntaxToken::Role::field: return "field";
    case SearchQuerySyntaxToken::Role::grouping: return "grouping";
    }
    // Reached only by a value outside the four cases; without it such a value would run off the
    // end of the function, which is undefined behaviour.
    return "term";
}

// Walks the tree depth first and keeps the operands in order. A conjunction of clause a and a
// negation of clause b becomes an "and" object whose members are clause a and a "not" object,
// which in turn holds clause b.
Json expressionJson(const CanonicalSearchExpression& e) {
    using K = CanonicalSearchExpression::Kind;
    // A clause is the leaf of the recursion: it returns here and its operands are not looked at.
    if (e.kind == K::clause) {
        const SearchQueryClause& c = e.clause;
        // The field key is present even when the clause names no field; it then holds null.
        return {{"kind", "clause"},
                {"id", c.id.rawValue},
                {"field", c.field ? Json(searchQueryFieldRaw(*c.field)) : Json(nullptr)},
                {"mode", c.mode == SearchQueryMatchMode::tokenPrefix ? "tokenPrefix" : "exactTokenOrPhrase"},
                {"sourceText", c.sourceText},
                {"normalizedTokens", c.normalizedTokens},
                {"sourceRange", rangeJson(c.sourceRange)}};
    }
    // Made an array explicitly, because a default Json is null and a node without operands would
    // otherwise print null instead of [].
    Json members = Json::array();
    for (const auto& operand : e.operands) members.push_back(expressionJson(operand));
    // The last branch takes whatever is neither negation nor conjunction, so a new kind needs its
    // own branch here or it prints as "or".
    return {{"kind", e.kind == K::negation ? "not" : e.kind == K::conjunction ? "and" : "or"}, {"members", members}};
}

// Exactly one positional word is accepted, so a text with spaces must be quoted in the shell: two
// bare words count as two and give the usage error.
std::string singleText(const Arguments& a, const char* usage) {
    if (a.positional().size() != 1) throw CommandError(std::string("usage: search ") + usage);
    return a.positional().front();
}

// Equal apart from source ranges and the regrouping of same-kind nesting.
CanonicalSearchExpression comparable(const CanonicalSearchExpression& e) {
    using K = CanonicalSearchExpression::Kind;
    // Starts from a full copy, so a clause keeps everything except its source range, which is
    // cleared because the same clause can stand at another offset in the canonical text.
    CanonicalSearchExpression out = e;
    out.clause.sourceRange = {};
    out.operands.clear();
    // Each operand is flattened before it is joined to its parent, so splicing one level is
    // enough. For and(a, and(b, and(c, d))) the inner call returns and(b, c, d), and the outer one
    // then gives and(a, b, c, d).
    for (const auto& operand : e.operands) {
        CanonicalSearchExpression member = comparable(operand);
        // Negation is left out on purpose: splicing not(not(a)) would give not(a), which means the
        // opposite. An "or" inside an "and" also stays nested, since the kinds differ.
        if ((e.kind == K::conjunction || e.kind == K::disjunction) && member.kind == e.kind)
            out.operands.insert(out.operands.end(), member.operands.begin(), member.operands.end());
        else
            out.operands.push_back(std::move(member));
    }
    return out;
}

// Works on the normaliser alone; the query parser is not involved, so query syntax gets no
// diagnostic here.
TOVRIN_DEV_COMMAND("search tokens", "Normalised tokens of TEXT with their UTF-16 ranges", {}, [](Arguments& a) {
    const std::string text = singleText(a, "tokens TEXT");
    Json tokens = Json::array();
    for (const auto& token : SearchTextNormalizer::tokens(text))
        tokens.push_back({{"normalized", token.normalized}, {"sourceRange", rangeJson(token.sourceRange)}});
    printJson({{"tokens", tokens}});
    return 0;
});

// The kind and diagnostic keys are written for every input, but syntaxTokens and expression only
// when the parser returned a query, so a reader must test for those two.
TOVRIN_DEV_COMMAND("search parse", "Parse TEXT: syntax tokens and expression, or the diagnostic [--capabilities NAME]",
                   {}, [](Arguments& a) {
    const std::string text = singleText(a, "parse TEXT [--capabilities NAME]");
    // Stays null without --capabilities, which later decides whether the unsupportedCapability key
    // appears. The address is used after the parse, so capabilitiesNamed has to return a reference
    // to an object that outlives this statement.
    const CanonicalSearchCapabilities* capabilities = nullptr;
    if (auto name = a.value("capabilities")) capabilities = &capabilitiesNamed(*name);
    const auto parsed = CanonicalSearchQueryParser::parse(text);
    Json out = {{"kind", parseKindName(parsed.kind)}, {"diagnostic", diagnosticJson(parsed.diagnostic)}};
    if (parsed.query) {
        Json tokens = Json::array();
        for (const auto& token : parsed.query->syntaxTokens)
            tokens.push_back({{"role", roleName(token.role)},
                              {"sourceRange", rangeJson(token.sourceRange)},
                              {"termID", token.termID ? Json(token.termID->rawValue) : Json(nullptr)}});
        out["syntaxTokens"] = tokens;
        out["expression"] = expressionJson(parsed.query->expression);
    }
    // Three outcomes: no option leaves the key out, an option with an unparsed text writes null,
    // and an option with a query writes the result of the check.
    if (capabilities)
        out["unsupportedCapability"] =
            parsed.query ? diagnosticJson(unsupportedCapabilityDiagnostic(parsed.query->expression,
                                                                          capabilities->supportedFields))
                         : Json(nullptr);
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("search canonical", "Canonical text of TEXT and whether it parses back to the same expression", {},
                   [](Arguments& a) {
    const auto parsed = CanonicalSearchQueryParser::parse(singleText(a, "canonical TEXT"));
    // Both result keys start as null, so unlike in "search parse" they are present even when the
    // text gives no query.
    Json out = {{"kind", parseKindName(parsed.kind)}, {"diagnostic", diagnosticJson(parsed.diagnostic)},
                {"canonicalText", nullptr}, {"roundTrips", nullptr}};
    if (parsed.query) {
        const std::string canonical = canonicalText(parsed.query->expression);
        const auto again = CanonicalSearchQueryParser::parse(canonical);
        out["canonicalText"] = canonical;
        // If the canonical text gives no query, the && stops before again.query is dereferenced
        // and the answer is false. Both sides go through comparable, because rewriting the text
        // shifts ranges and may regroup nested operands.
        out["roundTrips"] = again.query && comparable(again.query->expression) == comparable(parsed.query->expression);
    }
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("search evaluate",
                   "Match QUERY against field texts: --capabilities NAME [--transcript T] [--name N] [--path P] [--text X]",
                   {}, [](Arguments& a) {
    // The query is checked before --capabilities, so when both are missing the usage error comes
    // first.
    const std::string query = singleText(a, "evaluate --capabilities NAME [--transcript T] [--name N] [--path P] [--text X] QUERY");
    const auto& capabilities = capabilitiesNamed(a.required("capabilities"));
    SearchFieldTexts texts;
    // Only the options that were given get an entry in texts; a missing one leaves its field out
    // of the map instead of adding an empty text.
    for (const auto& [option, field] : {std::pair{"transcript", F::transcript}, std::pair{"name", F::name},
                                        std::pair{"path", F::path}, std::pair{"text", F::text}})
        if (auto value = a.value(option)) texts[field] = *value;
    const auto parsed = CanonicalSearchQueryParser::parse(query);
    Json out = {{"kind", parseKindName(parsed.kind)}, {"diagnostic", diagnosticJson(parsed.diagnostic)},
                {"matchesTexts", nullptr}, {"sortedEvidence", nullptr}, {"unsupportedCapability", nullptr}};
    if (parsed.query) {
        const auto& e = parsed.query->expression;
        // The capability check does not stop the evaluation: the match and the evidence are worked
        // out and printed beside its diagnostic.
        out["unsupportedCapability"] = diagnosticJson(unsupportedCapabilityDiagnostic(e, capabilities.supportedFields));
        out["matchesTexts"] = matchesTexts(e, capabilities.defaultFields, texts);
        out["sortedEvidence"] = evidenceJson(sortedEvidence(e, texts, capabilities));
    }
    printJson(out);
    return 0;
});

// Prints no parse kind; a problem with the query shows up only in the diagnostic, and the command
// still returns 0.
TOVRIN_DEV_COMMAND("search compile", "Compile QUERY for the transcript corpus", {}, [](Arguments& a) {
    const auto compiled = CompiledCorpusQuery::compile(singleText(a, "compile QUERY"));
    printJson({{"ftsMatch", compiled.ftsMatch ? Json(*compiled.ftsMatch) : Json(nullptr)},
               {"nameCandidateTerms", compiled.nameCandidateTerms},
               {"semanticProjection", compiled.semanticProjection
                                          ? Json{{"id", compiled.semanticProjection->id},
                                                 {"text", compiled.semanticProjection->text}}
                                          : Json(nullptr)},
               {"diagnostic", diagnosticJson(compiled.diagnostic)}});
    return 0;
});

// --- results ---

Json entryJson(const SearchNavigationEntry& entry) {
    // Unset optionals are written as null, a form that entryFrom reads back as unset.
    return {{"filePath", entry.filePath},
            {"segmentIndex", entry.segmentIndex ? Json(*entry.segmentIndex) : Json(nullptr)},
            {"startSeconds", entry.startSeconds ? Json(*entry.startSeconds) : Json(nullptr)},
            {"occurrenceID", entry.occurrenceID ? Json(*entry.occurrenceID) : Json(nullptr)},
            {"hasTranscriptContext", entry.hasTranscriptContext ? Json(*entry.hasTranscriptContext) : Json(nullptr)},
            {"occurrenceKey", entry.occurrenceKey()}};
}

// Accepts what entryJson prints, so an entry copied from the navigation list can be the --open
// file; the extra occurrenceKey is ignored. Only filePath is required, and at() throws when it is
// missing.
SearchNavigationEntry entryFrom(const Json& j) {
    SearchNavigationEntry entry;
    entry.filePath = j.at("filePath").get<std::string>();
    // The contains test has to come first: operator[] on a const Json must not be given a key that
    // is absent. A missing key and a null both leave the member unset.
    if (j.contains("segmentIndex") && !j["segmentIndex"].is_null()) entry.segmentIndex = j["segmentIndex"].get<std::int64_t>();
    if (j.contains("startSeconds") && !j["startSeconds"].is_null()) entry.startSeconds = j["startSeconds"].get<double>();
    if (j.contains("occurrenceID") && !j["occurrenceID"].is_null()) entry.occurrenceID = j["occurrenceID"].get<std::string>();
    if (j.contains("hasTranscriptContext") && !j["hasTranscriptContext"].is_null())
        entry.hasTranscriptContext = j["hasTranscriptContext"].get<bool>();
    return entry;
}

// Standard input is read and turned into rows first, then grouped into files; the ids, the
// navigation list and both options work from that one list of files.
TOVRIN_DEV_COMMAND("search results",
                   "Result files from {\"rows\", \"nameMatches\"} on stdin [--query Q] [--open ENTRY.json] "
                   "[--extend ANCHOR TARGET] [--selected ID]...",
                   {}, [](Arguments& a) {
    Json input;
    try {
        // Reads standard input to its end before parsing.
        input = Json::parse(std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()));
    } catch (const std::exception& error) {
        throw CommandError(std::string("standard input is not JSON: ") + error.what());
    }
    std::vector<TranscriptSegmentSearchRow> rows;
    std::vector<TranscriptSummary> nameMatches;
    try {
        // A missing list counts as empty. Valid JSON that is not an object, such as [1, 2], passes
        // the parse above but makes value() throw here, so it is reported as bad rows or
        // nameMatches.
        for (const auto& j : input.value("rows", Json::array())) rows.push_back(rowFrom(j));
        for (const auto& j : input.value("nameMatches", Json::array())) nameMatches.push_back(summaryFrom(j));
    } catch (const std::exception& error) {
        throw CommandError(std::string("bad rows or nameMatches: ") + error.what());
    }
    std::optional<CanonicalSearchQuery> query;
    Json diagnostic = nullptr;
    // A text that does not parse leaves query empty, just as if --query were absent; the listing
    // goes on and the diagnostic tells the two apart.
    if (auto text = a.value("query")) {
        auto parsed = CanonicalSearchQueryParser::parse(*text);
        diagnostic = diagnosticJson(parsed.diagnostic);
        query = std::move(parsed.query);
    }
    const auto files = TranscriptSearchController::resultFiles(rows, nameMatches, query);

    Json filesOut = Json::array(), matches = Json::array(), navigation = Json::array();
    // The ids in listing order, file by file and hit by hit. The same strings are printed as
    // matchIDs and handed to the range extension, so ANCHOR and TARGET can be copied from the
    // output.
    std::vector<std::string> ids;
    for (const auto& file : files) {
        filesOut.push_back(fileJson(file));
        auto addMatch = [&](std::optional<SearchResultSegment> hit) {
            ids.push_back(SearchMatch{file, std::move(hit), SearchMatch::Channel::exact, std::nullopt}.id());
            matches.push_back(ids.back());
        };
        // A file without segment hits still gets one match, with no segment. Files with 0, 2 and 1
        // hits therefore give 1 + 2 + 1 = 4 ids.
        if (file.segmentHits.empty()) addMatch(std::nullopt);
        for (const auto& hit : file.segmentHits) addMatch(hit);
    }
    for (const auto& entry : searchNavigationEntries(files)) navigation.push_back(entryJson(entry));

    Json out = {{"diagnostic", diagnostic}, {"files", filesOut}, {"matchIDs", matches}, {"navigation", navigation}};
    // The key is absent without --open, and null when no context could be made for the entry.
    if (auto open = a.value("open")) {
        const auto context = SearchNavigationContext::make(files, entryFrom(readJsonFile(*open)));
        out["navigationContext"] = context ? Json{{"index", context->index}, {"entryCount", context->entries.size()}}
                                           : Json(nullptr);
    }
    // ANCHOR is the option's value and TARGET the single positional word, which is why positional
    // words are accepted only in this branch.
    if (auto anchor = a.value("extend")) {
        if (a.positional().size() != 1) throw CommandError("usage: search results --extend ANCHOR TARGET");
        // Repeated --selected values collapse in the set.
        const auto selected = a.values("selected");
        const auto selection = extendSearchMatchSelection(*anchor, a.positional().front(), ids,
                                                          std::set<std::string>(selected.begin(), selected.end()));
        out["selection"] = selection ? Json(std::vector<std::string>(selection->begin(), selection->end())) : Json(nullptr);
    } else if (!a.positional().empty()) {
        // A stray word without --extend is refused instead of being silently ignored.
        throw CommandError("usage: search results [--query Q] [--open ENTRY.json] [--extend ANCHOR TARGET] < input.json");
    }
    printJson(out);
    return 0;
});

}  // namespace
