/*
 * Holds the state machine for intelligence work items and the conversion of an item to and from
 * JSON. A caller first asks isAllowedIntelligenceTransition whether a pair of states is permitted,
 * then has applyIntelligenceTransition compute the changed copy, since that function does not look
 * at the table itself. Encoding and decoding share the same keys, so a change on one side needs
 * its match on the other. The decoder throws on values of the wrong type, and fills in defaults
 * for some absent keys.
 */
#include "Tovrin/intelligencework/library_intelligence_work.h"

#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <limits>
#include <stdexcept>

namespace tovrin {

namespace {

// Takes the cases from the name table, so their order is the table's order and a case without a
// row there does not appear.
template <typename E, std::size_t N>
std::vector<E> allCases(const json::EnumNames<E, N>& names) {
    std::vector<E> all;
    for (const auto& [value, raw] : names) all.push_back(value);
    return all;
}

// Writes two lower-case digits per byte, high half first: 0x3F becomes "3f". bytesFromHex reverses
// it.
std::string hexText(const IntelligenceBytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// Accepts digits in either case, while hexText writes lower case. Empty text gives an empty byte
// list, which is still a present value and not the same as a null reference.
IntelligenceBytes bytesFromHex(std::string_view text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw json::DecodingError("artifact_reference is not hexadecimal");
    };
    // Must come before the loop, which reads text[i + 1] without a bounds check. For "a7" the loop
    // then computes 10 << 4 | 7, which is 167.
    if (text.size() % 2 != 0) throw json::DecodingError("artifact_reference has an odd number of digits");
    IntelligenceBytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
    return bytes;
}

Json dateJson(const std::optional<SystemTime>& time) { return time ? Json(formatDatetimeText(*time)) : Json(nullptr); }

// An absent key and a null both read as no date, matching the null that dateJson writes. Any other
// value has to be text that parseDatetimeText accepts, or decoding fails.
std::optional<SystemTime> dateFrom(const Json& object, const char* key) {
    if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
    const auto& value = object.at(key);
    if (!value.is_string()) throw json::DecodingError(std::string(key) + " is not a date text");
    auto time = parseDatetimeText(value.get_ref<const std::string&>());
    if (!time) throw json::DecodingError(std::string(key) + " is not a date text");
    return time;
}

std::string textFrom(const Json& object, const char* key) {
    if (!object.contains(key) || !object.at(key).is_string()) throw json::DecodingError(std::string(key) + " is missing");
    return object.at(key).get<std::string>();
}

// The fallback covers an absent key only; a null that is present throws, unlike in dateFrom.
std::int64_t integerFrom(const Json& object, const char* key, std::int64_t fallback) {
    if (!object.contains(key)) return fallback;
    if (!object.at(key).is_number_integer()) throw json::DecodingError(std::string(key) + " is not an integer");
    return object.at(key).get<std::int64_t>();
}

}  // namespace

std::vector<LibraryIntelligenceState> allLibraryIntelligenceStates() { return allCases(kLibraryIntelligenceStateNames); }
std::vector<LibraryIntelligencePriority> allLibraryIntelligencePriorities() {
    return allCases(kLibraryIntelligencePriorityNames);
}
std::vector<LibraryIntelligenceWorkScale> allLibraryIntelligenceWorkScales() {
    return allCases(kLibraryIntelligenceWorkScaleNames);
}

// Relies on the declaration order of the enum: planned, queued and running are 1 to 3, and the
// settled states follow from 4. A new unsettled state must be declared before running, or it would
// count as settled.
bool isSettled(LibraryIntelligenceState state) {
    return static_cast<int>(state) > static_cast<int>(LibraryIntelligenceState::running);
}

// Failed, deferred, cancelled and stale have no row, so no generic transition leaves them.
// Succeeded can only become stale.
const std::map<LibraryIntelligenceState, std::set<LibraryIntelligenceState>>& allowedIntelligenceTransitions() {
    using S = LibraryIntelligenceState;
    static const std::map<S, std::set<S>> table{
        {S::planned, {S::queued, S::cancelled, S::stale}},
        {S::queued, {S::running, S::deferred, S::cancelled, S::stale}},
        {S::running, {S::succeeded, S::failed, S::deferred, S::cancelled, S::stale}},
        {S::succeeded, {S::stale}},
    };
    return table;
}

const std::set<LibraryIntelligenceState>& allowedIntelligenceTransitions(LibraryIntelligenceState from) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::set<LibraryIntelligenceState> none;
    const auto& table = allowedIntelligenceTransitions();
    auto found = table.find(from);
    return found == table.end() ? none : found->second;
}

