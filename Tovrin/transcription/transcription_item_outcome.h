#pragma once
// One file's transcription result as jobs keep it, with its JSON object form.
//
//   TranscriptionItemOutcome outcome{Uuid::random(), "Interview.mov", QUrl::fromLocalFile(path),
//                                    812.5, 40.2, TranscriptionItemOutcomeState::succeeded, std::nullopt};
//   Json j = encodeTranscriptionItemOutcome(outcome);
//   auto back = decodeTranscriptionItemOutcome(j);   // throws json::DecodingError
//
// The coding is inline so that every component holding outcomes (the jobs
// records) links without this component's objects. Pure values; any thread.

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace tovrin {

enum class TranscriptionItemOutcomeState { succeeded = 1, skipped, cancelled, failed };

inline constexpr json::EnumNames<TranscriptionItemOutcomeState, 4> kTranscriptionItemOutcomeStateNames{{
    {TranscriptionItemOutcomeState::succeeded, "succeeded"},
    {TranscriptionItemOutcomeState::skipped, "skipped"},
    {TranscriptionItemOutcomeState::cancelled, "cancelled"},
    {TranscriptionItemOutcomeState::failed, "failed"},
}};

struct TranscriptionItemOutcome {
    Uuid id;
    std::string displayName;
    std::optional<QUrl> mediaURL;
    std::optional<double> mediaDurationSeconds;
    std::optional<double> processingSeconds;
    TranscriptionItemOutcomeState state = TranscriptionItemOutcomeState::succeeded;
    std::optional<std::string> message;

    friend bool operator==(const TranscriptionItemOutcome&, const TranscriptionItemOutcome&) = default;
};

inline const char* rawValue(TranscriptionItemOutcomeState state) {
    return json::enumRaw(state, kTranscriptionItemOutcomeStateNames);
}

inline Json encodeTranscriptionItemOutcome(const TranscriptionItemOutcome& outcome) {
    Json object{{"id", outcome.id.string()}, {"displayName", outcome.displayName}, {"state", rawValue(outcome.state)}};
    if (outcome.mediaURL) object["mediaURL"] = outcome.mediaURL->toString(QUrl::FullyEncoded).toStdString();
    json::setOptional(object, "mediaDurationSeconds", outcome.mediaDurationSeconds);
    json::setOptional(object, "processingSeconds", outcome.processingSeconds);
    json::setOptional(object, "message", outcome.message);
    return object;
}

// Throws json::DecodingError on a missing or mistyped key, an unknown state,
// a malformed UUID or a media URL that is not an absolute URL.
inline TranscriptionItemOutcome decodeTranscriptionItemOutcome(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a transcription outcome is not an object");
    TranscriptionItemOutcome outcome;
    const auto id = Uuid::parse(json::requireString(object, "id"));
    if (!id) throw json::DecodingError("\"id\" is not a UUID");
    outcome.id = *id;
    outcome.displayName = json::requireString(object, "displayName");
    if (auto text = json::optionalString(object, "mediaURL")) {
        const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
        if (!url.isValid() || url.isRelative()) throw json::DecodingError("\"mediaURL\" is not an absolute URL");
        outcome.mediaURL = url;
    }
    outcome.mediaDurationSeconds = json::optionalNumber(object, "mediaDurationSeconds");
    outcome.processingSeconds = json::optionalNumber(object, "processingSeconds");
    outcome.state = json::decodeEnum(json::require(object, "state"), kTranscriptionItemOutcomeStateNames);
    outcome.message = json::optionalString(object, "message");
    return outcome;
}

}  // namespace tovrin
