/*
 * Turns job records into the texts shown for them and into the JSON of the jobs history, and reads
 * that JSON back. Decoding goes from the array to each record and on to its capabilities, failure
 * and outputs; an exception at any level abandons the whole call. The raw names are the stored
 * form and the titles are for display, so the two are kept apart. The display functions work from
 * the record and the time passed in, and timestampText also depends on the ICU locale and time
 * zone.
 */
#include "Tovrin/jobs/background_activity.h"

#include <QDir>
#include <QString>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace tovrin {
namespace {

// These texts are what the history stores. After renaming one, decodeBackgroundActivityKind would
// no longer recognise records written with the old text.
constexpr json::EnumNames<BackgroundActivityKind, 7> kKindNames{{
    {BackgroundActivityKind::clipExport, "clipExport"},
    {BackgroundActivityKind::supercut, "supercut"},
    {BackgroundActivityKind::transcription, "transcription"},
    {BackgroundActivityKind::indexing, "indexing"},
    {BackgroundActivityKind::embeddings, "embeddings"},
    {BackgroundActivityKind::rescan, "rescan"},
    {BackgroundActivityKind::intelligence, "intelligence"},
}};

// Stored texts, separate from the titles in backgroundActivityStateTitle: succeeded is kept as
// "succeeded" but shown as "Completed".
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

// Handles the enums that have a fromRaw specialisation, such as the failure codes. The message
// carries both the key and the unknown text, so a bad record can be traced.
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

// Treats null like an absent key, so callers can go on to object.at(key) knowing that a real value
// is there.
bool present(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

// Percent-encodes special characters, so the text parses again under the strict mode decodeUrl
// uses.
std::string encodeUrl(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

QUrl decodeUrl(const Json& object, const char* key) {
    const QUrl url(QString::fromStdString(json::requireString(object, key)), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw json::DecodingError(std::string("\"") + key + "\" is not an absolute URL");
    return url;
}

// One element of another type fails the whole list; nothing is skipped or converted.
std::vector<std::string> decodeStrings(const Json& value, const char* key) {
    if (!value.is_array()) throw json::DecodingError(std::string("\"") + key + "\" is not an array");
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string()) throw json::DecodingError(std::string("an element of \"") + key + "\" is not a string");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Returns a reference and not a copy, so the object must stay alive while the result is in use.
const Json& requireArray(const Json& object, const char* key) {
    const Json& value = json::require(object, key);
    if (!value.is_array()) throw json::DecodingError(std::string("\"") + key + "\" is not an array");
    return value;
}

// toUTF8String appends to its argument, which is why it starts from an empty string.
std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

const char* backgroundActivityKindRaw(BackgroundActivityKind kind) { return json::enumRaw(kind, kKindNames); }
const char* backgroundActivityStateRaw(BackgroundActivityState state) { return json::enumRaw(state, kStateNames); }
std::optional<BackgroundActivityKind> backgroundActivityKindFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kKindNames);
}
std::optional<BackgroundActivityState> backgroundActivityStateFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kStateNames);
}
BackgroundActivityKind decodeBackgroundActivityKind(const Json& value) { return json::decodeEnum(value, kKindNames); }
BackgroundActivityState decodeBackgroundActivityState(const Json& value) {
    return json::decodeEnum(value, kStateNames);
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new state. The return after it covers values outside the enum.
const char* backgroundActivityStateTitle(BackgroundActivityState state) {
    switch (state) {
    case BackgroundActivityState::queued: return "Queued";
    case BackgroundActivityState::running: return "Running";
    case BackgroundActivityState::pausing: return "Pausing";
    case BackgroundActivityState::paused: return "Paused";
    case BackgroundActivityState::cancelling: return "Cancelling";
    case BackgroundActivityState::cancelled: return "Cancelled";
    case BackgroundActivityState::succeeded: return "Completed";
    case BackgroundActivityState::failed: return "Failed";
    case BackgroundActivityState::deferred: return "Deferred";
    case BackgroundActivityState::interrupted: return "Interrupted";
    }
    return "";
}

// Decides BackgroundActivityRecord::isActive as well. A state added to the enum counts as active
// until it is listed here.
bool isSettled(BackgroundActivityState state) {
    switch (state) {
    case BackgroundActivityState::cancelled:
    case BackgroundActivityState::succeeded:
    case BackgroundActivityState::failed:
    case BackgroundActivityState::deferred:
    case BackgroundActivityState::interrupted: return true;
    default: return false;
    }
}

// fromLocalFile takes the text as a plain path, so a "%" or "#" in a file name is not read as URL
// syntax.
BackgroundActivityOutput BackgroundActivityOutput::fromPath(const std::string& path) {
    return {QUrl::fromLocalFile(QString::fromStdString(path))};
}

std::string BackgroundActivityOutput::id() const {
    return QDir::cleanPath(url.path(QUrl::FullyDecoded)).toStdString();
}

// The values are matched to members by position, so this list has to follow the declaration order
// of the struct.
BackgroundActivityFailure BackgroundActivityFailure::from(const TovrinFailure& failure) {
    return {failure.code,     failure.operation,         failure.severity,     failure.settlement,
            failure.recovery, failure.diagnosticContext, failure.correlationID};
}

std::vector<std::string> BackgroundActivityFailure::detailLines(bool includeCode) const {
    std::vector<std::string> lines;
    if (includeCode) lines.push_back(std::string("Code: ") + rawValue(code));
    lines.push_back(std::string("Operation: ") + rawValue(operation));
    const auto& context = diagnosticContext;
    if (context.stage()) lines.push_back(std::string("Stage: ") + rawValue(*context.stage()));
    const auto& domain = context.nativeErrorDomain();
    const auto nativeCode = context.nativeErrorCode();
    // The domain and the number share one line when both are known: a domain "POSIX" with code 2
    // gives "System: POSIX (2)". With only one of them, that one is shown alone.
    if (domain && nativeCode)
        lines.push_back("System: " + *domain + " (" + std::to_string(*nativeCode) + ")");
    else if (domain)
        lines.push_back("System: " + *domain);
    else if (nativeCode)
        lines.push_back("System code: " + std::to_string(*nativeCode));
    if (context.itemCount()) lines.push_back("Affected items: " + std::to_string(*context.itemCount()));
    if (context.attemptCount()) lines.push_back("Attempt: " + std::to_string(*context.attemptCount()));
    // Tests whether the value is known, not whether it is true, so a known false still yields a
    // "No" line.
    if (context.resourceAvailable())
        lines.push_back(std::string("Resource available: ") + (*context.resourceAvailable() ? "Yes" : "No"));
    lines.push_back("Support reference: " + correlationID.lowercase());
    return lines;
}

// Only a failed job that also carries a structured failure has its message cut, because
// detailLines can then supply the code. Without a failure, the text in the message may be the sole
// place that mentions it, so it stays whole.
std::optional<std::string> BackgroundActivityRecord::displayMessage() const {
    if (!message || message->empty()) return std::nullopt;
    if (state != BackgroundActivityState::failed || !failure) return message;
    // Cuts at the first occurrence and drops everything after it: "Export failed.\n\nCode:
    // x\nStage: y" becomes "Export failed."
    const auto at = message->find("\n\nCode:");
    if (at == std::string::npos) return message;
    return message->substr(0, at);
}

std::string BackgroundActivityRecord::elapsedText(SystemTime now) const {
    const SystemTime end = endedAt.value_or(now);
    // Clamped at zero, so a clock set back, or a now earlier than the start, shows "0:00" and not
    // a negative time.
    const double interval = std::max(0.0, std::chrono::duration<double>(end - startedAt).count());
    // Exactly zero does not take this path and shows "0:00", while 0.4 seconds shows "<0:01".
    if (interval > 0 && interval < 1) return "<0:01";
    // Drops the fraction and never rounds up, so 59.9 seconds is "0:59". The hour form begins at
    // 3600: 3599 gives "59:59", and 3723 gives "1:02:03".
    const auto s = static_cast<long long>(std::trunc(interval));
    char text[48];
    if (s < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    return text;
}

// The state's title is always present, while magnitude and phase are left out along with their
// separators. A job might read "Export, 3 clips, Running, Writing".
std::string BackgroundActivityRecord::accessibilitySummary() const {
    std::string text = title;
    if (magnitude) text += ", " + *magnitude;
    text += ", ";
    text += backgroundActivityStateTitle(state);
    if (phase) text += ", " + *phase;
    return text;
}

// Judges the day and formats the text in the same zone and locale. If the two differed, a time
// could be shown without its date although it falls on another day there.
std::string timestampText(const BackgroundActivityRecord& record, SystemTime reference,
                          const BackgroundActivityCalendar& calendar) {
    const icu::Locale locale =
        calendar.localeName.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(calendar.localeName.c_str());
    // createTimeZone does not return null for an ID it does not know; ICU then gives a zone that
    // behaves as GMT.
    std::unique_ptr<icu::TimeZone> zone(calendar.timeZoneID.empty()
                                            ? icu::TimeZone::createDefault()
                                            : icu::TimeZone::createTimeZone(calendar.timeZoneID.c_str()));
    // UDate is a count of milliseconds held in a double, hence the floating-point duration.
    const auto toUDate = [](SystemTime t) {
        return static_cast<UDate>(std::chrono::duration<double, std::milli>(t.time_since_epoch()).count());
    };
    const UDate date = toUDate(record.settleTime());

    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone it is given. It gets a clone because the original
    // is still needed for the formatter below.
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(zone->clone(), locale, status));
    // Stays false when no calendar can be made, so the longer text with the date is used instead
    // of a possibly misleading bare time.
    bool sameDay = false;
    if (U_SUCCESS(status)) {
        auto dayOf = [&](UDate when) {
            cal->setTime(when, status);
            // Era and year are needed beside the day number: 1 February is day 32 in both 2024 and
            // 2025, and only the year tells them apart.
            return std::array<int32_t, 3>{cal->get(UCAL_ERA, status), cal->get(UCAL_EXTENDED_YEAR, status),
                                          cal->get(UCAL_DAY_OF_YEAR, status)};
        };
        const auto a = dayOf(date);
        const auto b = dayOf(toUDate(reference));
        // One check is enough for both days, since ICU calls return early once status holds an
        // error and leave it set.
        sameDay = U_SUCCESS(status) && a == b;
    }

    std::unique_ptr<icu::DateFormat> format(
        sameDay ? icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale)
                : icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    // ICU returns null when it cannot create the format; an ISO 8601 text is the fallback.
    if (!format) return json::formatISO8601(record.settleTime());
    // A new format uses the default zone, so without this line a zone named in the calendar would
    // affect the day test but not the text.
    format->setTimeZone(*zone);
    icu::UnicodeString text;
    format->format(date, text);
    return toUtf8(text);
}

// Cleaning comes before the comparison, so "/a/b/" and "/a/./b" are kept once, as "/a/b". The
// comparison is case-sensitive and does not consult the disk. The search is linear for each path,
// which suits short lists.
std::vector<std::string> uniqueFolderPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> kept;
    for (const auto& path : paths) {
        const std::string clean = QDir::cleanPath(QString::fromStdString(path)).toStdString();
        if (std::find(kept.begin(), kept.end(), clean) == kept.end()) kept.push_back(clean);
    }
    return kept;
}