bool isAllowedIntelligenceTransition(LibraryIntelligenceState from, LibraryIntelligenceState to) {
    return allowedIntelligenceTransitions(from).contains(to);
}

// Works on a copy and leaves the given item untouched. Fields not set here, such as priority and
// generation, carry over, and so do queuedAt and startedAt unless the target is queued or running.
LibraryIntelligenceWork applyIntelligenceTransition(const LibraryIntelligenceWork& work, LibraryIntelligenceState to,
                                                    SystemTime now, const std::optional<std::string>& failureCode,
                                                    const std::optional<IntelligenceBytes>& artifactReference) {
    using S = LibraryIntelligenceState;
    LibraryIntelligenceWork next = work;
    if (to == S::running) {
        // Checked before the increment, because signed overflow is undefined behaviour. Entering
        // running is what counts as an attempt: an item at 0 becomes 1 here, not when it is
        // queued.
        if (work.attemptCount == std::numeric_limits<std::int64_t>::max())
            throw std::overflow_error("intelligence attempt count is at its largest value");
        ++next.attemptCount;
        next.startedAt = now;
    }
    if (to == S::queued) next.queuedAt = now;
    // Keeps settledAt present exactly when the new state is settled, so a time from an earlier run
    // does not linger.
    if (isSettled(to))
        next.settledAt = now;
    else
        next.settledAt.reset();
    // A reference passed with any other target state is dropped, and the one the item already had
    // is replaced even on success or failure. Moving from succeeded to stale therefore clears it.
    next.artifactReference = (to == S::succeeded || to == S::failed) ? artifactReference : std::nullopt;
    // Stored whatever the target state is, so passing nullopt clears an earlier code.
    next.failureCode = failureCode;
    next.state = to;
    return next;
}

// Absent optional values are written as explicit nulls, so the object has the same keys for every
// item.
Json encodeIntelligenceWork(const LibraryIntelligenceWork& work) {
    Json object = Json::object();
    object["asset_id"] = work.assetID;
    object["capability_id"] = work.capabilityID;
    object["recipe_identifier"] = work.recipeIdentifier;
    object["revision_id"] = work.revisionID;
    object["state"] = rawValue(work.state);
    object["priority"] = rawValue(work.priority);
    object["work_scale"] = rawValue(work.workScale);
    object["attempt_count"] = work.attemptCount;
    object["queued_at"] = dateJson(work.queuedAt);
    object["started_at"] = dateJson(work.startedAt);
    object["settled_at"] = dateJson(work.settledAt);
    object["failure_code"] = work.failureCode ? Json(*work.failureCode) : Json(nullptr);
    object["artifact_reference"] = work.artifactReference ? Json(hexText(*work.artifactReference)) : Json(nullptr);
    object["generation"] = work.generation;
    return object;
}

LibraryIntelligenceWork decodeIntelligenceWork(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("expected a work record object");
    LibraryIntelligenceWork work;
    work.assetID = textFrom(object, "asset_id");
    work.capabilityID = textFrom(object, "capability_id");
    work.recipeIdentifier = textFrom(object, "recipe_identifier");
    work.revisionID = textFrom(object, "revision_id");
    work.state = json::decodeEnum(object.at("state"), kLibraryIntelligenceStateNames);
    work.priority = json::decodeEnum(object.at("priority"), kLibraryIntelligencePriorityNames);
    // A record without this key reads as sustained, the same default the struct declares. A value
    // that is present must still name a known case.
    work.workScale = object.contains("work_scale")
                         ? json::decodeEnum(object.at("work_scale"), kLibraryIntelligenceWorkScaleNames)
                         : LibraryIntelligenceWorkScale::sustained;
    work.attemptCount = integerFrom(object, "attempt_count", 0);
    work.queuedAt = dateFrom(object, "queued_at");
    work.startedAt = dateFrom(object, "started_at");
    work.settledAt = dateFrom(object, "settled_at");
    // Null is tested here because textFrom treats it as missing and throws.
    if (object.contains("failure_code") && !object.at("failure_code").is_null())
        work.failureCode = textFrom(object, "failure_code");
    if (object.contains("artifact_reference") && !object.at("artifact_reference").is_null())
        work.artifactReference = bytesFromHex(textFrom(object, "artifact_reference"));
    work.generation = integerFrom(object, "generation", 0);
    return work;
}

}  // namespace tovrin
