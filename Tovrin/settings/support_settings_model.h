#pragma once
// What the Support panel shows and does: the diagnostic journal's retained
// issues filtered by a time range and a product area (newest first), reload
// and clear of that history, the privacy-safe report export, and one issue's
// details as plain text. Two status lines: the journal's failure and the
// outcome of the last action.
//
//   SupportSettingsModel model(journal, SupportSystemSummary::current(currentBuildInfo()));
//   continueOn(view, model.reload(), [&](QFuture<void>) { show(model.visibleEvents()); });
//
// The journal's blocking calls and the archive run on the model's own
// workers; their results are applied on the main thread. Nothing guards
// against overlapping calls: the last to finish writes. Fields notify through
// ObservableObject::changed only when their value changes. Main thread only.

#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/diagnosticreport/diagnostic_report.h"
#include "Tovrin/jobs/background_activity.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QFuture>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tovrin {

enum class SupportIssueRange { recent = 1, all };

const char* rawValue(SupportIssueRange range);  // "recent", "all"
const char* title(SupportIssueRange range);     // "Last 7 Days", "All History"
std::span<const SupportIssueRange> supportIssueRanges();
std::optional<SupportIssueRange> supportIssueRangeFromRaw(std::string_view raw);

// "App", "Files", ... "Support": the filter's and the details' title of an area.
const char* supportTitle(TovrinErrorArea area);

class SupportSettingsModel final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId {
        eventsKey = 1,
        rangeKey,
        areaKey,
        isLoadingKey,
        journalMessageKey,
        operationMessageKey,
    };

    static constexpr double kRecentSeconds = 604'800;  // seven days, an event exactly that old included
    static constexpr const char* kClearedMessage = "Diagnostic history cleared.";
    static constexpr const char* kExportedMessage = "Diagnostic report exported.";
    static constexpr const char* kExportFailedTitle = "Diagnostic Report Not Exported";
    static constexpr const char* kExportFailedMessage = "Tovrin could not write the diagnostic report.";
    static constexpr const char* kExportFailedRecovery = "Choose another destination and try again.";

    using Clock = std::function<SystemTime()>;
    // The exporter's call; tests may answer it.
    using Exporter = std::function<std::error_code(const DiagnosticReportInput&, const std::filesystem::path&,
                                                   std::filesystem::path*)>;

    // No input or output happens here. An empty clock is the system clock,
    // an empty exporter DiagnosticReportExporter::exportReport.
    SupportSettingsModel(std::shared_ptr<DiagnosticJournal> journal, SupportSystemSummary system, Clock clock = {},
                         Exporter exporter = {}, QObject* parent = nullptr);
    ~SupportSettingsModel() override;

    const std::shared_ptr<DiagnosticJournal>& journal() const { return m_journal; }
    const SupportSystemSummary& system() const { return m_system; }

    const std::vector<DiagnosticEvent>& events() const { return m_events.get(); }  // journal order
    SupportIssueRange range() const { return m_range.get(); }
    void setRange(SupportIssueRange value) { m_range.set(value); }
    const std::optional<TovrinErrorArea>& area() const { return m_area.get(); }
    void setArea(std::optional<TovrinErrorArea> value) { m_area.set(value); }
    bool isLoading() const { return m_isLoading.get(); }
    const std::optional<std::string>& journalMessage() const { return m_journalMessage.get(); }
    const std::optional<std::string>& operationMessage() const { return m_operationMessage.get(); }
    void setOperationMessage(std::optional<std::string> value) { m_operationMessage.set(std::move(value)); }

    // Recomputed on every read, at the clock's now.
    std::vector<DiagnosticEvent> visibleEvents() const;
    // The filter itself: range and area, then newest first, equal times in journal order.
    static std::vector<DiagnosticEvent> visibleEvents(const std::vector<DiagnosticEvent>& events,
                                                      SupportIssueRange range, std::optional<TovrinErrorArea> area,
                                                      SystemTime now);

    // None of these fails to the caller: outcomes land in the fields. The
    // futures end once the results are applied.
    QFuture<void> reload();
    QFuture<void> clearHistory();
    QFuture<void> exportReport(std::filesystem::path destination, std::vector<BackgroundActivityRecord> jobs,
                               SystemTime createdAt);
    // Where the last successful export went (".zip" added when missing).
    const std::optional<std::filesystem::path>& lastExportedPath() const { return m_lastExportedPath; }

    // The plain-text block a support request quotes: eight fixed lines, then
    // the present optional ones; LF between lines, none at the end.
    static std::string issueDetails(const DiagnosticEvent& event);
    // The failure an export error becomes.
    static TovrinFailure exportFailure(const std::error_code& error);

private:
    std::shared_ptr<DiagnosticJournal> m_journal;
    SupportSystemSummary m_system;
    Clock m_clock;
    Exporter m_exporter;
    Property<std::vector<DiagnosticEvent>> m_events{*this, eventsKey};
    Property<SupportIssueRange> m_range{*this, rangeKey, SupportIssueRange::recent};
    Property<std::optional<TovrinErrorArea>> m_area{*this, areaKey};
    Property<bool> m_isLoading{*this, isLoadingKey, true};
    Property<std::optional<std::string>> m_journalMessage{*this, journalMessageKey};
    Property<std::optional<std::string>> m_operationMessage{*this, operationMessageKey};
    std::optional<std::filesystem::path> m_lastExportedPath;
    TaskLauncher m_work{2};  // last: joins before the fields go
};

// "Time: " line's text: the medium date and medium time of the current
// locale and time zone.
std::string supportIssueTimeText(SystemTime time);
// How long ago, in the current locale's relative style ("5 minutes ago").
std::string supportRelativeTimeText(SystemTime time, SystemTime now);

// The row's texts.
// The operation's last dotted piece, hyphens as spaces, each word capitalised.
std::string supportIssueTitle(std::string_view operationIdentifier);
// "TVR-SUP-0003 · Failed".
std::string supportIssueCodeLine(const DiagnosticEvent& event);
const char* supportRecoveryHint(TovrinRecoveryAction action);
// "Suggested recovery: <hint>", only with a recovery action.
std::optional<std::string> supportRecoveryLine(const DiagnosticEvent& event);
const char* supportSeveritySymbol(TovrinFailureSeverity severity);
// A fault draws in the error role, every other severity in the warning role.
bool supportSeverityUsesErrorRole(TovrinFailureSeverity severity);
// "1.2 (45)" or "1.2 (45 · abc1234)".
std::string supportProductValue(const SupportSystemSummary& system);

}  // namespace tovrin
