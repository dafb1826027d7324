#pragma once
// The editable form of one Moment Watch in the builder, made from the builder
// request's mode, checked while the user types and turned into the
// definition the store receives; the builder's own validation errors; and a
// rule's Boolean structure as the rule section draws it.
//
//   MomentWatchBuilderDraft draft(MomentWatchBuilderMode::create(), {"/media/talks"}, now);
//   draft.name = "Interviews";
//   draft.query = "interview NOT draft";
//   if (auto message = draft.scopeError(eligible)) show(*message);
//   MomentWatchDefinition watch = draft.makeDefinition(eligible, now);  // throws
//
// Folder paths are ordered by plain code-point order (UTF-8 byte order),
// never by collation. Plain values; any thread.

#include "Tovrin/momentwatch/controller/moment_watch_builder_presentation.h"
#include "Tovrin/momentwatch/moment_watch_definition.h"
#include "Tovrin/search/canonical_search_expression.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

// The builder's own refusals; what() is the message the user reads.
class MomentWatchBuilderError : public std::runtime_error {
public:
    enum class Kind { scopeNotEligible = 1, invalidName, noScopes, unsupportedDefinition };

    // "This folder is no longer eligible for this Moment Watch: " + path.
    static MomentWatchBuilderError scopeNotEligible(std::string path);
    // "Enter a name for this Moment Watch."
    static MomentWatchBuilderError invalidName() { return MomentWatchBuilderError(Kind::invalidName, {}); }
    // "Select at least one folder."
    static MomentWatchBuilderError noScopes() { return MomentWatchBuilderError(Kind::noScopes, {}); }
    // "This Moment Watch uses a newer or unsupported rule format and cannot be edited here."
    static MomentWatchBuilderError unsupportedDefinition() {
        return MomentWatchBuilderError(Kind::unsupportedDefinition, {});
    }

    Kind kind() const { return m_kind; }
    const std::string& path() const { return m_path; }  // scopeNotEligible only

    friend bool operator==(const MomentWatchBuilderError& a, const MomentWatchBuilderError& b) {
        return a.m_kind == b.m_kind && a.m_path == b.m_path;
    }

private:
    MomentWatchBuilderError(Kind kind, std::string path);
    Kind m_kind;
    std::string m_path;
};

// "scopeNotEligible", "invalidName", "noScopes", "unsupportedDefinition".
const char* momentWatchBuilderErrorKindName(MomentWatchBuilderError::Kind kind);

// The Boolean structure of a rule: a term, every child (AND), any child (OR)
// or the child excluded (NOT). Equal by case and payload, recursively.
struct MomentWatchBooleanNode {
    enum class Kind { term = 1, all, any, exclude };
    Kind kind = Kind::term;
    std::string text;                            // term: the term as shown
    std::vector<MomentWatchBooleanNode> children;  // all, any: in order; exclude: exactly one

    MomentWatchBooleanNode() = default;
    // A clause becomes a term of its source text, in double quotation marks
    // when it matches an exact word or phrase; NOT, AND and OR become
    // exclude, all and any.
    explicit MomentWatchBooleanNode(const CanonicalSearchExpression& expression);

    static MomentWatchBooleanNode term(std::string text);
    static MomentWatchBooleanNode all(std::vector<MomentWatchBooleanNode> children);
    static MomentWatchBooleanNode any(std::vector<MomentWatchBooleanNode> children);
    static MomentWatchBooleanNode exclude(MomentWatchBooleanNode child);

    friend bool operator==(const MomentWatchBooleanNode&, const MomentWatchBooleanNode&) = default;
};

// "term", "all", "any", "exclude".
const char* momentWatchBooleanNodeKindName(MomentWatchBooleanNode::Kind kind);
// {"term": text}, {"all": [...]}, {"any": [...]} or {"exclude": node}.
Json encodeMomentWatchBooleanNode(const MomentWatchBooleanNode& node);

struct MomentWatchBuilderDraft {
    using PathSet = std::set<std::string>;
    using TagBindings = TranscriptMomentRule::TagBindings;

    static constexpr double kNewContextSeconds = 0.5;
    static constexpr double kNewMergeGapSeconds = 0;

    Uuid id;                            // the saved watch's id
    SystemTime createdAt{};             // the saved watch's creation time
    SystemTime minimumUpdatedAt{};      // the saved update time is never earlier
    PathSet originallySavedScopePaths;  // allowed even once no longer eligible
    TagBindings originalTagBindings;    // the opened rule's bindings
    bool followsTags = false;
    std::string name;                   // as typed
    PathSet selectedScopePaths;
    std::string query;                  // as typed
    double contextBeforeSeconds = kNewContextSeconds;
    double contextAfterSeconds = kNewContextSeconds;
    double mergeGapSeconds = kNewMergeGapSeconds;

    MomentWatchBuilderDraft() = default;
    // edit: the definition as it is; duplicate: the same under a new id,
    // dated now; create: a new id dated now, the default scopes selected,
    // 0.5 s of context either side and no merge gap. Throws
    // MomentWatchBuilderError unsupportedDefinition for unsupported.
    MomentWatchBuilderDraft(const MomentWatchBuilderMode& mode, PathSet defaultScopePaths, SystemTime now);

    // The name's message; none once it holds more than white space.
    std::optional<std::string> nameError() const;
    // "Select at least one folder." with nothing selected; else the message
    // of scopeNotEligible for the first selected path (in code-point order)
    // that is neither eligible nor originally saved; else none.
    std::optional<std::string> scopeError(const PathSet& eligiblePaths) const;

    // The definition this draft saves as, the first failing step deciding:
    // MomentWatchBuilderError invalidName, noScopes, scopeNotEligible; the
    // rule's MomentWatchQueryCompileError; MomentWatchModelError
    // emptyScopePath, emptyRule, invalidResultPolicy, duplicateScopePath,
    // invalidTimestamps. The rule holds the compiled rule's canonical text,
    // only the tag bindings it still names (none: absent) and followsTags
    // only when true and the rule is made of tag, name and path clauses with
    // a tag among them. updatedAt is the latest of now, createdAt and
    // minimumUpdatedAt. The draft never changes.
    MomentWatchDefinition makeDefinition(const PathSet& eligiblePaths, SystemTime now) const;

    // Whether "Include every folder where these tags are used" is offered:
    // the rule compiles and its canonical text is a transcript query with a
    // tag clause and only tag, name and path clauses.
    bool canFollowTags() const;

    friend bool operator==(const MomentWatchBuilderDraft&, const MomentWatchBuilderDraft&) = default;
};

}  // namespace tovrin
