/*
 * Turns a cleanup case, the last deletion result and an error text into a single child widget, or
 * into none. Data enters through display, which stores copies of the three values; makeContent
 * reads only those copies, so they must be set before it runs. A change throws the old child away
 * and builds a new one rather than updating labels in place. The buttons only emit signals: the
 * card stays as it is until its owner calls display again with other values.
 */
#include "Tovrin/settings/settings_ui/transcript_cleanup_card.h"

#include "Tovrin/design/design.h"
#include "Tovrin/settings/settings_ui/settings_text_label.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// A working case of the cleanup card: a spinner (or a symbol) and its line.
QWidget* progressLine(const std::string& text, bool spinner) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The spinner is for the forgetting and deleting cases; checking gets a still magnifying glass
    // and secondary text instead.
    if (spinner) {
        auto* spin = new ActivitySpinner(line, 14);
        spin->setSpinning(true);
        row->addWidget(spin, 0, Qt::AlignVCenter);
    } else {
        row->addWidget(new TovrinSymbolLabel("magnifyingglass", TovrinColorRole::secondaryText, QSize(14, 14)), 0,
                       Qt::AlignVCenter);
    }
    auto* label = settingsTextLabel(qt(text), TovrinTypographyRole::metadata,
                            spinner ? std::nullopt : std::optional(TovrinColorRole::secondaryText));
    // The outcome card's summary carries the same identifier. The two never coexist within a card,
    // because display deletes the old content before it builds the next.
    setAutomationIdentifier(label, "settings.transcription.cleanup.text");
    row->addWidget(label, 1, Qt::AlignVCenter);
    return line;
}

}  // namespace

TranscriptCleanupCard::TranscriptCleanupCard(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this)) {
    setAutomationIdentifier(this, kIdentifier);
    m_column->setContentsMargins(0, 0, 0, 0);
    setVisible(false);
}

void TranscriptCleanupCard::display(TranscriptCleanupCase shown,
                                    const std::optional<TranscriptDirectoryDeletionResult>& result,
                                    const std::optional<std::string>& error) {
    // m_built lets the first call through even when its arguments equal the members' initial
    // values (none, no result, no error). Later equal calls keep the existing widgets, and with
    // them any text the user has selected. A new result or error rebuilds the content even if the
    // case is the same.
    if (m_built && shown == m_case && result == m_result && error == m_error) return;
    m_built = true;
    m_case = shown;
    m_result = result;
    m_error = error;
    // Deleting the child also takes it out of m_column, so the layout holds at most one content
    // widget. The pointer dangles until the next statement replaces it; makeContent must not read
    // it.
    delete m_content;
    m_content = makeContent();
    if (m_content) m_column->addWidget(m_content);
    // For the none case makeContent returns null, and the whole card hides instead of leaving an
    // empty widget in the page.
    setVisible(m_content != nullptr);
}

QWidget* TranscriptCleanupCard::makeContent() {
    const TranscriptCleanupCase shown = m_case;
    using Case = TranscriptCleanupCase;
    const std::string text = transcriptCleanupText(shown);
    switch (shown) {
    case Case::none: return nullptr;
    case Case::forgetting:
    case Case::deleting: return progressLine(text, true);
    case Case::checking: return progressLine(text, false);
    // These three cases leave the switch and share the outcome card built below.
    case Case::couldNotStart:
    case Case::complete:
    case Case::incomplete: break;
    }

    auto* card = new Card(/*prominent=*/false);
    setAutomationIdentifier(card, InteractionID::Settings::transcriptDeletionResult);
    auto* column = card->contentLayout();
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);

    // Only complete counts as success; couldNotStart and incomplete both get the warning colour
    // and triangle.
    const bool success = shown == Case::complete;
    auto* heading = new QHBoxLayout;
    TovrinStatusLabelStyle style;
    style.role = success ? TovrinColorRole::success : TovrinColorRole::warning;
    style.textRole = TovrinColorRole::primaryText;
    auto* title = new TovrinStatusLabel(symbolIcon(success ? "checkmark.circle" : "exclamationmark.triangle", QColor()),
                                        qt(text), style);
    tovrinFont(title->titleLabel(), TovrinTypographyRole::bodyEmphasized);
    setAutomationIdentifier(title, "settings.transcription.cleanup.heading");
    heading->addWidget(title, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    auto* dismiss = new QPushButton(tr("Dismiss"));
    dismiss->setFlat(true);
    // In a QDialog, push buttons are auto-default, so Enter could press one of them; this turns
    // that off.
    dismiss->setAutoDefault(false);
    dismiss->setToolTip(tr("Dismiss this transcript cleanup result"));
    tovrinFont(dismiss, TovrinTypographyRole::metadata);
    setAutomationIdentifier(dismiss, "settings.transcription.cleanup.dismiss");
    connect(dismiss, &QPushButton::clicked, this, &TranscriptCleanupCard::dismissRequested);
    heading->addWidget(dismiss, 0, Qt::AlignVCenter);
    column->addLayout(heading);

    const auto& result = m_result;
    // couldNotStart shows the error and ignores a result that is also present. The other two cases
    // summarise the result. Where the needed value is absent the body is an empty string, and the
    // summary label is still created.
    const std::string body = shown == Case::couldNotStart ? m_error.value_or(std::string())
                             : result                     ? transcriptDeletionSummary(*result)
                                                          : std::string();
    auto* summary = settingsTextLabel(qt(body), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAutomationIdentifier(summary, "settings.transcription.cleanup.text");
    column->addWidget(summary);

    // The issue list and the retry button both take their data from the result, so an incomplete
    // case without one ends at the summary.
    if (shown == Case::incomplete && result) {
        auto* lines = new QWidget;
        auto* linesColumn = new QVBoxLayout(lines);
        linesColumn->setContentsMargins(0, 4, 0, 0);
        linesColumn->setSpacing(5);
        for (std::size_t i = 0; i < result->failures.size(); ++i) {
            auto* line = settingsTextLabel(qt(transcriptDeletionIssueLine(result->failures[i])), TovrinTypographyRole::caption);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // The index starts at 0 and follows the order of the failures: two failures give
            // identifiers ending in issue.0 and issue.1.
            setAutomationIdentifier(line, QStringLiteral("settings.transcription.cleanup.issue.%1").arg(i));
            linesColumn->addWidget(line);
        }
        auto* issues = new CollapsibleSection(
            qt(unresolvedIssuesTitle(static_cast<std::int64_t>(result->failures.size()))), lines, false);
        issues->setToolTip(tr("Show the files and cleanup stages that still require attention"));
        setAutomationIdentifier(issues, "settings.transcription.cleanup.issues");
        column->addWidget(issues);
        auto* retry = new QPushButton(tr("Retry Cleanup"));
        retry->setAutoDefault(false);
        retry->setToolTip(tr("Retry the remaining sidecar and search-entry cleanup"));
        tovrinFont(retry, TovrinTypographyRole::metadata);
        setAutomationIdentifier(retry, "settings.transcription.cleanup.retry");
        // result refers to m_result, which the next changed display overwrites. The handler
        // therefore captures its own copy of the path.
        const std::string folder = result->directoryPath;
        connect(retry, &QPushButton::clicked, this, [this, folder] { emit retryRequested(folder); });
        column->addWidget(retry, 0, Qt::AlignLeft);
    }
    return card;
}

}  // namespace tovrin
