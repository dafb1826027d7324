/*
 * Shows one diagnostic event as a row of symbol, texts, relative time and copy button. The row
 * keeps its own copy of the event, so it needs no journal once it is made. Only the time changes
 * later, through setNow; the copying itself is left to the function the caller passes in.
 */
#include "Tovrin/settings/settings_ui/support_issue_row.h"

#include "Tovrin/design/design.h"
#include "Tovrin/settings/settings_ui/settings_text_label.h"
#include "Tovrin/settings/support_settings_model.h"
#include "Tovrin/uikit/automation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

QString SupportIssueRow::identifier(const Uuid& id) {
    return QStringLiteral("settings.support.issue.") + QString::fromStdString(id.lowercase());
}

// Built on identifier, so a row and its button keep the same prefix.
QString SupportIssueRow::copyIdentifier(const Uuid& id) { return identifier(id) + QStringLiteral(".copy"); }

SupportIssueRow::SupportIssueRow(const DiagnosticEvent& event, SystemTime now, std::function<void()> copyDetails,
                                 QWidget* parent)
    : QWidget(parent), m_event(event), m_copyDetails(std::move(copyDetails)) {
    setAutomationIdentifier(this, identifier(event.id));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->setAlignment(Qt::AlignTop);

    // The severities are folded into two colours: whatever does not use the error role is shown as
    // a warning.
    const auto role =
        supportSeverityUsesErrorRole(event.severity) ? TovrinColorRole::error : TovrinColorRole::warning;
    m_symbol = new TovrinSymbolLabel(supportSeveritySymbol(event.severity), role, QSize(16, 16));
    // A 16-pixel symbol in a fixed 18-pixel column keeps the texts of all rows in line.
    m_symbol->setFixedWidth(18);
    m_symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(m_symbol, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title = settingsTextLabel(QString::fromStdString(supportIssueTitle(rawValue(event.operation))),
                                TovrinTypographyRole::body);
    // The font is set a second time because settingsTextLabel takes no weight.
    tovrinFont(m_title, TovrinTypographyRole::body, QFont::Medium);
    m_code = settingsTextLabel(QString::fromStdString(supportIssueCodeLine(event)), TovrinTypographyRole::metadata,
                               TovrinColorRole::secondaryText);
    texts->addWidget(m_title);
    texts->addWidget(m_code);
    // Without a recovery line no label is made, so the row has no blank line and m_recovery stays
    // null.
    if (auto recovery = supportRecoveryLine(event)) {
        m_recovery = settingsTextLabel(QString::fromStdString(*recovery), TovrinTypographyRole::metadata,
                                       TovrinColorRole::secondaryText);
        texts->addWidget(m_recovery);
    }
    row->addLayout(texts, 1);

    m_time = settingsTextLabel(QString(), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    // settingsTextLabel turns wrapping on; off again, the time stays on one line beside the
    // stretching texts.
    m_time->setWordWrap(false);
    row->addWidget(m_time, 0, Qt::AlignTop);
    // Has to follow the creation of m_time, which setNow writes to.
    setNow(now);

    m_copy = new QPushButton(tr(kCopyTitle));
    m_copy->setToolTip(tr(kCopyHelp));
    tovrinFont(m_copy, TovrinTypographyRole::controlLabel);
    setAutomationIdentifier(m_copy, copyIdentifier(event.id));
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (m_copyDetails) m_copyDetails();
    });
    row->addWidget(m_copy, 0, Qt::AlignTop);
}

void SupportIssueRow::setNow(SystemTime now) {
    m_time->setText(QString::fromStdString(supportRelativeTimeText(m_event.recordedAt, now)));
}

}  // namespace tovrin
