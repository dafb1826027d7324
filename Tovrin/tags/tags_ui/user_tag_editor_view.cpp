/*
 * Builds a fixed column of widgets once, then keeps it in step with a UserTagEditor, which holds
 * the draft, the range and the tags. A change to a bound editor or controller property runs
 * refresh(), which updates the lasting widgets in place and rebuilds the tag, choice and
 * whole-file blocks when their values differ from the ones last shown. Those blocks sit in slot
 * widgets, so a new block keeps its place in the column. Input goes the other way: handlers call
 * the editor, and tag changes wait one turn of the event loop because the refresh they cause may
 * delete the widget that was clicked.
 */
#include "Tovrin/tags/tags_ui/user_tag_editor_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/design/flow_layout.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/chosen_range.h"
#include "Tovrin/tags/tags_ui/moment_range_editor_fields.h"
#include "Tovrin/tags/tags_ui/tagged_moments_section.h"
#include "Tovrin/tags/tags_ui/user_tag_chip.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
QString id(const std::string& value) { return QString::fromStdString(value); }

void plainText(QLabel* label) {
    tovrinFont(label, TovrinTypographyRole::metadata);
    tovrinForeground(label, TovrinColorRole::secondaryText);
}

// The layout is installed on the owner, which is what lets replaceBlock() add to slot->layout(); a
// slot has to go through here first.
QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Replaces a slot's one block.
void replaceBlock(QWidget* slot, QWidget*& block, QWidget* replacement) {
    // Deletes at once, not with deleteLater, so this must not run inside a signal handler of a
    // widget in the block. The block is taken by reference so that the caller's member never keeps
    // the deleted pointer; a null one is fine to delete.
    delete block;
    block = replacement;
    if (block) {
        slot->layout()->addWidget(block);
        block->show();  // at once, not on the next turn as a late child would
    }
    // An empty slot is hidden, since a visible one would still cost the column its spacing.
    slot->setVisible(block != nullptr);
}

}  // namespace

