#pragma once
// The selection and keyboard model of one transcript panel's rows. Rows are
// identified by their segment's index, so selection and focus survive
// filtering; every completed load clears them. The host owns one and, while
// the row list has the keyboard focus, turns key presses into commands:
//
//   if (interaction.isKeyboardFocused())
//       if (auto command = transcriptKeyCommand(key, modifiers))  // consumed either way
//           if (auto start = interaction.perform(*command)) player.seek(*start);
//
// Arrows move the focus (with Shift they extend the selection; without it,
// while several rows are selected, they step through the selection and
// play); Home, End and the Page keys jump; Return, Enter and Space play the
// focused row. Keys with Ctrl, Alt or Meta held are no command.
//
// Every property but the page size is observed; an equal value is stored
// without a change. Main thread only.

#include "Tovrin/observation/property.h"
#include "Tovrin/transcripts/transcript_document.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tovrin {

enum class TranscriptJumpTarget { first = 1, last, pageUp, pageDown };

// Ctrl-click toggles, Shift-click extends a range, any other click is plain.
enum class SelectionClickModifier { plain = 1, toggle, range };

struct TranscriptPanelCommand {
    struct Move {
        int delta = 0;
        bool extend = false;
        friend bool operator==(const Move&, const Move&) = default;
    };
    struct Jump {
        TranscriptJumpTarget target = TranscriptJumpTarget::first;
        bool extend = false;
        friend bool operator==(const Jump&, const Jump&) = default;
    };
    struct Activate {
        friend bool operator==(const Activate&, const Activate&) = default;
    };

    std::variant<Move, Jump, Activate> value;

    static TranscriptPanelCommand move(int delta, bool extend) { return {Move{delta, extend}}; }
    static TranscriptPanelCommand jump(TranscriptJumpTarget target, bool extend) { return {Jump{target, extend}}; }
    static TranscriptPanelCommand activate() { return {Activate{}}; }

    friend bool operator==(const TranscriptPanelCommand&, const TranscriptPanelCommand&) = default;
};

// What a key press asks of the panel; the values are stable (tools print them).
enum class TranscriptKeyCommand {
    moveUp = 1,  // Up or Left
    moveDown,    // Down or Right
    extendUp,
    extendDown,
    home,
    end,
    pageUp,
    pageDown,
    activate,  // Return, Enter, Space
    extendHome,
    extendEnd,
    extendPageUp,
    extendPageDown,
};

// The key map: a key with its held modifiers (the keypad flag is ignored).
std::optional<TranscriptKeyCommand> transcriptKeyCommand(int key, Qt::KeyboardModifiers modifiers);
TranscriptPanelCommand panelCommand(TranscriptKeyCommand command);

// The key names the replay tool and the tests use ("Down", "Shift+End",
// "Return"); none for a name it does not know.
std::optional<std::pair<int, Qt::KeyboardModifiers>> transcriptKeyByName(const std::string& name);

class TranscriptPanelInteraction final : public ObservableObject {
    Q_OBJECT
public:
    using ID = std::int64_t;
    enum Key : PropertyId {
        selectedKey = 1,
        anchorKey,
        focusKey,
        lastActivatedKey,
        keyboardFocusKey,
        visibleKey,
        startsKey,
    };
    static constexpr int kDefaultPageSize = 10;

    using ObservableObject::ObservableObject;

    const std::set<ID>& selectedSegmentIDs() const { return m_selected.get(); }
    std::optional<ID> selectionAnchorID() const { return m_anchor.get(); }
    std::optional<ID> selectionFocusID() const { return m_focus.get(); }
    std::optional<ID> lastActivatedSegmentID() const { return m_lastActivated.get(); }
    bool isKeyboardFocused() const { return m_keyboardFocused.get(); }
    int pageSize() const { return m_pageSize; }
    const std::vector<ID>& visibleSegmentIDs() const { return m_visible.get(); }
    const std::map<ID, double>& startSecondsByID() const { return m_starts.get(); }

    void setSelectedSegmentIDs(std::set<ID> ids) { m_selected.set(std::move(ids)); }
    void setSelectionAnchorID(std::optional<ID> id) { m_anchor.set(id); }
    void setSelectionFocusID(std::optional<ID> id) { m_focus.set(id); }
    void setLastActivatedSegmentID(std::optional<ID> id) { m_lastActivated.set(id); }
    void setKeyboardFocused(bool focused) { m_keyboardFocused.set(focused); }
    // Not observed: paging reads it, nothing redraws for it.
    void setPageSize(int rows) { m_pageSize = rows; }
    // The page keys move one row fewer than the rows fully on screen, and at least one.
    void setPageSizeForVisibleRows(std::size_t visibleRows) {
        m_pageSize = visibleRows < 3 ? 1 : int(std::min<std::size_t>(visibleRows - 1, 1u << 30));
    }

    // Applies a keyboard command; the start in seconds of the row to play
    // from, or none when the command asks for no playback.
    std::optional<double> perform(const TranscriptPanelCommand& command);
    std::optional<double> perform(TranscriptKeyCommand command) { return perform(panelCommand(command)); }
    // A row click.
    void select(ID id, SelectionClickModifier modifier);
    // A newly loaded transcript: its start times, and nothing selected,
    // focused, activated or keyboard-focused. The displayed rows and the page
    // size stay. A repeated index keeps its first start.
    void reset(const std::vector<TranscriptSegment>& segments);
    // The rows now on display, top to bottom.
    void setVisibleSegments(const std::vector<TranscriptSegment>& segments);

private:
    std::optional<double> stepThroughSelection(int delta);
    void moveFocus(int delta, bool extend);
    void jump(TranscriptJumpTarget target, bool extend);
    void focusOrExtend(ID target, bool extend);
    std::optional<std::size_t> displayedPosition(std::optional<ID> id) const;
    std::optional<double> startOf(ID id) const;

    Property<std::set<ID>> m_selected{*this, selectedKey};
    Property<std::optional<ID>> m_anchor{*this, anchorKey};
    Property<std::optional<ID>> m_focus{*this, focusKey};
    Property<std::optional<ID>> m_lastActivated{*this, lastActivatedKey};
    Property<bool> m_keyboardFocused{*this, keyboardFocusKey, false};
    Property<std::vector<ID>> m_visible{*this, visibleKey};
    Property<std::map<ID, double>> m_starts{*this, startsKey};
    int m_pageSize = kDefaultPageSize;
};

}  // namespace tovrin
