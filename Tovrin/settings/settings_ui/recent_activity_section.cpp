/*
 * Shows two keyed lists, recent transcripts and files with issues, plus a confirmed bulk retry.
 * Every model or coordinator signal leads to sync(), which picks the block to show, then hands
 * both lists to placeRows() so that widgets survive from one pass to the next. The retry runs
 * through m_pendingBulkAction: the button sets it, the alert follows it, and confirming clears it
 * and calls the coordinator. setPendingBulkAction() is the single place that writes the value, so
 * that the alert and the value stay in step.
 */
#include "Tovrin/settings/settings_ui/recent_activity_section.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/settings/settings_ui/settings_confirmation_alert.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/uikit/automation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace tovrin {
namespace {

QString activityText(const std::string& text) { return QString::fromStdString(text); }

QLabel* caption(const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text));
    tovrinFont(label, TovrinTypographyRole::caption, QFont::DemiBold);
    tovrinForeground(label, TovrinColorRole::secondaryText);
    return label;
}

// One line in the middle-truncating label, the whole text as its tooltip.
ElidingLabel* oneLine(const std::string& text, TovrinTypographyRole role) {
    // The row views pass an empty text here and set label and tooltip again in display(), since a
    // tooltip set once does not follow later texts.
    auto* label = new ElidingLabel(activityText(text));
    label->setToolTip(activityText(text));
    tovrinFont(label, role);
    return label;
}

// A recent transcript: symbol, name over folder, summary, when.
class RecentTranscriptRowView final : public QWidget {
public:
    RecentTranscriptRowView() {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 7, 12, 7);
        line->setSpacing(10);
        line->addWidget(new TovrinSymbolLabel("text.quote", TovrinColorRole::accent), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_name = oneLine({}, TovrinTypographyRole::body);
        m_folder = oneLine({}, TovrinTypographyRole::caption);
        tovrinForeground(m_folder, TovrinColorRole::secondaryText);
        texts->addWidget(m_name);
        texts->addWidget(m_folder);
        line->addLayout(texts, 1);
        m_summary = new QLabel;
        tovrinFont(m_summary, TovrinTypographyRole::numericReadout);
        tovrinForeground(m_summary, TovrinColorRole::secondaryText);
        line->addWidget(m_summary, 0, Qt::AlignVCenter);
        m_when = new QLabel;
        // A fixed width lines up the time column, and with it the right edge of the summaries,
        // whatever the length of the relative time.
        m_when->setFixedWidth(92);
        m_when->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tovrinFont(m_when, TovrinTypographyRole::metadata);
        tovrinForeground(m_when, TovrinColorRole::tertiaryText);
        line->addWidget(m_when, 0, Qt::AlignVCenter);
    }
    // Runs on new and on kept rows alike, so it has to set every text; one left out would keep its
    // earlier value on a reused row. The current time is passed in rather than read here, which
    // measures all rows of one pass against the same instant.
    void display(const TranscriptStore::RecentTranscriptRow& row, SystemTime now) {
        const std::string name = recentFileName(row.filePath);
        m_name->setText(activityText(name));
        m_name->setToolTip(activityText(name));
        m_folder->setText(activityText(row.directoryPath));
        m_folder->setToolTip(activityText(row.directoryPath));
        m_summary->setText(activityText(recentTranscriptSummary(row)));
        m_when->setText(activityText(relativeIndexedText(row.indexedAt, now)));
    }

private:
    ElidingLabel* m_name;
    ElidingLabel* m_folder;
    QLabel* m_summary;
    QLabel* m_when;
};

// A skipped or failed file: warning, name, reason.
class IssueRowView final : public QWidget {
public:
    IssueRowView() {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 6, 12, 6);
        line->setSpacing(8);
        line->addWidget(new TovrinSymbolLabel("exclamationmark.triangle", TovrinColorRole::warning), 0,
                        Qt::AlignVCenter);
        m_name = oneLine({}, TovrinTypographyRole::body);
        line->addWidget(m_name, 1);
        m_reason = new QLabel;
        m_reason->setTextFormat(Qt::PlainText);
        tovrinFont(m_reason, TovrinTypographyRole::metadata);
        tovrinForeground(m_reason, TovrinColorRole::secondaryText);
        line->addWidget(m_reason, 0, Qt::AlignVCenter);
    }
    void display(const std::string& path, const std::string& reason) {
        const std::string name = recentFileName(path);
        m_name->setText(activityText(name));
        // The tooltip carries the full path, because the label shows just the file name and this
        // row has no folder line.
        m_name->setToolTip(activityText(path));
        m_reason->setText(activityText(reason));
    }
    QString reasonText() const { return m_reason->text(); }

