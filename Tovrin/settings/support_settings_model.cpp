/*
 * Loads the diagnostic journal's events, filters and sorts them for display, clears them, exports
 * them as a report and turns single events into text. Each journal or export call runs on a worker
 * through launchFuture, and its continuation writes the result into the model's properties. An
 * export chains two such steps: a journal snapshot first, then the exporter with the input built
 * from it. Reading visible events touches no worker: it filters the events the last applied reload
 * left in m_events, so reload must finish before there is anything to show. The free functions
 * keep no state between calls.
 */
#include "Tovrin/settings/support_settings_model.h"

#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/future_continuation.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <utility>

namespace tovrin {

namespace {

// Gives both the order supportIssueRanges hands out and the candidates supportIssueRangeFromRaw
// tries. A new enumerator has to be added here too, or its raw value won't parse back. Static
// storage keeps the returned span valid for the whole run.
constexpr std::array kRanges{SupportIssueRange::recent, SupportIssueRange::all};

// toUTF8String appends to its argument, so the string starts empty.
std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU counts time as a double of milliseconds since the Unix epoch. Converting through a
// floating-point duration keeps the fraction: 1.5 seconds after the epoch becomes 1500.0.
UDate toUDate(SystemTime time) {
    return static_cast<UDate>(std::chrono::duration<double, std::milli>(time.time_since_epoch()).count());
}

// A failure's message with its code on its own line.
std::string messageWithCode(const TovrinFailure& failure) { return failure.errorDescription(); }

}  // namespace

// These strings are what supportIssueRangeFromRaw compares against, so changing one stops text
// holding the old value from parsing.
const char* rawValue(SupportIssueRange range) {
    return range == SupportIssueRange::all ? "all" : "recent";
}

const char* title(SupportIssueRange range) {
    return range == SupportIssueRange::all ? "All History" : "Last 7 Days";
}

std::span<const SupportIssueRange> supportIssueRanges() { return kRanges; }

// The match is exact and case-sensitive: "all" gives the range, while "All" or an empty string
// gives nullopt and leaves the choice of a default to the caller.
std::optional<SupportIssueRange> supportIssueRangeFromRaw(std::string_view raw) {
    for (auto range : kRanges)
        if (raw == rawValue(range)) return range;
    return std::nullopt;
}

const char* supportTitle(TovrinErrorArea area) {
    switch (area) {
    case TovrinErrorArea::app: return "App";
    case TovrinErrorArea::file: return "Files";
    case TovrinErrorArea::media: return "Media";
    case TovrinErrorArea::transcription: return "Transcription";
    case TovrinErrorArea::index: return "Search Index";
    case TovrinErrorArea::search: return "Search";
    case TovrinErrorArea::watch: return "Moment Watch";
    case TovrinErrorArea::export_: return "Export";
    case TovrinErrorArea::jobs: return "Jobs";
    case TovrinErrorArea::support: return "Support";
    }
    // Reached just by a value without a case above, such as an integer cast to the enum.
    return "App";
}

// The journal must not be null, since the workers call through it without a check. Clock and
// exporter are tested for emptiness before the move, so the later calls to m_clock and m_exporter
// have a target.
SupportSettingsModel::SupportSettingsModel(std::shared_ptr<DiagnosticJournal> journal, SupportSystemSummary system,
                                           Clock clock, Exporter exporter, QObject* parent)
    : ObservableObject(parent),
      m_journal(std::move(journal)),
      m_system(std::move(system)),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })),
      m_exporter(exporter ? std::move(exporter) : Exporter(&DiagnosticReportExporter::exportReport)) {}

SupportSettingsModel::~SupportSettingsModel() = default;

// Filters and sorts a fresh copy each time, so a caller that needs the list more than once in a
// pass should hold on to the result. The clock is read once per call, giving every event the same
// cutoff.
std::vector<DiagnosticEvent> SupportSettingsModel::visibleEvents() const {
    return visibleEvents(events(), range(), area(), m_clock());
}