// Counts distinct paths, not distinct names: "/x/Photos" and "/y/Photos" give “Photos” + 1 other
// folder, while "/x/Photos" and "/x/Photos/" give just “Photos”. The name shown comes from the
// first path in input order.
std::optional<std::string> folderListSummary(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const auto& path : uniqueFolderPaths(paths)) {
        const auto slash = path.find_last_of('/');
        // The root "/" is kept whole, as taking the text after its slash would leave an empty
        // name. A path without any slash is already a name.
        names.push_back(slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1));
    }
    if (names.empty()) return std::nullopt;
    std::string text = "\u201C" + names.front() + "\u201D";
    if (names.size() == 1) return text;
    const std::size_t others = names.size() - 1;
    text += " + " + std::to_string(others) + " other " + (others == 1 ? "folder" : "folders");
    return text;
}

// Strictly less, as sorting requires. Jobs that started at the same moment compare as equal, so a
// stable sort keeps their given order.
bool precedesInActiveOrder(const BackgroundActivityRecord& a, const BackgroundActivityRecord& b) {
    return a.startedAt < b.startedAt;
}

// A record without endedAt is placed by its start time, because settleTime falls back to it.
bool precedesInSettledOrder(const BackgroundActivityRecord& a, const BackgroundActivityRecord& b) {
    return a.settleTime() > b.settleTime();
}