private:
    ElidingLabel* m_name;
    QLabel* m_reason;
};

// Keeps one widget per key, in the keys' order, updating those it keeps.
template <typename View, typename Items, typename Key, typename Show>
void placeRows(QVBoxLayout* rows, std::map<std::string, QWidget*>& byKey, const Items& items, Key key, Show show) {
    // Reused widgets move from byKey to kept, so what is left in byKey at the end are the rows
    // whose item has gone. With a and b in byKey and the items b, c: b is taken over and shown
    // again, c is created, and a remains and is deleted.
    std::map<std::string, QWidget*> kept;
    while (rows->count() > 0) delete rows->takeAt(0);
    // The layout is empty by now, but its widgets are alive: deleting a layout item does not
    // delete the widget it holds. That lets the rows be added again in the new order.
    for (const auto& item : items) {
        const std::string k = key(item);
        View* view = nullptr;
        if (auto found = byKey.find(k); found != byKey.end()) {
            // The cast holds because each map is used with one View type only: m_recentByPath with
            // RecentTranscriptRowView, m_issuesByPath with IssueRowView.
            view = static_cast<View*>(found->second);
            byKey.erase(found);
        } else {
            view = new View;
        }
        show(*view, item);
        setAutomationIdentifier(view, QString::fromStdString(k));
        // Adding to the layout also gives a new view its parent widget, which then owns it; the
        // maps only point at the rows.
        rows->addWidget(view);
        // Keys must be unique within the items, as the map takes one widget per key.
        kept.emplace(k, view);
    }
    // These rows are no longer in the layout, and deleting them also takes them out of their
    // parent's children.
    for (auto& [k, gone] : byKey) delete gone;
    byKey = std::move(kept);
}

}  // namespace

RecentActivitySection::RecentActivitySection(TranscriptionCoordinator& transcription, TranscriptionAdminModel& model,
                                             QWidget* parent)
    : QWidget(parent), m_transcription(transcription), m_model(&model) {
    setAutomationIdentifier(this, kIdentifier);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* heading = new QLabel(QString::fromUtf8(kRecentActivityHeading));
    tovrinFont(heading, TovrinTypographyRole::sectionHeading, QFont::DemiBold);
    column->addWidget(heading);

    // The recent block and the hint both stay in the column for good; sync() shows at most one of
    // them, according to m_shownBlock.
    m_recent = new QWidget;
    auto* recent = new QVBoxLayout(m_recent);
    recent->setContentsMargins(0, 0, 0, 0);
    recent->setSpacing(6);
    recent->addWidget(caption(kRecentlyTranscribedCaption));
    m_recentRows = new QVBoxLayout;
    m_recentRows->setSpacing(1);
    recent->addLayout(m_recentRows);
    column->addWidget(m_recent);

    m_hint = new QLabel(QString::fromUtf8(kNothingTranscribedHint));
    m_hint->setWordWrap(true);
    tovrinFont(m_hint, TovrinTypographyRole::body);
    tovrinForeground(m_hint, TovrinColorRole::secondaryText);
    setAutomationIdentifier(m_hint, "settings.transcription.recent-activity.hint");
    column->addWidget(m_hint);

    m_issues = new QWidget;
    setAutomationIdentifier(m_issues, "settings.transcription.recent-activity.issues");
    auto* issues = new QVBoxLayout(m_issues);
    issues->setContentsMargins(0, 0, 0, 0);
    issues->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(caption(kIssuesCaption));
    header->addStretch(1);
    m_retry = new QPushButton(QString::fromUtf8(kRetryAllFailedTitle));
    // In a dialog an auto-default button can be triggered by Return; this one should need a
    // deliberate press.
    m_retry->setAutoDefault(false);
    m_retry->setToolTip(QString::fromUtf8(kRetryAllFailedHelp));
    tovrinFont(m_retry, TovrinTypographyRole::metadata);
    setAutomationIdentifier(m_retry, kRetryIdentifier);
    header->addWidget(m_retry);
    issues->addLayout(header);
    m_issueRows = new QVBoxLayout;
    m_issueRows->setSpacing(1);
    issues->addLayout(m_issueRows);
    column->addWidget(m_issues);

    m_alert = new SettingsConfirmationAlert(QString::fromLatin1(kRetryAlertIdentifier),
                                            QString::fromUtf8(kBulkRetryFallbackTitle),
                                            QString::fromUtf8(kRetryAllFailedTitle), QMessageBox::AcceptRole, this);
    connect(m_alert, &SettingsConfirmationAlert::confirmed, this, &RecentActivitySection::confirmRetry);
    // Dismissing goes through the setter as well, so the value cannot stay pending behind a closed
    // alert.
    connect(m_alert, &SettingsConfirmationAlert::dismissed, this, [this] { setPendingBulkAction(std::nullopt); });
    // Nothing is retried here. The press sets the value, the setter presents the alert, and only
    // confirmRetry() reaches the coordinator.
    connect(m_retry, &QPushButton::clicked, this,
            [this] { setPendingBulkAction(BulkTranscriptionAction::retryFailures); });

    connect(m_model, &ObservableObject::changed, this, &RecentActivitySection::sync);
    TranscriptionCoordinator& coordinator = m_transcription;
    // The coordinator is connected besides the model because sync() reads its active path and
    // pending requests directly to choose the block.
    connect(&coordinator, &TranscriptionCoordinator::statusByPathChanged, this, &RecentActivitySection::sync);
    connect(&coordinator, &TranscriptionCoordinator::activePathChanged, this, &RecentActivitySection::sync);
    connect(&coordinator, &TranscriptionCoordinator::pendingRequestContextsChanged, this,
            &RecentActivitySection::sync);
    sync();
}

