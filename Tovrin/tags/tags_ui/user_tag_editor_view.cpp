#include "Tovrin/tags/tags_ui/user_tag_editor_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

UserTagEditorView::UserTagEditorView(UserTagEditor& editor, bool compact, bool focusOnAppear,
                                     MomentPicked onSelectedMomentChange, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_compact(compact), m_onPick(std::move(onSelectedMomentChange)),
      m_column(new QVBoxLayout(this)) {
    (void)focusOnAppear;  // nothing to focus until names can be typed here
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    setObjectName(QStringLiteral("tags.editor"));
    m_binder.bind(this, editor,
                  {UserTagEditor::selectionKey_, UserTagEditor::stateKey, UserTagEditor::isLoadingKey,
                   UserTagEditor::errorMessageKey, UserTagEditor::summaryKey},
                  [this] { rebuild(); });
    rebuild();
}

void UserTagEditorView::setAwaitingSelection(bool awaiting) {
    if (m_awaiting == awaiting) return;
    m_awaiting = awaiting;
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(awaiting ? 0.5 : 1.0);
    setGraphicsEffect(awaiting ? effect : nullptr);
    if (!awaiting) delete effect;
}

void UserTagEditorView::setActiveRanges(std::set<MomentInterval> ranges) {
    if (ranges == m_activeRanges) return;
    m_activeRanges = std::move(ranges);
    restyleRows();
}

void UserTagEditorView::restyleRows() {
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        QPushButton* row = m_rows[index];
        const PickedMoment& moment = m_rowMoments[index];
        const bool active = m_activeRanges.contains(moment.range);
        const bool picked = m_picked == moment;
        row->setProperty("active", active);
        row->setAccessibleDescription(active ? QStringLiteral("Playing") : QString());
        row->setChecked(picked);
        tovrinStatusBackground(row, active ? TovrinColorRole::accent : TovrinColorRole::content,
                               active ? 0.22 : (picked ? 0.12 : 0.0), TovrinShape::roundedRectangle(5));
    }
}

void UserTagEditorView::rebuild() {
    delete m_body;
    m_rows.clear();
    m_rowMoments.clear();
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_column->addWidget(m_body);

    // Names the selection, perhaps by a file name longer than the pane is wide.
    const QString summaryText = QString::fromStdString(m_editor.selectionSummary());
    auto* summary = new ElidingLabel(summaryText);
    summary->setLineLimit(2);
    summary->setToolTip(summaryText);
    tovrinFont(summary, TovrinTypographyRole::metadata);
    tovrinForeground(summary, TovrinColorRole::secondaryText);
    summary->setObjectName(QStringLiteral("tags.editor.summary"));
    column->addWidget(summary);

    if (const auto& error = m_editor.errorMessage()) {
        auto* message = new QLabel(QString::fromStdString(*error));
        message->setWordWrap(true);
        tovrinFont(message, TovrinTypographyRole::metadata);
        tovrinForeground(message, TovrinColorRole::error);
        column->addWidget(message);
        return;
    }
    if (m_editor.isLoading() && m_editor.state().tags.empty()) {
        auto* loading = new QLabel(tr("Loading tags\u2026"));
        tovrinFont(loading, TovrinTypographyRole::metadata);
        tovrinForeground(loading, TovrinColorRole::secondaryText);
        column->addWidget(loading);
        return;
    }

    const std::vector<UserTag> whole = m_editor.wholeFileTags();
    const std::vector<UserTagEditor::RangeGroup> groups = m_editor.rangeGroups();
    if (whole.empty() && groups.empty()) {
        auto* none = new QLabel(tr("No tags"));
        tovrinFont(none, TovrinTypographyRole::metadata);
        tovrinForeground(none, TovrinColorRole::secondaryText);
        none->setObjectName(QStringLiteral("tags.editor.empty"));
        column->addWidget(none);
    }
    if (!whole.empty()) {
        auto* chips = new QWidget;
        auto* flow = new TovrinFlowLayout(chips, 6, 6);
        for (const UserTag& tag : whole) {
            auto* chip = new Pill(QString::fromStdString(tag.name.display()));
            setAutomationIdentifier(chip, QString::fromStdString(InteractionID::Tags::token(tag.name.key(), m_compact)));
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    const std::filesystem::path file =
        m_editor.selection().empty() ? std::filesystem::path() : m_editor.selection().front().url;
    for (const UserTagEditor::RangeGroup& group : groups) {
        auto* heading = new QLabel(QString::fromStdString(group.tag.name.display()));
        tovrinFont(heading, TovrinTypographyRole::bodyEmphasized);
        column->addWidget(heading);
        for (const MomentInterval& range : group.ranges) {
            const PickedMoment moment{file, group.tag.id, range};
            auto* row = new QPushButton(QString::fromStdString(MomentCitation::timestamp(range.startSeconds()) +
                                                               " \u2013 " +
                                                               MomentCitation::timestamp(range.endSeconds())));
            row->setFlat(true);
            row->setCheckable(true);
            row->setCursor(Qt::PointingHandCursor);
            tovrinFont(row, TovrinTypographyRole::metadata);
            setAutomationIdentifier(row,
                                    QString::fromStdString(InteractionID::Tags::rangeTag(group.tag.name.key(), m_compact)));
            connect(row, &QPushButton::clicked, this, [this, moment] {
                m_picked = m_picked == moment ? std::nullopt : std::optional(moment);
                restyleRows();
                if (m_onPick) m_onPick(m_picked);
            });
            column->addWidget(row);
            m_rows.push_back(row);
            m_rowMoments.push_back(moment);
        }
    }
    restyleRows();
}

}  // namespace tovrin