Json encodeBackgroundActivityCapabilities(const BackgroundActivityCapabilities& capabilities) {
    Json object{{"canCancel", capabilities.canCancel},
                {"canPause", capabilities.canPause},
                {"canResume", capabilities.canResume},
                {"canRetry", capabilities.canRetry},
                {"canRevealOutput", capabilities.canRevealOutput}};
    // These two are written only when set, so the difference between unset and false survives a
    // round trip.
    json::setOptional(object, "canRunNow", capabilities.canRunNow);
    json::setOptional(object, "canSkipCurrent", capabilities.canSkipCurrent);
    return object;
}

// The five required flags throw when missing instead of defaulting to false, so a damaged record
// does not quietly lose its controls.
BackgroundActivityCapabilities decodeBackgroundActivityCapabilities(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("\"capabilities\" is not an object");
    BackgroundActivityCapabilities capabilities;
    capabilities.canCancel = json::requireBool(object, "canCancel");
    capabilities.canPause = json::requireBool(object, "canPause");
    capabilities.canResume = json::requireBool(object, "canResume");
    capabilities.canRetry = json::requireBool(object, "canRetry");
    capabilities.canRunNow = json::optionalBool(object, "canRunNow");
    capabilities.canRevealOutput = json::requireBool(object, "canRevealOutput");
    capabilities.canSkipCurrent = json::optionalBool(object, "canSkipCurrent");
    return capabilities;
}

