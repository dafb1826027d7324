/*
 * Builds and checks the parts of a Moment Watch and converts them to and from JSON. The
 * constructors hold the rules on versions, empty text, ranges, duplicate scopes and timestamps.
 * The decoders read the members first, then call those same constructors through refusedAt, which
 * turns a refusal into a DecodingError, so code that reads JSON meets one error type for both bad
 * shape and bad content. A definition is decoded from its parts outward: scopes, rule and policy
 * check themselves before the whole is checked.
 */
#include "Tovrin/momentwatch/moment_watch_definition.h"

#include "Tovrin/momentinterval/trimmed_whitespace.h"

#include <cmath>
#include <unordered_set>

namespace tovrin {
namespace {

using Kind = MomentWatchModelError::Kind;
using DecodingError = json::DecodingError;

// The four kinds for an unsupported version carry a number. The error's constructor and version()
// both ask here, so a further kind of that sort must be added to this list as well as to describe.
bool carriesVersion(Kind kind) {
    return kind == Kind::unsupportedRuleSchema || kind == Kind::unsupportedSearchGrammar ||
           kind == Kind::unsupportedPolicySchema || kind == Kind::unsupportedDefinitionSchema;
}

// The version enters the text of the unsupported kinds and is ignored by the rest. The return
// after the switch serves a value that is none of the listed kinds.
std::string describe(Kind kind, std::int64_t version) {
    const auto unsupported = [version](const char* what) {
        return std::string("This Moment Watch uses unsupported ") + what + " version " + std::to_string(version) + ".";
    };
    switch (kind) {
    case Kind::unsupportedRuleSchema: return unsupported("rule schema");
    case Kind::unsupportedSearchGrammar: return unsupported("search grammar");
    case Kind::unsupportedPolicySchema: return unsupported("result-policy schema");
    case Kind::unsupportedDefinitionSchema: return unsupported("definition schema");
    case Kind::emptyRule: return "A Moment Watch transcript rule cannot be empty.";
    case Kind::emptyName: return "A Moment Watch name cannot be empty.";
    case Kind::noScopes: return "A Moment Watch requires at least one saved folder scope.";
    case Kind::emptyScopePath: return "A Moment Watch scope path cannot be empty.";
    case Kind::duplicateScopePath: return "A Moment Watch cannot contain the same folder scope twice.";
    case Kind::invalidResultPolicy:
        return "Moment context and merge-gap values must be finite and between 0 and 30 seconds.";
    case Kind::invalidTimestamps:
        return "Moment Watch timestamps must be finite, and updated time cannot precede creation time.";
    case Kind::invalidPageLimit: return "Moment page size must be greater than zero.";
    }
    return {};
}

// Both bounds are accepted, so 0 and kMaximumSeconds pass, while NaN and the infinities fail
// isfinite. -0.0 passes too, which is why the policy's constructor normalizes it.
bool isPolicyValue(double seconds) {
    return std::isfinite(seconds) && seconds >= 0 && seconds <= MomentResultPolicy::kMaximumSeconds;
}

constexpr const char* kInvalidUuid = "Attempted to decode UUID from invalid UUID string.";

DecodingError corrupted(const char* key, const std::string& description) {
    return DecodingError(DecodingError::Kind::dataCorrupted, {std::string(key)}, description);
}

DecodingError mismatch(const std::string& description) {
    return DecodingError(DecodingError::Kind::typeMismatch, {}, description);
}

// Runs make; a record it refuses becomes data corruption at key.
template <typename Make>
auto refusedAt(const char* key, Make&& make) {
    // Catches the model's own error alone; a DecodingError thrown inside make passes through
    // unchanged. The message survives the conversion, but the error's kind and version() can no
    // longer be asked for.
    try {
        return make();
    } catch (const MomentWatchModelError& error) {
        throw corrupted(key, error.what());
    }
}

// One bad entry refuses the whole map: a value that is not a string is a type mismatch, a string
// that is not a UUID is data corruption. The string test must come first, since get_ref needs a
// string.
TranscriptMomentRule::TagBindings decodeTagBindings(const Json& value) {
    if (!value.is_object()) throw mismatch("\"tagBindings\" is not an object");
    TranscriptMomentRule::TagBindings bindings;
    for (const auto& [key, id] : value.items()) {
        if (!id.is_string()) throw mismatch("the tag binding \"" + key + "\" is not a string");
        const auto parsed = Uuid::parse(id.get_ref<const std::string&>());
        if (!parsed) throw corrupted("tagBindings", kInvalidUuid);
        bindings.emplace(key, *parsed);
    }
    return bindings;
}

}  // namespace

// A version passed with a kind that carries none is stored as 0, and version() then returns
// nothing, so that 0 cannot be taken for a real version.
MomentWatchModelError::MomentWatchModelError(Kind kind, std::int64_t version)
    : std::runtime_error(describe(kind, version)), m_kind(kind), m_version(carriesVersion(kind) ? version : 0) {}

std::optional<std::int64_t> MomentWatchModelError::version() const {
    if (!carriesVersion(m_kind)) return std::nullopt;
    return m_version;
}

const char* momentWatchModelErrorKindName(Kind kind) {
    switch (kind) {
    case Kind::unsupportedRuleSchema: return "unsupportedRuleSchema";
    case Kind::unsupportedSearchGrammar: return "unsupportedSearchGrammar";
    case Kind::unsupportedPolicySchema: return "unsupportedPolicySchema";
    case Kind::unsupportedDefinitionSchema: return "unsupportedDefinitionSchema";
    case Kind::emptyRule: return "emptyRule";
    case Kind::emptyName: return "emptyName";
    case Kind::noScopes: return "noScopes";
    case Kind::emptyScopePath: return "emptyScopePath";
    case Kind::duplicateScopePath: return "duplicateScopePath";
    case Kind::invalidResultPolicy: return "invalidResultPolicy";
    case Kind::invalidTimestamps: return "invalidTimestamps";
    case Kind::invalidPageLimit: return "invalidPageLimit";
    }
    return "emptyRule";
}

// Trimming comes before the test, so a path of blanks is refused as empty, and " /m/a " and "/m/a"
// count as the same scope in the definition's duplicate check.
MomentWatchScope::MomentWatchScope(std::string_view canonicalDirectoryPath)
    : m_path(trimmedWhitespace(canonicalDirectoryPath)) {
    if (m_path.empty()) throw MomentWatchModelError(Kind::emptyScopePath);
}

TranscriptMomentRule::TranscriptMomentRule(std::int64_t schemaVersion, std::int64_t grammarVersion,
                                           std::string_view query)
    : m_schemaVersion(schemaVersion), m_grammarVersion(grammarVersion) {
    // The versions are checked before the query, so a rule with an unknown schema and an empty
    // query is reported by its version.
    if (schemaVersion != kSchemaVersion) throw MomentWatchModelError(Kind::unsupportedRuleSchema, schemaVersion);
    if (grammarVersion != kGrammarVersion) throw MomentWatchModelError(Kind::unsupportedSearchGrammar, grammarVersion);
    m_query = trimmedWhitespace(query);
    if (m_query.empty()) throw MomentWatchModelError(Kind::emptyRule);
}

MomentResultPolicy::MomentResultPolicy(double contextBeforeSeconds, double contextAfterSeconds, double mergeGapSeconds) {
    // The three values are checked before one is stored; a single value out of range refuses the
    // whole policy.
    if (!isPolicyValue(contextBeforeSeconds) || !isPolicyValue(contextAfterSeconds) || !isPolicyValue(mergeGapSeconds))
        throw MomentWatchModelError(Kind::invalidResultPolicy);
    // Adding 0.0 turns -0 into +0.
    m_contextBeforeSeconds = contextBeforeSeconds + 0.0;
    m_contextAfterSeconds = contextAfterSeconds + 0.0;
    m_mergeGapSeconds = mergeGapSeconds + 0.0;
}

MomentWatchDefinition::MomentWatchDefinition(Uuid id, std::string_view name, std::vector<MomentWatchScope> scopes,
                                             TranscriptMomentRule rule, MomentResultPolicy resultPolicy,
                                             SystemTime createdAt, SystemTime updatedAt)
    : m_id(id),
      m_name(trimmedWhitespace(name)),
      m_scopes(std::move(scopes)),
      m_rule(std::move(rule)),
      m_resultPolicy(resultPolicy),
      m_createdAt(createdAt),
      m_updatedAt(updatedAt) {
    // The checks read the members and not the parameters: scopes has been moved from by now, and
    // the trimmed name exists in m_name alone.
    if (m_name.empty()) throw MomentWatchModelError(Kind::emptyName);
    if (m_scopes.empty()) throw MomentWatchModelError(Kind::noScopes);
    // The set holds views of the scopes' paths, and m_scopes stays unchanged while it exists.
    // insert reports a repeated path through second, so /m/a, /m/b, /m/a fails at the third scope.
    std::unordered_set<std::string_view> paths;
    for (const auto& scope : m_scopes)
        if (!paths.insert(scope.canonicalDirectoryPath()).second) throw MomentWatchModelError(Kind::duplicateScopePath);
    // The clock's instants are always finite; only the order can be wrong.
    if (m_updatedAt < m_createdAt) throw MomentWatchModelError(Kind::invalidTimestamps);
    // Kept at the precision of the stored form (a double of seconds since
    // 2001), so that a definition read back from JSON compares equal.
    m_createdAt = json::fromSecondsSince2001(json::secondsSince2001(m_createdAt));
    m_updatedAt = json::fromSecondsSince2001(json::secondsSince2001(m_updatedAt));
}

Json encodeMomentWatchScope(const MomentWatchScope& scope) {
    return Json{{"canonicalDirectoryPath", scope.canonicalDirectoryPath()}};
}

MomentWatchScope decodeMomentWatchScope(const Json& value) {
    if (!value.is_object()) throw mismatch("a Moment Watch scope is not an object");
    const std::string path = json::requireString(value, "canonicalDirectoryPath");
    // Cut at the NUL by every system call, the path would name another folder.
    if (path.find('\0') != std::string::npos) throw corrupted("canonicalDirectoryPath", "a scope path holds a NUL byte");
    // The constructor trims the path, so the scope may hold a shorter text than the one read. A
    // path of blanks is refused here and reported as corruption at this key.
    return refusedAt("canonicalDirectoryPath", [&] { return MomentWatchScope(path); });
}

Json encodeTranscriptMomentRule(const TranscriptMomentRule& rule) {
    Json out{{"schemaVersion", rule.schemaVersion()}, {"grammarVersion", rule.grammarVersion()}, {"query", rule.query()}};
    // Unset bindings leave the member out, while a set but empty map is written as {}.
    // Json::object() keeps the empty map from becoming null, which the decoder reads as unset.
    if (const auto& bindings = rule.tagBindings()) {
        Json object = Json::object();
        for (const auto& [key, id] : *bindings) object[key] = id.string();
        out["tagBindings"] = std::move(object);
    }
    json::setOptional(out, "followsTags", rule.followsTags());
    return out;
}

TranscriptMomentRule decodeTranscriptMomentRule(const Json& value) {
    if (!value.is_object()) throw mismatch("a Moment Watch rule is not an object");
    const std::int64_t schemaVersion = json::requireInt64(value, "schemaVersion");
    const std::int64_t grammarVersion = json::requireInt64(value, "grammarVersion");
    const std::string query = json::requireString(value, "query");
    TranscriptMomentRule rule =
        refusedAt("schemaVersion", [&] { return TranscriptMomentRule(schemaVersion, grammarVersion, query); });
    // The optional members are set on a finished rule, so this follows the constructor. A failure
    // in one of them is reported as corruption at schemaVersion, with its own text kept. A null
    // tagBindings is the same as a missing one.
    try {
        if (auto it = value.find("tagBindings"); it != value.end() && !it->is_null())
            rule.setTagBindings(decodeTagBindings(*it));
        rule.setFollowsTags(json::optionalBool(value, "followsTags"));
    } catch (const DecodingError& error) {
        throw corrupted("schemaVersion", error.what());
    }
    return rule;
}

Json encodeMomentResultPolicy(const MomentResultPolicy& policy) {
    return Json{{"schemaVersion", policy.schemaVersion()},
                {"contextBeforeSeconds", policy.contextBeforeSeconds()},
                {"contextAfterSeconds", policy.contextAfterSeconds()},
                {"mergeGapSeconds", policy.mergeGapSeconds()}};
}

MomentResultPolicy decodeMomentResultPolicy(const Json& value) {
    if (!value.is_object()) throw mismatch("a Moment result policy is not an object");
    const std::int64_t schemaVersion = json::requireInt64(value, "schemaVersion");
    const double before = json::requireNumber(value, "contextBeforeSeconds");
    const double after = json::requireNumber(value, "contextAfterSeconds");
    const double gap = json::requireNumber(value, "mergeGapSeconds");
    return refusedAt("schemaVersion", [&] {
        // Tested after the numbers are read but before their range: under an unknown version, a
        // missing number is reported as missing, while a number out of range gives way to the
        // version error.
        if (schemaVersion != MomentResultPolicy::kSchemaVersion)
            throw MomentWatchModelError(Kind::unsupportedPolicySchema, schemaVersion);
        return MomentResultPolicy(before, after, gap);
    });
}

Json encodeMomentWatchDefinition(const MomentWatchDefinition& definition) {
    Json scopes = Json::array();
    for (const auto& scope : definition.scopes()) scopes.push_back(encodeMomentWatchScope(scope));
    return Json{{"schemaVersion", definition.schemaVersion()},
                {"id", definition.id().string()},
                {"name", definition.name()},
                {"scopes", std::move(scopes)},
                {"rule", encodeTranscriptMomentRule(definition.rule())},
                {"resultPolicy", encodeMomentResultPolicy(definition.resultPolicy())},
                {"createdAt", json::encodeDate2001(definition.createdAt())},
                {"updatedAt", json::encodeDate2001(definition.updatedAt())}};
}

MomentWatchDefinition decodeMomentWatchDefinition(const Json& value) {
    if (!value.is_object()) throw mismatch("a Moment Watch is not an object");
    const std::int64_t schemaVersion = json::requireInt64(value, "schemaVersion");
    const auto id = Uuid::parse(json::requireString(value, "id"));
    if (!id) throw corrupted("id", kInvalidUuid);
    const std::string name = json::requireString(value, "name");
    const Json& scopeList = json::require(value, "scopes");
    if (!scopeList.is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, {std::string("scopes")}, "\"scopes\" is not an array");
    std::vector<MomentWatchScope> scopes;
    // The nested calls build the location of a failure: an error in the third scope is placed
    // under scopes, then index 2, then the key at fault.
    json::within(std::string("scopes"), [&] {
        for (std::size_t i = 0; i < scopeList.size(); ++i)
            scopes.push_back(json::within(i, [&] { return decodeMomentWatchScope(scopeList[i]); }));
    });
    TranscriptMomentRule rule = json::decodeMember(value, "rule", decodeTranscriptMomentRule);
    const MomentResultPolicy policy = json::decodeMember(value, "resultPolicy", decodeMomentResultPolicy);
    const SystemTime createdAt = json::decodeMember(value, "createdAt", json::decodeDate2001);
    const SystemTime updatedAt = json::decodeMember(value, "updatedAt", json::decodeDate2001);
    // The version is compared last, so a broken part is reported ahead of an unsupported version.
    // A refusal by the constructor, such as an empty name or a repeated scope, is also placed at
    // schemaVersion; its message tells which rule was broken. scopes and rule can be moved inside
    // the lambda because refusedAt calls it once.
    return refusedAt("schemaVersion", [&] {
        if (schemaVersion != MomentWatchDefinition::kSchemaVersion)
            throw MomentWatchModelError(Kind::unsupportedDefinitionSchema, schemaVersion);
        return MomentWatchDefinition(*id, name, std::move(scopes), std::move(rule), policy, createdAt, updatedAt);
    });
}

}  // namespace tovrin
