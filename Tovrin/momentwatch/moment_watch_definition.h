#pragma once
// One saved Moment Watch: what to look for (a transcript rule), where (saved
// folder scopes), how matches become Moments (a result policy), its identity,
// name and dates; and the JSON form the Moment Watch database and backups
// store. Every record is checked when it is made, so one read from a file or
// a column is valid too.
//
//   TranscriptMomentRule rule(2, 1, " interview ");              // query "interview"
//   MomentWatchDefinition watch(Uuid::random(), "Talks", {MomentWatchScope("/m")}, rule,
//                               MomentResultPolicy(2, 3, 1), now, now);  // throws MomentWatchModelError
//   Json j = encodeMomentWatchDefinition(watch);
//   MomentWatchDefinition again = decodeMomentWatchDefinition(j);  // throws json::DecodingError
//
// Plain values; any thread.

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// what() is the message shown for the case; the four unsupported… cases end
// with the version found and ".".
class MomentWatchModelError : public std::runtime_error {
public:
    enum class Kind {
        unsupportedRuleSchema = 1,    // rule schema version is not 2
        unsupportedSearchGrammar,     // grammar version is not 1
        unsupportedPolicySchema,      // result-policy schema version is not 1
        unsupportedDefinitionSchema,  // definition schema version is not 1
        emptyRule,                    // the query is blank
        emptyName,                    // the name is blank
        noScopes,                     // no saved folder scope
        emptyScopePath,               // a scope path is blank
        duplicateScopePath,           // two scopes with one path
        invalidResultPolicy,          // a policy value outside 0...30 or not finite
        invalidTimestamps,            // updated before created
        invalidPageLimit,             // a page size below 1 asked of the query engine
    };

    // version: the version found, for the four unsupported… cases.
    explicit MomentWatchModelError(Kind kind, std::int64_t version = 0);

    Kind kind() const { return m_kind; }
    // The version found; nothing for the other cases.
    std::optional<std::int64_t> version() const;

    friend bool operator==(const MomentWatchModelError& a, const MomentWatchModelError& b) {
        return a.m_kind == b.m_kind && a.m_version == b.m_version;
    }

private:
    Kind m_kind;
    std::int64_t m_version;
};

// "unsupportedRuleSchema" ... "invalidPageLimit".
const char* momentWatchModelErrorKindName(MomentWatchModelError::Kind kind);

class MomentWatchScope {
public:
    // Keeps the path trimmed of white space and line breaks; emptyScopePath
    // when nothing remains.
    explicit MomentWatchScope(std::string_view canonicalDirectoryPath);

    const std::string& canonicalDirectoryPath() const { return m_path; }

    friend bool operator==(const MomentWatchScope&, const MomentWatchScope&) = default;

private:
    std::string m_path;
};

class TranscriptMomentRule {
public:
    static constexpr std::int64_t kSchemaVersion = 2;
    static constexpr std::int64_t kGrammarVersion = 1;
    // Normalised tag-name key to the tag the name denoted when the watch was saved.
    using TagBindings = std::map<std::string, Uuid>;

    // Tests in this order: schema version not 2 (unsupportedRuleSchema),
    // grammar version not 1 (unsupportedSearchGrammar), query blank after
    // trimming (emptyRule). Keeps the trimmed query, no bindings and no
    // followsTags.
    TranscriptMomentRule(std::int64_t schemaVersion, std::int64_t grammarVersion, std::string_view query);

    std::int64_t schemaVersion() const { return m_schemaVersion; }
    std::int64_t grammarVersion() const { return m_grammarVersion; }
    const std::string& query() const { return m_query; }

    // Set after construction: by edits that drop the bindings of names no
    // longer in the query, by saving, which binds the names still unbound,
    // and by the builder's "Include every folder where these tags are used".
    const std::optional<TagBindings>& tagBindings() const { return m_tagBindings; }
    void setTagBindings(std::optional<TagBindings> bindings) { m_tagBindings = std::move(bindings); }
    // Absent means false.
    std::optional<bool> followsTags() const { return m_followsTags; }
    void setFollowsTags(std::optional<bool> follows) { m_followsTags = follows; }