Json encodeBackgroundActivityFailure(const BackgroundActivityFailure& failure) {
    Json object{{"code", rawValue(failure.code)},
                {"operation", rawValue(failure.operation)},
                {"severity", rawValue(failure.severity)},
                {"settlement", rawValue(failure.settlement)},
                {"diagnosticContext", encodeDiagnosticContext(failure.diagnosticContext)},
                {"correlationID", failure.correlationID.string()}};
    // Added separately because a failure without a recovery action has no such key, which the
    // decoder reads as nullopt.
    if (failure.recovery) object["recovery"] = rawValue(*failure.recovery);
    return object;
}

BackgroundActivityFailure decodeBackgroundActivityFailure(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a job failure is not an object");
    const Json& context = json::require(object, "diagnosticContext");
    if (!context.is_object()) throw json::DecodingError("\"diagnosticContext\" is not an object");
    // Filled by position in the struct's declaration order. The nullopt holds the place of
    // recovery, which is optional and is read afterwards.
    BackgroundActivityFailure failure{decodeRaw<TovrinErrorCode>(object, "code"),
                                      decodeRaw<TovrinOperationID>(object, "operation"),
                                      decodeRaw<TovrinFailureSeverity>(object, "severity"),
                                      decodeRaw<TovrinFailureSettlement>(object, "settlement"),
                                      std::nullopt,
                                      decodeDiagnosticContext(context),
                                      decodeUuid(object, "correlationID")};
    if (present(object, "recovery")) failure.recovery = decodeRaw<TovrinRecoveryAction>(object, "recovery");
    return failure;
}