std::vector<DiagnosticEvent> SupportSettingsModel::visibleEvents(const std::vector<DiagnosticEvent>& events,
                                                                 SupportIssueRange range,
                                                                 std::optional<TovrinErrorArea> area,
                                                                 SystemTime now) {
    // kRecentSeconds is a double, so it is cast to the clock's own duration before the
    // subtraction. With now at day 10, the cutoff is day 3, and the strict comparison below keeps
    // an event recorded exactly then.
    const auto cutoff = now - std::chrono::duration_cast<SystemTime::duration>(
                                  std::chrono::duration<double>(kRecentSeconds));
    std::vector<DiagnosticEvent> kept;
    for (const auto& event : events) {
        if (range == SupportIssueRange::recent && event.recordedAt < cutoff) continue;
        // The qualified name is needed because the parameter called area hides the free function.
        // Without an area filter the test is skipped and events of every area pass.
        if (area && tovrin::area(event.code) != *area) continue;
        kept.push_back(event);
    }
    // Needs to be the stable sort: the comparison treats equal times as equivalent, and a plain
    // sort could shuffle them.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const DiagnosticEvent& a, const DiagnosticEvent& b) { return a.recordedAt > b.recordedAt; });
    return kept;
}

// The clock is read here, on the calling thread, and the worker gets the time and its own
// reference to the journal. It therefore uses no member of the model while it runs.
QFuture<void> SupportSettingsModel::reload() {
    m_isLoading.set(true);
    const SystemTime now = m_clock();
    auto journal = m_journal;
    auto snapshot = launchFuture<DiagnosticJournalSnapshot>(
        m_work, "support.reload", [journal, now](std::stop_token) { return journal->snapshot(now); }, this);
    return continueOn(this, snapshot, [this](QFuture<DiagnosticJournalSnapshot> done) {
        auto result = firstResult(done);
        if (!result) return;  // dropped with the model
        m_events.set(std::move(result->events));
        // A load failure takes precedence; a write failure is shown when loading went well. With
        // neither, the message is reset, which removes one left by an earlier reload.
        const auto& failure = result->loadFailure ? result->loadFailure : result->writeFailure;
        m_journalMessage.set(failure ? std::optional<std::string>(messageWithCode(*failure)) : std::nullopt);
        // Set last, so a listener that reacts to the end of loading finds the new events and
        // message already in place.
        m_isLoading.set(false);
    });
}

// The stored events are emptied after the journal confirms the clear, not before, so a failed
// clear leaves the list on show.
QFuture<void> SupportSettingsModel::clearHistory() {
    auto journal = m_journal;
    auto cleared = launchFuture<std::optional<TovrinFailure>>(
        m_work, "support.clear", [journal](std::stop_token) { return journal->clear(); }, this);
    return continueOn(this, cleared, [this](QFuture<std::optional<TovrinFailure>> done) {
        // There are two levels of optional here: the outer one is empty when the task gave no
        // result, the inner one is empty when the journal cleared without a failure.
        auto result = firstResult(done);
        if (!result) return;
        if (*result) {
            m_journalMessage.set(messageWithCode(**result));
            return;
        }
        // The list is emptied directly instead of being read again. The journal message goes too,
        // as it described the history before the clear.
        m_events.set({});
        m_journalMessage.set(std::nullopt);
        m_operationMessage.set(kClearedMessage);
    });
}

// The three texts are the same for every error; what tells one export failure from another is the
// context made from the error code.
TovrinFailure SupportSettingsModel::exportFailure(const std::error_code& error) {
    return TovrinFailure(TovrinErrorCode::reportExportFailed, TovrinOperationID::diagnosticReport,
                         {kExportFailedTitle, kExportFailedMessage, kExportFailedRecovery},
                         TovrinDiagnosticContext::fromError(error, TovrinDiagnosticStage::export_));
}