    friend bool operator==(const TranscriptMomentRule&, const TranscriptMomentRule&) = default;

private:
    std::int64_t m_schemaVersion;
    std::int64_t m_grammarVersion;
    std::string m_query;
    std::optional<TagBindings> m_tagBindings;
    std::optional<bool> m_followsTags;
};

class MomentResultPolicy {
public:
    static constexpr std::int64_t kSchemaVersion = 1;
    static constexpr double kMaximumSeconds = 30;

    // Each value finite and within 0...30 (-0 accepted and kept as 0), else
    // invalidResultPolicy.
    MomentResultPolicy(double contextBeforeSeconds, double contextAfterSeconds, double mergeGapSeconds);

    std::int64_t schemaVersion() const { return kSchemaVersion; }
    // Context added before and after each range found by transcript terms.
    double contextBeforeSeconds() const { return m_contextBeforeSeconds; }
    double contextAfterSeconds() const { return m_contextAfterSeconds; }
    // Moments of one file at most this far apart merge.
    double mergeGapSeconds() const { return m_mergeGapSeconds; }

    friend bool operator==(const MomentResultPolicy&, const MomentResultPolicy&) = default;

private:
    double m_contextBeforeSeconds;
    double m_contextAfterSeconds;
    double m_mergeGapSeconds;
};

class MomentWatchDefinition {
public:
    static constexpr std::int64_t kSchemaVersion = 1;

    // Tests in this order: name blank after trimming (emptyName), no scopes
    // (noScopes), two scopes with the same path, compared exactly
    // (duplicateScopePath), updatedAt before createdAt (invalidTimestamps;
    // equal dates are valid). Keeps the trimmed name, the scopes in order and
    // the dates at the precision of their JSON form.
    MomentWatchDefinition(Uuid id, std::string_view name, std::vector<MomentWatchScope> scopes,
                          TranscriptMomentRule rule, MomentResultPolicy resultPolicy, SystemTime createdAt,
                          SystemTime updatedAt);

    std::int64_t schemaVersion() const { return kSchemaVersion; }
    const Uuid& id() const { return m_id; }  // stays through renames and edits
    const std::string& name() const { return m_name; }
    const std::vector<MomentWatchScope>& scopes() const { return m_scopes; }
    const TranscriptMomentRule& rule() const { return m_rule; }
    const MomentResultPolicy& resultPolicy() const { return m_resultPolicy; }
    SystemTime createdAt() const { return m_createdAt; }
    SystemTime updatedAt() const { return m_updatedAt; }

    friend bool operator==(const MomentWatchDefinition&, const MomentWatchDefinition&) = default;

private:
    Uuid m_id;
    std::string m_name;
    std::vector<MomentWatchScope> m_scopes;
    TranscriptMomentRule m_rule;
    MomentResultPolicy m_resultPolicy;
    SystemTime m_createdAt;
    SystemTime m_updatedAt;
};

// JSON forms: integers and numbers as JSON numbers, the id as upper-case
// UUID text (read in either case), dates as seconds since 2001, absent
// optionals left out (null read as absent), unknown members ignored.
//
// Decoding reads the members in the form's order; a missing or mistyped one
// throws json::DecodingError located at it. Values the records refuse throw
// dataCorrupted with the MomentWatchModelError message, located at the
// record's "schemaVersion" (rule, policy, definition) or at
// "canonicalDirectoryPath" (scope). A rule's malformed "tagBindings" or
// "followsTags" is dataCorrupted at its "schemaVersion" too, described by
// the reading error. Another version is refused, never converted.
Json encodeMomentWatchScope(const MomentWatchScope& scope);
MomentWatchScope decodeMomentWatchScope(const Json& value);
Json encodeTranscriptMomentRule(const TranscriptMomentRule& rule);
TranscriptMomentRule decodeTranscriptMomentRule(const Json& value);
Json encodeMomentResultPolicy(const MomentResultPolicy& policy);
MomentResultPolicy decodeMomentResultPolicy(const Json& value);
Json encodeMomentWatchDefinition(const MomentWatchDefinition& definition);
MomentWatchDefinition decodeMomentWatchDefinition(const Json& value);

}  // namespace tovrin

template <>
struct std::hash<tovrin::MomentWatchScope> {
    std::size_t operator()(const tovrin::MomentWatchScope& scope) const noexcept {
        return std::hash<std::string>()(scope.canonicalDirectoryPath());
    }
};