Json encodeBackgroundActivityRecord(const BackgroundActivityRecord& record) {
    Json outputs = Json::array();
    for (const auto& output : record.outputs) outputs.push_back({{"url", encodeUrl(output.url)}});
    Json object{{"id", record.id.string()},
                {"kind", backgroundActivityKindRaw(record.kind)},
                {"title", record.title},
                {"startedAt", json::encodeDate2001(record.startedAt)},
                {"state", backgroundActivityStateRaw(record.state)},
                {"outputs", std::move(outputs)},
                {"capabilities", encodeBackgroundActivityCapabilities(record.capabilities)}};
    json::setOptional(object, "magnitude", record.magnitude);
    json::setOptional(object, "phase", record.phase);
    json::setOptional(object, "progress", record.progress);
    if (record.endedAt) object["endedAt"] = json::encodeDate2001(*record.endedAt);
    json::setOptional(object, "message", record.message);
    json::setOptional(object, "recoverySuggestion", record.recoverySuggestion);
    if (record.failure) object["failure"] = encodeBackgroundActivityFailure(*record.failure);
    // An empty list is still written, as [], because the record distinguishes "no outcomes" from
    // "not recorded".
    if (record.transcriptionOutcomes) {
        Json outcomes = Json::array();
        for (const auto& outcome : *record.transcriptionOutcomes)
            outcomes.push_back(encodeTranscriptionItemOutcome(outcome));
        object["transcriptionOutcomes"] = std::move(outcomes);
    }
    json::setOptional(object, "transcriptionOutcomeTotalCount", record.transcriptionOutcomeTotalCount);
    json::setOptional(object, "partialOutputPaths", record.partialOutputPaths);
    return object;
}

Json encodeBackgroundActivityRecords(const std::vector<BackgroundActivityRecord>& records) {
    Json array = Json::array();
    for (const auto& record : records) array.push_back(encodeBackgroundActivityRecord(record));
    return array;
}

// Builds the record in a local value, so a caller gets either a complete record or an exception.
// Keys not named here are ignored. Values are not checked against each other: a running job with
// an endedAt is accepted as stored.
BackgroundActivityRecord decodeBackgroundActivityRecord(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a job is not an object");
    BackgroundActivityRecord record;
    record.id = decodeUuid(object, "id");
    record.kind = decodeBackgroundActivityKind(json::require(object, "kind"));
    record.title = json::requireString(object, "title");
    record.magnitude = json::optionalString(object, "magnitude");
    record.startedAt = json::decodeDate2001(json::require(object, "startedAt"));
    record.state = decodeBackgroundActivityState(json::require(object, "state"));
    record.phase = json::optionalString(object, "phase");
    record.progress = json::optionalNumber(object, "progress");
    if (present(object, "endedAt")) record.endedAt = json::decodeDate2001(object.at("endedAt"));
    record.message = json::optionalString(object, "message");
    record.recoverySuggestion = json::optionalString(object, "recoverySuggestion");
    if (present(object, "failure")) record.failure = decodeBackgroundActivityFailure(object.at("failure"));
    for (const auto& output : requireArray(object, "outputs")) {
        if (!output.is_object()) throw json::DecodingError("an output is not an object");
        record.outputs.push_back({decodeUrl(output, "url")});
    }
    record.capabilities = decodeBackgroundActivityCapabilities(json::require(object, "capabilities"));
    if (present(object, "transcriptionOutcomes")) {
        const Json& outcomes = object.at("transcriptionOutcomes");
        if (!outcomes.is_array()) throw json::DecodingError("\"transcriptionOutcomes\" is not an array");
        // Creates the list before the loop, so a stored [] comes back as an empty list and not as
        // nullopt, and equality with the original record holds.
        record.transcriptionOutcomes.emplace();
        for (const auto& outcome : outcomes)
            record.transcriptionOutcomes->push_back(decodeTranscriptionItemOutcome(outcome));
    }
    // Read independently of the list above; the two counts are not compared.
    record.transcriptionOutcomeTotalCount = json::optionalInt64(object, "transcriptionOutcomeTotalCount");
    if (present(object, "partialOutputPaths"))
        record.partialOutputPaths = decodeStrings(object.at("partialOutputPaths"), "partialOutputPaths");
    return record;
}

// All or nothing: one record that cannot be decoded throws, and the records already read are
// discarded. The stored order is kept, with no sorting here.
std::vector<BackgroundActivityRecord> decodeBackgroundActivityRecords(const Json& array) {
    if (!array.is_array()) throw json::DecodingError("the jobs history is not an array");
    std::vector<BackgroundActivityRecord> records;
    records.reserve(array.size());
    for (const auto& item : array) records.push_back(decodeBackgroundActivityRecord(item));
    return records;
}

}  // namespace tovrin
