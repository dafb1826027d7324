/*
 * Turns a saved or new watch definition into editable fields and back. The draft's constructor
 * copies the fields out of the mode's definition and keeps beside them the saved paths, tag
 * bindings and earliest update time. makeDefinition later checks the fields against these,
 * compiles the query text and builds a fresh definition from its canonical form. nameError and
 * scopeError apply the same name and folder tests but return the message instead of throwing it.
 * The Boolean nodes mirror a compiled expression as a plain tree that can be written as JSON.
 */
#include "Tovrin/momentwatch/builder/moment_watch_builder_draft.h"

#include "Tovrin/momentinterval/trimmed_whitespace.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/moment_watch_query_compiler.h"

#include <algorithm>

namespace tovrin {

namespace {

std::string builderErrorMessage(MomentWatchBuilderError::Kind kind, const std::string& path) {
    using Kind = MomentWatchBuilderError::Kind;
    switch (kind) {
    case Kind::scopeNotEligible: return "This folder is no longer eligible for this Moment Watch: " + path;
    case Kind::invalidName: return "Enter a name for this Moment Watch.";
    case Kind::noScopes: return "Select at least one folder.";
    case Kind::unsupportedDefinition:
        return "This Moment Watch uses a newer or unsupported rule format and cannot be edited here.";
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return {};
}

// Whether a rule (as a transcript query) is made of tag, name and path
// clauses with at least one tag clause: the rules whose watch may follow
// its tags into every folder.
bool isTagRule(std::string_view text) {
    try {
        const CanonicalSearchQuery query = compileTranscriptQuery(text);
        // Name and path clauses alone are not enough: without a tag there is nothing to follow.
        if (!query.expression.containsTagClause()) return false;
        for (const SearchQueryClause& clause : clauses(query.expression)) {
            const bool allowed = clause.field == SearchQueryField::tag || clause.field == SearchQueryField::name ||
                                 clause.field == SearchQueryField::path;
            // One clause on another field rules the whole query out, however many tag clauses
            // stand beside it.
            if (!allowed) return false;
        }
        return true;
    } catch (const MomentWatchQueryCompileError&) {
        // Text that does not compile is simply no tag rule, so callers get an answer and not this
        // exception.
        return false;
    }
}

}  // namespace

// The base class is initialised before the members, so the message is built while path still holds
// its text; only then does m_path take it over.
MomentWatchBuilderError::MomentWatchBuilderError(Kind kind, std::string path)
    : std::runtime_error(builderErrorMessage(kind, path)), m_kind(kind), m_path(std::move(path)) {}

MomentWatchBuilderError MomentWatchBuilderError::scopeNotEligible(std::string path) {
    return MomentWatchBuilderError(Kind::scopeNotEligible, std::move(path));
}

const char* momentWatchBuilderErrorKindName(MomentWatchBuilderError::Kind kind) {
    using Kind = MomentWatchBuilderError::Kind;
    switch (kind) {
    case Kind::scopeNotEligible: return "scopeNotEligible";
    case Kind::invalidName: return "invalidName";
    case Kind::noScopes: return "noScopes";
    case Kind::unsupportedDefinition: return "unsupportedDefinition";
    }
    return "unsupportedDefinition";
}

// ---- Boolean structure ----------------------------------------------------

MomentWatchBooleanNode::MomentWatchBooleanNode(const CanonicalSearchExpression& expression) {
    using E = CanonicalSearchExpression::Kind;
    // A clause is a leaf and returns at once; the three operators only set the kind here and share
    // the loop below for their operands.
    switch (expression.kind) {
    case E::clause:
        kind = Kind::term;
        // The quotation marks are added for display: an exact clause with the source text road
        // trip reads "road trip", while other match modes show the bare text.
        text = expression.clause.mode == SearchQueryMatchMode::exactTokenOrPhrase
                   ? "\"" + expression.clause.sourceText + "\""
                   : expression.clause.sourceText;
        return;
    case E::negation: kind = Kind::exclude; break;
    case E::conjunction: kind = Kind::all; break;
    case E::disjunction: kind = Kind::any; break;
    }
    children.reserve(expression.operands.size());
    // Constructing each child from its operand calls this constructor again, so the tree gets the
    // depth and the operand order of the expression.
    for (const CanonicalSearchExpression& operand : expression.operands) children.emplace_back(operand);
}

MomentWatchBooleanNode MomentWatchBooleanNode::term(std::string text) {
    MomentWatchBooleanNode node;
    // The kind needs no assignment, because a default node is already a term.
    node.text = std::move(text);
    return node;
}

MomentWatchBooleanNode MomentWatchBooleanNode::all(std::vector<MomentWatchBooleanNode> children) {
    MomentWatchBooleanNode node;
    node.kind = Kind::all;
    node.children = std::move(children);
    return node;
}

MomentWatchBooleanNode MomentWatchBooleanNode::any(std::vector<MomentWatchBooleanNode> children) {
    MomentWatchBooleanNode node;
    node.kind = Kind::any;
    node.children = std::move(children);
    return node;
}

MomentWatchBooleanNode MomentWatchBooleanNode::exclude(MomentWatchBooleanNode child) {
    MomentWatchBooleanNode node;
    node.kind = Kind::exclude;
    // The only child this node gets; the encoder reads just the first one.
    node.children.push_back(std::move(child));
    return node;
}

const char* momentWatchBooleanNodeKindName(MomentWatchBooleanNode::Kind kind) {
    using Kind = MomentWatchBooleanNode::Kind;
    switch (kind) {
    case Kind::term: return "term";
    case Kind::all: return "all";
    case Kind::any: return "any";
    case Kind::exclude: return "exclude";
    }
    return "term";
}

// Recursive, with one key per object: a conjunction of the term a and an excluded b becomes
// {"all": [{"term": "a"}, {"exclude": {"term": "b"}}]}.
Json encodeMomentWatchBooleanNode(const MomentWatchBooleanNode& node) {
    using Kind = MomentWatchBooleanNode::Kind;
    const char* key = momentWatchBooleanNodeKindName(node.kind);
    if (node.kind == Kind::term) return Json{{key, node.text}};
    // An exclude node filled by hand may have no child; front() on an empty vector would be
    // undefined, so a default Json value is written.
    if (node.kind == Kind::exclude)
        return Json{{key, node.children.empty() ? Json() : encodeMomentWatchBooleanNode(node.children.front())}};
    // Starting from an explicit array means that an all or any node without children is still
    // written as an array.
    Json children = Json::array();
    for (const MomentWatchBooleanNode& child : node.children) children.push_back(encodeMomentWatchBooleanNode(child));
    return Json{{key, std::move(children)}};
}

// ---- Draft ----------------------------------------------------------------

MomentWatchBuilderDraft::MomentWatchBuilderDraft(const MomentWatchBuilderMode& mode, PathSet defaultScopePaths,
                                                 SystemTime now) {
    using Kind = MomentWatchBuilderMode::Kind;
    if (mode.kind() == Kind::unsupported) throw MomentWatchBuilderError::unsupportedDefinition();
    const MomentWatchDefinition* definition = mode.definition();
    // No definition means a new watch: name and query stay empty, and the context and merge gap
    // keep their member defaults.
    if (!definition) {
        id = Uuid::random();
        createdAt = now;
        minimumUpdatedAt = now;
        selectedScopePaths = std::move(defaultScopePaths);
        return;
    }
    // Editing and duplicating differ only in the id and the two dates; the remaining fields are
    // copied alike for both.
    const bool edits = mode.kind() == Kind::edit;
    id = edits ? definition->id() : Uuid::random();
    createdAt = edits ? definition->createdAt() : now;
    minimumUpdatedAt = edits ? definition->updatedAt() : now;
    // Filled for a duplicate too, so the copy may keep a folder that has since stopped being
    // eligible.
    for (const MomentWatchScope& scope : definition->scopes()) originallySavedScopePaths.insert(scope.canonicalDirectoryPath());
    const TranscriptMomentRule& rule = definition->rule();
    // A rule without bindings and one with an empty set look the same in the draft.
    originalTagBindings = rule.tagBindings().value_or(TagBindings{});
    followsTags = rule.followsTags().value_or(false);
    name = definition->name();
    selectedScopePaths = originallySavedScopePaths;
    query = rule.query();
    contextBeforeSeconds = definition->resultPolicy().contextBeforeSeconds();
    contextAfterSeconds = definition->resultPolicy().contextAfterSeconds();
    mergeGapSeconds = definition->resultPolicy().mergeGapSeconds();
}

std::optional<std::string> MomentWatchBuilderDraft::nameError() const {
    // Trimming serves the test only; the name field itself stays as typed, so spaces are not lost
    // while the user is still writing.
    if (trimmedWhitespace(name).empty()) return std::string(MomentWatchBuilderError::invalidName().what());
    return std::nullopt;
}

namespace {

// The first selected path, in code-point order, neither eligible nor saved before.
const std::string* firstIneligiblePath(const MomentWatchBuilderDraft& draft,
                                       const MomentWatchBuilderDraft::PathSet& eligible) {
    // The set iterates in byte order, which makes the reported path the same on each call. The
    // pointer leads into the draft's own set and is good only while that path stays in it.
    for (const std::string& path : draft.selectedScopePaths)
        if (!eligible.contains(path) && !draft.originallySavedScopePaths.contains(path)) return &path;
    return nullptr;
}

}  // namespace

std::optional<std::string> MomentWatchBuilderDraft::scopeError(const PathSet& eligiblePaths) const {
    // Tested first because the loop over an empty selection finds no ineligible path and would
    // report no error.
    if (selectedScopePaths.empty()) return std::string(MomentWatchBuilderError::noScopes().what());
    if (const std::string* path = firstIneligiblePath(*this, eligiblePaths))
        return std::string(MomentWatchBuilderError::scopeNotEligible(*path).what());
    return std::nullopt;
}

MomentWatchDefinition MomentWatchBuilderDraft::makeDefinition(const PathSet& eligiblePaths, SystemTime now) const {
    if (trimmedWhitespace(name).empty()) throw MomentWatchBuilderError::invalidName();
    if (selectedScopePaths.empty()) throw MomentWatchBuilderError::noScopes();
    if (const std::string* path = firstIneligiblePath(*this, eligiblePaths))
        throw MomentWatchBuilderError::scopeNotEligible(*path);

    // Compiling before the scopes are built decides which error is thrown when both the query and
    // a path are bad.
    const CompiledMomentWatchQuery compiled = compileMomentWatchQuery(query);
    const CanonicalSearchExpression& expression = compiled.query.expression;

    // Sorted first, trimmed after: the order is that of the paths as selected.
    std::vector<MomentWatchScope> scopes;
    scopes.reserve(selectedScopePaths.size());
    for (const std::string& path : selectedScopePaths) scopes.emplace_back(path);  // emptyScopePath

    // The stored query is the canonical text, never the text as typed.
    TranscriptMomentRule rule(TranscriptMomentRule::kSchemaVersion, TranscriptMomentRule::kGrammarVersion,
                              canonicalText(expression));
    TagBindings kept;
    // Looks up each tag the query names now. With saved bindings for a and b and a query that
    // names b and c, only b is kept: a has left the rule and c has no binding yet.
    for (const std::string& key : expression.tagNameKeys())
        if (const auto found = originalTagBindings.find(key); found != originalTagBindings.end()) kept.insert(*found);
    // Left unset when nothing remains; the draft's constructor reads that back as an empty map.
    if (!kept.empty()) rule.setTagBindings(std::move(kept));

    const MomentResultPolicy policy(contextBeforeSeconds, contextAfterSeconds, mergeGapSeconds);
    // Keeps the update time from running backwards when the clock does: with a saved update at
    // 12:00 and now at 11:50, the result is 12:00.
    const SystemTime updatedAt = std::max({now, createdAt, minimumUpdatedAt});

    // Never stored as false: absent is the only "no".
    if (followsTags && isTagRule(rule.query())) rule.setFollowsTags(true);

    return MomentWatchDefinition(id, name, std::move(scopes), std::move(rule), policy, createdAt, updatedAt);
}

bool MomentWatchBuilderDraft::canFollowTags() const {
    try {
        // Tests the canonical text, as makeDefinition does, so the offer agrees with what a save
        // would store. followsTags may remain true while this is false; the save then leaves the
        // flag out.
        return isTagRule(canonicalText(compileMomentWatchQuery(query).query.expression));
    } catch (const MomentWatchQueryCompileError&) {
        // A query that is only half typed often fails to compile, and then the option is not
        // offered.
        return false;
    }
}

}  // namespace tovrin
