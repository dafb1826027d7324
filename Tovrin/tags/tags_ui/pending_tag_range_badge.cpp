/*
 * Shows a card while the tags model holds a pending start for the file set with setURL(). Both
 * inputs, the model's property and the URL, lead to refresh(), which reads the model anew. Clear
 * only writes to the model, and the card disappears through the same binding. The model is held by
 * reference and must outlive the widget.
 */
#include "Tovrin/tags/tags_ui/pending_tag_range_badge.h"

#include "Tovrin/appstate/tags/tags_model.h"
#include "Tovrin/appstate/tags/tags_values.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/symbol_label.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tovrin {

std::string pendingTagRangeBadgeText(double pendingStart, const CommandShortcutPolicy::Shortcut& shortcut) {
    return "Moment starts at " + MomentCitation::timestamp(pendingStart) + " \u00b7 press " +
           linuxShortcutText(shortcut).toStdString() + " to tag it";
}

// The label and the button take m_card as their parent in the initialiser list, so m_card has to
// stay declared before them in the class.
PendingTagRangeBadge::PendingTagRangeBadge(TagsModel& tags, QWidget* parent)
    : QWidget(parent), m_tags(tags), m_card(new QWidget(this)), m_text(new QLabel(m_card)),
      m_clear(new QPushButton(QStringLiteral("Clear"), m_card)), m_probe(nullptr) {
    // The card at the leading edge of a row as wide as it is given.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);
    outer->addWidget(m_card);
    outer->addStretch(1);

    setAutomationIdentifier(m_card, InteractionID::Tags::pendingRange);
    tovrinCardBackground(m_card, false);
    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(new TovrinSymbolLabel("tag", TovrinColorRole::secondaryText, QSize(12, 12), m_card));
    m_text->setTextFormat(Qt::PlainText);
    tovrinFont(m_text, TovrinTypographyRole::metadata);
    row->addWidget(m_text);
    // A link-style button: text only, in the accent colour.
    m_clear->setFlat(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    // Keeps Return in a surrounding dialog from pressing Clear.
    m_clear->setAutoDefault(false);
    setAutomationIdentifier(m_clear, "tags.pendingRange.clear");
    tovrinFont(m_clear, TovrinTypographyRole::metadata);
    tovrinForeground(m_clear, TovrinColorRole::accent);
    m_clear->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; }"));
    row->addWidget(m_clear);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_tags.setPendingTagRangeStart(std::nullopt); });

    // Read by whole-application flows while the card shows.
    m_probe = new Probe(QString::fromUtf8(InteractionID::Tags::pendingRange), m_card);

    // Bound after the probe exists, because refresh() writes to it.
    m_binder.bind(this, tags, {TagsProperty::pendingTagRangeStart}, [this] { refresh(); });
    // No URL is set yet, so this first call hides the badge.
    refresh();
}

// Setting the same URL again does nothing; an empty one hides the card.
void PendingTagRangeBadge::setURL(std::optional<std::filesystem::path> url) {
    if (url == m_url) return;
    m_url = std::move(url);
    refresh();
}

QString PendingTagRangeBadge::text() const { return m_text->text(); }

// The test is on the optional, not on the number, so a start at 0 seconds counts as pending. When
// there is none, the label and the probe keep their last text and only the visibility changes.
void PendingTagRangeBadge::refresh() {
    const std::optional<double> pending = m_url ? m_tags.pendingTagRangeStartSeconds(*m_url) : std::nullopt;
    if (pending) {
        const QString text = QString::fromStdString(pendingTagRangeBadgeText(*pending, CommandShortcutPolicy::tagMoment));
        m_text->setText(text);
        m_probe->setText(text);
    }
    setVisible(pending.has_value());
}

}  // namespace tovrin
