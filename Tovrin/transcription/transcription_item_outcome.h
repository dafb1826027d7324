/*
 * Carries the result of one file through three uses: in memory as a plain value, on disk or in
 * messages as a JSON object, and on screen as part of a one-line batch summary. The encode and
 * decode functions are a pair: both go through the same state name table, and they must agree on
 * key names and on the form of the media URL. The summary reads only the state and display name of
 * each outcome, so the times, URL and message have no influence on it.
 */
#pragma once
// One file's transcription result as jobs keep it, with its JSON object form.
//
//   TranscriptionItemOutcome outcome{Uuid::random(), "Interview.mov", QUrl::fromLocalFile(path),
//                                    812.5, 40.2, TranscriptionItemOutcomeState::succeeded, std::nullopt};
//   Json j = encodeTranscriptionItemOutcome(outcome);
//   auto back = decodeTranscriptionItemOutcome(j);   // throws json::DecodingError
//   TranscriptionItemOutcome::summaryText(outcomes, 4); // "Completed: a.mov · 1 failed."
//
// The coding is inline so that every component holding outcomes (the jobs
// records) links without this component's objects. Pure values; any thread.

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// The JSON form stores the names below, not these numbers. A new state needs a row in the name
// table, whose size is part of its type, and a case in the switch of summaryText, which has no
// default.
enum class TranscriptionItemOutcomeState { succeeded = 1, skipped, cancelled, failed };

// Read in both directions, by rawValue when encoding and by decodeEnum when decoding. Changing a
// string here makes JSON written with the old string fail to decode.
inline constexpr json::EnumNames<TranscriptionItemOutcomeState, 4> kTranscriptionItemOutcomeStateNames{{
    {TranscriptionItemOutcomeState::succeeded, "succeeded"},
    {TranscriptionItemOutcomeState::skipped, "skipped"},
    {TranscriptionItemOutcomeState::cancelled, "cancelled"},
    {TranscriptionItemOutcomeState::failed, "failed"},
}};

struct TranscriptionItemOutcome {
    Uuid id;
    std::string displayName;
    // Has to be absolute when set: encoding does not check this, but decoding throws for a URL
    // without a scheme.
    std::optional<QUrl> mediaURL;
    std::optional<double> mediaDurationSeconds;
    std::optional<double> processingSeconds;
    TranscriptionItemOutcomeState state = TranscriptionItemOutcomeState::succeeded;
    std::optional<std::string> message;

    // Compares every field, so two outcomes for the same file with different ids or processing
    // times are unequal.
    friend bool operator==(const TranscriptionItemOutcome&, const TranscriptionItemOutcome&) = default;

    // The one-line summary of a finished batch planned with totalCount files;
    // cancelled files are not counted.
    static std::string summaryText(const std::vector<TranscriptionItemOutcome>& outcomes, std::int64_t totalCount);
};

// Builds up to three parts and joins them with a middle dot. With a.mov and b.mov succeeded, one
// file failed and two skipped, the text is "Completed: a.mov, b.mov · 1 failed · 2 skipped."
inline std::string TranscriptionItemOutcome::summaryText(const std::vector<TranscriptionItemOutcome>& outcomes,
                                                         std::int64_t totalCount) {
    // Points into the caller's outcomes instead of copying names, which holds because the vector
    // is not changed during the call.
    std::vector<const std::string*> succeeded;
    std::int64_t failed = 0;
    std::int64_t skipped = 0;
    for (const auto& outcome : outcomes) {
        switch (outcome.state) {
        case TranscriptionItemOutcomeState::succeeded: succeeded.push_back(&outcome.displayName); break;
        case TranscriptionItemOutcomeState::failed: ++failed; break;
        case TranscriptionItemOutcomeState::skipped: ++skipped; break;
        case TranscriptionItemOutcomeState::cancelled: break;
        }
    }
    std::vector<std::string> parts;
    // Up to five names are listed in the order of the outcomes; from six on only the number is
    // shown, as in "6 transcriptions completed", to keep the line short.
    if (succeeded.size() > 5) {
        parts.push_back(std::to_string(succeeded.size()) + " transcriptions completed");
    } else if (!succeeded.empty()) {
        std::string names;
        for (std::size_t i = 0; i < succeeded.size(); ++i) names += (i > 0 ? ", " : "") + *succeeded[i];
        // The planned count matters only when nothing succeeded: a batch of three with one failure
        // gives "No transcriptions completed · 1 failed."
        parts.push_back("Completed: " + names);
    } else if (totalCount >= 1) {
        parts.push_back("No transcriptions completed");
    }
    if (failed > 0) parts.push_back(std::to_string(failed) + " failed");
    if (skipped > 0) parts.push_back(std::to_string(skipped) + " skipped");
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? " \u00B7 " : "") + parts[i];
    return text + ".";
}

inline const char* rawValue(TranscriptionItemOutcomeState state) {
    return json::enumRaw(state, kTranscriptionItemOutcomeStateNames);
}

inline Json encodeTranscriptionItemOutcome(const TranscriptionItemOutcome& outcome) {
    Json object{{"id", outcome.id.string()}, {"displayName", outcome.displayName}, {"state", rawValue(outcome.state)}};
    // Written percent-encoded, so a space in a file name becomes %20 and the strict parse in
    // decodeTranscriptionItemOutcome accepts it. The key is left out when there is no URL.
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
    // Filled step by step, but a caller never sees a half-read outcome, because any failure below
    // leaves by exception.
    TranscriptionItemOutcome outcome;
    const auto id = Uuid::parse(json::requireString(object, "id"));
    if (!id) throw json::DecodingError("\"id\" is not a UUID");
    outcome.id = *id;
    outcome.displayName = json::requireString(object, "displayName");
    if (auto text = json::optionalString(object, "mediaURL")) {
        const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
        // A bare "Interview.mov" parses as a valid URL but has no scheme, so it counts as relative
        // and is refused.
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
