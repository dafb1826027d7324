#include "Tovrin/jobs/background_activity.h"

namespace tovrin {
namespace {

constexpr json::EnumNames<BackgroundActivityKind, 7> kKindNames{{
    {BackgroundActivityKind::clipExport, "clipExport"},
    {BackgroundActivityKind::supercut, "supercut"},
    {BackgroundActivityKind::transcription, "transcription"},
    {BackgroundActivityKind::indexing, "indexing"},
    {BackgroundActivityKind::embeddings, "embeddings"},
    {BackgroundActivityKind::rescan, "rescan"},
    {BackgroundActivityKind::intelligence, "intelligence"},
}};

constexpr json::EnumNames<BackgroundActivityState, 10> kStateNames{{
    {BackgroundActivityState::queued, "queued"},
    {BackgroundActivityState::running, "running"},
    {BackgroundActivityState::pausing, "pausing"},
    {BackgroundActivityState::paused, "paused"},
    {BackgroundActivityState::cancelling, "cancelling"},
    {BackgroundActivityState::cancelled, "cancelled"},
    {BackgroundActivityState::succeeded, "succeeded"},
    {BackgroundActivityState::failed, "failed"},
    {BackgroundActivityState::deferred, "deferred"},
    {BackgroundActivityState::interrupted, "interrupted"},
}};

template <typename E>
E decodeRaw(const Json& object, const char* key) {
    const std::string raw = json::requireString(object, key);
    if (auto value = fromRaw<E>(raw)) return *value;
    throw json::DecodingError("unknown value \"" + raw + "\" for \"" + key + "\"");
}

Uuid decodeUuid(const Json& object, const char* key) {
    if (auto id = Uuid::parse(json::requireString(object, key))) return *id;
    throw json::DecodingError(std::string("\"") + key + "\" is not a UUID");
}

}  // namespace

const char* backgroundActivityKindRaw(BackgroundActivityKind kind) { return json::enumRaw(kind, kKindNames); }
const char* backgroundActivityStateRaw(BackgroundActivityState state) { return json::enumRaw(state, kStateNames); }
BackgroundActivityKind decodeBackgroundActivityKind(const Json& value) { return json::decodeEnum(value, kKindNames); }
BackgroundActivityState decodeBackgroundActivityState(const Json& value) {
    return json::decodeEnum(value, kStateNames);
}

BackgroundActivityFailure BackgroundActivityFailure::from(const TovrinFailure& failure) {
    return {failure.code,     failure.operation,         failure.severity,     failure.settlement,
            failure.recovery, failure.diagnosticContext, failure.correlationID};
}

Json encodeBackgroundActivityFailure(const BackgroundActivityFailure& failure) {
    Json object{{"code", rawValue(failure.code)},
                {"operation", rawValue(failure.operation)},
                {"severity", rawValue(failure.severity)},
                {"settlement", rawValue(failure.settlement)},
                {"diagnosticContext", encodeDiagnosticContext(failure.diagnosticContext)},
                {"correlationID", failure.correlationID.string()}};
    if (failure.recovery) object["recovery"] = rawValue(*failure.recovery);
    return object;
}

BackgroundActivityFailure decodeBackgroundActivityFailure(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a job failure is not an object");
    BackgroundActivityFailure failure{decodeRaw<TovrinErrorCode>(object, "code"),
                                      decodeRaw<TovrinOperationID>(object, "operation"),
                                      decodeRaw<TovrinFailureSeverity>(object, "severity"),
                                      decodeRaw<TovrinFailureSettlement>(object, "settlement"),
                                      std::nullopt,
                                      decodeDiagnosticContext(json::require(object, "diagnosticContext")),
                                      decodeUuid(object, "correlationID")};
    if (auto it = object.find("recovery"); it != object.end() && !it->is_null())
        failure.recovery = decodeRaw<TovrinRecoveryAction>(object, "recovery");
    return failure;
}

Json encodeBackgroundActivityRecord(const BackgroundActivityRecord& record) {
    Json object{{"id", record.id.string()},
                {"kind", backgroundActivityKindRaw(record.kind)},
                {"state", backgroundActivityStateRaw(record.state)},
                {"title", record.title},
                {"startedAt", json::encodeDate2001(record.startedAt)},
                {"partialOutputPaths", record.partialOutputPaths}};
    if (record.endedAt) object["endedAt"] = json::encodeDate2001(*record.endedAt);
    json::setOptional(object, "progress", record.progress);
    json::setOptional(object, "message", record.message);
    if (record.failure) object["failure"] = encodeBackgroundActivityFailure(*record.failure);
    return object;
}

BackgroundActivityRecord decodeBackgroundActivityRecord(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a job is not an object");
    BackgroundActivityRecord record;
    record.id = decodeUuid(object, "id");
    record.kind = decodeBackgroundActivityKind(json::require(object, "kind"));
    record.state = decodeBackgroundActivityState(json::require(object, "state"));
    record.title = json::optionalString(object, "title").value_or("");
    record.startedAt = json::decodeDate2001(json::require(object, "startedAt"));
    if (auto it = object.find("endedAt"); it != object.end() && !it->is_null())
        record.endedAt = json::decodeDate2001(*it);
    record.progress = json::optionalNumber(object, "progress");
    record.message = json::optionalString(object, "message");
    if (auto it = object.find("partialOutputPaths"); it != object.end() && !it->is_null()) {
        if (!it->is_array()) throw json::DecodingError("\"partialOutputPaths\" is not an array");
        for (const auto& path : *it) {
            if (!path.is_string()) throw json::DecodingError("a partial output path is not a string");
            record.partialOutputPaths.push_back(path.get<std::string>());
        }
    }
    if (auto it = object.find("failure"); it != object.end() && !it->is_null())
        record.failure = decodeBackgroundActivityFailure(*it);
    return record;
}

}  // namespace tovrin
