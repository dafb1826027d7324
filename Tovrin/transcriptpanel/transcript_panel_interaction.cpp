/*
 * Turns key presses and row clicks into changes of the panel's selection, anchor and focus. A key
 * press becomes a key command, panelCommand widens that into a move, a jump or an activation, and
 * perform applies it and returns the start time to play from, if any. Moves, jumps and selection
 * stepping work on positions in the displayed rows, so setVisibleSegments decides what they can
 * reach. Start times come from the last reset. Clicks and Shift-extended keys share one path,
 * select, where StickySelectionReducer works out the new state.
 */
#include "Tovrin/transcriptpanel/transcript_panel_interaction.h"

#include "Tovrin/composition/merge_selection.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tovrin {

std::optional<TranscriptKeyCommand> transcriptKeyCommand(int key, Qt::KeyboardModifiers modifiers) {
    modifiers &= ~Qt::KeypadModifier;
    // Tested before the key itself, so Ctrl+Home gives no command rather than a jump to the first
    // row.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    const bool shift = modifiers & Qt::ShiftModifier;
    using C = TranscriptKeyCommand;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up: return shift ? C::extendUp : C::moveUp;
    case Qt::Key_Right:
    case Qt::Key_Down: return shift ? C::extendDown : C::moveDown;
    case Qt::Key_Home: return shift ? C::extendHome : C::home;
    case Qt::Key_End: return shift ? C::extendEnd : C::end;
    case Qt::Key_PageUp: return shift ? C::extendPageUp : C::pageUp;
    case Qt::Key_PageDown: return shift ? C::extendPageDown : C::pageDown;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Shift makes no difference here: Shift+Return activates just as Return does.
    case Qt::Key_Space: return C::activate;
    default: return std::nullopt;
    }
}

TranscriptPanelCommand panelCommand(TranscriptKeyCommand command) {
    using C = TranscriptKeyCommand;
    using T = TranscriptJumpTarget;
    switch (command) {
    case C::moveUp: return TranscriptPanelCommand::move(-1, false);
    case C::moveDown: return TranscriptPanelCommand::move(1, false);
    case C::extendUp: return TranscriptPanelCommand::move(-1, true);
    case C::extendDown: return TranscriptPanelCommand::move(1, true);
    case C::home: return TranscriptPanelCommand::jump(T::first, false);
    case C::end: return TranscriptPanelCommand::jump(T::last, false);
    case C::pageUp: return TranscriptPanelCommand::jump(T::pageUp, false);
    case C::pageDown: return TranscriptPanelCommand::jump(T::pageDown, false);
    case C::extendHome: return TranscriptPanelCommand::jump(T::first, true);
    case C::extendEnd: return TranscriptPanelCommand::jump(T::last, true);
    case C::extendPageUp: return TranscriptPanelCommand::jump(T::pageUp, true);
    case C::extendPageDown: return TranscriptPanelCommand::jump(T::pageDown, true);
    case C::activate: break;
    }
    // Reached by activate through its break, the one case that does not return inside the switch.
    return TranscriptPanelCommand::activate();
}

// Names are matched exactly and with their case: "Shift+End" is known, "shift+End" is not, and
// prefixes with no key after them give none.
std::optional<std::pair<int, Qt::KeyboardModifiers>> transcriptKeyByName(const std::string& name) {
    static constexpr std::array<std::pair<std::string_view, int>, 14> kKeys{{
        {"Left", Qt::Key_Left},
        {"Up", Qt::Key_Up},
        {"Right", Qt::Key_Right},
        {"Down", Qt::Key_Down},
        {"Home", Qt::Key_Home},
        {"End", Qt::Key_End},
        {"PageUp", Qt::Key_PageUp},
        {"PageDown", Qt::Key_PageDown},
        {"Return", Qt::Key_Return},
        {"Enter", Qt::Key_Enter},
        {"Space", Qt::Key_Space},
        {"A", Qt::Key_A},
        {"Tab", Qt::Key_Tab},
        {"Escape", Qt::Key_Escape},
    }};
    static constexpr std::array<std::pair<std::string_view, Qt::KeyboardModifier>, 5> kModifiers{{
        {"Shift+", Qt::ShiftModifier},
        {"Ctrl+", Qt::ControlModifier},
        {"Alt+", Qt::AltModifier},
        {"Meta+", Qt::MetaModifier},
        {"Keypad+", Qt::KeypadModifier},
    }};
    std::string_view rest = name;
    Qt::KeyboardModifiers held;
    // Repeats until a whole pass strips nothing, so prefixes may come in any order.
    // "Ctrl+Shift+End" takes two passes, because Shift+ is tried before Ctrl+: the first strips
    // Ctrl+, the second Shift+, and a third finds nothing and ends the loop.
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, modifier] : kModifiers)
            if (rest.starts_with(prefix)) {
                held |= modifier;
                rest.remove_prefix(prefix.size());
                found = true;
            }
    }
    for (const auto& [keyName, key] : kKeys)
        if (rest == keyName) return std::pair{key, held};
    return std::nullopt;
}