UserTagEditorView::UserTagEditorView(UserTagEditor& editor, bool compact, bool focusOnAppear,
                                     MomentPicked onSelectedMomentChange, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_compact(compact), m_focusOnAppear(focusOnAppear),
      m_onPick(std::move(onSelectedMomentChange)) {
    setObjectName(QStringLiteral("tags.editor"));
    auto* outer = column(this, 0);
    m_stack = new QWidget(this);
    outer->addWidget(m_stack);
    outer->addStretch(1);  // a taller host (the sheet's scroll area) leaves the room below
    m_column = column(m_stack, compact ? kCompactSpacing : kSheetSpacing);

    // 1. What is being tagged, perhaps by a file name longer than the pane is wide.
    auto* title = new QWidget;
    auto* titleColumn = column(title, 2);
    m_summary = new ElidingLabel(QString());
    m_summary->setLineLimit(2);
    plainText(m_summary);
    setAutomationIdentifier(m_summary, id(tagEditorIdentifier(compact, ".range.summary")));
    titleColumn->addWidget(m_summary);
    m_spans = new QLabel;
    m_spans->setWordWrap(true);
    plainText(m_spans);
    setAutomationIdentifier(m_spans, id(tagEditorIdentifier(compact, ".range.spans")));
    titleColumn->addWidget(m_spans);
    m_column->addWidget(title);

    // 2. The range fields go at index 1 when a Moment is edited (refreshRangeFields).

    // 3. The current tags.
    m_currentSlot = new QWidget;
    column(m_currentSlot, 0);
    m_column->addWidget(m_currentSlot);

    // 4. Name entry and offered tags.
    auto* entry = new QWidget;
    auto* entryColumn = column(entry, 4);
    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    m_name = new QLineEdit;
    m_name->setPlaceholderText(tr("Add a tag"));
    m_name->setClearButtonEnabled(false);
    setAutomationIdentifier(m_name, id(InteractionID::Tags::name(compact)));
    m_add = new QPushButton(tr("Add"));
    setAutomationIdentifier(m_add, id(InteractionID::Tags::add(compact)));
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_add);
    entryColumn->addLayout(nameRow);
    m_choicesSlot = new QWidget;
    column(m_choicesSlot, 4);
    entryColumn->addWidget(m_choicesSlot);
    m_column->addWidget(entry);
    // textEdited comes from typing only, not from setText(), so the text refresh() writes into the
    // field doesn't come back here as a new draft.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& typed) { m_editor.setDraft(typed.toStdString()); });
    // Return adds a typed name and goes no further: in the sheet it would press Done.
    m_name->installEventFilter(this);
    connect(m_add, &QPushButton::clicked, this, [this] { addName(std::nullopt); });

    // 5. The file's tagged Moments; the section hides itself while there are none.
    m_moments = new TaggedMomentsSection(editor, compact);
    // The host may pass no callback, as the sheet does with {}, so m_onPick is tested before each
    // call.
    m_moments->setOnSelectedMomentChange([this](const std::optional<PickedMoment>& moment) {
        if (m_onPick) m_onPick(moment);
    });
    m_column->addWidget(m_moments);

    // 6. The whole-file tags of an edited Moment.
    m_wholeFileSlot = new QWidget;
    column(m_wholeFileSlot, 0);
    m_column->addWidget(m_wholeFileSlot);

    // 7. The message line.
    m_error = new QLabel;
    m_error->setWordWrap(true);
    plainText(m_error);
    setAutomationIdentifier(m_error, id(tagEditorIdentifier(compact, ".error")));
    m_column->addWidget(m_error);

    // A change to one of these properties leads to refresh(). An editor property newly shown in
    // this view needs its key here, or the view goes stale until something else changes.
    const std::vector<PropertyId> editorKeys = {
        UserTagEditor::selectionKey_, UserTagEditor::stateKey,      UserTagEditor::isLoadingKey,
        UserTagEditor::errorMessageKey, UserTagEditor::summaryKey,  UserTagEditor::targetsKey,
        UserTagEditor::pendingSourcesKey, UserTagEditor::draftKey,  UserTagEditor::rangeStartKey,
        UserTagEditor::rangeEndKey,     UserTagEditor::mediaDurationKey, UserTagEditor::folderTagIDsKey};
    m_binder.bind(this, {{editor, editorKeys}, {editor.controller(), {UserTagController::isBusyKey}}},
                  [this] { refresh(); });
    // Has to come after all the widgets are made, because refresh() touches each of them without a
    // null check, apart from the range fields, which it makes itself.
    refresh();
}

// Returning true ends the key press here. That also holds for a typed name the editor won't
// accept: addName() then does nothing, but the host's default button isn't pressed either. A field
// of spaces counts as empty.
bool UserTagEditorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_name && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With nothing typed Return goes on to the host (the sheet's Done).
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_name->text().trimmed().isEmpty()) {
            addName(std::nullopt);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool UserTagEditorView::blocked() const { return m_editor.isLoading() || m_editor.controller().isBusy(); }

// Qt sends a show event again after each hide, so m_shown limits this to the first one. If the
// stack is disabled at that moment Qt ignores setFocus(), and refresh() gives the focus once the
// work ends.
void UserTagEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    if (m_focusOnAppear) m_name->setFocus(Qt::OtherFocusReason);
}

// Only the line shown for an empty tag list depends on this flag, so the rest of the view needs no
// refresh.
void UserTagEditorView::setAwaitingSelection(bool awaiting) {
    if (m_awaiting == awaiting) return;
    m_awaiting = awaiting;
    refreshCurrent();
}

void UserTagEditorView::setActiveRanges(std::set<MomentInterval> ranges) { m_moments->setActiveRanges(std::move(ranges)); }

const std::set<MomentInterval>& UserTagEditorView::activeRanges() const { return m_moments->activeRanges(); }

void UserTagEditorView::setPlayhead(std::optional<double> seconds) { m_moments->setPlayhead(seconds); }

std::optional<double> UserTagEditorView::playhead() const { return m_moments->playhead(); }

