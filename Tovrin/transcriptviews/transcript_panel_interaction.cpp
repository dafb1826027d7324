/*
 * Turns key presses into transcript commands and applies them to a selection made of a focus row
 * and an anchor row. The row starts set the valid range, so a selection is trimmed when they are
 * replaced and a moved focus is clamped to them. What a command returns is the start of the row to
 * go to, or nothing.
 */
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"

#include <QKeyEvent>

#include <algorithm>

namespace tovrin {

std::optional<TranscriptKeyCommand> transcriptKeyCommand(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) return std::nullopt;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    // Shift is left out of this test because it turns up and down into their extending forms; on
    // the other keys it changes nothing.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (event.key()) {
    case Qt::Key_Up: return shift ? TranscriptKeyCommand::extendUp : TranscriptKeyCommand::moveUp;
    case Qt::Key_Down: return shift ? TranscriptKeyCommand::extendDown : TranscriptKeyCommand::moveDown;
    case Qt::Key_Home: return TranscriptKeyCommand::home;
    case Qt::Key_End: return TranscriptKeyCommand::end;
    case Qt::Key_PageUp: return TranscriptKeyCommand::pageUp;
    case Qt::Key_PageDown: return TranscriptKeyCommand::pageDown;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return TranscriptKeyCommand::activate;
    default: return std::nullopt;
    }
}

void TranscriptPanelInteraction::setRowStarts(std::vector<double> starts) {
    m_starts = std::move(starts);
    const int count = int(m_starts.size());
    Selection selection = m_selection.get();
    // A focus beyond the new rows drops the whole selection, while a lost anchor alone collapses
    // onto the focus: with 5 rows, focus 2 and anchor 9 become 2 and 2.
    if (selection.focus && *selection.focus >= count) selection = {};
    if (selection.anchor && *selection.anchor >= count) selection.anchor = selection.focus;
    m_selection.set(selection);
}

void TranscriptPanelInteraction::selectRow(std::optional<int> row) {
    // An out-of-range row counts as no row, so it clears both focus and anchor.
    if (row && (*row < 0 || *row >= int(m_starts.size()))) row.reset();
    m_selection.set({row, row});
}

std::optional<double> TranscriptPanelInteraction::perform(TranscriptKeyCommand command) {
    const int count = int(m_starts.size());
    if (count == 0) return std::nullopt;
    const Selection before = m_selection.get();
    if (command == TranscriptKeyCommand::activate) {
        if (!before.focus) return std::nullopt;
        return m_starts[std::size_t(*before.focus)];
    }
    const bool none = !before.focus;
    const int at = before.focus.value_or(0);
    int target = at;
    switch (command) {
    case TranscriptKeyCommand::moveUp:
    case TranscriptKeyCommand::extendUp: target = none ? count - 1 : at - 1; break;
    case TranscriptKeyCommand::moveDown:
    case TranscriptKeyCommand::extendDown: target = none ? 0 : at + 1; break;
    case TranscriptKeyCommand::home: target = 0; break;
    case TranscriptKeyCommand::end: target = count - 1; break;
    case TranscriptKeyCommand::pageUp: target = at - m_pageSize; break;
    // With 10 rows, a page size of 4 and no focus this lands on row 3; from row 8 it gives 12,
    // which the clamp below brings to 9.
    case TranscriptKeyCommand::pageDown: target = none ? m_pageSize - 1 : at + m_pageSize; break;
    case TranscriptKeyCommand::activate: break;
    }
    target = std::clamp(target, 0, count - 1);
    const bool extending =
        command == TranscriptKeyCommand::extendUp || command == TranscriptKeyCommand::extendDown;
    // Extending keeps the old anchor: from 4/4, two extendDown steps give focus 6 with anchor 4,
    // and a plain moveDown then gives 7/7.
    Selection after{target, extending ? std::optional<int>(before.anchor.value_or(at)) : std::optional<int>(target)};
    if (!before.focus) after.anchor = target;
    m_selection.set(after);
    // At either end the focus stays put and nothing is returned, though the selection was still
    // stored and a range may have collapsed.
    if (before.focus == target) return std::nullopt;
    return m_starts[std::size_t(target)];
}

}  // namespace tovrin
