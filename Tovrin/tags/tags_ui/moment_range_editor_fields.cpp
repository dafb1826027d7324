/*
 * Wraps two line edits into a form for a time range and keeps an optional summary label in step
 * with them. The texts are the state: typedRange() and the summary parse them again on each call,
 * together with m_duration, and no parsed value is stored. A change to a text or to the duration
 * first refreshes the summary and then emits textsChanged(), so a listener that reads
 * summaryText() or typedRange() finds both up to date.
 */
#include "Tovrin/tags/tags_ui/moment_range_editor_fields.h"

#include "Tovrin/design/design.h"
#include "Tovrin/momentinterval/typed_moment_range.h"
#include "Tovrin/uikit/automation.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QLabel* secondaryLine(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    tovrinFont(label, TovrinTypographyRole::metadata);
    tovrinForeground(label, TovrinColorRole::secondaryText);
    return label;
}

}  // namespace

MomentRangeEditorFields::MomentRangeEditorFields(std::optional<double> mediaDuration, const QString& startIdentifier,
                                                 const QString& endIdentifier, bool showSummary,
                                                 const std::optional<QString>& summaryIdentifier, QWidget* parent)
    : QWidget(parent), m_duration(mediaDuration), m_start(new QLineEdit(this)), m_end(new QLineEdit(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(field(QStringLiteral("Start"), m_start, startIdentifier), 1, Qt::AlignVCenter);
    row->addWidget(field(QStringLiteral("End"), m_end, endIdentifier), 1, Qt::AlignVCenter);
    column->addLayout(row);
    if (showSummary) {
        m_summary = secondaryLine(this);
        m_summary->setWordWrap(true);
        // At most two lines: a long prompt wraps once, never grows the popup further.
        m_summary->setMaximumHeight(2 * QFontMetrics(m_summary->font()).lineSpacing());
        if (summaryIdentifier) setAutomationIdentifier(m_summary, *summaryIdentifier);
        column->addWidget(m_summary);
    }
    // Refreshing before the signal matters: the popover copies summaryText() into its probe when
    // textsChanged() arrives and would otherwise copy the previous line.
    for (QLineEdit* edit : {m_start, m_end}) {
        connect(edit, &QLineEdit::textChanged, this, [this] {
            refreshSummary();
            emit textsChanged();
        });
        connect(edit, &QLineEdit::returnPressed, this, &MomentRangeEditorFields::returnPressed);
    }
    // The fields have sent no change yet, so the line for two empty texts is set here by hand.
    refreshSummary();
}

// Stacks a caption over the edit in a new box and returns the box for the caller to place. The
// edit was created as a child of this widget and moves under the box, which owns it from then on;
// m_start and m_end go on pointing at it.
QWidget* MomentRangeEditorFields::field(const QString& title, QLineEdit* edit, const QString& identifier) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel* label = secondaryLine(box);
    label->setText(title);
    label->setBuddy(edit);
    column->addWidget(label);
    edit->setParent(box);
    edit->setPlaceholderText(QStringLiteral("mm:ss"));
    edit->setAccessibleName(title + QStringLiteral(" time"));
    edit->setClearButtonEnabled(false);
    setAutomationIdentifier(edit, identifier);
    column->addWidget(edit);
    return box;
}

QString MomentRangeEditorFields::startText() const { return m_start->text(); }
QString MomentRangeEditorFields::endText() const { return m_end->text(); }

// The blockers also silence the constructor's connections, so the refresh and the signal are done
// by hand, once for the pair. The signal goes out even when both texts equal the old ones.
void MomentRangeEditorFields::setTexts(const QString& start, const QString& end) {
    // One change for the pair: the summary never shows a half-set range.
    const QSignalBlocker startBlock(m_start), endBlock(m_end);
    m_start->setText(start);
    m_end->setText(end);
    refreshSummary();
    emit textsChanged();
}

void MomentRangeEditorFields::setStartText(const QString& text) { m_start->setText(text); }
void MomentRangeEditorFields::setEndText(const QString& text) { m_end->setText(text); }

// A new duration can make the same texts valid or invalid, so textsChanged() is emitted although
// no text changed; listeners use it to check typedRange() again. An equal duration, including none
// for none, does nothing.
void MomentRangeEditorFields::setMediaDuration(std::optional<double> mediaDuration) {
    if (mediaDuration == m_duration) return;
    m_duration = mediaDuration;
    refreshSummary();
    emit textsChanged();
}

std::optional<MomentInterval> MomentRangeEditorFields::typedRange() const {
    return typedMomentRange(m_start->text().toStdString(), m_end->text().toStdString(), m_duration);
}

QString MomentRangeEditorFields::summaryText() const { return m_summary ? m_summary->text() : QString(); }

void MomentRangeEditorFields::refreshSummary() {
    if (!m_summary) return;
    m_summary->setText(QString::fromStdString(
        momentRangeSummary(m_start->text().toStdString(), m_end->text().toStdString(), m_duration)));
}

}  // namespace tovrin
