#include "Tovrin/momentwatch/moment_watch_definition.h"

#include <QString>

#include <chrono>
#include <cmath>
#include <set>

namespace tovrin {
namespace {

double finiteNumber(const Json& object, const char* key) {
    const double value = json::requireNumber(object, key);
    if (!std::isfinite(value)) throw json::DecodingError(std::string("\"") + key + "\" is not finite");
    return value;
}

MomentWatchScope decodeScope(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a scope is not an object");
    return {json::requireString(object, "canonicalDirectoryPath")};
}

TranscriptMomentRule decodeRule(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("\"rule\" is not an object");
    TranscriptMomentRule rule;
    rule.schemaVersion = json::requireInt64(object, "schemaVersion");
    rule.grammarVersion = json::requireInt64(object, "grammarVersion");
    rule.query = json::requireString(object, "query");
    if (auto it = object.find("tagBindings"); it != object.end() && !it->is_null()) rule.tagBindings = *it;
    rule.followsTags = json::optionalBool(object, "followsTags");
    return rule;
}

MomentResultPolicy decodePolicy(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("\"resultPolicy\" is not an object");
    return {json::requireInt64(object, "schemaVersion"), finiteNumber(object, "contextBeforeSeconds"),
            finiteNumber(object, "contextAfterSeconds"), finiteNumber(object, "mergeGapSeconds")};
}

}  // namespace

std::string trimmedWhitespace(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toStdString();
}

std::optional<MomentWatchModelError> momentWatchRuleViolation(const MomentWatchDefinition& definition) {
    using K = MomentWatchModelErrorKind;
    if (definition.schemaVersion != MomentWatchDefinition::kSchemaVersion)
        return MomentWatchModelError(K::unsupportedSchemaVersion, "unsupported Moment Watch schema version");
    if (trimmedWhitespace(definition.name).empty()) return MomentWatchModelError(K::blankName, "blank Moment Watch name");
    if (definition.scopes.empty()) return MomentWatchModelError(K::noScopes, "a Moment Watch needs a scope");
    std::set<std::string_view> paths;
    for (const auto& scope : definition.scopes)
        if (!paths.insert(scope.canonicalDirectoryPath).second)
            return MomentWatchModelError(K::duplicateScope, "repeated Moment Watch scope");
    if (definition.updatedAt < definition.createdAt)
        return MomentWatchModelError(K::invalidDates, "Moment Watch updated before it was created");
    return std::nullopt;
}

Json encodeMomentResultPolicy(const MomentResultPolicy& policy) {
    return Json{{"schemaVersion", policy.schemaVersion},
                {"contextBeforeSeconds", policy.contextBeforeSeconds},
                {"contextAfterSeconds", policy.contextAfterSeconds},
                {"mergeGapSeconds", policy.mergeGapSeconds}};
}

Json encodeMomentWatchDefinition(const MomentWatchDefinition& definition) {
    Json scopes = Json::array();
    for (const auto& scope : definition.scopes) scopes.push_back({{"canonicalDirectoryPath", scope.canonicalDirectoryPath}});
    Json rule{{"schemaVersion", definition.rule.schemaVersion},
              {"grammarVersion", definition.rule.grammarVersion},
              {"query", definition.rule.query}};
    if (definition.rule.tagBindings) rule["tagBindings"] = *definition.rule.tagBindings;
    json::setOptional(rule, "followsTags", definition.rule.followsTags);
    return Json{{"schemaVersion", definition.schemaVersion},
                {"id", definition.id.string()},
                {"name", definition.name},
                {"scopes", std::move(scopes)},
                {"rule", std::move(rule)},
                {"resultPolicy", encodeMomentResultPolicy(definition.resultPolicy)},
                {"createdAt", json::encodeDate2001(definition.createdAt)},
                {"updatedAt", json::encodeDate2001(definition.updatedAt)}};
}

MomentWatchDefinition decodeMomentWatchDefinition(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a Moment Watch is not an object");
    MomentWatchDefinition definition;
    definition.schemaVersion = json::requireInt64(object, "schemaVersion");
    const auto id = Uuid::parse(json::requireString(object, "id"));
    if (!id) throw json::DecodingError("\"id\" is not a UUID");
    definition.id = *id;
    definition.name = json::requireString(object, "name");
    const Json& scopes = json::require(object, "scopes");
    if (!scopes.is_array()) throw json::DecodingError("\"scopes\" is not an array");
    for (const auto& scope : scopes) definition.scopes.push_back(decodeScope(scope));
    definition.rule = decodeRule(json::require(object, "rule"));
    definition.resultPolicy = decodePolicy(json::require(object, "resultPolicy"));
    definition.createdAt = json::decodeDate2001(json::require(object, "createdAt"));
    definition.updatedAt = json::decodeDate2001(json::require(object, "updatedAt"));
    if (auto violation = momentWatchRuleViolation(definition)) throw *violation;
    return definition;
}

}  // namespace tovrin