void UserTagEditorView::refresh() {
    const bool isBlocked = blocked();
    // Comes before the focus step at the end, since a field inside a disabled stack can't take the
    // focus.
    m_stack->setEnabled(!isBlocked);
    refreshTitle();
    refreshRangeFields();
    refreshCurrent();
    const QString draft = text(m_editor.draft());
    // Written only when different: setText() moves the cursor to the end and clears the undo
    // history, which would disturb someone typing in the middle of a name.
    if (m_name->text() != draft) m_name->setText(draft);
    m_add->setEnabled(m_editor.canAddTag(m_editor.draft()));
    refreshChoices();
    refreshWholeFile();
    refreshError();
    // The name field takes the keyboard back each time work ends, never for
    // the state the view starts in. Disabling the stack took it away.
    if (m_wasBlocked && *m_wasBlocked && !isBlocked && m_focusOnAppear) m_name->setFocus(Qt::OtherFocusReason);
    // Stored last, so the test above compares with the previous refresh. For blocked values of
    // true, true, false the focus is set once, at the third refresh.
    m_wasBlocked = isBlocked;
}

void UserTagEditorView::refreshTitle() {
    const QString title = text(m_editor.selectionTitle());
    m_summary->setText(title);
    // The label cuts a long title short, so the tooltip carries the whole of it.
    m_summary->setToolTip(title);
    const std::optional<std::string> spans = m_editor.momentRangesSummary();
    m_spans->setText(spans ? text(*spans) : QString());
    m_spans->setVisible(spans.has_value());
}

// The fields are made the first time a Moment is edited, then hidden and reused, not deleted, so
// the connection below is made just once.
void UserTagEditorView::refreshRangeFields() {
    const bool editing = m_editor.isEditingMoment();
    if (editing && !m_rangeFields) {
        m_rangeFields = new MomentRangeEditorFields(m_editor.mediaDuration(), id(InteractionID::Tags::rangeStart(m_compact)),
                                                    id(InteractionID::Tags::rangeEnd(m_compact)), false, std::nullopt);
        m_column->insertWidget(1, m_rangeFields);
        connect(m_rangeFields, &MomentRangeEditorFields::textsChanged, this, [this] {
            if (m_syncingRange) return;
            // Typing writes the editor at once; the title follows it.
            if (m_rangeFields->startText().toStdString() != m_editor.rangeStart())
                m_editor.setRangeStart(m_rangeFields->startText().toStdString());
            if (m_rangeFields->endText().toStdString() != m_editor.rangeEnd())
                m_editor.setRangeEnd(m_rangeFields->endText().toStdString());
        });
    }
    if (!m_rangeFields) return;
    m_rangeFields->setVisible(editing);
    if (!editing) return;
    // The duration can change after the fields were made, so it is passed on here as well as in
    // their constructor.
    if (m_rangeFields->mediaDuration() != m_editor.mediaDuration()) m_rangeFields->setMediaDuration(m_editor.mediaDuration());
    const QString start = text(m_editor.rangeStart()), end = text(m_editor.rangeEnd());
    if (m_rangeFields->startText() != start || m_rangeFields->endText() != end) {
        // Both at once: the fields' change would otherwise write the other, stale text back.
        m_syncingRange = true;
        m_rangeFields->setTexts(start, end);
        m_syncingRange = false;
    }
}

void UserTagEditorView::refreshCurrent() {
    const std::vector<UserTagEditor::Token>& tokens = m_editor.tokens();
    const bool loadingLine = m_editor.isLoading() || m_awaiting;
    // With tags shown, the loading flag has no effect and equal tokens are enough to stop. With
    // none, the line's wording depends on it: going from loading to loaded with an empty list must
    // still turn "Loading tags…" into "No tags". On the first call m_shownTokens is unset and
    // equals nothing, so a block is always built.
    if (m_shownTokens == tokens && (!tokens.empty() || m_shownLoadingLine == loadingLine)) return;
    m_shownTokens = tokens;
    m_shownLoadingLine = loadingLine;
    QWidget* block = nullptr;
    if (tokens.empty()) {
        auto* line = new QLabel(loadingLine ? tr("Loading tags\u2026") : tr("No tags"));
        plainText(line);
        setAutomationIdentifier(line, id(tagEditorIdentifier(m_compact, ".current.empty")));
        block = line;
    } else {
        block = new QWidget;
        auto* flow = new TovrinFlowLayout(block, 6, 6);
        for (const UserTagEditor::Token& token : tokens) flow->addWidget(tokenRow(token));
        setAutomationIdentifier(block, id(tagEditorIdentifier(m_compact, ".current")));
    }
    replaceBlock(m_currentSlot, m_currentBlock, block);
}