// The alert is driven by the value: a value presents it, no value withdraws it. The confirm
// button's title is set in both cases, and the count falls back to 0 once the model is gone.
void RecentActivitySection::setPendingBulkAction(std::optional<BulkTranscriptionAction> value) {
    m_pendingBulkAction = value;
    const int count = m_model ? m_model->retryableFailureCount() : 0;
    const SettingsAlertText text = bulkRetryAlert(m_pendingBulkAction, count);
    m_alert->confirmButton()->setText(QString::fromStdString(bulkRetryConfirmTitle(m_pendingBulkAction)));
    if (m_pendingBulkAction) m_alert->present(text);
    else m_alert->withdraw();
}

void RecentActivitySection::confirmRetry() {
    if (!m_pendingBulkAction) return;
    // Cleared first: a second press finds nothing pending.
    setPendingBulkAction(std::nullopt);
    // Which action was pending is not looked at: any confirmed value ends in this one call.
    m_transcription.retryAllFailed();
}

// Read from the layout, not from m_recentByPath: the map is sorted by path, while the layout keeps
// the order in which the model lists the transcripts.
std::vector<QWidget*> RecentActivitySection::recentRows() const {
    std::vector<QWidget*> out;
    for (int i = 0; i < m_recentRows->count(); ++i) out.push_back(m_recentRows->itemAt(i)->widget());
    return out;
}

std::vector<QWidget*> RecentActivitySection::issueRows() const {
    std::vector<QWidget*> out;
    for (int i = 0; i < m_issueRows->count(); ++i) out.push_back(m_issueRows->itemAt(i)->widget());
    return out;
}

void RecentActivitySection::sync() {
    if (!m_model) return;
    const TranscriptionCoordinator& coordinator = m_transcription;
    const auto& recent = m_model->recentTranscripts();
    // Four facts decide the block: whether there are transcripts, whether the model has loaded,
    // and whether a file is active or requests are waiting.
    m_shownBlock = recentActivityBlock(!recent.empty(), m_model->hasLoaded(), coordinator.activePath().has_value(),
                                       !coordinator.pendingRequestContexts().empty());
    m_recent->setVisible(m_shownBlock == RecentActivityBlock::rows);
    m_hint->setVisible(m_shownBlock == RecentActivityBlock::hint);
    // Taken once and captured by the lambda below, so two rows indexed at the same moment cannot
    // show different ages.
    const SystemTime now = std::chrono::system_clock::now();
    // Runs even when the block is hidden; an empty list then removes the rows left from before.
    placeRows<RecentTranscriptRowView>(
        m_recentRows, m_recentByPath, recent, [](const auto& row) { return row.filePath; },
        [now](RecentTranscriptRowView& view, const auto& row) { view.display(row, now); });

    const auto issues = m_model->skippedOrFailedItems();
    m_issues->setVisible(!issues.empty());
    // Tied to the retryable count, not to the list: with issues of which none can be retried, the
    // block shows without the button.
    m_retry->setVisible(m_model->retryableFailureCount() >= 1);
    // Each item is a pair: the path, which is also the row's key, and the reason.
    placeRows<IssueRowView>(
        m_issueRows, m_issuesByPath, issues, [](const auto& item) { return item.first; },
        [](IssueRowView& view, const auto& item) { view.display(item.first, item.second); });
    // An open confirmation counts afresh.
    if (m_pendingBulkAction)
        m_alert->present(bulkRetryAlert(m_pendingBulkAction, m_model->retryableFailureCount()));
}

}  // namespace tovrin
