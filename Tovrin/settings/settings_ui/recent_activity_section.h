#pragma once
// The last block of the transcription settings page: "Recent Activity" with
// the most recently indexed transcripts (or the hint that nothing is
// transcribed yet, or nothing while work is under way), and the files that
// were skipped or failed this session with "Retry All Failed" while any of
// them can be retried. The button only records the pending retry; its
// confirmation starts the coordinator's retryAllFailed once and clears the
// value first. Rows are kept by path and updated in place.
//
//   column->addWidget(new RecentActivitySection(state, model));
//
// Main thread only.

#include "Tovrin/transcriptionsettings/intelligence_panel_presentation.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovrin {

class SettingsConfirmationAlert;
class TranscriptionCoordinator;

class RecentActivitySection final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.transcription.recent-activity";
    static constexpr char kRetryIdentifier[] = "settings.transcription.retry-failed";
    static constexpr char kRetryAlertIdentifier[] = "settings.transcription.alert.retry";

    // The coordinator holds the recent runs and failures, and retries them.
    RecentActivitySection(TranscriptionCoordinator& transcription, TranscriptionAdminModel& model,
                          QWidget* parent = nullptr);

    TranscriptionAdminModel* model() const { return m_model; }

    const std::optional<BulkTranscriptionAction>& pendingBulkAction() const { return m_pendingBulkAction; }
    void setPendingBulkAction(std::optional<BulkTranscriptionAction> value);

    RecentActivityBlock shownBlock() const { return m_shownBlock; }
    QWidget* recentBlock() const { return m_recent; }
    QLabel* hintLabel() const { return m_hint; }
    QWidget* issuesBlock() const { return m_issues; }
    QPushButton* retryButton() const { return m_retry; }
    SettingsConfirmationAlert* retryAlert() const { return m_alert; }
    // The rows shown, in order, by path.
    std::vector<QWidget*> recentRows() const;
    std::vector<QWidget*> issueRows() const;

private:
    void sync();
    void confirmRetry();

    TranscriptionCoordinator& m_transcription;
    QPointer<TranscriptionAdminModel> m_model;
    std::optional<BulkTranscriptionAction> m_pendingBulkAction;
    RecentActivityBlock m_shownBlock = RecentActivityBlock::nothing;
    QWidget* m_recent;
    QVBoxLayout* m_recentRows;
    QLabel* m_hint;
    QWidget* m_issues;
    QVBoxLayout* m_issueRows;
    QPushButton* m_retry;
    SettingsConfirmationAlert* m_alert;
    std::map<std::string, QWidget*> m_recentByPath;
    std::map<std::string, QWidget*> m_issuesByPath;
};

}  // namespace tovrin