// None means either no id or a row that is filtered out; callers treat a hidden focus like a
// missing one.
std::optional<std::size_t> TranscriptPanelInteraction::displayedPosition(std::optional<ID> id) const {
    if (!id) return std::nullopt;
    const std::vector<ID>& visible = m_visible.get();
    const auto at = std::find(visible.begin(), visible.end(), *id);
    if (at == visible.end()) return std::nullopt;
    return std::size_t(at - visible.begin());
}

std::optional<double> TranscriptPanelInteraction::startOf(ID id) const {
    const auto& starts = m_starts.get();
    const auto at = starts.find(id);
    if (at == starts.end()) return std::nullopt;
    return at->second;
}

std::optional<double> TranscriptPanelInteraction::perform(const TranscriptPanelCommand& command) {
    if (const auto* move = std::get_if<TranscriptPanelCommand::Move>(&command.value)) {
        // A plain arrow is offered to the selection first. With fewer than two rows selected that
        // gives none, and the ordinary focus move below runs without playback.
        if (!move->extend)
            if (const std::optional<double> time = stepThroughSelection(move->delta)) return time;
        moveFocus(move->delta, move->extend);
        return std::nullopt;
    }
    if (const auto* jumpTo = std::get_if<TranscriptPanelCommand::Jump>(&command.value)) {
        jump(jumpTo->target, jumpTo->extend);
        return std::nullopt;
    }
    const std::optional<ID> focus = m_focus.get();
    if (!focus) return std::nullopt;
    // Recorded before the start is looked up, so a row without a known start still counts as
    // activated. Activating the same row again returns its start again.
    m_lastActivated.set(focus);
    return startOf(*focus);
}

// An arrow without Shift while several rows are selected plays the next
// selected row instead of leaving the selection.
std::optional<double> TranscriptPanelInteraction::stepThroughSelection(int delta) {
    const std::set<ID>& selected = m_selected.get();
    if (selected.size() < 2 || delta == 0) return std::nullopt;
    // Collected in display order, not in the set's numeric order, and without selected rows that
    // are filtered out.
    std::vector<ID> shown;
    for (const ID id : m_visible.get())
        if (selected.contains(id)) shown.push_back(id);
    if (shown.empty()) return std::nullopt;
    const std::optional<ID> focus = m_focus.get();
    ID target = 0;
    if (const auto inSelection = focus ? std::find(shown.begin(), shown.end(), *focus) : shown.end();
        inSelection != shown.end()) {
        // The focus is on a selected row: move within the selection and stop at its ends. With
        // rows 3, 7 and 9 shown and the focus on 7, Down gives 9; another Down stays on 9 and
        // returns its start again.
        const auto i = std::int64_t(inSelection - shown.begin());
        target = shown[std::size_t(std::clamp<std::int64_t>(i + delta, 0, std::int64_t(shown.size()) - 1))];
    } else if (const std::optional<std::size_t> position = displayedPosition(focus); !position) {
        // No focus on display: Up enters the selection at its last row, Down at its first.
        target = delta < 1 ? shown.back() : shown.front();
    } else {
        // The focus is on a displayed row outside the selection, so the nearest selected row in
        // the arrow's direction is taken. With rows 1 to 6 displayed, 2 and 5 selected and the
        // focus on 3, Down gives 5 and Up gives 2. From 6, Down finds nothing below and falls back
        // to 5.
        const std::vector<ID>& visible = m_visible.get();
        const auto rank = [&](ID id) { return std::find(visible.begin(), visible.end(), id) - visible.begin(); };
        const auto here = std::int64_t(*position);
        if (delta > 0) {
            const auto below = std::find_if(shown.begin(), shown.end(), [&](ID id) { return rank(id) > here; });
            target = below != shown.end() ? *below : shown.back();
        } else {
            const auto above = std::find_if(shown.rbegin(), shown.rend(), [&](ID id) { return rank(id) < here; });
            target = above != shown.rend() ? *above : shown.front();
        }
    }
    // The selected set and the anchor stay untouched, so the next arrow can step through the same
    // selection.
    m_focus.set(target);
    m_lastActivated.set(target);
    return startOf(target);
}