// Reads the journal anew instead of using m_events, so the report doesn't depend on the last
// reload or on the range and area filters. One createdAt serves both the snapshot and the report's
// own time.
QFuture<void> SupportSettingsModel::exportReport(std::filesystem::path destination,
                                                 std::vector<BackgroundActivityRecord> jobs, SystemTime createdAt) {
    auto journal = m_journal;
    auto snapshot = launchFuture<DiagnosticJournalSnapshot>(
        m_work, "support.report-snapshot", [journal, createdAt](std::stop_token) { return journal->snapshot(createdAt); },
        this);
    // The continuation returns the inner future, so the one handed to the caller ends after the
    // export's outcome is applied, not after the snapshot. Destination and jobs are moved in
    // because they must outlive this call.
    return continueOn(this, snapshot, [this, destination = std::move(destination), jobs = std::move(jobs),
                                       createdAt](QFuture<DiagnosticJournalSnapshot> done) -> QFuture<void> {
        auto result = firstResult(done);
        if (!result) return QFuture<void>();
        DiagnosticReportInput input{createdAt, m_system, std::move(result->events), {}};
        input.jobs.reserve(jobs.size());
        // Each job record is reduced to its sanitized form before the input goes to the exporter,
        // so the raw records never reach it.
        for (const auto& record : jobs) input.jobs.push_back(SanitizedDiagnosticJob::from(record));

        // Carries both results of the exporter back from the worker: the error it returns and the
        // path it writes through its last argument.
        struct Outcome {
            std::error_code error;
            std::filesystem::path written;
        };
        // A copy for the worker, which then has no need to read the member from another thread.
        auto exporter = m_exporter;
        auto exported = launchFuture<Outcome>(
            m_work, "support.report",
            [exporter, input = std::move(input), destination](std::stop_token) {
                Outcome outcome;
                outcome.error = exporter(input, destination, &outcome.written);
                return outcome;
            },
            this);
        return continueOn(this, exported, [this](QFuture<Outcome> ended) {
            auto outcome = firstResult(ended);
            if (!outcome) return;
            if (!outcome->error) {
                // This is a plain field that notifies nobody, so it is stored before the message;
                // a listener woken by the message then reads the new path.
                m_lastExportedPath = outcome->written;
                m_operationMessage.set(kExportedMessage);
                return;
            }
            // A failed export keeps the path of the last successful one. The failure is both
            // reported under the support area and shown as the operation message.
            const TovrinFailure failure = exportFailure(outcome->error);
            reportFailure(failure, TovrinErrorArea::support);
            m_operationMessage.set(messageWithCode(failure));
        });
    });
}

std::string SupportSettingsModel::issueDetails(const DiagnosticEvent& event) {
    std::vector<std::string> lines{
        "Tovrin Issue",
        "Time: " + supportIssueTimeText(event.recordedAt),
        std::string("Code: ") + rawValue(event.code),
        std::string("Area: ") + supportTitle(tovrin::area(event.code)),
        std::string("Operation: ") + rawValue(event.operation),
        std::string("Severity: ") + rawValue(event.severity),
        std::string("Settlement: ") + rawValue(event.settlement),
        "Correlation: " + event.correlationID.string(),
    };
    // From here on a line is added just when its value is present, so a missing value leaves no
    // empty label in the text.
    const auto& context = event.context;
    if (event.recovery) lines.push_back(std::string("Recovery: ") + rawValue(*event.recovery));
    if (context.nativeErrorDomain()) lines.push_back("Native domain: " + *context.nativeErrorDomain());
    if (context.nativeErrorCode()) lines.push_back("Native code: " + std::to_string(*context.nativeErrorCode()));
    if (context.stage()) lines.push_back(std::string("Stage: ") + rawValue(*context.stage()));
    if (context.itemCount()) lines.push_back("Item count: " + std::to_string(*context.itemCount()));
    if (context.attemptCount()) lines.push_back("Attempt count: " + std::to_string(*context.attemptCount()));
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The separator goes before every line but the first, which leaves no line feed at the
        // end.
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

std::string supportIssueTimeText(SystemTime time) {
    // ICU hands over ownership of the format and returns null when it can't make one; the ISO 8601
    // text then stands in.
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium));
    if (!format) return json::formatISO8601(time);
    icu::UnicodeString text;
    format->format(toUDate(time), text);
    return toUtf8(text);
}