QWidget* UserTagEditorView::tokenRow(const UserTagEditor::Token& token) {
    // A copy, because the handlers below run later, when the editor may have replaced the token
    // this refers to.
    const UserTag tag = token.tag;
    const QString name = text(tag.name.display());
    const std::string key = tag.name.key();
    // A tag on 2 of 5 targets gets a quiet chip reading "2 of 5" and an "Add to All" link; one on
    // 5 of 5 gets an identity chip with neither.
    const bool partial = token.count < token.total;
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    line->setAlignment(Qt::AlignVCenter);
    const std::optional<QString> detail =
        partial ? std::optional(QString::number(token.count) + tr(" of ") + QString::number(token.total)) : std::nullopt;
    auto* chip = new UserTagChip(name, detail, partial ? UserTagChip::Emphasis::quiet : UserTagChip::Emphasis::identity,
                                 tr("Remove ") + name + tr(" from selection"), [this, tag] { removeTag(tag); });
    line->addWidget(chip);
    if (partial) {
        auto* addToAll = new LinkButton(tr("Add to All"));
        tovrinFont(addToAll, TovrinTypographyRole::metadata);
        addToAll->setAccessibleName(tr("Add ") + name + tr(" to all selected"));
        setAutomationIdentifier(addToAll, id(tagEditorIdentifier(m_compact, ".addToAll." + key)));
        connect(addToAll, &QPushButton::clicked, this, [this, tag] {
            // Adding the tag everywhere changes the tokens, and refreshCurrent() then deletes this
            // row with the link in it. The zero timer lets the click finish first, and having the
            // view as its context drops the call if the view is gone.
            QTimer::singleShot(0, this, [this, tag] { m_editor.addToAll(tag); });
        });
        line->addWidget(addToAll);
    }
    setAutomationIdentifier(row, id(InteractionID::Tags::token(key, m_compact)));
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, tag](const QPoint& at) {
        QMenu* menu = makeTokenMenu(tag, row);
        // popup() returns while the menu is still open, so the menu has to free itself on closing;
        // otherwise each one would stay on the row as long as the row lives.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(row->mapToGlobal(at));
    });
    return row;
}

QMenu* UserTagEditorView::makeTokenMenu(const UserTag& tag, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const QString name = text(tag.name.display());
    if (m_editor.controller().onBrowse) {
        // The action holds a guarded pointer and a copy of the tag's id, and tests onBrowse again
        // when chosen, since the controller or its handler may have gone while the menu was open.
        QPointer<UserTagController> controller(&m_editor.controller());
        menu->addAction(tr("Show Files Tagged \u201c") + name + tr("\u201d"), this, [controller, id = tag.id] {
            if (controller && controller->onBrowse) controller->onBrowse(id);
        });
    }
    menu->addAction(tr("Remove"), this, [this, tag] { removeTag(tag); });
    return menu;
}

void UserTagEditorView::refreshChoices() {
    std::vector<UserTagEditor::ScopedGroup> blocks = m_editor.scopedGroups();
    // Suggestions from elsewhere form the last group, and only when there are some, so no heading
    // stands over an empty list.
    if (std::vector<UserTag> others = m_editor.suggestions(); !others.empty())
        blocks.push_back({kOtherFoldersTitle, std::move(others)});
    if (m_shownChoices == blocks) {
        // The buttons follow the busy flag themselves as well as through the stack.
        if (m_choicesBlock)
            for (QPushButton* button : m_choicesBlock->findChildren<QPushButton*>()) button->setEnabled(!blocked());
        return;
    }
    // Copied, not moved, as blocks is still read below. On the first call the member is unset, so
    // even an empty list gets this far and replaceBlock() hides the slot.
    m_shownChoices = blocks;
    QWidget* block = nullptr;
    if (!blocks.empty()) {
        block = new QWidget;
        auto* stack = column(block, 4);
        for (const UserTagEditor::ScopedGroup& group : blocks) stack->addWidget(choiceBlock(group.title, group.tags));
    }
    replaceBlock(m_choicesSlot, m_choicesBlock, block);
}

