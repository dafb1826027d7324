#pragma once
// One saved Moment Watch and its JSON form. The decoder enforces the model's
// rules, so a definition read from a file is always valid.
//
//   MomentWatchDefinition watch = decodeMomentWatchDefinition(object);  // throws
//   Json again = encodeMomentWatchDefinition(watch);

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

struct MomentWatchScope {
    std::string canonicalDirectoryPath;
    friend bool operator==(const MomentWatchScope&, const MomentWatchScope&) = default;
};

struct TranscriptMomentRule {
    std::int64_t schemaVersion = 1;
    std::int64_t grammarVersion = 1;
    std::string query;
    std::optional<Json> tagBindings;  // kept as written; left out when absent
    std::optional<bool> followsTags;  // left out when absent
    friend bool operator==(const TranscriptMomentRule&, const TranscriptMomentRule&) = default;
};

struct MomentResultPolicy {
    std::int64_t schemaVersion = 1;
    double contextBeforeSeconds = 0;
    double contextAfterSeconds = 0;
    double mergeGapSeconds = 0;
    friend bool operator==(const MomentResultPolicy&, const MomentResultPolicy&) = default;
};

struct MomentWatchDefinition {
    static constexpr std::int64_t kSchemaVersion = 1;

    std::int64_t schemaVersion = kSchemaVersion;
    Uuid id;
    std::string name;
    std::vector<MomentWatchScope> scopes;
    TranscriptMomentRule rule;
    MomentResultPolicy resultPolicy;
    SystemTime createdAt;
    SystemTime updatedAt;
    friend bool operator==(const MomentWatchDefinition&, const MomentWatchDefinition&) = default;
};

enum class MomentWatchModelErrorKind {
    unsupportedSchemaVersion = 1,
    blankName,
    noScopes,
    duplicateScope,
    invalidDates,  // not finite, or updated before created
};

struct MomentWatchModelError : std::runtime_error {
    MomentWatchModelError(MomentWatchModelErrorKind kind, const std::string& message)
        : std::runtime_error(message), kind(kind) {}
    MomentWatchModelErrorKind kind;
};

// Trims white space and line breaks at both ends (Unicode-aware).
std::string trimmedWhitespace(std::string_view text);

// The model's rules; nullopt when the definition keeps them.
std::optional<MomentWatchModelError> momentWatchRuleViolation(const MomentWatchDefinition& definition);

// Dates as seconds since 2001, the id in canonical form.
Json encodeMomentResultPolicy(const MomentResultPolicy& policy);
Json encodeMomentWatchDefinition(const MomentWatchDefinition& definition);
// Throws json::DecodingError for a malformed object, MomentWatchModelError
// when the definition breaks the rules.
MomentWatchDefinition decodeMomentWatchDefinition(const Json& object);

}  // namespace tovrin