// Both failure paths, creating the formatter and formatting, fall back to the absolute time, so
// the caller gets text either way. A time before now gives a negative difference, and that sign is
// what makes ICU phrase it as past.
std::string supportRelativeTimeText(SystemTime time, SystemTime now) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), status);
    if (U_FAILURE(status)) return supportIssueTimeText(time);
    const double seconds = std::chrono::duration<double>(time - now).count();
    const double magnitude = std::fabs(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double value = seconds;
    // Picks the largest unit that fits at least once, with each limit belonging to the larger
    // unit: exactly 60 seconds is a minute. The comma joins both assignments into one branch.
    if (magnitude >= 86'400 * 7) unit = UDAT_REL_UNIT_WEEK, value = seconds / (86'400 * 7);
    else if (magnitude >= 86'400) unit = UDAT_REL_UNIT_DAY, value = seconds / 86'400;
    else if (magnitude >= 3'600) unit = UDAT_REL_UNIT_HOUR, value = seconds / 3'600;
    else if (magnitude >= 60) unit = UDAT_REL_UNIT_MINUTE, value = seconds / 60;
    icu::UnicodeString text;
    // Cuts the fraction towards zero instead of rounding. For a time 119 seconds ago, -119 / 60 is
    // about -1.98 and becomes -1, so one minute ago is shown, not two.
    formatter.formatNumeric(std::trunc(value), unit, text, status);
    if (U_FAILURE(status)) return supportIssueTimeText(time);
    return toUtf8(text);
}

std::string supportIssueTitle(std::string_view operationIdentifier) {
    std::string_view last;
    std::size_t start = 0;
    // The bound includes size() because a trailing dot sets start there, where substr still gives
    // a valid empty piece. Empty pieces don't replace the last one found: "media.import." yields
    // "import".
    while (start <= operationIdentifier.size()) {
        const auto dot = operationIdentifier.find('.', start);
        const auto piece = operationIdentifier.substr(start, dot == std::string_view::npos ? std::string_view::npos
                                                                                           : dot - start);
        if (!piece.empty()) last = piece;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // With no piece at all, as for "..", the identifier is returned unchanged.
    if (last.empty()) return std::string(operationIdentifier);
    std::string title;
    bool wordStart = true;
    // "jobs.rebuild-index" arrives here as "rebuild-index" and leaves as "Rebuild Index". Letters
    // after the first of a word are lowered, so "rebuildIndex" becomes "Rebuildindex".
    for (char c : last) {
        if (c == '-') c = ' ';
        // toupper and tolower are undefined for negative values, which a plain char can hold for
        // bytes above 127.
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ') {
            title += c;
            wordStart = true;
            continue;
        }
        title += static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
        wordStart = false;
    }
    return title;
}

std::string supportIssueCodeLine(const DiagnosticEvent& event) {
    std::string settlement = rawValue(event.settlement);
    // The emptiness test guards the write to the first character.
    if (!settlement.empty()) settlement[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(settlement[0])));
    return std::string(rawValue(event.code)) + " \u00B7 " + settlement;
}

const char* supportRecoveryHint(TovrinRecoveryAction action) {
    switch (action) {
    case TovrinRecoveryAction::retry: return "Try again";
    case TovrinRecoveryAction::reselect: return "Choose the item or destination again";
    case TovrinRecoveryAction::reconnect: return "Reconnect the source";
    case TovrinRecoveryAction::rebuild: return "Rebuild derived data";
    case TovrinRecoveryAction::openSettings: return "Review Settings";
    case TovrinRecoveryAction::openJobs: return "Review Jobs";
    case TovrinRecoveryAction::revealOutput: return "Show the output";
    case TovrinRecoveryAction::reportProblem: return "Report the problem";
    }
    return "Try again";
}

std::optional<std::string> supportRecoveryLine(const DiagnosticEvent& event) {
    if (!event.recovery) return std::nullopt;
    return std::string("Suggested recovery: ") + supportRecoveryHint(*event.recovery);
}

const char* supportSeveritySymbol(TovrinFailureSeverity severity) {
    switch (severity) {
    case TovrinFailureSeverity::notice: return "info.circle";
    case TovrinFailureSeverity::warning: return "exclamationmark.triangle";
    case TovrinFailureSeverity::error: return "xmark.octagon";
    case TovrinFailureSeverity::fault: return "bolt.trianglebadge.exclamationmark";
    }
    // A value without a case above gets the same symbol as a warning.
    return "exclamationmark.triangle";
}

bool supportSeverityUsesErrorRole(TovrinFailureSeverity severity) { return severity == TovrinFailureSeverity::fault; }

std::string supportProductValue(const SupportSystemSummary& system) {
    std::string text = system.appVersion + " (" + system.build;
    if (system.sourceCommit) text += " \u00B7 " + *system.sourceCommit;
    return text + ")";
}

}  // namespace tovrin