QWidget* UserTagEditorView::choiceBlock(const std::string& title, const std::vector<UserTag>& tags) {
    auto* block = new QWidget;
    auto* stack = column(block, 3);
    auto* heading = new QLabel(text(title));
    plainText(heading);
    stack->addWidget(heading);
    auto* buttons = new QWidget;
    auto* flow = new TovrinFlowLayout(buttons, 6, 6);
    const QColor ink = appKitColor(TovrinColorRole::primaryText, tovrinDesign(this));
    for (const UserTag& tag : tags) {
        const QString name = text(tag.name.display());
        auto* button = new QPushButton(symbolIcon("plus", ink, QSize(12, 12)), name);
        tovrinFont(button, TovrinTypographyRole::metadata);
        button->setToolTip(tr("Add ") + name);
        button->setAccessibleName(tr("Add ") + name);
        // Buttons can be built while work is running, so they start out with the current state.
        button->setEnabled(!blocked());
        setAutomationIdentifier(button, id(InteractionID::Tags::suggestion(tag.name.key(), m_compact)));
        // Passes the name, not the tag, so a choice takes the same path through addName() as a
        // typed name.
        connect(button, &QPushButton::clicked, this, [this, display = tag.name.display()] { addName(display); });
        flow->addWidget(button);
    }
    stack->addWidget(buttons);
    setAutomationIdentifier(block, id(tagEditorIdentifier(m_compact, ".choices." + title)));
    return block;
}

// The chips get no remove label and an empty action: these tags are context for the Moment being
// edited and can't be changed from here.
void UserTagEditorView::refreshWholeFile() {
    std::vector<UserTag> tags = m_editor.fileTags();
    if (m_shownFileTags == tags) return;
    m_shownFileTags = tags;
    QWidget* block = nullptr;
    if (!tags.empty()) {
        block = new QWidget;
        auto* stack = column(block, 4);
        auto* heading = new QLabel(tr("Entire file"));
        plainText(heading);
        stack->addWidget(heading);
        auto* chips = new QWidget;
        auto* flow = new TovrinFlowLayout(chips, 6, 6);
        for (const UserTag& tag : tags)
            flow->addWidget(new UserTagChip(text(tag.name.display()), std::nullopt, UserTagChip::Emphasis::quiet,
                                            std::nullopt, {}));
        stack->addWidget(chips);
        setAutomationIdentifier(block, id(tagEditorIdentifier(m_compact, ".wholeFileContext")));
    }
    replaceBlock(m_wholeFileSlot, m_wholeFileBlock, block);
}

void UserTagEditorView::refreshError() {
    const std::optional<std::string>& message = m_editor.errorMessage();
    m_error->setText(message ? text(*message) : QString());
    m_error->setVisible(message.has_value());
}

void UserTagEditorView::addName(std::optional<std::string> name) {
    // Read when the task runs: the draft as it is then, the targets as they are then.
    QTimer::singleShot(0, this, [this, name = std::move(name)] {
        // A choice brings its own name; the button and Return pass none, which means the draft.
        const std::string chosen = name.value_or(m_editor.draft());
        // Tested again here because the draft or the editor's state may have changed since the
        // click was queued.
        if (!m_editor.canAddTag(chosen)) return;
        UserTagEditor* editor = &m_editor;
        // The callback holds the editor and not the view, so it touches no view destroyed while
        // the add was running. It clears the draft after a choice too: with "be" typed and "beach"
        // clicked, the field ends up empty.
        m_editor.addTag(chosen, m_editor.effectiveTargets(), [editor] {
            // A failed add keeps the name so it can be corrected and sent again.
            if (!editor->errorMessage()) editor->setDraft(std::string());
        });
    });
}

void UserTagEditorView::removeTag(const UserTag& tag) {
    // The tag is captured by value, as the chip or menu that supplied it may be gone by then. The
    // targets are read when the timer fires, so they match the selection at that time.
    QTimer::singleShot(0, this, [this, tag] {
        m_editor.runChange(UserTagEditor::removeTag(tag, m_editor.effectiveTargets()));
    });
}

}  // namespace tovrin