void TranscriptPanelInteraction::moveFocus(int delta, bool extend) {
    const std::vector<ID>& visible = m_visible.get();
    if (visible.empty()) return;
    const auto count = std::int64_t(visible.size());
    // Used when the focus is not on display: the first Down lands on the top row, the first Up on
    // the bottom one.
    std::int64_t target = delta >= 0 ? 0 : count - 1;
    if (const std::optional<std::size_t> at = displayedPosition(m_focus.get()))
        target = std::clamp<std::int64_t>(std::int64_t(*at) + delta, 0, count - 1);
    focusOrExtend(visible[std::size_t(target)], extend);
}

void TranscriptPanelInteraction::jump(TranscriptJumpTarget to, bool extend) {
    // A page size of zero or less still moves one row.
    const std::int64_t step = m_pageSize > 1 ? m_pageSize : 1;
    const std::vector<ID>& visible = m_visible.get();
    if (visible.empty()) return;
    const auto count = std::int64_t(visible.size());
    const std::optional<std::size_t> at = displayedPosition(m_focus.get());
    std::int64_t target = 0;
    switch (to) {
    case TranscriptJumpTarget::first: target = 0; break;
    case TranscriptJumpTarget::last: target = count - 1; break;
    // With 25 rows, the focus at position 18 and a step of 10, Page Up goes to 8 and Page Down to
    // 24, the last position. Without a displayed focus both go to the first row.
    case TranscriptJumpTarget::pageUp: target = at ? std::max<std::int64_t>(std::int64_t(*at) - step, 0) : 0; break;
    case TranscriptJumpTarget::pageDown:
        target = at ? std::min<std::int64_t>(std::int64_t(*at) + step, count - 1) : 0;
        break;
    }
    focusOrExtend(visible[std::size_t(target)], extend);
}

// Extending goes through select, as a Shift-click does; otherwise the focus moves alone and the
// selection and anchor keep their values.
void TranscriptPanelInteraction::focusOrExtend(ID target, bool extend) {
    if (extend)
        select(target, SelectionClickModifier::range);
    else
        m_focus.set(target);
}

void TranscriptPanelInteraction::select(ID id, SelectionClickModifier modifier) {
    using Reducer = StickySelectionReducer;
    const Reducer::Gesture gesture = modifier == SelectionClickModifier::toggle  ? Reducer::Gesture::toggle
                                     : modifier == SelectionClickModifier::range ? Reducer::Gesture::extend
                                                                                 : Reducer::Gesture::plain;
    // The reducer works on copies; the properties change only after it has returned.
    Reducer::State<ID> state{m_selected.get(), m_anchor.get(), m_focus.get()};
    state = Reducer::reduce(id, m_visible.get(), std::move(state), gesture);
    m_selected.set(std::move(state.selected));
    m_anchor.set(state.anchor);
    m_focus.set(state.focus);
}

void TranscriptPanelInteraction::reset(const std::vector<TranscriptSegment>& segments) {
    std::map<ID, double> starts;
    // emplace leaves an existing entry alone: if index 4 comes at 1.0 and again at 8.0, the row
    // plays from 1.0.
    for (const TranscriptSegment& segment : segments) starts.emplace(segment.index, segment.startSeconds);
    m_starts.set(std::move(starts));
    m_selected.set({});
    m_anchor.set(std::nullopt);
    m_focus.set(std::nullopt);
    m_lastActivated.set(std::nullopt);
    m_keyboardFocused.set(false);
}

void TranscriptPanelInteraction::setVisibleSegments(const std::vector<TranscriptSegment>& segments) {
    std::vector<ID> ids;
    ids.reserve(segments.size());
    std::set<ID> seen;
    // A repeated index is shown but never a row of its own for selection.
    for (const TranscriptSegment& segment : segments)
        if (seen.insert(segment.index).second) ids.push_back(segment.index);
    // Selection and focus are not pruned to these rows. A selected row that is filtered out stays
    // selected and takes part in stepping again once it is displayed.
    m_visible.set(std::move(ids));
}

}  // namespace tovrin
